// One decoder channel of the video engine (see media_video_decoder.h).
#include "media_layer/video/media_video_decoder.h"

#include <new>

#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "support/kavo_time.h"

namespace {

// The one failure code most methods give their callers; the engine's own code then appears in the
// log alone.
constexpr uint32_t kFail = MEDIA_ERR_INVALID;
constexpr uint32_t kExternalRecv = 1;
// Range handed to the engine by SetJBParams().
constexpr uint32_t kJbMin = 0;
constexpr uint32_t kJbMax = 2500;
constexpr uint32_t kFirMethod = 1;
// The two header extension ids are set on the same channel, so they have to stay different from
// each other.
constexpr uint8_t kHarqExtId = 1;
constexpr uint8_t kStreamIdExtId = 5;
// Lower bit rate bound that SetBasicParams() sets for data channels; other channels get 0.
constexpr uint32_t kDataTmmbrMin = 64;

// Logs the engine's code under the given function name and reduces it to kFail. Callers of methods
// that end here can test for failure but cannot tell the causes apart.
uint32_t ZeroOrFail(uint32_t ret, const char *function)
{
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "%s failed. ret:%d", function, static_cast<int32_t>(ret));
        return kFail;
    }
    return 0;
}

}  // namespace

// Takes a channel that already exists; CreateDecoder() opens it first, so an object is not built
// around a failed creation.
CRTCVideoDecoder::CRTCVideoDecoder(uint32_t channelType, VME_V_DEC_HANDLE handle)
    : m_uiChannelType(channelType), m_hDecoder(handle)
{
}

CRTCVideoDecoder::~CRTCVideoDecoder()
{
    // Logs and releases nothing. The engine channel is given back by Delete(), which the owner has
    // to call before destroying the object.
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Destructor decoder(%p)", m_hDecoder);
}

// Returns an object the caller owns, or null if either the channel or the object could not be
// created.
CRTCVideoDecoder *CRTCVideoDecoder::CreateDecoder(uint32_t channelType)
{
    VME_V_DEC_HANDLE handle = nullptr;
    const uint32_t ret = MediaVmeV()->VME_V_Decoder_Create(&handle, kExternalRecv, channelType);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Decoder_Create failed. ret:%d", static_cast<int32_t>(ret));
        return nullptr;
    }
    // The nothrow form makes a lack of memory show as null, so the channel can be returned to the
    // engine below.
    auto *decoder = new (std::nothrow) CRTCVideoDecoder(channelType, handle);
    if (decoder == nullptr) {
        // No object to own the channel: give it back.
        (void)MediaVmeV()->VME_V_Decoder_Delete(handle);
    }
    return decoder;
}

// Hands back the engine's own code on failure, unlike Stop() and Delete().
uint32_t CRTCVideoDecoder::Start()
{
    const uint32_t ret = MediaVmeV()->VME_V_Decoder_Start(m_hDecoder);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Decoder_Start failed. ret:%d", static_cast<int32_t>(ret));
        return ret;
    }
    // Set once the engine has started, so a failed start leaves the decoder marked as stopped and
    // Stop() then does nothing.
    m_bStarted.store(1);
    m_ulStartTime = KAVO_GetTimeMs();
    return 0;
}

// May be called repeatedly or before Start(); without a running channel it returns 0 and leaves
// the engine alone.
uint32_t CRTCVideoDecoder::Stop()
{
    if (m_bStarted.load() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "decoder(%p) not started", m_hDecoder);
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Decoder_Stop(m_hDecoder);
    if (ret != 0) {
        // m_bStarted stays 1 here, so a later Stop() tries the engine again.
        return ZeroOrFail(ret, "VME_V_Decoder_Stop");
    }
    m_bStarted.store(0);
    m_ulStartTime = 0;
    return 0;
}

