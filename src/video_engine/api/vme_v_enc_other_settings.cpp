// The remaining encoder settings: pre-processing, the key-frame-request
// answer interval, local SSRCs and the RTP priority id, Wi-Fi link
// information, the extended attributes, the stream-type padding, the
// frames-sent callback and the clearing of the capture link.
#include <string.h>

#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

const char *const kEncTag = "Dfx_0_Bs_Enc";
const char *const kDecTag = "Dfx_0_Bs_Dec";

// Each of these three limits is itself an accepted value, because the checks below use a plain
// greater-than: resize mode 5, interval 5000 and priority 63 pass, while 6, 5001 and 64 are
// refused.
constexpr uint32_t kMaxResizeMode = 5;
constexpr uint32_t kMaxFirIntervalMs = 5000;
constexpr uint32_t kMaxPriorityId = 63;

// The cast checks nothing, so the pointer has to be a live encoder handle before a field is read
// through the result. The functions below that return a code leave on a failed entry or lookup
// call before they use it.
VME_V_ENC_CHANNEL_HANDLE *AsEncoder(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

// In the one-byte form of RTP header extensions, id 0 means padding and 15 is reserved, which
// leaves 1 to 14 for real elements.
bool ExtIdFits(uint8_t id)
{
    return id >= 1 && id <= 14;
}

// One extended attribute of a checked channel; 0 or a code.
uint32_t ApplyExtAttribute(int32_t channel, uint32_t type, const void *in)
{
    // The input comes without a length, so the type alone decides how many bytes are read from it.
    // The caller must supply at least the size of the variable that the matching case fills.
    // Copying with memcpy means the pointer needs no particular alignment.
    vme_engine::ViEBase *base = VmeVEngine().vieBase;
    switch (type) {
    case VME_V_ENCODER_RTPHEADEXT_HARQ_ID: {
        uint8_t id = 0;
        memcpy(&id, in, sizeof(id));
        TraceIn(0, "%-37s%u", "pInParam", static_cast<uint32_t>(id));
        if (!ExtIdFits(id)) {
            VME_V_API_ERROR("%s pInParam is NULL, failed!", kDecTag);
            return VME_V_ERR_INVALID_PARAM;
        }
        (void)base->SetNetATERTPExtHeadHARQID(channel, static_cast<int32_t>(type), id);
        return 0;
    }
    case VME_V_ENCODER_OVER_ADJ_RATE: {
        float rate = 0.0F;
        memcpy(&rate, in, sizeof(rate));
        TraceIn(0, "%-37s%f", "pInParam", static_cast<double>(rate));
        // The negated comparison also refuses NaN, which a plain rate < 1 test would let through.
        // A rate of exactly 1.0 passes.
        if (!(rate >= 1.0F)) {
            VME_V_API_ERROR("%s fRate < 1!", kDecTag);
            return VME_V_ERR_INVALID_PARAM;
        }
        (void)base->SetOverAdjRate(channel, rate);
        return 0;
    }
    case VME_V_ENCODER_STG_MODE: {
        VME_V_STG_MODE_PARAMS stg{};
        memcpy(&stg, in, sizeof(stg));
        TraceIn(0, "%-37s%u\r\n                %-37s%u", "bLocalSTG", stg.bLocalSTG, "bRemoteSTG", stg.bRemoteSTG);
        // This is the one case that hands the engine's result back to the caller; the others
        // discard it and answer 0 once their input has been accepted.
        const int32_t result = base->SetSTGConnectModeParam(channel, static_cast<int32_t>(stg.bLocalSTG),
                                                            static_cast<int32_t>(stg.bRemoteSTG));
        if (result != 0) {
            VME_V_API_ERROR("%s SetSTGMode(ChannelId[%d]) failed!", "Dfx_1_Bs_Dec", channel);
            return static_cast<uint32_t>(result);
        }
        return 0;
    }
    case VME_V_ENCODER_RTP_SEQ_EXT: {
        uint16_t sequence = 0;
        memcpy(&sequence, in, sizeof(sequence));
        TraceIn(0, "%-37s%u", "pInParam", static_cast<uint32_t>(sequence));
        (void)base->SetNetATESendRtpSeq(channel, sequence);
        return 0;
    }
    case VME_V_ENCODER_16BIT_CROP: {
        // The flag is read as a single byte and reduced to 0 or 1 before it goes to the engine, so
        // a byte of 7 switches the setting on just as 1 does.
        uint8_t flag = 0;
        memcpy(&flag, in, sizeof(flag));
        TraceIn(0, "%-37s%u", "pInParam", static_cast<uint32_t>(flag));
        (void)base->SetEnable16BitCrop(channel, flag != 0 ? 1 : 0);
        return 0;
    }
    case VME_V_ENCODER_ENABLE_RTCP: {
        uint32_t value = 0;
        memcpy(&value, in, sizeof(value));
        TraceIn(0, "%-37s%u", "pInParam", value);
        (void)base->EnableRTCP(channel, static_cast<int32_t>(value));
        return 0;
    }
    case VME_V_ENCODER_RTPHEADEXT_STREAM_ID: {
        VME_V_STREAM_ID_EXT_PARAMS ext{};
        memcpy(&ext, in, sizeof(ext));
        TraceIn(0, "%-37s%u\r\n                %-37s%llu", "ucExtId", static_cast<uint32_t>(ext.ucExtId), "ulStreamId",
                static_cast<unsigned long long>(ext.ulStreamId));
        if (!ExtIdFits(ext.ucExtId)) {
            VME_V_API_ERROR("%s pInParam is NULL, failed!", kDecTag);
            return VME_V_ERR_INVALID_PARAM;
        }
        (void)base->SetNetATERTPExtHeadStreamID(channel, static_cast<int32_t>(type), ext.ucExtId, ext.ulStreamId);
        return 0;
    }
    // A type that lies inside the range accepted by VME_V_Encoder_SetHighExtAttribute but has no
    // case here reads nothing from the input and succeeds without effect.
    default:
        return 0;
    }
}

}  // namespace

