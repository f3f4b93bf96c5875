// Encoder parameters: their checks and in-place adjustments (default ladder,
// 16-alignment of the scalable type, compression cap), the conversion into
// the engine's send-codec settings for the H.264 software, H.264 hardware
// and H.265 families, applying them, and the quality-mode rate ranges.
#include <string.h>

#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

const char *const kTag = "Dfx_0_Bs_Enc";

// This floor serves three purposes: it bounds the rates a caller may pass, it becomes the codec's
// minimum bit rate, and it is the lowest minimum allowed in the quality-mode ranges.
constexpr uint32_t kMinBitRate = 12;
constexpr uint32_t kMaxBitRate = 30000;
constexpr uint32_t kMaxQmRate = 8000;
// Rounding always goes down to a multiple of this, so 1080 becomes 1072 and 720 stays 720.
constexpr uint32_t kAlign = 16;
// The H.265 limits are areas, not sides. The minimum is 8100 pixels, so 81 by 100 passes although
// one side is shorter than 90.
constexpr uint32_t kMinArea = 90 * 90;
constexpr uint32_t kMaxArea = 7680 * 4352;
// Room kept free in a packet when the slice size is derived from the packet length: 1200 bytes
// leave 1044 for the slice. The smallest packet length accepted by CheckEncParams is 400, which
// still leaves 244, so the unsigned subtraction cannot wrap.
constexpr uint32_t kSliceHeaderRoom = 156;

