// Decoder parameters: the check, the conversion into the engine's receive
// codec record, the registration (only when a codec-relevant field changes),
// the anti-packet-loss method, the network-adaptation receive parameters,
// and the private FEC and RED payload types.
#include <string.h>

#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

const char *const kTag = "Dfx_0_Bs_Dec";
const char *const kTagFatal = "Dfx_1_Bs_Dec";

// Upper bound for hardware-capable decoders, counting the one being configured: with 15 others in
// use a further one passes, with 16 it is refused.
constexpr uint32_t kMaxHardwareDecoders = 16;
// Engine codec types of the RED and ULPFEC receive records.
constexpr int32_t kEngineCodecRed = 21;
constexpr int32_t kEngineCodecUlpfec = 22;

// Every initialisation switches the software decoders on; nothing in this
// build switches them off.
constexpr bool kSwH264DecoderOn = true;
constexpr bool kSwH265DecoderOn = true;

VME_V_DEC_CHANNEL_HANDLE *AsDecoder(void *handle)
{
    return static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
}

// Accept list for the codec type; a value missing here is refused by Decoder_CheckParams before
// the conversion runs. A new type needs an entry here, a case in DecParamsConversion and a
// decision in IsHardwareType.
bool IsDecoderType(uint32_t type)
{
    switch (type) {
        case VME_V_DECODER_H264_SW:
        case VME_V_DECODER_H264_HW_CAPABLE:
        case VME_V_DECODER_H264_HW2:
        case VME_V_DECODER_H264_HW3:
        case VME_V_DECODER_SVC_SW:
        case VME_V_DECODER_H265_SW:
        case VME_V_DECODER_H265:
        case VME_V_DECODER_H265_HW:
            return true;
        default:
            return false;
    }
}

// Decides which types count against kMaxHardwareDecoders. VME_V_DECODER_H264_HW_CAPABLE counts
// even when DecParamsConversion ends up leaving its hardware flag at 0, because the count looks at
// the requested type and not at the outcome.
bool IsHardwareType(uint32_t type)
{
    return type == VME_V_DECODER_H264_HW_CAPABLE || type == VME_V_DECODER_H264_HW2 ||
           type == VME_V_DECODER_H264_HW3 || type == VME_V_DECODER_H265 || type == VME_V_DECODER_H265_HW;
}

// The valid modes are a sparse set, so membership is tested and not a range: 12 is accepted, 13 is
// not.
bool IsAntiLossMode(uint32_t mode)
{
    static const uint32_t kModes[] = {0, 10, 11, 12, 20, 21, 22, 23, 30, 31, 32, 33, 34, 40};
    for (uint32_t known : kModes) {
        if (known == mode) {
            return true;
        }
    }
    return false;
}

// Configured decoders other than self that decode with a hardware-capable
// type.
uint32_t CountHardwareDecoders(const VME_V_DEC_CHANNEL_HANDLE *self)
{
    uint32_t count = 0;
    for (void *slot : VmeVEngine().decoderSlots) {
        const auto *other = static_cast<const VME_V_DEC_CHANNEL_HANDLE *>(slot);
        // Empty slots are skipped. Leaving out self lets a hardware decoder be reconfigured while
        // the limit is reached, since it would otherwise count its own stored type against itself.
        if (other != nullptr && other != self && IsHardwareType(other->stDecParams.eCodecType)) {
            ++count;
        }
    }
    return count;
}

// Writes the same 13 fields in either direction, so a set and a later get can be compared line by
// line in the trace. The pointer is dereferenced at once, so callers rule out null first.
void TraceParams(bool in, const VME_V_DEC_PARAMS *params)
{
    auto line = in ? &vme_engine::TraceIn : &vme_engine::TraceOut;
    line(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
         "bDataChannel", params->bDataChannel, "eChannelMode", params->eChannelMode, "eCodecType",
         params->eCodecType, "eCodecDataType", params->eCodecDataType);
    line(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
         "uiPayloadType", params->uiPayloadType, "uiMaxWidth", params->uiMaxWidth, "uiMaxHeight",
         params->uiMaxHeight, "uiTMMBRBitRate", params->uiTMMBRBitRate);
    line(1,
         "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
         "                %-37s%u",
         "uiTMMBRMinBitRate", params->uiTMMBRMinBitRate, "uiTMMBRMaxBitRate", params->uiTMMBRMaxBitRate,
         "bRenderBaseTS", params->bRenderBaseTS, "bErrorConcealment", params->bErrorConcealment, "eAntiPktLoss",
         params->eAntiPktLoss);
}