// Gives the channel back to the engine but does not stop it; a caller that started the decoder
// calls Stop() first.
uint32_t CRTCVideoDecoder::Delete()
{
    if (m_hDecoder == nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "The decoder is already closed.");
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Decoder_Delete(m_hDecoder);
    if (ret != 0) {
        // The handle is kept on failure so that Delete() can be repeated.
        return ZeroOrFail(ret, "VME_V_Decoder_Delete");
    }
    // Marks the channel as gone: a second Delete() sees null and returns 0 without releasing it
    // twice.
    m_hDecoder = nullptr;
    return 0;
}

uint32_t CRTCVideoDecoder::SetStreamID(uint64_t streamId)
{
    return ZeroOrFail(MediaVmeV()->VME_V_Decoder_SetStreamID(m_hDecoder, streamId), "VME_V_Decoder_SetStreamID");
}

uint32_t CRTCVideoDecoder::SetAssignedTMMBR(uint32_t kbps)
{
    return ZeroOrFail(MediaVmeV()->VME_V_Decoder_SetAssignedTMMBR(m_hDecoder, kbps),
                      "VME_V_Decoder_SetAssignedTMMBR");
}

uint32_t CRTCVideoDecoder::SetJBParams()
{
    // Zeroed first, so fields not named here reach the engine as 0.
    VME_V_JB_PARAMS jb{};
    jb.uiMinJbDepth = kJbMin;
    jb.uiMaxJbDepth = kJbMax;
    return ZeroOrFail(MediaVmeV()->VME_V_Decoder_SetJBParam(m_hDecoder, &jb), "VME_V_Decoder_SetJBParam");
}

uint32_t CRTCVideoDecoder::SetChrParams()
{
    VME_V_CHR_PARAMS chr{};
    chr.uiDecOverTimeInterval = 1000;
    chr.uiDecDelayOverTimeInterval = 5;
    chr.uiSecOverTimeInterval = 25;
    return ZeroOrFail(MediaVmeV()->VME_V_Decoder_SetChrParams(m_hDecoder, &chr), "VME_V_Decoder_SetChrParams");
}

uint32_t CRTCVideoDecoder::SetFirParams()
{
    return ZeroOrFail(MediaVmeV()->VME_V_Decoder_SetFirParams(m_hDecoder, kFirMethod), "VME_V_Decoder_SetFirParams");
}

// Logs like the other setters but passes the engine's code on unchanged, so the caller can see the
// cause.
uint32_t CRTCVideoDecoder::SetArqParams(uint32_t latencyMs)
{
    const uint32_t ret = MediaVmeV()->VME_V_Decoder_SetArqParams(m_hDecoder, latencyMs);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Decoder_SetArqParams failed. ret:%d", static_cast<int32_t>(ret));
    }
    return ret;
}

uint32_t CRTCVideoDecoder::SetHarqExtParams()
{
    const uint8_t id = kHarqExtId;
    (void)ZeroOrFail(MediaVmeV()->VME_V_Decoder_SetHighExtAttribute(m_hDecoder, VME_V_DECODER_RTPHEADEXT_HARQ_ID, &id),
                     "VME_V_Decoder_SetHighExtAttribute(HARQ_ID)");
    // An engine failure is logged and goes no further: the caller can carry on without this
    // extension. SetStreamIdParams() does report its failure.
    return 0;
}

uint32_t CRTCVideoDecoder::SetStreamIdParams()
{
    const uint8_t id = kStreamIdExtId;
    return ZeroOrFail(
        MediaVmeV()->VME_V_Decoder_SetHighExtAttribute(m_hDecoder, VME_V_DECODER_RTPHEADEXT_STREAM_ID, &id),
        "VME_V_Decoder_SetHighExtAttribute(STREAM_ID)");
}