// The cast checks nothing; the entry points below use it after their entry or lookup call has
// accepted the handle.
VME_V_ENC_CHANNEL_HANDLE *AsEncoder(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

bool IsH264Software(uint32_t type)
{
    return type == VME_V_ENCODER_H264_SW || type == VME_V_ENCODER_SVC_SW;
}

bool IsH265(uint32_t type)
{
    return type == VME_V_ENCODER_H265_SCC_SW || type == VME_V_ENCODER_H265_VL || type == VME_V_ENCODER_H265_SCC_AUTO;
}

// CheckEncParams and EncParamsConversion both rely on this list. A new codec type has to be added
// to one of the family tests, and the conversion then picks its branch by IsH265, with everything
// else going to the H.264 side.
bool IsEncoderType(uint32_t type)
{
    return IsH264Software(type) || type == VME_V_ENCODER_H264_VL || IsH265(type);
}

bool IsAntiLossMode(uint32_t mode)
{
    // The accepted values have gaps: 12 and 20 pass, while 13 to 19 are refused. Mode 40 passes
    // here but has a further condition in CheckEncParams.
    return mode == 0 || mode == 10 || mode == 11 || mode == 12 || (mode >= 20 && mode <= 23) ||
           (mode >= 30 && mode <= 34) || mode == 40;
}

// Builds one to three sizes by halving the encoded size, smallest first, because CheckLadder
// demands that sizes do not shrink from one entry to the next. For example, 1920 by 1080 gives
// 480x270, 960x540 and 1920x1080, each with 15 to 30 frames per second.
void FillDefaultLadder(VME_V_ENC_PARAMS *params)
{
    const uint32_t width = params->uiWidth;
    const uint32_t height = params->uiHeight;
    uint32_t levels = 1;
    // Both sides must reach the threshold. A picture of 1280 by 720 therefore gets two levels,
    // 640x360 and 1280x720, because its height is below 768. With these thresholds the smallest
    // entry of a multi-level ladder has no side under 192.
    if (width >= 768 && height >= 768) {
        levels = 3;
    } else if (width >= 384 && height >= 384) {
        levels = 2;
    }
    for (uint32_t index = 0; index < levels; ++index) {
        // With three levels the divisors are 4, 2 and 1, so the last entry is the full size.
        const uint32_t divisor = 1U << (levels - 1 - index);
        params->stResolutionArch[index] = {width / divisor, height / divisor, 15, 30};
    }
    // The level count is written into the caller's structure, so the checks and conversions that
    // follow treat the generated ladder like one the caller supplied.
    params->uiResolutionLevel = levels;
}

// Checks the size of the 1000/1001/1020 families against their bounds.
bool H264SizeFits(uint32_t minSide, uint32_t width, uint32_t height)
{
    // Width and height have separate limits, so 1920 by 1080 passes while the same picture turned
    // upright, 1080 by 1920, is refused for its height.
    if (width < minSide || width > 1920) {
        VME_V_API_ERROR("%s Width([%d) is invalid !Range[%u, %u]", kTag, static_cast<int>(width), minSide, 1920U);
        return false;
    }
    if (height < minSide || height > 1088) {
        VME_V_API_ERROR("%s Height(%d) is invalid !Range[%u, %u]", kTag, static_cast<int>(height), minSide, 1088U);
        return false;
    }
    return true;
}

// Walks the engine's encoder slots and compares the codec type stored in each handle. The channel
// being configured is skipped, so setting its parameters again does not count against itself. To
// count a single type, pass it twice.
uint32_t CountOtherEncodersOfType(const VME_V_ENC_CHANNEL_HANDLE *self, uint32_t first, uint32_t second)
{
    uint32_t count = 0;
    for (void *slot : VmeVEngine().encoderSlots) {
        const auto *other = static_cast<const VME_V_ENC_CHANNEL_HANDLE *>(slot);
        if (other != nullptr && other != self &&
            (other->stEncParams.eCodecType == first || other->stEncParams.eCodecType == second)) {
            ++count;
        }
    }
    return count;
}

// Checks the entries from the smallest up and may round sizes down in the caller's structure. The
// level count must already be known to fit the array, since it is used as the loop bound without
// another test.
uint32_t CheckLadder(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_ENC_PARAMS *params)
{
    const uint32_t type = params->eCodecType;
    for (uint32_t index = 0; index < params->uiResolutionLevel; ++index) {
        VME_V_RESOLUTION_ARCH &entry = params->stResolutionArch[index];
        if (type == VME_V_ENCODER_H265_VL || type == VME_V_ENCODER_H265_SCC_AUTO ||
            type == VME_V_ENCODER_H265_SCC_SW) {
            // The product is formed in 64 bits. In 32 bits, 65536 by 65537 would wrap to 65536 and
            // look like a permitted area.
            const uint64_t area = static_cast<uint64_t>(entry.uiWidth) * entry.uiHeight;
            if (area < kMinArea || area > kMaxArea) {
                const bool scc = type == VME_V_ENCODER_H265_SCC_SW;
                VME_V_API_ERROR("%s Width([%d) or Height(%d) is invalid !Range[%u*%u, %u*%u]", kTag,
                                static_cast<int>(entry.uiWidth), static_cast<int>(entry.uiHeight), 90U, 90U,
                                scc ? 3840U : 7680U, scc ? 2176U : 4352U);
                return VME_V_ERR_INVALID_PARAM;
            }
        } else if (!H264SizeFits(90, entry.uiWidth, entry.uiHeight)) {
            return VME_V_ERR_INVALID_PARAM;
        }
        // Rounding comes after the bounds test, which therefore sees the size as passed in: an
        // entry of 90 by 90 is accepted and then becomes 80 by 80.
        if (type == VME_V_ENCODER_SVC_SW) {
            if (entry.uiWidth % kAlign != 0) {
                VME_V_API_WARN("stResolutionArch[%u].uiWidth(%u) is not align(%d), change it to align (%d)!", index,
                               entry.uiWidth, static_cast<int>(kAlign), static_cast<int>(kAlign));
                entry.uiWidth -= entry.uiWidth % kAlign;
                VME_V_API_WARN("stResolutionArch[%u].uiWidth change to (%d)!", index, static_cast<int>(entry.uiWidth));
            }
            if (entry.uiHeight % kAlign != 0) {
                VME_V_API_WARN("stResolutionArch[%u].uiHeight(%u) is not align(%u), change it to align (%d)!", index,
                               entry.uiHeight, kAlign, static_cast<int>(kAlign));
                entry.uiHeight -= entry.uiHeight % kAlign;
                VME_V_API_WARN("stResolutionArch[%u].uiHeight change to (%d)!", index,
                               static_cast<int>(entry.uiHeight));
            }
        }
        // The previous entry has already been through its own rounding, so adjusted sizes are
        // compared with adjusted sizes. Equal sides are allowed, but neither may shrink: 640x360
        // followed by 480x640 is refused for its width.
        if (index > 0) {
            const VME_V_RESOLUTION_ARCH &previous = params->stResolutionArch[index - 1];
            if (entry.uiWidth < previous.uiWidth || entry.uiHeight < previous.uiHeight) {
                VME_V_API_ERROR("%s Enc channel(%p) ARS uiFrameSize[%d](%d*%d) is bigger than uiFrameSize[%d](%d*%d)!",
                                kTag, static_cast<void *>(handle), static_cast<int>(index - 1),
                                static_cast<int>(previous.uiWidth), static_cast<int>(previous.uiHeight),
                                static_cast<int>(index), static_cast<int>(entry.uiWidth),
                                static_cast<int>(entry.uiHeight));
                return VME_V_ERR_INVALID_PARAM;
            }
        }
        if (entry.uiMinFrameRate < 1 || entry.uiMinFrameRate > 30) {
            VME_V_API_ERROR("%s Enc channel(%p) ARS FrameSizeMinFramerate(%u)  is not in the Range[%d,%d]!", kTag,
                            static_cast<void *>(handle), entry.uiMinFrameRate, 1, 30);
            return VME_V_ERR_INVALID_PARAM;
        }
        // The maximum has to lie between the entry's own minimum and 30. A fixed rate such as 15
        // to 15 is valid.
        if (entry.uiMaxFrameRate > 30 || entry.uiMaxFrameRate < entry.uiMinFrameRate) {
            VME_V_API_ERROR("%s Enc channel(%p) ARS FrameSizeMaxFramerate(%u)  is not in the Range[%d,%d]!", kTag,
                            static_cast<void *>(handle), entry.uiMaxFrameRate, static_cast<int>(entry.uiMinFrameRate),
                            30);
            return VME_V_ERR_INVALID_PARAM;
        }
    }
    return 0;
}

// The codec family's own checks of the encoded size (step "size, by type").
uint32_t CheckSize(VME_V_ENC_PARAMS *params)
{
    const uint32_t type = params->eCodecType;
    if (type == VME_V_ENCODER_H264_SW || type == VME_V_ENCODER_SVC_SW) {
        if (!H264SizeFits(90, params->uiWidth, params->uiHeight)) {
            return VME_V_ERR_INVALID_PARAM;
        }
    } else if (type == VME_V_ENCODER_H264_VL) {
        // The hardware type needs at least 192 on each side of its encoded size, while its ladder
        // entries are held to the lower limit of 90 in CheckLadder.
        if (!H264SizeFits(192, params->uiWidth, params->uiHeight)) {
            return VME_V_ERR_INVALID_PARAM;
        }
    } else if (type == VME_V_ENCODER_H265_SCC_SW) {
        // As in the ladder check, the product is taken in 64 bits so that large sides cannot wrap
        // into the permitted range.
        const uint64_t area = static_cast<uint64_t>(params->uiWidth) * params->uiHeight;
        if (area < kMinArea || area > kMaxArea) {
            VME_V_API_ERROR("input width(%d) or height(%d) is invalid! Range[%d*%d, %d*%d]",
                            static_cast<int>(params->uiWidth), static_cast<int>(params->uiHeight), 90, 90, 3840, 2176);
            return VME_V_ERR_INVALID_PARAM;
        }
    }
    // The scalable type has its size rounded down in place, so the rate cap, the conversion and
    // the caller all see the adjusted value. An input of 1920 by 1080 continues as 1920 by 1072.
    if (type == VME_V_ENCODER_SVC_SW) {
        if (params->uiWidth % kAlign != 0) {
            VME_V_API_WARN("Input width(%d) is not align(%d), change it to align (%d)!", static_cast<int>(params->uiWidth),
                           static_cast<int>(kAlign), static_cast<int>(kAlign));
            params->uiWidth -= params->uiWidth % kAlign;
            VME_V_API_WARN("Input width change to (%d)!", static_cast<int>(params->uiWidth));
        }
        if (params->uiHeight % kAlign != 0) {
            VME_V_API_WARN("Input height(%d) is not align(%d), change it to align (%d)!",
                           static_cast<int>(params->uiHeight), static_cast<int>(kAlign), static_cast<int>(kAlign));
            params->uiHeight -= params->uiHeight % kAlign;
            VME_V_API_WARN("Input height change to (%d)!", static_cast<int>(params->uiHeight));
        }
    }
    return 0;
}

// Both ends of the range are accepted, so 12 and 30000 pass. The name is used in the log message
// alone.
bool BitRateFits(const char *name, uint32_t value)
{
    if (value < kMinBitRate || value > kMaxBitRate) {
        VME_V_API_ERROR("%s %s(%d) is invalid !Range[%u, %u]", kTag, name, static_cast<int>(value), kMinBitRate,
                        kMaxBitRate);
        return false;
    }
    return true;
}

// Gives the codec the largest size it may have to encode. Each side is taken separately: an
// encoded size of 1280 by 720 with a last ladder entry of 960 by 960 yields 1280 by 960.
void LargestLadderSize(const VME_V_ENC_PARAMS *params, uint16_t &width, uint16_t &height)
{
    uint32_t maxWidth = params->uiWidth;
    uint32_t maxHeight = params->uiHeight;
    // Looking at the last entry is enough, because CheckLadder has made sure that neither side
    // shrinks along the ladder. With a level count of 0, or one beyond the array, the encoded size
    // is used alone.
    if (params->uiResolutionLevel > 0 && params->uiResolutionLevel <= VME_V_RESOLUTION_ARCH_SIZE) {
        const VME_V_RESOLUTION_ARCH &last = params->stResolutionArch[params->uiResolutionLevel - 1];
        maxWidth = last.uiWidth > maxWidth ? last.uiWidth : maxWidth;
        maxHeight = last.uiHeight > maxHeight ? last.uiHeight : maxHeight;
    }
    width = static_cast<uint16_t>(maxWidth);
    height = static_cast<uint16_t>(maxHeight);
}

// Fills the H.264 part of a codec structure that EncParamsConversion has just zeroed. Fields
// skipped by a branch, such as cabac and transform8x8 when no H.264 parameters were set, therefore
// stay 0.
void ConvertH264(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_ENC_PARAMS *params, vme_engine::VideoCodec *codec)
{
    const bool hardware = params->eCodecType == VME_V_ENCODER_H264_VL;
    vme_engine::H264Settings &h264 = codec->codecSpecific.H264;
    if (handle->bH264ParamsSet != 0) {
        const VME_V_H264_PARAMS &set = handle->stH264Params;
        // The mode starts with the default of the family, 2 for hardware and 1 for software. The
        // converter's return code is ignored, so this default stands if the converter leaves the
        // variable alone.
        uint32_t mode = hardware ? 2 : 1;
        (void)VME_Video_ERtpTypeConvert(set.eRtpType, &mode);
        h264.packetizationMode = static_cast<int32_t>(mode);
        h264.profile = static_cast<int32_t>(set.eProfile);
        // Profile 100 is High, where H.264 introduces the 8x8 transform, so other profiles leave
        // it off.
        h264.transform8x8 = set.eProfile == 100 ? 1 : 0;
        if (hardware) {
            // On hardware, a bCabac of 0 or 1 is taken literally and a larger value means that the
            // profile decides. The software branch ignores bCabac and goes by the profile alone.
            h264.cabac = set.bCabac <= 1 ? static_cast<int32_t>(set.bCabac) : (set.eProfile == 100 ? 1 : 0);
        } else {
            h264.cabac = set.eProfile == 100 ? 1 : 0;
        }
        h264.peakRatio = static_cast<float>(set.uiPeakRatio);
        h264.temporalLayerMode = static_cast<int32_t>(set.uiScalePNum);
        // In mode 1 the slice is sized from the packet length, so 1200 gives 1044. In the other
        // modes the caller's own slice size is used unchanged.
        h264.sliceBytes = mode == 1 ? params->uiMaxPktLen - kSliceHeaderRoom : set.uiSliceBytes;
        if (!hardware) {
            codec->enableLtrf = static_cast<int32_t>(set.bEnableLtrf);
            h264.shortTermRefCount = set.iShortTermRefFrmCnt;
            h264.longTermRefCount = set.iLongTermRefFrmCnt;
            h264.longTermRefInterval = set.iLongTermRefFrmInterval;
        }
    } else {
        // With nothing set by the caller, the defaults go both into the handle and into the codec.
        // The flag bH264ParamsSet stays clear, so the next conversion builds them afresh and
        // follows a change between hardware and software.
        VME_V_H264_PARAMS defaults{};
        defaults.eRtpType = hardware ? 2 : 0;
        defaults.eProfile = 66;
        defaults.uiPeakRatio = hardware ? 5 : 2;
        defaults.iShortTermRefFrmCnt = 1;
        handle->stH264Params = defaults;
        h264.packetizationMode = hardware ? 2 : 1;
        h264.profile = 66;
        h264.peakRatio = hardware ? 5.0F : 2.0F;
        h264.sliceBytes = params->uiMaxPktLen - kSliceHeaderRoom;
        h264.shortTermRefCount = 1;
    }
    // These values override whatever the branches above produced: a hardware encoder gets one
    // short-term reference and no long-term ones, even if the stored parameters ask for something
    // else.
    if (hardware) {
        h264.shortTermRefCount = 1;
        h264.longTermRefCount = 0;
        h264.longTermRefInterval = 0;
    } else {
        h264.quality = static_cast<int8_t>(params->uiEncQuality);
        h264.rcType = static_cast<int32_t>(params->eRCType);
        h264.svcExtension = params->eCodecType == VME_V_ENCODER_SVC_SW ? 1 : 0;
        h264.dataChannel = params->bDataChannel == 1 ? 1 : 0;
        h264.reservedH264 = 2;
        h264.reservedH264b = 1;
    }
    // The size limit is worked out from the adjusted parameters, so it covers each step of the
    // ladder and not just the starting size.
    LargestLadderSize(params, h264.usMaxWidth, h264.usMaxHeight);
    // Periodic key frames are turned off in the codec-specific part. The caller's uiKeyInterval
    // travels separately, in the general keyInterval field filled by EncParamsConversion.
    h264.keyFrameInterval = vme_engine::kNoPeriodicKeyFrame;
}

// Works like ConvertH264 on a zeroed codec structure, but the automatic type gets fewer settings
// when the caller has supplied no H.265 parameters.
void ConvertH265(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_ENC_PARAMS *params, vme_engine::VideoCodec *codec)
{
    const bool automatic = params->eCodecType == VME_V_ENCODER_H265_SCC_AUTO;
    vme_engine::H265Settings &h265 = codec->codecSpecific.H265;
    const bool set = handle->bH265ParamsSet != 0;
    if (set) {
        const VME_V_H265_PARAMS &values = handle->stH265Params;
        uint32_t mode = 3;
        (void)VME_Video_H265ERtpTypeConvert(values.eRtpType, &mode);
        h265.packetizationMode = static_cast<int32_t>(mode);
        h265.peakRatio = static_cast<float>(values.uiPeakRatio);
        h265.wppThreadNum = static_cast<int32_t>(values.uiWppThreadNum);
        h265.qualityLevel = static_cast<int32_t>(values.eQualityLevel);
        h265.hierarchical = values.iHierarchical;
        h265.transformSkip = static_cast<int32_t>(values.bTransformSkipOn);
        h265.skipStaticFrame = static_cast<int32_t>(values.bSkipStaticFrameOn);
        h265.temporalLayerNum = values.iTemporallayerNum;
    } else {
        // The defaults are stored in the handle as well, and VME_V_Encoder_SetParams later reads
        // eRtpType from there. Without caller settings, the send parameters therefore receive
        // packetization 1 while the codec gets mode 3.
        VME_V_H265_PARAMS defaults{};
        defaults.eRtpType = 1;
        defaults.uiPeakRatio = 5;
        defaults.uiWppThreadNum = 1;
        handle->stH265Params = defaults;
        h265.packetizationMode = 3;
        h265.temporalLayerNum = 1;
        // For the automatic type these fields keep the zeros from the memset when nothing was set
        // by the caller.
        if (!automatic) {
            h265.peakRatio = 5.0F;
            h265.wppThreadNum = 1;
            h265.qualityLevel = 4;
            h265.hierarchical = 1;
            h265.transformSkip = 1;
            h265.skipStaticFrame = 1;
        }
    }
    // The maximum size and the quality are left at 0 in exactly one case, the automatic type
    // without caller-supplied H.265 parameters.
    if (!automatic || set) {
        LargestLadderSize(params, h265.usMaxWidth, h265.usMaxHeight);
        h265.quality = static_cast<uint8_t>(params->uiEncQuality);
    }
    if (automatic) {
        h265.autoMode = 1;
        h265.autoParam = 41;
        h265.internalBitrateCtrl = static_cast<int32_t>(params->bInternalBtrCtrl);
    }
    h265.keyFrameInterval = vme_engine::kNoPeriodicKeyFrame;
}

}  // namespace