// Decides whether the engine's receive codec has to be registered again. A change of bit rates,
// channel mode or anti-loss mode alone returns false, and the running codec registration is then
// left untouched.
bool CodecChanged(const VME_V_DEC_PARAMS &stored, const VME_V_DEC_PARAMS &params)
{
    return stored.eCodecType != params.eCodecType || stored.uiMaxWidth != params.uiMaxWidth ||
           stored.uiMaxHeight != params.uiMaxHeight || stored.uiPayloadType != params.uiPayloadType ||
           stored.bErrorConcealment != params.bErrorConcealment;
}

// Converts the parameters and hands the result to the engine without touching handle->stDecParams.
// That lets Decoder_SetParams_Internal use it both for new parameters and for putting the stored
// ones back after a failure.
uint32_t RegisterReceiveCodec(VME_V_DEC_CHANNEL_HANDLE *handle, const VME_V_DEC_PARAMS *params)
{
    vme_engine::VideoCodec codec;
    const uint32_t converted = DecParamsConversion(handle, params, &codec);
    if (converted != 0) {
        VME_V_API_ERROR("DecParamsConversion(ChannelId=%d, eCodecType=%u) failed!", handle->iChannelId,
                        params->eCodecType);
        return converted;
    }
    if (VmeVEngine().vieCodec->SetReceiveCodec(handle->iChannelId, codec) != 0) {
        VME_V_API_ERROR("Decoder Channel SetReceiveCodec(ChannelId=%d, eCodecType=%u) failed!", handle->iChannelId,
                        params->eCodecType);
        // The engine call reports just success or failure, so the code passed up comes from
        // VmeVLastError and has to be read before another engine call is made.
        return VmeVLastError();
    }
    return 0;
}