// Returns 1 when a codec was chosen and 0 when not, the reverse of the other methods, where 0 is
// success. The index is not checked here; the caller keeps it below the length of both arrays.
uint32_t CRTCVideoDecoder::ChooseCodecType(uint32_t index, const VideoDecoderInfo *info,
                                           VME_V_DEC_PARAMS *params) const
{
    if (info == nullptr || params == nullptr || info->pusProtocols == nullptr || info->pusPayloadTypes == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "params is error");
        return 0;
    }
    const uint32_t protocol = info->pusProtocols[index];
    if (protocol == VIDEO_PROTOCOL_H264) {
        // H264 asks on each call whether hardware decoding is available and falls back to
        // software; H265 uses software in either case.
        params->eCodecType = RTCVideoCodecConfig().IsHardH264DecoderValid() != 0 ? VME_V_DECODER_H264_HW_CAPABLE
                                                                                  : VME_V_DECODER_H264_SW;
    } else if (protocol == VIDEO_PROTOCOL_H265) {
        params->eCodecType = VME_V_DECODER_H265_SW;
    } else {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SetRemoteVideoParams fail, decode protocol is invalid: %d %d",
                   static_cast<int32_t>(protocol), static_cast<int32_t>(info->pusPayloadTypes[index]));
        return 0;
    }
    params->eCodecDataType = 0;
    return 1;
}

// Builds the settings shared by all payloads once, then hands them to the engine once per payload
// with the codec and payload type filled in. With a payload count of 0 the engine is not called
// and the result is 0.
uint32_t CRTCVideoDecoder::SetBasicParams(const VideoDecoderInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "params is error");
        return kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "down decoder(%p) ssrc(%u)", m_hDecoder, info->uiSsrc);
    VME_V_DEC_PARAMS params{};
    params.bDataChannel = info->bDataChannel;
    params.eChannelMode = info->bDataChannel != 0 ? 3U : 2U;
    // The three bit rate fields matter for data channels alone. A request of 500 gives rate 500,
    // minimum 64 and maximum 500; for another channel all three are 0.
    params.uiTMMBRBitRate = info->bDataChannel != 0 ? info->uiTmmbrBitRate : 0U;
    params.uiTMMBRMinBitRate = info->bDataChannel != 0 ? kDataTmmbrMin : 0U;
    params.uiTMMBRMaxBitRate = info->bDataChannel != 0 ? info->uiTmmbrBitRate : 0U;
    params.uiMaxWidth = info->uiWidth;
    params.uiMaxHeight = info->uiHeight;
    params.bRenderBaseTS = 1;
    params.bErrorConcealment = 1;
    params.eAntiPktLoss = info->uiAntiLossMode == 1 ? 40U : 30U;
    // Only the indexes below the count, and never past the payload
    // arrays' 18 entries.
    uint32_t count = info->usPayloadNum;
    if (count > VIDEO_DECODER_MAX_PAYLOADS) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "payload count %u cut to %u", count, VIDEO_DECODER_MAX_PAYLOADS);
        count = VIDEO_DECODER_MAX_PAYLOADS;
    }
    for (uint32_t index = 0; index < count; ++index) {
        if (ChooseCodecType(index, info, &params) == 0) {
            // An unsupported protocol ends the loop without an error. For H264, unknown, H265 the
            // engine gets the first entry only and the method returns 0.
            break;
        }
        params.uiPayloadType = info->pusPayloadTypes[index];
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "ssrc(%u) uiPayloadType(%u) eCodecType(%u) eAntiPktLoss(%u) uiTMMBRBitRate(%u) "
                   "uiTMMBRMinBitRate(%u) uiTMMBRMaxBitRate(%u)",
                   info->uiSsrc, params.uiPayloadType, params.eCodecType, params.eAntiPktLoss, params.uiTMMBRBitRate,
                   params.uiTMMBRMinBitRate, params.uiTMMBRMaxBitRate);
        const uint32_t ret = MediaVmeV()->VME_V_Decoder_SetParams(m_hDecoder, &params);
        if (ret != 0) {
            // Stops at the first refusal; payloads set in earlier rounds stay set.
            return ZeroOrFail(ret, "VME_V_Decoder_SetParams");
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Decoder_SetParams ok decoder(%p) ssrc(%d)", m_hDecoder,
                   static_cast<int32_t>(info->uiSsrc));
    }
    return 0;
}