uint32_t VME_V_Encoder_SetPreProcessParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_PREPROCESS_PARAMS *pstParams)
{
    // The argument is checked before the handle and the lock, so a bad structure is reported as an
    // invalid parameter whatever the state of the handle.
    if (pstParams == nullptr) {
        VME_V_API_ERROR("pstParams is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstParams->eResizeMode > kMaxResizeMode) {
        VME_V_API_ERROR("eResizeMode(%d) is not in range[%d , %d]", static_cast<int>(pstParams->eResizeMode), 0,
                        static_cast<int>(kMaxResizeMode));
        return VME_V_ERR_INVALID_PARAM;
    }
    // The lock starts out empty and is passed by reference, so a mutex taken by the entry call
    // stays held until this function returns, whichever return is used.
    std::unique_lock<std::mutex> lock;
    uint32_t code = VmeVEnterEncoder(lock, "VME_V_Encoder_SetPreProcessParams", hEncHandle);
    if (code != 0) {
        return code;
    }
    TraceIn(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u", "bColorEnhance",
            pstParams->bColorEnhance, "bDenoise", pstParams->bDenoise, "eResizeMode", pstParams->eResizeMode);
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // A channel refused here is reported as an invalid handle, although the entry call has already
    // accepted that handle.
    if (VmeVRtcpOnlyRefused(handle)) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The engine goes first and the handle is written afterwards. If the engine refuses the mode,
    // the stored settings stay as they were and the getter keeps reporting the previous ones.
    if (VmeVEngine().vieCodec->SetResizeMode(handle->iChannelId, static_cast<int32_t>(pstParams->eResizeMode)) != 0) {
        VME_V_API_ERROR("set failed!");
        return VmeVLastError();
    }
    // The whole structure is kept, although eResizeMode is the one field passed to the engine in
    // this function. The colour and denoise flags are just recorded in the handle here.
    handle->stPreProcessParams = *pstParams;
    TraceFxnOut("VME_V_Encoder_SetPreProcessParams");
    return 0;
}

// The answer comes from the copy in the handle, not from the engine, so it shows what the last
// successful VME_V_Encoder_SetPreProcessParams stored.
uint32_t VME_V_Encoder_GetPreProcessParams(VME_V_ENC_HANDLE hEncHandle, VME_V_PREPROCESS_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t code = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_GetPreProcessParams", hEncHandle,
                                                pstParams, "pstParams is NULL, failed!");
    if (code != 0) {
        return code;
    }
    const VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    if (VmeVRtcpOnlyRefused(handle)) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    *pstParams = handle->stPreProcessParams;
    TraceOut(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u", "bColorEnhance",
             pstParams->bColorEnhance, "bDenoise", pstParams->bDenoise, "eResizeMode", pstParams->eResizeMode);
    TraceFxnOut("VME_V_Encoder_GetPreProcessParams");
    return 0;
}