// Applies parameters that Decoder_CheckParams has accepted. The engine is changed first and
// handle->stDecParams is overwritten only once those calls have succeeded, so the stored copy can
// serve both as the basis for comparison and as the state to return to.
uint32_t Decoder_SetParams_Internal(VME_V_DEC_CHANNEL_HANDLE *handle, const VME_V_DEC_PARAMS *params)
{
    // Kept in a variable because the failure path below needs the answer too: a codec that was not
    // registered in this call needs no restoring.
    const bool codecChanged = CodecChanged(handle->stDecParams, *params);
    if (codecChanged) {
        const uint32_t code = RegisterReceiveCodec(handle, params);
        if (code != 0) {
            return code;
        }
    }
    uint32_t failure = 0;
    // Setting the same mode again skips this whole block, so repeated calls do not register the
    // FEC payload types anew or stop and restart a running channel.
    if (params->eAntiPktLoss != handle->stDecParams.eAntiPktLoss) {
        if (params->eAntiPktLoss == VME_V_ANTI_PACKET_LOSS_FEC) {
            uint32_t fecPt = handle->stPrivateFecParams.uiFecPktPT;
            uint32_t redPt = handle->stPrivateFecParams.uiRedPktPT;
            // A pair that was set earlier is kept; otherwise one is derived from the new media
            // payload type. A kept pair cannot equal that payload type, because
            // Decoder_CheckParams has already compared them.
            if (handle->bPrivateFecSet == 0) {
                VmeVDeriveFecPayloadTypes(params->uiPayloadType, &fecPt, &redPt);
            }
            // This can stop and restart the channel. handle->stDecParams still holds the earlier
            // parameters at that moment, as the new ones are stored further down.
            failure = Decoder_SetPrivateFecParams_Internal(handle, fecPt, redPt);
            if (failure != 0) {
                VME_V_API_ERROR("Decoder_SetPrivateFecParams_Internal(iChannelId:%d, uiFecPktPT:%d uiRedPktPT:%d)  "
                                "failed!",
                                handle->iChannelId, static_cast<int>(fecPt), static_cast<int>(redPt));
            }
        }
        // Zero means that there is no method to send to the engine. It stays zero for the modes
        // not named below, for example 40, and SetReceiveFECMethod is then not called.
        int32_t method = 0;
        if (params->eAntiPktLoss == VME_V_ANTI_PACKET_LOSS_FEC) {
            method = 1;
        } else if (params->eAntiPktLoss == VME_V_ANTI_PACKET_LOSS_STND) {
            method = 31;
        } else if (params->eAntiPktLoss == VME_V_ANTI_PACKET_LOSS_RS) {
            method = 32;
        }
        // The order of the tests matters: a failed payload type registration short-circuits the
        // engine call, so the first error code is the one returned.
        if (failure == 0 && method != 0 && VmeVEngine().vieCodec->SetReceiveFECMethod(handle->iChannelId, method) != 0) {
            VME_V_API_ERROR("SetReceiveFECMethod %d failed!", method);
            failure = VmeVLastError();
        }
    }
    if (failure != 0) {
        // The stored parameters stay; put their codec back in the engine so
        // the two agree again.
        if (codecChanged && handle->bParamsSet != 0 && RegisterReceiveCodec(handle, &handle->stDecParams) != 0) {
            VME_V_API_ERROR("Decoder channel(%p) could not register its stored codec again!",
                            static_cast<void *>(handle));
        }
        return failure;
    }
    // From here on the new parameters count as accepted: the next call compares against them, and
    // VME_V_Decoder_GetParams starts to answer once bParamsSet is 1.
    handle->stDecParams = *params;
    handle->bParamsSet = 1;
    VmeVUpdateNetATERecvParam(handle, [&](vme_engine::NetATERecvParam &param) {
        // Decoder_CheckParams merely warns about a channel mode above 3, so such values do arrive
        // here. Mode 2 is passed on as 2, while 5 becomes 0; the stored parameters keep the 5.
        param.streamMode = params->eChannelMode >= 1 && params->eChannelMode <= 3 ? params->eChannelMode : 0;
        // Both family tests are numeric ranges and depend on the order of the decoder type
        // constants, so renumbering or inserting one can move a type into another family. A type
        // outside both ranges leaves codecFamily as it was.
        if (params->eCodecType >= VME_V_DECODER_H264_SW && params->eCodecType <= VME_V_DECODER_H264_HW3) {
            param.codecFamily = 1;
        } else if (params->eCodecType >= VME_V_DECODER_H265_SW && params->eCodecType <= VME_V_DECODER_H265_HW) {
            param.codecFamily = 2;
        }
        param.dataChannel = params->bDataChannel;
        param.payloadType = params->uiPayloadType;
        param.curTmmbr = params->uiTMMBRBitRate;
        param.minTmmbr = params->uiTMMBRMinBitRate;
        param.maxTmmbr = params->uiTMMBRMaxBitRate;
        param.protectType = params->eAntiPktLoss;
        param.errorConcealment = params->bErrorConcealment;
    });
    // The two copies are written under the receive lock, apart from the parameter record itself.
    // The lock is held until the return, so slow work added after this point would hold up whoever
    // else takes it.
    const std::unique_lock<std::mutex> recv = VmeVLockDecoderRecv(handle);
    handle->bDataChannelCopy = params->bDataChannel;
    handle->eChannelModeCopy = params->eChannelMode;
    return 0;
}

}  // namespace