// Passes one RTP or RTCP packet to the channel, through the rewrite function if there is one. 0
// means the engine took the packet; any other outcome becomes kFail, and the cases below differ
// only in what is logged.
uint32_t CRTCVideoDecoder::InputPacket(const void *data, int32_t length, uint32_t isRtcp,
                                       VME_V_PACKET_REWRITE rewrite, void *context)
{
    const uint32_t ret =
        rewrite != nullptr
            ? MediaVmeV()->VME_V_Decoder_InputPacketRewritten(m_hDecoder, data, length, isRtcp, rewrite, context)
            : MediaVmeV()->VME_V_Decoder_InputPacket(m_hDecoder, data, length, isRtcp);
    // Tested before the general case so that a deliberate drop does not fill the log with errors.
    if (ret == VME_V_ERR_PACKET_DROPPED) {
        return kFail;  // the rewrite refused it and counted it
    }
    if (ret == VME_V_ERR_NOT_STARTED) {
        // The stream checked that the decoder runs, but its close stopped the
        // channel in the meantime: a packet that comes as the stream goes,
        // dropped as the stream's own check would have dropped it.
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "VME_V_Decoder_InputPacket: decoder(%p) stopped, packet dropped",
                   static_cast<void *>(m_hDecoder));
        return kFail;
    }
    return ZeroOrFail(ret, "VME_V_Decoder_InputPacket");
}

// Either pointer may be null to leave that part out; with both null the result is 0. When both are
// given, the result is that of the receive statistics, and a failure of the first query appears in
// the log.
uint32_t CRTCVideoDecoder::GetRecvStatisticInfos(VME_V_DEC_CHR_STATISTICS *chr, VME_V_DEC_RECV_STATISTICS *recv)
{
    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t ret = 0;
    if (chr != nullptr) {
        ret = vme->VME_V_Decoder_GetChrStatistics(m_hDecoder, chr);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Decoder_GetChrStatistics failed. ret:%d", static_cast<int32_t>(ret));
        }
    }
    if (recv != nullptr) {
        ret = vme->VME_V_Decoder_GetRecvStatistics(m_hDecoder, 0, recv);
    }
    return ret;
}

uint32_t CRTCVideoDecoder::GetSendStatisticInfos(VME_V_DEC_SEND_STATISTICS *send)
{
    // Nothing was asked for, so this counts as success.
    if (send == nullptr) {
        return 0;
    }
    return MediaVmeV()->VME_V_Decoder_GetSendStatistics(m_hDecoder, 0, send);
}

uint32_t CRTCVideoDecoder::UpdateRmoteStreamStatus(int32_t status)
{
    return ZeroOrFail(MediaVmeV()->VME_V_Decoder_UpdateRemoteStreamStatus(m_hDecoder, status),
                      "VME_V_Decoder_UpdateRemoteStreamStatus");
}

// Common path of the message callbacks. It passes the current m_ulUserData, so that has to be set
// before a callback is registered; a null fn is how the DeRegister methods take one away.
uint32_t CRTCVideoDecoder::SetMsg(int32_t type, VME_V_MSG_CALLBACK fn, const char *what)
{
    return ZeroOrFail(MediaVmeV()->VME_V_Engine_SetMsgCallback(m_ulUserData, type, m_hDecoder, fn), what);
}

// The same for frame hooks: one function per kind, and null removes it.
uint32_t CRTCVideoDecoder::SetHook(int32_t kind, VME_V_HOOK_CALLBACK fn, const char *what)
{
    return ZeroOrFail(MediaVmeV()->VME_V_DFX_SetHookCallback(m_hDecoder, m_ulUserData, kind, fn), what);
}