// Picks the two numbers that follow the media payload type and starts again at 1 on reaching 127.
// So 96 gives 97 and 98, 125 gives 126 and 1, and 126 gives 1 and 2. The results differ from each
// other and from a media type in the range 1 to 127.
void VmeVDeriveFecPayloadTypes(uint32_t payloadType, uint32_t *fecPt, uint32_t *redPt)
{
    uint32_t fec = payloadType + 1;
    fec = fec >= 127 ? 1 : fec;
    uint32_t red = fec + 1;
    red = red >= 127 ? 1 : red;
    *fecPt = fec;
    *redPt = red;
}

// Validates the parameters and also edits them: the size, the ladder entries and uiBitRate may be
// lowered in the caller's structure. A refusal at a later check does not undo an earlier
// adjustment, so the structure can come back changed together with an error.
uint32_t CheckEncParams(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_ENC_PARAMS *params)
{
    const int32_t channel = handle->iChannelId;
    const uint32_t type = params->eCodecType;
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("%s Enc Channel(%d) is Rtcp Status Channel", kTag, channel);
        return VME_V_ERR_INVALID_PARAM;
    }
    // An unknown channel mode is logged and does not stop the call. The later steps map each mode
    // other than 1 and 2 to 0.
    if (params->eChannelMode >= 4) {
        VME_V_API_WARN("%s Enc Channel(%d) input params is invaild:%d", kTag, channel,
                       static_cast<int>(params->eChannelMode));
    }
    if (!IsEncoderType(type)) {
        VME_V_API_ERROR("%s CodecType(%d) is invalid !", kTag, static_cast<int>(type));
        return VME_V_ERR_INVALID_PARAM;
    }
    // The software encoder switches are set by every initialisation and
    // cleared by nothing, so the software types are always offered.
    const bool hardH265 = type == VME_V_ENCODER_H265_VL || type == VME_V_ENCODER_H265_SCC_AUTO;
    // The two hardware H.265 types are reserved for data channels; the software H.265 type is not
    // affected by this test.
    if (hardH265 && params->bDataChannel == 0) {
        VME_V_API_ERROR("only data channel supports codecType[%d]", static_cast<int>(type));
        return VME_V_ERR_INVALID_PARAM;
    }
    // The pointer is tested here because the hardware query just below goes through it.
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    if (codec == nullptr) {
        VME_V_API_ERROR("pstVieCodec is null!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (hardH265 && codec->IsSupportHardCodec(1) == 0) {
        VME_V_API_ERROR("VME_V_ENCODER_H265_SCC_AUTO or VME_V_ENCODER_H265_VL is not supported!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // RTP carries the payload type in seven bits, which gives the upper limit of 127; 0 is refused
    // as well.
    if (params->uiPayloadType == 0 || params->uiPayloadType > 127) {
        VME_V_API_ERROR("%s PayloadType(%d) is invalid !Range[%d, %d]", kTag, static_cast<int>(params->uiPayloadType),
                        1, 127);
        return VME_V_ERR_INVALID_PARAM;
    }
    const VME_V_PRIVATE_FEC_PARAMS &pts = handle->stPrivateFecParams;
    // The media must not share a number with the FEC or RED packets, as the payload type is what
    // tells them apart. The handle may still hold numbers derived by an earlier call: after 96
    // produced 97 and 98, a change to 97 is refused.
    if (params->uiPayloadType == pts.uiFecPktPT || params->uiPayloadType == pts.uiRedPktPT) {
        VME_V_API_ERROR("stEncParams.uiPayloadType(%d) is equal to uiFecPktPT(%d) or uiRedPktPT(%d)",
                        static_cast<int>(params->uiPayloadType), static_cast<int>(pts.uiFecPktPT),
                        static_cast<int>(pts.uiRedPktPT));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Another channel of either hardware H.265 type counts as the one permitted encoder, and the
    // channel itself is left out of the count. The answer is a resource error, not a parameter
    // error.
    if (type == VME_V_ENCODER_H265_VL &&
        CountOtherEncodersOfType(handle, VME_V_ENCODER_H265_VL, VME_V_ENCODER_H265_SCC_AUTO) > 0) {
        VME_V_API_ERROR("%s Ios 265hard encode channel can't create more than (%d)", kTag, 1);
        return VME_V_ERR_NO_RESOURCE;
    }
    if (type == VME_V_ENCODER_H264_VL &&
        CountOtherEncodersOfType(handle, VME_V_ENCODER_H264_VL, VME_V_ENCODER_H264_VL) > 0) {
        VME_V_API_ERROR("%s Ios 264hard encode channel can't create more than (%d)", kTag, 1);
        return VME_V_ERR_NO_RESOURCE;
    }
    if (params->eChannelPriority >= 3) {
        VME_V_API_ERROR("%s eChannelPriority[%d]  is invalid", kTag, static_cast<int>(params->eChannelPriority));
        return VME_V_ERR_INVALID_PARAM;
    }
    // The lower bound also protects the conversions, which subtract kSliceHeaderRoom from this
    // length without a test of their own.
    if (params->uiMaxPktLen < 400 || params->uiMaxPktLen > 2000) {
        VME_V_API_ERROR("%s uiMaxPktLen[%d] size is invalid!Range[%d, %d]", kTag, static_cast<int>(params->uiMaxPktLen),
                        400, 2000);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(params->fFrameRate >= 1.0F && params->fFrameRate <= 30.0F)) {
        VME_V_API_ERROR("%s fFrameRate(%f) is invalid !Range[%u, %u]", kTag, static_cast<double>(params->fFrameRate),
                        1U, 30U);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Equal rates are allowed. This relation is tested before the cap further down, which can only
    // lower uiBitRate and so cannot break it.
    if (params->uiBitRate > params->uiMaxBitRate) {
        VME_V_API_ERROR("%s uiBitRate(%d) is larger than uiMaxBitRate(%d)", kTag, static_cast<int>(params->uiBitRate),
                        static_cast<int>(params->uiMaxBitRate));
        return VME_V_ERR_INVALID_PARAM;
    }
    // The size check may round the picture down, so it has to run before the rate cap is
    // calculated from width and height.
    uint32_t code = CheckSize(params);
    if (code != 0) {
        return code;
    }
    if (!BitRateFits("uiSendBitRate", params->uiSendBitRate) || !BitRateFits("uiBitRate", params->uiBitRate) ||
        !BitRateFits("uiMaxBitRate", params->uiMaxBitRate)) {
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->uiEncQuality >= 3) {
        VME_V_API_ERROR("%s H264 enc params uiEncQuality(%d) is invalid !Range[%d, %d]", kTag,
                        static_cast<int>(params->uiEncQuality), 0, 2);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->eRCType >= 3) {
        VME_V_API_ERROR("%s eRCType(%d) is invalid !Range[%u, %u]", kTag, static_cast<int>(params->eRCType), 0U, 1U);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Outside the hardware H.264 type, a data channel must use rate-control type 1.
    if (type != VME_V_ENCODER_H264_VL && params->bDataChannel != 0 && params->eRCType != 1) {
        VME_V_API_ERROR("%s DataChannel is only support VBR,current eRCType is [%u]", kTag, params->eRCType);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (!IsAntiLossMode(params->eAntiPktLoss)) {
        VME_V_API_ERROR("%s eAntiPktLossn[%d]  is invalid", kTag, static_cast<int>(params->eAntiPktLoss));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Mode 40 depends on a global network mode as well as on the parameters, so the same structure
    // can be accepted or refused depending on that mode at the time of the call.
    if (params->eAntiPktLoss == 40 && VmeVNetAdaptMode().load() != 1) {
        VME_V_API_ERROR("RERS is only for VRTP");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->eEffectPriority >= 3) {
        VME_V_API_ERROR("%s Enc channle(%p) eEffectPriority(%d)  is not in the Range[%d,%d]!", kTag,
                        static_cast<void *>(handle), static_cast<int>(params->eEffectPriority), 0, 2);
        return VME_V_ERR_INVALID_PARAM;
    }
    // The factor 24/2000 amounts to 12 bits a pixel, counted in thousands, and the next line
    // multiplies by the frame rate and divides by 5. For 320 by 180 at 15 frames, the level is 691
    // and the cap 2073, so a requested rate of 3000 becomes 2073.
    const uint32_t level = (24U * params->uiWidth * params->uiHeight) / 2000U;
    const uint32_t cap = static_cast<uint32_t>(static_cast<float>(level) * params->fFrameRate / 5.0F);
    // The rate is lowered with a warning instead of being refused. The range check has already run
    // by now, but even 90 by 90 at 1 frame per second has a cap of 19, above the minimum of 12.
    if (params->uiBitRate > cap) {
        VME_V_API_WARN("Compression ratio is smaller than 5:1, set uiBitrate (%d) to (%d)!",
                       static_cast<int>(params->uiBitRate), static_cast<int>(cap));
        params->uiBitRate = cap;
    }
    // This must come before CheckLadder, which uses the count to index the array.
    if (params->uiResolutionLevel > VME_V_MAX_RESOLUTION_LEVEL) {
        VME_V_API_ERROR("%s uiResolutionLevel(%u) is invalid", kTag, params->uiResolutionLevel);
        return VME_V_ERR_INVALID_PARAM;
    }
    code = CheckLadder(handle, params);
    return code;
}

uint32_t EncParamsConversion(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_ENC_PARAMS *params,
                             vme_engine::VideoCodec *codec)
{
    // Clearing the structure first matters to the family conversions, which set just the fields
    // they have a value for.
    memset(codec, 0, sizeof(*codec));
    uint32_t engineType = 0;
    if (VME_Video_CodecTypeConversionTo(params->eCodecType, &engineType) != 0 || !IsEncoderType(params->eCodecType)) {
        return VME_V_ERR_INVALID_PARAM;
    }
    codec->codecType = static_cast<vme_engine::VideoCodecType>(engineType);
    codec->plType = static_cast<uint8_t>(params->uiPayloadType);
    codec->width = static_cast<uint16_t>(params->uiWidth);
    codec->height = static_cast<uint16_t>(params->uiHeight);
    codec->startBitrate = params->uiBitRate;
    codec->maxBitrate = params->uiMaxBitRate;
    // The minimum is fixed here. SetVideoEncParams replaces it, together with the maximum, when
    // ars is set in the channel's send parameters.
    codec->minBitrate = kMinBitRate;
    codec->sendBitrate = params->uiSendBitRate;
    // The fraction is cut off, not rounded, so 29.97 becomes 29. The check in CheckEncParams keeps
    // the value between 1 and 30, which fits the eight-bit field.
    codec->maxFramerate = static_cast<uint8_t>(params->fFrameRate);
    codec->keyInterval = params->uiKeyInterval;
    codec->effectPriority = static_cast<int32_t>(params->eEffectPriority);
    codec->bMirrorY = static_cast<int32_t>(params->bMirrorY);
    codec->bExternalResample = static_cast<int32_t>(params->bExternalResample);
    codec->bExternalStreamCtrl = static_cast<int32_t>(params->bExternalStreamCtrl);
    const char *name = "H264";
    if (IsH265(params->eCodecType)) {
        // The handle is passed along as writable because both family conversions store their
        // defaults in it.
        ConvertH265(handle, params, codec);
        name = params->eCodecType == VME_V_ENCODER_H265_SCC_AUTO ? "H265_AUTO" : "H265";
    } else {
        ConvertH264(handle, params, codec);
    }
    // Copying at most one character less than the field holds leaves the last byte at the zero set
    // by the memset, so the name is always terminated.
    strncpy(codec->plName, name, vme_engine::kPayloadNameSize - 1);
    return 0;
}

// Applies already checked parameters in a fixed order: loss protection, conversion, send codec,
// stored copy, MTU. A failure returns at once and does not roll back the steps before it, so the
// engine may keep part of the new settings.
uint32_t SetVideoEncParams(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_ENC_PARAMS *params)
{
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t channel = handle->iChannelId;
    const uint32_t mode = params->eAntiPktLoss;
    if (mode == VME_V_ANTI_PACKET_LOSS_FEC) {
        // Payload types set explicitly by the caller are kept. Otherwise they are derived afresh
        // on each call, so they follow a changed media payload type.
        if (handle->bPrivateFecSet == 0) {
            VmeVDeriveFecPayloadTypes(params->uiPayloadType, &handle->stPrivateFecParams.uiFecPktPT,
                                      &handle->stPrivateFecParams.uiRedPktPT);
        }
        const VME_V_PRIVATE_FEC_PARAMS &pts = handle->stPrivateFecParams;
        // The RED payload type is passed before the FEC one, the reverse of the order in which the
        // derivation returns them.
        if (engine.vieRtpRtcp->SetFECStatus(channel, 1, static_cast<uint8_t>(pts.uiRedPktPT),
                                            static_cast<uint8_t>(pts.uiFecPktPT)) != 0) {
            VME_V_API_ERROR("SetFECStatus (ChannelId[%d],) failed!", channel);
            return VmeVLastError();
        }
    }
    if (mode == VME_V_ANTI_PACKET_LOSS_STND || mode == VME_V_ANTI_PACKET_LOSS_RS) {
        // Multi-frame protection counts only if FEC parameters were set for this channel, and it
        // survives only in the RS mode; for STND it is dropped with a warning.
        int32_t multiFrame = handle->bFecParamsSet != 0 ? static_cast<int32_t>(handle->stFecParams.bMultiFrm) : 0;
        if (mode == VME_V_ANTI_PACKET_LOSS_STND && multiFrame != 0) {
            VME_V_API_WARN("eAntiPktLoss is VME_V_ANTI_PACKET_LOSS_STND, bMultiFrm will be invalid!");
            multiFrame = 0;
        }
        if (engine.vieRtpRtcp->SetSECStatus(channel, 1, mode == VME_V_ANTI_PACKET_LOSS_STND ? 2 : 3, multiFrame) !=
            0) {
            VME_V_API_ERROR("SetSECStatus true (ChannelId[%d])failed!eAntiPktLoss[%d]", channel,
                            static_cast<int>(handle->stEncParams.eAntiPktLoss));
            return VmeVLastError();
        }
    }
    // Protection is switched on after the mode-specific status calls above have succeeded. The
    // other anti-loss modes make none of these calls.
    if (mode == VME_V_ANTI_PACKET_LOSS_FEC || mode == VME_V_ANTI_PACKET_LOSS_STND || mode == VME_V_ANTI_PACKET_LOSS_RS) {
        if (engine.vieCodec->EnableProtectionType(channel, 1) != 0) {
            VME_V_API_ERROR("EnableProtectionType(ChannelId:%d) failed!", channel);
            return VmeVLastError();
        }
    }
    // The mode is recorded ahead of the conversion and the codec call, so it remains in the handle
    // even if one of them fails.
    handle->stEncParams.eAntiPktLoss = mode;
    vme_engine::VideoCodec codec;
    const uint32_t converted = EncParamsConversion(handle, params, &codec);
    if (converted != 0) {
        VME_V_API_ERROR("EncParamsConversion(...) failed!");
        return converted;
    }
    handle->stEncParams.bDataChannel = params->bDataChannel;
    handle->stEncParams.uiExtParam = params->uiExtParam;
    vme_engine::NetATESendParam netParam{};
    (void)engine.vieBase->GetNetATESendParam(channel, netParam);
    // When ars is on, the rate limits held in the send parameters take precedence over the
    // caller's. Writing the maximum back to the parameters keeps the copy stored below, and the
    // caller's structure, in step with what the codec received.
    if (netParam.ars != 0) {
        codec.maxBitrate = netParam.arsMaxBitrate;
        codec.minBitrate = netParam.arsMinBitrate;
        params->uiMaxBitRate = netParam.arsMaxBitrate;
    }
    codec.encoderMode = (params->eChannelMode == 1 || params->eChannelMode == 2) ? static_cast<int32_t>(params->eChannelMode) : 0;
    codec.dataType = static_cast<vme_engine::VideoCodecDataType>(params->eCodecDataType);
    if (engine.vieCodec->SetSendCodec(channel, codec, params->bDataChannel != 0 ? 1 : 0, 0) != 0) {
        VME_V_API_ERROR("SetSendCodec(iChannelId[%d], ...) failed!", channel);
        return VmeVLastError();
    }
    // The caller may pass the handle's own parameters to apply them again, and then there is
    // nothing to copy. Otherwise the full set is stored only after the engine has accepted the
    // codec.
    if (params != &handle->stEncParams) {
        handle->stEncParams = *params;
    }
    // The MTU comes last, so an error from it is returned although the codec is already applied
    // and the parameters are stored.
    const int32_t mtu = engine.vieNetwork->SetMTU(channel, params->uiMaxPktLen);
    if (mtu != 0) {
        VME_V_API_ERROR("SetMTU(ChannelId:%d,uiMTU:%u!", channel, params->uiMaxPktLen);
        return static_cast<uint32_t>(mtu);
    }
    return 0;
}

// The structure is both input and output: after a success it holds the ladder, sizes and rates
// actually used. The work runs through FillDefaultLadder, CheckEncParams and SetVideoEncParams,
// and the network send parameters are written at the end.
uint32_t VME_V_Encoder_SetParams(VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_PARAMS *pstParams)
{
    if (pstParams == nullptr) {
        VME_V_API_ERROR("%s pstParams is NULL, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    uint32_t code = VmeVEnterEncoder(lock, "VME_V_Encoder_SetParams", hEncHandle);
    if (code != 0) {
        return code;
    }
    // The traces run before any adjustment, so the log shows the values as the caller passed them.
    const VME_V_ENC_PARAMS &p = *pstParams;
    TraceIn(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
            "eChannelPriority", p.eChannelPriority, "eChannelMode", p.eChannelMode, "bDataChannel", p.bDataChannel,
            "eCodecType", p.eCodecType, "eCodecDataType", p.eCodecDataType);
    TraceIn(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
            "uiPayloadType", p.uiPayloadType, "uiEncQuality", p.uiEncQuality, "eEffectPriority", p.eEffectPriority,
            "uiResolutionLevel", p.uiResolutionLevel, "uiKeyInterval", p.uiKeyInterval);
    TraceIn(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%.4f\r\n                %-37s%u\r\n                %-37s%u",
            "uiWidth", p.uiWidth, "uiHeight", p.uiHeight, "fFrameRate", static_cast<double>(p.fFrameRate), "eRCType",
            p.eRCType, "uiBitRate", p.uiBitRate);
    TraceIn(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
            "uiMaxBitRate", p.uiMaxBitRate, "uiSendBitRate", p.uiSendBitRate, "uiMaxPktLen", p.uiMaxPktLen,
            "bRtpExtHeader", p.bRtpExtHeader, "eAntiPktLoss", p.eAntiPktLoss, "bMirrorY", p.bMirrorY);
    TraceIn(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
            "bInternalBtrCtrl", p.bInternalBtrCtrl, "bExternalResample", p.bExternalResample, "bExternalStreamCtrl",
            p.bExternalStreamCtrl, "bPaddingSwitch", p.bPaddingSwitch);
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t channel = handle->iChannelId;
    // The current send parameters are read first and written back near the end, so fields that
    // this function does not set keep their values.
    vme_engine::NetATESendParam netParam{};
    (void)engine.vieBase->GetNetATESendParam(channel, netParam);
    // A level count of 0 asks for the default ladder, which must be filled in before the checks so
    // that it is validated like the rest. The count is then no longer 0 in the caller's structure,
    // so passing the same structure again counts as a ladder of the caller's own.
    if (pstParams->uiResolutionLevel == 0) {
        FillDefaultLadder(pstParams);
        netParam.defaultLadder = 1;
    } else {
        netParam.defaultLadder = 0;
    }
    code = CheckEncParams(handle, pstParams);
    if (code != 0) {
        return code;
    }
    // This lists the ladder after checking, so it shows the rounded sizes that will be used.
    for (uint32_t index = 0; index < pstParams->uiResolutionLevel; ++index) {
        const VME_V_RESOLUTION_ARCH &entry = pstParams->stResolutionArch[index];
        VME_V_API_INFO("stResolutionArch[%u]:  framesize[%u*%u] framerate[%u~%u]", index, entry.uiWidth,
                       entry.uiHeight, entry.uiMinFrameRate, entry.uiMaxFrameRate);
    }
    code = SetVideoEncParams(handle, pstParams);
    if (code != 0) {
        return code;
    }
    // This runs once the new codec settings are in place. A failure here returns before the send
    // parameters are written and before bParamsSet is set.
    code = VmeVReapplyComplexityQP(handle);
    if (code != 0) {
        return code;
    }
    netParam.ladderCount = pstParams->uiResolutionLevel;
    // The loop has two limits because the level count and the size of the network ladder come from
    // separate constants.
    for (uint32_t index = 0; index < pstParams->uiResolutionLevel && index < vme_engine::kNetATELadderSize; ++index) {
        const VME_V_RESOLUTION_ARCH &entry = pstParams->stResolutionArch[index];
        netParam.ladder[index].width = entry.uiWidth;
        netParam.ladder[index].height = entry.uiHeight;
        netParam.ladder[index].minFrameRate = entry.uiMinFrameRate;
        netParam.ladder[index].maxFrameRate = entry.uiMaxFrameRate;
    }
    netParam.maxPacketLength = pstParams->uiMaxPktLen;
    netParam.antiLossMode = pstParams->eAntiPktLoss;
    netParam.payloadType = static_cast<uint8_t>(pstParams->uiPayloadType);
    netParam.encoderHandle = handle;
    netParam.frameRate = static_cast<uint32_t>(pstParams->fFrameRate);
    netParam.width = pstParams->uiWidth;
    netParam.height = pstParams->uiHeight;
    const uint32_t type = pstParams->eCodecType;
    if (type == VME_V_ENCODER_H264_SW || type == VME_V_ENCODER_H264_VL) {
        netParam.codecFamily = 1;
    } else if (IsH265(type)) {
        netParam.codecFamily = 2;
        // Packetization is read from the handle, where ConvertH265 has stored a default if the
        // caller set none, so this has to follow SetVideoEncParams. A value above 2 leaves the
        // previous setting in place.
        if (handle->stH265Params.eRtpType <= 2) {
            netParam.h265Packetization = handle->stH265Params.eRtpType;
        }
    }
    netParam.onlyRtp = handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTP ? 1 : 0;
    // The same mapping gives the codec its encoder mode in SetVideoEncParams; the two should
    // change together so that network and codec agree.
    netParam.channelMode = (pstParams->eChannelMode == 1 || pstParams->eChannelMode == 2) ? pstParams->eChannelMode : 0;
    netParam.dataChannel = pstParams->bDataChannel;
    (void)engine.vieBase->SetNetATESendParam(channel, netParam);
    (void)engine.vieBase->SetNetATERtpExtHeader(channel, static_cast<int32_t>(pstParams->bRtpExtHeader));
    (void)engine.vieBase->SetPaddingSwitch(channel, static_cast<int32_t>(pstParams->bPaddingSwitch));
    // Set after everything else has gone through, as it is what allows VME_V_Encoder_GetParams to
    // answer. A later failed call does not clear it.
    handle->bParamsSet = 1;
    TraceFxnOut("VME_V_Encoder_SetParams");
    return 0;
}

uint32_t VME_V_Encoder_GetParams(VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t code = VmeVEnterWithArgument(VmeVEnterMediaEncoder, lock, "VME_V_Encoder_GetParams", hEncHandle,
                                                pstParams, "pstParams is NULL, failed!");
    if (code != 0) {
        return code;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // Until one VME_V_Encoder_SetParams call has succeeded, this is reported as a wrong call
    // order.
    if (handle->bParamsSet == 0) {
        VME_V_API_ERROR("VME_V_Encoder_SetParams first!");
        return VME_V_ERR_CALL_ORDER;
    }
    *pstParams = handle->stEncParams;
    // The values come from the handle, so they include the adjustments made while setting, such as
    // a capped uiBitRate or rounded sizes, and may differ from what was first requested.
    const VME_V_ENC_PARAMS &p = *pstParams;
    TraceOut(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
             "pstParams->eCodecType", p.eCodecType, "pstParams->uiPayloadType", p.uiPayloadType,
             "pstParams->uiWidth", p.uiWidth, "pstParams->uiHeight", p.uiHeight);
    TraceOut(0, "%-37s%.4f\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
             "pstParams->fFrameRate", static_cast<double>(p.fFrameRate), "pstParams->uiBitRate", p.uiBitRate,
             "pstParams->uiMaxBitRate", p.uiMaxBitRate, "pstParams->eAntiPktLoss", p.eAntiPktLoss);
    for (uint32_t index = 0; index < p.uiResolutionLevel && index < VME_V_RESOLUTION_ARCH_SIZE; ++index) {
        const VME_V_RESOLUTION_ARCH &entry = p.stResolutionArch[index];
        TraceOut(0, "stResolutionArch[%u]:  framesize[%u*%u] framerate[%u~%u]", index, entry.uiWidth, entry.uiHeight,
                 entry.uiMinFrameRate, entry.uiMaxFrameRate);
    }
    TraceFxnOut("VME_V_Encoder_GetParams");
    return 0;
}

uint32_t VME_V_Encoder_SetQulityModeParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable,
                                           const VME_V_QM_PARAMS *pstParams)
{
    // This form of the entry helper takes no handle. The structure is required even when bEnable
    // is 0, and the handle is looked up separately further down.
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Encoder_SetQulityModeParams", pstParams, "pstParams is NULL, failed!");
    if (entered != 0) {
        return entered;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u", "hEncHandle", hEncHandle, "bEnable",
            bEnable, "uiResolutionLevel", static_cast<uint32_t>(pstParams->uiResolutionLevel));
    // A zero bEnable ends the call here, before the handle and the ranges are examined.
    if (bEnable == 0) {
        return 0;
    }
    const uint32_t check = FindEncbDeletedInVideoEngine(hEncHandle);
    if (check != 0) {
        return check;
    }
    const uint32_t levels = pstParams->uiResolutionLevel;
    // The count is checked before it serves as the index limit for the rate array. At least one
    // level is required.
    if (levels < 1 || levels > VME_V_MAX_RESOLUTION_LEVEL) {
        VME_V_API_ERROR("uiResolutionLevel:%u is error!", levels);
        return VME_V_ERR_INVALID_PARAM;
    }
    for (uint32_t index = 0; index < levels; ++index) {
        const uint32_t minimum = pstParams->qmRateArch[index].uiMinQmRate;
        const uint32_t maximum = pstParams->qmRateArch[index].uiMaxQmRate;
        VME_V_API_INFO("qmRateArch[%u]:  uiMinQmRate-%u, uiMaxQmRate-%u", index, minimum, maximum);
        // Together the three tests demand 12 <= minimum <= maximum <= 8000. Equal values pass, so
        // 500 to 500 describes a fixed rate. The first bad level ends the call before anything is
        // written.
        if (minimum > maximum) {
            VME_V_API_ERROR("uiMinQmRate:%d is greater than uiMaxQmRate:%d!", static_cast<int>(minimum),
                            static_cast<int>(maximum));
            return VME_V_ERR_INVALID_PARAM;
        }
        if (minimum < kMinBitRate) {
            VME_V_API_ERROR("uiMinQmRate:%d is less than MIN_ARS_BIT_RATE:%d", static_cast<int>(minimum),
                            static_cast<int>(kMinBitRate));
            return VME_V_ERR_INVALID_PARAM;
        }
        if (maximum > kMaxQmRate) {
            VME_V_API_ERROR("uiMaxQmRate:%d is greater than %d", static_cast<int>(maximum), static_cast<int>(kMaxQmRate));
            return VME_V_ERR_INVALID_PARAM;
        }
    }
    VmeVUpdateNetATESendParam(AsEncoder(hEncHandle), [&](vme_engine::NetATESendParam &param) {
        param.qualityMode = bEnable;
        // Each slot of the network ladder is filled, not just the levels checked above, so entries
        // past uiResolutionLevel go across as the caller left them. The sizes and frame rates
        // written by VME_V_Encoder_SetParams in the same slots are not changed here.
        for (int index = 0; index < vme_engine::kNetATELadderSize; ++index) {
            param.ladder[index].minQualityBitrate = pstParams->qmRateArch[index].uiMinQmRate;
            param.ladder[index].maxQualityBitrate = pstParams->qmRateArch[index].uiMaxQmRate;
        }
    });
    TraceFxnOut("VME_V_Encoder_SetQulityModeParams");
    return 0;
}