// Checks without changing the handle or the engine, so a refusal leaves the channel as it was. The
// tests run in a fixed order and the first failure decides the code: a bad codec type is reported
// even if the size is wrong too. Neither pointer may be null.
uint32_t Decoder_CheckParams(VME_V_DEC_CHANNEL_HANDLE *handle, const VME_V_DEC_PARAMS *params)
{
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("%s only rtcp!", kTag);
        return VME_V_ERR_DEC_ONLY_RTCP;
    }
    // An unknown channel mode is logged but not refused; Decoder_SetParams_Internal later maps it
    // to stream mode 0.
    if (params->eChannelMode > 3) {
        VME_V_API_WARN("%s Dec Channel(%d) input params is invaild:%d", kTag, handle->iChannelId,
                       static_cast<int>(params->eChannelMode));
    }
    const uint32_t type = params->eCodecType;
    if (!IsDecoderType(type)) {
        VME_V_API_ERROR("%s CodecType(%d) is invalid!", kTag, static_cast<int>(type));
        return VME_V_ERR_DEC_CODEC_TYPE;
    }
    if ((type == VME_V_DECODER_H264_SW || type == VME_V_DECODER_SVC_SW) && !kSwH264DecoderOn) {
        VME_V_API_ERROR("%s VME_V_DECODER_H264_SW and VME_V_DECODER_SVC_SW is not support !", kTagFatal);
        return VME_V_ERR_DEC_H264_SW_OFF;
    }
    if (type == VME_V_DECODER_H265_SW && !kSwH265DecoderOn) {
        VME_V_API_ERROR("VME_V_DECODER_H265_SW is not support !");
        return VME_V_ERR_DEC_H265_SW_OFF;
    }
    // RTP payload types have seven bits, which gives the upper bound of 127. Zero is refused here
    // as well.
    if (params->uiPayloadType < 1 || params->uiPayloadType > 127) {
        VME_V_API_ERROR("PayloadType(%d) is invalid! not in the range[%d, %d]", static_cast<int>(params->uiPayloadType),
                        1, 127);
        return VME_V_ERR_DEC_PAYLOAD_TYPE;
    }
    // Incoming packets are told apart by payload type, so media must not share a number with FEC
    // or RED. VME_V_Decoder_SetPrivateFecParams makes the same comparison from the other side,
    // which keeps the numbers distinct whichever is set last.
    if (params->uiPayloadType == handle->stPrivateFecParams.uiFecPktPT ||
        params->uiPayloadType == handle->stPrivateFecParams.uiRedPktPT) {
        VME_V_API_ERROR("stEncParams.uiPayloadType(%d) is equal to uiFecPktPT(%d) or uiRedPktPT(%d)",
                        static_cast<int>(params->uiPayloadType),
                        static_cast<int>(handle->stPrivateFecParams.uiFecPktPT),
                        static_cast<int>(handle->stPrivateFecParams.uiRedPktPT));
        return VME_V_ERR_DEC_PT_IS_FEC;
    }
    // These two types are limited by area and not by side, so portrait and landscape are treated
    // alike: 4352 by 7680 passes just as 7680 by 4352 does. VME_V_DECODER_H265_HW is not among
    // them and takes the per-side limits below.
    if (type == VME_V_DECODER_H265_SW || type == VME_V_DECODER_H265) {
        // Widened before multiplying, since the product of two 32-bit values can exceed 32 bits
        // and wrap into the accepted range. The accepted areas run from 8100 to 33423360, both
        // included.
        const uint64_t area = static_cast<uint64_t>(params->uiMaxWidth) * params->uiMaxHeight;
        if (area < 90ULL * 90 || area > 7680ULL * 4352) {
            VME_V_API_ERROR("MaxWidth(%d) or  uiMaxHeight(%d) is invalid! ,codec width range: [%d*%d,%d*%d]",
                            static_cast<int>(params->uiMaxWidth), static_cast<int>(params->uiMaxHeight), 90, 90,
                            7680, 4352);
            return VME_V_ERR_DEC_H265_AREA;
        }
    } else {
        // Width and height have separate limits here, so orientation matters: 1920 by 1080 passes,
        // while 1080 by 1920 passes the width test and is then refused for its height.
        if (params->uiMaxWidth < 90 || params->uiMaxWidth > 1920) {
            VME_V_API_ERROR("MaxWidth=%d is invalid! ,codec width range: [%d,%d]",
                            static_cast<int>(params->uiMaxWidth), 90, 1920);
            return VME_V_ERR_DEC_MAX_WIDTH;
        }
        if (params->uiMaxHeight < 90 || params->uiMaxHeight > 1088) {
            VME_V_API_ERROR("MaxHeight=%d is invalid! ,codec height range: [%d, %d]",
                            static_cast<int>(params->uiMaxHeight), 90, 1088);
            return VME_V_ERR_DEC_MAX_HEIGHT;
        }
    }
    // The type test comes first, so software types neither walk the slots nor meet the limit.
    if (IsHardwareType(type) && CountHardwareDecoders(handle) >= kMaxHardwareDecoders) {
        VME_V_API_ERROR("Intel decode channel can't create more than (%d)", static_cast<int>(kMaxHardwareDecoders));
        return VME_V_ERR_DEC_HW_COUNT;
    }
    if (!IsAntiLossMode(params->eAntiPktLoss)) {
        VME_V_API_ERROR("eAntiPktLoss=%d is invalid! ", static_cast<int>(params->eAntiPktLoss));
        return VME_V_ERR_DEC_ANTI_LOSS;
    }
    // Mode 40 is in the accepted list above but additionally requires network adaptation mode 1,
    // so the same parameters can pass or fail depending on that engine-wide setting.
    if (params->eAntiPktLoss == 40 && VmeVNetAdaptMode().load() != 1) {
        VME_V_API_ERROR("RERS is only for VRTP");
        return VME_V_ERR_DEC_RERS_MODE;
    }
    return 0;
}