uint32_t CRTCVideoDecoder::RegisterSizeChangeCallback(VME_V_MSG_CALLBACK fn)
{
    return SetMsg(VME_V_MSG_DECODE_SIZE_CHANGED, fn, "RegisterSizeChangeCallback");
}

uint32_t CRTCVideoDecoder::DeRegisterSizeChangeCallback()
{
    return SetMsg(VME_V_MSG_DECODE_SIZE_CHANGED, nullptr, "DeRegisterSizeChangeCallback");
}

uint32_t CRTCVideoDecoder::RegisterSendIDRCallback(VME_V_MSG_CALLBACK fn)
{
    return SetMsg(VME_V_MSG_IDR_REQUEST, fn, "RegisterSendIDRCallback");
}

uint32_t CRTCVideoDecoder::DeRegisterSendIDRCallback()
{
    return SetMsg(VME_V_MSG_IDR_REQUEST, nullptr, "DeRegisterSendIDRCallback");
}

uint32_t CRTCVideoDecoder::RegisterRecvIDRCallback(uint64_t user, VME_V_MSG_CALLBACK fn)
{
    // Also becomes the user value of whatever is registered afterwards, since SetMsg() and
    // SetHook() both read this member.
    m_ulUserData = user;
    return SetMsg(VME_V_MSG_IDR_RECIEVE, fn, "RegisterRecvIDRCallback");
}

uint32_t CRTCVideoDecoder::DeRegisterRecvIDRCallback()
{
    return SetMsg(VME_V_MSG_IDR_RECIEVE, nullptr, "DeRegisterRecvIDRCallback");
}

uint32_t CRTCVideoDecoder::RegisterStreamIdChangeCallback(VME_V_MSG_CALLBACK fn)
{
    return SetMsg(VME_V_MSG_RECV_STREAM_CHANGED, fn, "RegisterStreamIdChangeCallback");
}

uint32_t CRTCVideoDecoder::DeRegisterStreamIdChangeCallback()
{
    return SetMsg(VME_V_MSG_RECV_STREAM_CHANGED, nullptr, "DeRegisterStreamIdChangeCallback");
}

// A return of 0 does not prove that a hook was set: formats other than I420 are accepted and left
// alone here. A null callback or no format is refused.
uint32_t CRTCVideoDecoder::RegisterDecoderOutputCallback(VME_V_HOOK_CALLBACK fn, uint32_t format)
{
    if (fn == nullptr || format == VIDEO_DECODER_FORMAT_NONE) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "decoder output callback %p format %u refused", reinterpret_cast<void *>(fn),
                   format);
        return kFail;
    }
    if (format != VIDEO_DECODER_FORMAT_I420) {
        return 0;  // other formats are delivered elsewhere
    }
    return SetHook(VME_V_HOOK_DECODER_OUTPUT, fn, "VME_V_DFX_SetHookCallback(VME_V_HOOK_DECODER_OUTPUT)");
}

uint32_t CRTCVideoDecoder::DeRegisterDecoderOutputCallback()
{
    return SetHook(VME_V_HOOK_DECODER_OUTPUT, nullptr, "VME_V_DFX_SetHookCallback(VME_V_HOOK_DECODER_OUTPUT) null");
}

// Here the format selects the hook kind, so RGBA and BGRA are served as well as I420, and an
// unknown format is an error.
uint32_t CRTCVideoDecoder::RegisterDecoderRenderOutputCallback(VME_V_HOOK_CALLBACK fn, uint32_t format)
{
    if (fn == nullptr || format == VIDEO_DECODER_FORMAT_NONE) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "decoder render output callback %p format %u refused",
                   reinterpret_cast<void *>(fn), format);
        return kFail;
    }
    int32_t kind = 0;
    switch (format) {
        case VIDEO_DECODER_FORMAT_I420:
            kind = VME_V_HOOK_DECODER_RENDER_I420;
            break;
        case VIDEO_DECODER_FORMAT_RGBA:
            kind = VME_V_HOOK_DECODER_RENDER_RGBA;
            break;
        case VIDEO_DECODER_FORMAT_BGRA:
            kind = VME_V_HOOK_DECODER_RENDER_BGRA;
            break;
        default:
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "decoder render output format %u is invalid", format);
            return kFail;
    }
    return SetHook(kind, fn, "VME_V_DFX_SetHookCallback(decoder render output)");
}