uint32_t VME_V_Encoder_SetFirResponseInterval(VME_V_ENC_HANDLE hEncHandle, uint32_t interval)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t code = VmeVEnterEncoder(lock, "VME_V_Encoder_SetFirResponseInterval", hEncHandle);
    if (code != 0) {
        return code;
    }
    TraceIn(0, "%-37s%u", "interval", interval);
    // An interval of 0 is accepted. The value has already been traced by this point, so a refused
    // one still shows up in the log.
    if (interval > kMaxFirIntervalMs) {
        return VME_V_ERR_INVALID_PARAM;
    }
    (void)VmeVEngine().vieBase->SetNetATEFirRespondInterval(AsEncoder(hEncHandle)->iChannelId, interval);
    TraceFxnOut("VME_V_Encoder_SetFirResponseInterval");
    return 0;
}

uint32_t VME_V_Encoder_SetLocalSSRC(VME_V_ENC_HANDLE hEncHandle, const VME_V_LOCAL_SSRC_PARAMS *pstParams)
{
    // Testing the handle here gives a null one the invalid-parameter code and its own message
    // before the shared entry check runs.
    if (hEncHandle == nullptr) {
        VME_V_API_ERROR("hEncHandle is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t code = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_SetLocalSSRC", hEncHandle,
                                                pstParams, "pstParams is NULL, failed!");
    if (code != 0) {
        return code;
    }
    TraceIn(0, "%-37s%u\r\n                %-37s0x%x\r\n                %-37s0x%x", "uiRtpPriorityId",
            static_cast<uint32_t>(pstParams->uiRtpPriorityId), "uiRtpLocalSSRC", pstParams->uiRtpLocalSSRC,
            "uiRtcpLocalSSRC", pstParams->uiRtcpLocalSSRC);
    if (pstParams->uiRtpPriorityId > kMaxPriorityId) {
        VME_V_API_ERROR("pstParams uiRtpPriorityId is %d not in [0,63]!", static_cast<int>(pstParams->uiRtpPriorityId));
        return VME_V_ERR_INVALID_PARAM;
    }
    const VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // A failure of the engine call is remembered rather than returned at once. The send parameters
    // below are updated in either case, and the caller receives the engine's error at the end.
    uint32_t result = 0;
    if (VmeVEngine().vieRtpRtcp->SetLocalSSRC(handle->iChannelId, pstParams->uiRtpLocalSSRC,
                                              pstParams->uiRtcpLocalSSRC) != 0) {
        result = VmeVLastError();
    }
    const VME_V_LOCAL_SSRC_PARAMS params = *pstParams;
    // The callback changes these three fields and leaves the rest of the send parameters alone.
    // The priority id reaches the engine through this update, as SetLocalSSRC takes just the two
    // SSRCs.
    VmeVUpdateNetATESendParam(handle, [&](vme_engine::NetATESendParam &param) {
        param.rtpSsrc = params.uiRtpLocalSSRC;
        param.rtcpSsrc = params.uiRtcpLocalSSRC;
        param.rtpPriorityId = params.uiRtpPriorityId;
    });
    TraceFxnOut("VME_V_Encoder_SetLocalSSRC");
    return result;
}

uint32_t VME_V_Encoder_SetLinkedParam(VME_V_ENC_HANDLE hEncHandle, uint32_t eLinkType,
                                      const VME_V_LINKED_PARAMS *pstParams)
{
    if (pstParams == nullptr) {
        VME_V_API_ERROR("pstParams is NULL, failed!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (eLinkType < 1 || eLinkType > 3) {
        VME_V_API_ERROR("eLinkType(%d) is not in range [%d, %d]!", static_cast<int>(eLinkType), 1, 3);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    // Whatever code the lock helper gives, the caller sees the not-initialised one. The handle
    // lookup comes after it, so that it runs with the lock held.
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    const uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    const VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // Link information is accepted only on a channel whose RTCP parameters already have TMMBR
    // enabled, so those must be set before this call.
    if (handle->stRtcpParams.bEnableTmmbr == 0) {
        VME_V_API_ERROR("Should Enable tmmbr first");
        return VME_V_ERR_INVALID_PARAM;
    }
    // The BSSID is handed on as a terminated text even when the caller
    // filled all of its characters.
    char bssid[VME_V_BSSID_LEN + 1] = {};
    // The full field length is copied whatever the text length. A shorter text ends at its own
    // null, and a full one at the extra zeroed byte.
    memcpy(bssid, pstParams->szWifiBssid, VME_V_BSSID_LEN);
    (void)VmeVEngine().vieBase->SetNetATEWIFIInfo(handle->iChannelId, pstParams->iRssi, pstParams->iLinkSpeed,
                                                  pstParams->iFrequency, bssid);
    return 0;
}

uint32_t VME_V_Encoder_SetHighExtAttribute(VME_V_ENC_HANDLE hEncHandle, uint32_t enType, const void *pInParam)
{
    // The check takes the type values as one continuous range, so an attribute numbered after
    // VME_V_ENCODER_RTPHEADEXT_STREAM_ID needs this upper bound raised as well as a case in
    // ApplyExtAttribute.
    if (enType < VME_V_ENCODER_EXT_NONE || enType > VME_V_ENCODER_RTPHEADEXT_STREAM_ID) {
        VME_V_API_ERROR("%s enType is invalid, failed!", kEncTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pInParam == nullptr) {
        VME_V_API_ERROR("%s pInParam is NULL, failed!", kEncTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    uint32_t code = VmeVEnterEncoder(lock, "VME_V_Encoder_SetHighExtAttribute", hEncHandle);
    if (code != 0) {
        return code;
    }
    TraceIn(0, "%-37s%u", "enType", enType);
    code = ApplyExtAttribute(AsEncoder(hEncHandle)->iChannelId, enType, pInParam);
    if (code != 0) {
        return code;
    }
    TraceFxnOut("VME_V_Encoder_SetHighExtAttribute");
    return 0;
}

uint32_t VME_V_Encoder_UpdateRtpStreamTypePadding(VME_V_ENC_HANDLE hEncHandle, int32_t upstreamPadding)
{
    if (hEncHandle == nullptr) {
        VME_V_API_ERROR("hEncHandle is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // The largest padding that passes is 2; a value of 3 is refused before the lock is taken.
    if (upstreamPadding >= 3) {
        VME_V_API_ERROR("padding:%d, out of range!", upstreamPadding);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t code = VmeVEnterEncoder(lock, "VME_V_Encoder_UpdateRtpStreamTypePadding", hEncHandle);
    if (code != 0) {
        return code;
    }
    TraceIn(0, "%-37s%d", "upstreamPadding", upstreamPadding);
    const int32_t result =
        VmeVEngine().vieBase->UpdateRtpStreamTypePadding(AsEncoder(hEncHandle)->iChannelId, upstreamPadding);
    TraceFxnOut("VME_V_Encoder_UpdateRtpStreamTypePadding");
    // The engine's result is returned as it is, with the exit trace written whether or not the
    // update succeeded.
    return static_cast<uint32_t>(result);
}

uint32_t EncoderChannel_RegisterFramesSentCB(uint64_t userId, void *encoder, vme_engine::ChannelMsgCallback callback)
{
    // No lock is taken in this function, in contrast to the API entry points above; the lookup
    // guards the read of iChannelId below.
    const uint32_t code = FindEncbDeletedInVideoEngine(encoder);
    if (code != 0) {
        VME_V_API_ERROR("handle not available:userId :%d, handle:%p, cb:0x%x", static_cast<int>(userId), encoder,
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
        return code;
    }
    const int32_t channel = AsEncoder(encoder)->iChannelId;
    VME_V_API_INFO("uiUserID:%p, channel :%d, SetFramesSentCB:0x%x", reinterpret_cast<void *>(userId), channel,
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
    // The user id is passed through as an opaque number. The log lines shorten the callback
    // address to 32 bits, but the engine gets the full pointer.
    return static_cast<uint32_t>(VmeVEngine().vieBase->SetNoStreamFramesSentCB(userId, channel, callback));
}

void EncoderChannel_ClearCaptureLink(void *encoder)
{
    // Just the pointer in the encoder is dropped; the capture object is not touched. The handle is
    // used without a check, so it must not be null.
    AsEncoder(encoder)->hCapHandle = nullptr;
}