// Fills an engine codec record from the parameters; the handle is used for the error message
// alone. The payload name and hardware flag come from the switch, the engine type from
// VME_Video_CodecTypeConversionTo. After a nonzero return the record is incomplete and must not be
// registered.
uint32_t DecParamsConversion(VME_V_DEC_CHANNEL_HANDLE *handle, const VME_V_DEC_PARAMS *params,
                             vme_engine::VideoCodec *codec)
{
    // Fields that are not assigned below reach the engine as zero, and the name copy at the end
    // relies on the cleared bytes for its terminator.
    memset(codec, 0, sizeof(*codec));
    const char *name = nullptr;
    int32_t hardware = 0;
    switch (params->eCodecType) {
        case VME_V_DECODER_H264_SW:
        case VME_V_DECODER_SVC_SW:
            name = "H264";
            break;
        case VME_V_DECODER_H264_HW_CAPABLE: {
            // The engine is asked at each conversion, so the same type can give different records.
            // Bit 0x1 takes precedence: support 0x05 gives H264_INTEL with the hardware flag at 0.
            // Without that bit, one bit of mask 0x74 is enough: 0x04 gives H264 with the flag at
            // 1, while 0x08 lies outside the mask and gives H264 with 0.
            const int32_t support = VmeVEngine().vieCodec->IsSupportHardCodec(0);
            if ((support & 0x1) != 0) {
                name = "H264_INTEL";
            } else {
                name = "H264";
                hardware = (support & 0x74) != 0 ? 1 : 0;
            }
            break;
        }
        case VME_V_DECODER_H264_HW2:
        case VME_V_DECODER_H264_HW3:
            name = "H264_INTEL";
            hardware = 1;
            break;
        case VME_V_DECODER_H265_SW:
            name = "H265";
            break;
        case VME_V_DECODER_H265:
            name = "";
            break;
        case VME_V_DECODER_H265_HW:
            name = "H265";
            hardware = 1;
            break;
        // Reached by a caller that has not gone through Decoder_CheckParams; returning here keeps
        // name from being used while it is still null.
        default:
            VME_V_API_ERROR("Dec channel(%p) codec type(%u) has no engine codec!", static_cast<void *>(handle),
                            params->eCodecType);
            return VME_V_ERR_INVALID_PARAM;
    }
    uint32_t engineType = 0;
    if (VME_Video_CodecTypeConversionTo(params->eCodecType, &engineType) != 0) {
        return VME_V_ERR_INVALID_PARAM;
    }
    codec->codecType = static_cast<vme_engine::VideoCodecType>(engineType);
    codec->plType = static_cast<uint8_t>(params->uiPayloadType);
    codec->width = static_cast<uint16_t>(params->uiMaxWidth);
    codec->height = static_cast<uint16_t>(params->uiMaxHeight);
    // Data types from 4 upwards are replaced by 0 in the engine record without an error; the
    // caller's own value stays as given.
    codec->dataType = static_cast<vme_engine::VideoCodecDataType>(params->eCodecDataType < 4 ? params->eCodecDataType
                                                                                            : 0);
    codec->hardwareDecode = hardware;
    // strncpy adds no terminator when the source fills the given length, so one byte less is
    // copied and the zero from the memset ends the name.
    strncpy(codec->plName, name, vme_engine::kPayloadNameSize - 1);
    return 0;
}