uint32_t CRTCVideoDecoder::DeRegisterDecoderRenderOutputCallback()
{
    // The object does not remember which format was registered, so all three kinds are cleared.
    const int32_t kinds[] = {VME_V_HOOK_DECODER_RENDER_I420, VME_V_HOOK_DECODER_RENDER_RGBA,
                             VME_V_HOOK_DECODER_RENDER_BGRA};
    for (const int32_t kind : kinds) {
        const uint32_t ret = SetHook(kind, nullptr, "VME_V_DFX_SetHookCallback(decoder render output) null");
        if (ret != 0) {
            // The first failure ends the loop, and kinds later in the list keep their hook.
            return ret;
        }
    }
    return 0;
}

uint32_t CRTCVideoDecoder::RegisterDecryptBeforeDecoderCallback(VME_V_HOOK_CALLBACK fn)
{
    if (fn == nullptr) {
        // No frame decryption asked for: nothing to register.
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "decrypt before decoder callback is null");
        // RegisterCallbacks() ignores this result, so a stream without frame decryption still gets
        // its other callbacks.
        return kFail;
    }
    return SetHook(VME_V_HOOK_DECRYPT_BEFORE_DECODER, fn,
                   "VME_V_DFX_SetHookCallback(VME_V_HOOK_DECRYPT_BEFORE_DECODER)");
}

uint32_t CRTCVideoDecoder::DeregisterDecryptBeforeDecoderCallback()
{
    return SetHook(VME_V_HOOK_DECRYPT_BEFORE_DECODER, nullptr,
                   "VME_V_DFX_SetHookCallback(VME_V_HOOK_DECRYPT_BEFORE_DECODER) null");
}

// Registers the callbacks of a stream as far as possible: single failures are logged and dropped,
// and the result is 0 in all cases, even for null callbacks. The receive IDR callback is not among
// them and needs RegisterRecvIDRCallback().
uint32_t CRTCVideoDecoder::RegisterCallbacks(uint64_t user, const VideoDecoderCallbacks *callbacks)
{
    // Has to come first, because the registrations below pass this member to the engine.
    m_ulUserData = user;
    if (callbacks == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "decoder callbacks are null");
        return 0;
    }
    (void)RegisterSendIDRCallback(callbacks->fxnMsg);
    (void)RegisterSizeChangeCallback(callbacks->fxnMsg);
    (void)RegisterStreamIdChangeCallback(callbacks->fxnMsg);
    (void)RegisterDecoderOutputCallback(callbacks->fxnDecodedOutput, callbacks->uiDecodedFormat);
    (void)RegisterDecoderRenderOutputCallback(callbacks->fxnRenderOutput, callbacks->uiRenderFormat);
    (void)RegisterDecryptBeforeDecoderCallback(callbacks->fxnDecryptBeforeDecode);
    return 0;
}

// Takes back what RegisterCallbacks() set and goes on past failures, so one refusal does not leave
// the rest registered. The receive IDR callback has to be removed by its own method, and
// m_ulUserData keeps its value.
uint32_t CRTCVideoDecoder::DeRegisterCallbacks()
{
    (void)DeRegisterSizeChangeCallback();
    (void)DeRegisterSendIDRCallback();
    (void)DeRegisterDecoderOutputCallback();
    (void)DeRegisterStreamIdChangeCallback();
    (void)DeregisterDecryptBeforeDecoderCallback();
    (void)DeRegisterDecoderRenderOutputCallback();
    return 0;
}