// Registers the RED and ULPFEC payload types with the engine, stopping a running channel around
// the change. It does no range or clash checks, so callers have to supply usable numbers: the
// public setter validates them, and Decoder_SetParams_Internal passes a kept or derived pair.
uint32_t Decoder_SetPrivateFecParams_Internal(VME_V_DEC_CHANNEL_HANDLE *handle, uint32_t fecPt, uint32_t redPt)
{
    // Read before the stop, because the restart decision at the end needs the state from before
    // it.
    const bool wasStarted = handle->bStarted != 0;
    if (wasStarted) {
        const uint32_t code = DecoderChannel_Stop_Internal(handle);
        if (code != 0) {
            VME_V_API_ERROR("DecoderChannel_Stop_Internal(%p) failed!", static_cast<void *>(handle));
            return code;
        }
    }
    vme_engine::ViECodec *codecs = VmeVEngine().vieCodec;
    vme_engine::VideoCodec codec;
    memset(&codec, 0, sizeof(codec));
    codec.codecType = static_cast<vme_engine::VideoCodecType>(kEngineCodecRed);
    strncpy(codec.plName, "RED", vme_engine::kPayloadNameSize - 1);
    codec.plType = static_cast<uint8_t>(redPt);
    if (codecs->SetReceiveCodec(handle->iChannelId, codec) != 0) {
        VME_V_API_ERROR("SetReceiveCodec(ChannelId=%d,RedPktPT=%d) failed!", handle->iChannelId,
                        static_cast<int>(redPt));
        return VmeVLastError();
    }
    // The record is reused, so it is cleared again to keep the RED entry's name and type from
    // carrying over into the ULPFEC entry.
    memset(&codec, 0, sizeof(codec));
    codec.codecType = static_cast<vme_engine::VideoCodecType>(kEngineCodecUlpfec);
    strncpy(codec.plName, "ULPFEC", vme_engine::kPayloadNameSize - 1);
    codec.plType = static_cast<uint8_t>(fecPt);
    if (codecs->SetReceiveCodec(handle->iChannelId, codec) != 0) {
        VME_V_API_ERROR("SetReceiveCodec(ChannelId=%d,FecPktPT=%d) failed!", handle->iChannelId,
                        static_cast<int>(fecPt));
        return VmeVLastError();
    }
    // Stored only after the engine has taken both entries. Decoder_CheckParams compares new media
    // payload types with this pair, and bPrivateFecSet makes later switches to FEC reuse it
    // instead of deriving another.
    handle->stPrivateFecParams.uiFecPktPT = fecPt;
    handle->stPrivateFecParams.uiRedPktPT = redPt;
    handle->bPrivateFecSet = 1;
    // A channel that was stopped beforehand stays stopped, and one without accepted parameters is
    // not started.
    if (wasStarted && handle->bParamsSet == 1) {
        const uint32_t code = DecoderChannel_Start_Internal(handle);
        if (code != 0) {
            VME_V_API_ERROR("DecoderChannel_Start_Internal(%p) %d failed !", static_cast<void *>(handle),
                            static_cast<int>(code));
            return code;
        }
    }
    return 0;
}

// Null is refused before the lock is taken; after that come entry, check and apply, each step
// running only if the previous one returned 0.
uint32_t VME_V_Decoder_SetParams(VME_V_DEC_HANDLE hDecHandle, const VME_V_DEC_PARAMS *pstParams)
{
    if (pstParams == nullptr) {
        VME_V_API_ERROR("%s pstParams is NULL, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Declared at function level so that the lock taken on entry lasts through the check, the
    // engine calls and the storing. A narrower scope would let another call change the decoder
    // between the check and its use.
    std::unique_lock<std::mutex> lock;
    uint32_t check = VmeVEnterDecoder(lock, "VME_V_Decoder_SetParams", hDecHandle);
    // Without initialisation and without a lock the call ends before tracing. Other entry errors
    // still get their input parameters traced below, and are then returned without the handle
    // being used.
    if (check == VME_V_ERR_NOT_INITED && !lock.owns_lock()) {
        return check;
    }
    TraceParams(true, pstParams);
    if (check == 0) {
        check = Decoder_CheckParams(AsDecoder(hDecHandle), pstParams);
    }
    if (check == 0) {
        check = Decoder_SetParams_Internal(AsDecoder(hDecHandle), pstParams);
    }
    if (check != 0) {
        return check;
    }
    TraceFxnOut("VME_V_Decoder_SetParams");
    return 0;
}

uint32_t VME_V_Decoder_GetParams(VME_V_DEC_HANDLE hDecHandle, VME_V_DEC_PARAMS *pstParams)
{
    if (pstParams == nullptr) {
        VME_V_API_ERROR("%s pstParams is NULL, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterDecoder(lock, "VME_V_Decoder_GetParams", hDecHandle);
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    // Nothing is copied out until one VME_V_Decoder_SetParams call has succeeded; the caller's
    // structure is left untouched in that case.
    if (handle->bParamsSet == 0) {
        VME_V_API_ERROR("%s Dec channel(%p) has some params not config!", kTagFatal, hDecHandle);
        return VME_V_ERR_CALL_ORDER;
    }
    *pstParams = handle->stDecParams;
    TraceParams(false, pstParams);
    TraceFxnOut("VME_V_Decoder_GetParams");
    return 0;
}

// Replaces the FEC and RED payload types of a decoder already configured for FEC.
// VME_V_Decoder_SetParams has to come first: in FEC mode it registers a kept or derived pair,
// which this call then overrides.
uint32_t VME_V_Decoder_SetPrivateFecParams(VME_V_DEC_HANDLE hDecHandle, const VME_V_PRIVATE_FEC_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_SetPrivateFecParams",
                                                 hDecHandle, pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    TraceIn(1, "%-37s%u\r\n                %-37s%u", "uiFecPktPT", pstParams->uiFecPktPT, "uiRedPktPT",
            pstParams->uiRedPktPT);
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    const uint32_t fecPt = pstParams->uiFecPktPT;
    const uint32_t redPt = pstParams->uiRedPktPT;
    // Read early but compared only after the bParamsSet test, since before that there is no
    // accepted media payload type to compare with.
    const uint32_t codecPt = handle->stDecParams.uiPayloadType;
    if (fecPt < 1 || fecPt > 127 || redPt < 1 || redPt > 127) {
        VME_V_API_ERROR("ucFec payload type(%d) or ucRed paylaod type(%d) is invalid!Range[%d, %d]",
                        static_cast<int>(fecPt), static_cast<int>(redPt), 1, 127);
        return VME_V_ERR_INVALID_PARAM;
    }
    // RED and ULPFEC are registered as separate receive entries, so they need different numbers.
    if (fecPt == redPt) {
        VME_V_API_ERROR("uiFecPktPT = uiRedPktPT(%d)", static_cast<int>(fecPt));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (handle->bParamsSet == 0) {
        VME_V_API_ERROR("need VME_V_Decoder_SetParams first");
        return VME_V_ERR_CALL_ORDER;
    }
    if (handle->stDecParams.eAntiPktLoss != VME_V_ANTI_PACKET_LOSS_FEC) {
        VME_V_API_ERROR("eAntiPktLoss(%d) is not VME_V_ANTI_PACKET_LOSS_FEC, or VME_V_ANTI_PACKET_LOSS_HARQ_FEC",
                        static_cast<int>(handle->stDecParams.eAntiPktLoss));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (fecPt == codecPt) {
        VME_V_API_ERROR("uiFecPktPT(%d) == codecPT", static_cast<int>(fecPt));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (redPt == codecPt) {
        VME_V_API_ERROR("uiRedPktPT(%d) == codecPT", static_cast<int>(redPt));
        return VME_V_ERR_INVALID_PARAM;
    }
    const uint32_t code = Decoder_SetPrivateFecParams_Internal(handle, fecPt, redPt);
    if (code != 0) {
        return code;
    }
    // The network side learns the new pair only after the engine has accepted it, so a failed
    // registration does not reach it.
    VmeVUpdateNetATERecvParam(handle, [&](vme_engine::NetATERecvParam &param) {
        param.fecPayloadType = fecPt;
        param.redPayloadType = redPt;
    });
    TraceFxnOut("VME_V_Decoder_SetPrivateFecParams");
    return 0;
}

uint32_t VME_V_Decoder_GetPrivateFecParams(VME_V_DEC_HANDLE hDecHandle, VME_V_PRIVATE_FEC_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_GetPrivateFecParams",
                                                 hDecHandle, pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    // The flag is also set when VME_V_Decoder_SetParams switches to FEC, so the pair can be read
    // without a call to the private setter; in that case it is the one that was derived.
    if (handle->bPrivateFecSet == 0) {
        VME_V_API_ERROR("VME_V_Decoder_SetParams first");
        return VME_V_ERR_CALL_ORDER;
    }
    *pstParams = handle->stPrivateFecParams;
    TraceOut(1, "%-37s%u\r\n                %-37s%u", "uiFecPktPT", pstParams->uiFecPktPT, "uiRedPktPT",
             pstParams->uiRedPktPT);
    TraceFxnOut("VME_V_Decoder_GetPrivateFecParams");
    return 0;
}
