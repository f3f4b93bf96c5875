// Decoder protection and transport settings: the receive address, the
// source filter, the remote source, key-frame requests, the retransmission
// wait, jitter buffer, STG delay, orientation id and the received profile.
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

constexpr uint32_t kMinPort = 1000;
// One below the 16-bit maximum, because RTCP uses the port after the RTP port: 65534 still leaves
// 65535.
constexpr uint32_t kMaxPort = 65534;
constexpr uint32_t kArqMaxMs = 2000;
constexpr uint32_t kDataArqMinMs = 500;
constexpr uint32_t kMaxJbDepth = 10000;
constexpr uint32_t kMaxFrameBuildDelay = 5000;

VME_V_DEC_CHANNEL_HANDLE *AsDecoder(void *handle)
{
    return static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
}

bool IsFirMethod(uint32_t method)
{
    // The accepted values are not one range: 3 to 8 are refused although 9 is taken.
    return method == 0 || method == 1 || method == 2 || method == 9;
}

uint32_t DecoderChannel_KeyReqMethodConvertTo(uint32_t methodIn, uint32_t *methodOut)
{
    // On refusal *methodOut is left untouched; otherwise the value passes through unchanged.
    if (!IsFirMethod(methodIn)) {
        VME_V_API_ERROR("KeyFrameReqMethod=%d is invalid!", static_cast<int>(methodIn));
        return VME_V_ERR_INVALID_PARAM;
    }
    *methodOut = methodIn;
    return 0;
}

}  // namespace

// Checks the request, switches IPv6, sets the local receiver, reapplies the send parameters of
// encoders on the same port, and stores the parameters last. The engine mutex is held throughout,
// so the port check and the store cannot interleave with another call that takes it.
uint32_t VME_V_Decoder_SetRecvParam(VME_V_DEC_HANDLE hDecHandle, const VME_V_RECV_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_SetRecvParam", hDecHandle,
                                                 pstParams, "pstParams is NULL");
    if (check != 0) {
        return check;
    }
    TraceIn(1, "%-37s%u", "bEnableIPV6", pstParams->bEnableIPV6);
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    // An external-receive decoder gets its packets through VME_V_Decoder_InputPacket, so a local
    // receive address is refused for it.
    if (handle->bExternalRecv != 0) {
        VME_V_API_ERROR("bExternDecoder is not support");
        return VME_V_ERR_INVALID_HANDLE;
    }
    const uint32_t port = pstParams->uiLocalPort;
    if (port < kMinPort || port > kMaxPort) {
        VME_V_API_ERROR("Rtp port xxx is invalid");
        return VME_V_ERR_INVALID_PARAM;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    for (void *slot : engine.decoderSlots) {
        // The decoder's own slot is skipped, so it may set its current port again, for example to
        // change only the address.
        if (slot != nullptr && slot != handle && AsDecoder(slot)->stRecvParams.uiLocalPort == port) {
            VME_V_API_ERROR("Rtp port xxx can not be used more than once!");
            return VME_V_ERR_INVALID_PARAM;
        }
    }
    // IPv6 is switched before the receiver is set. DisableIPv6 is called only if the stored
    // parameters had it enabled, so a decoder that stays on IPv4 makes neither call.
    if (pstParams->bEnableIPV6 != 0) {
        if (engine.vieNetwork->EnableIPv6(handle->iChannelId) != 0) {
            VME_V_API_ERROR("EnableIPv6 iChannelId[%d] failed", handle->iChannelId);
            return VmeVLastError();
        }
    } else if (handle->stRecvParams.bEnableIPV6 != 0 && engine.vieNetwork->DisableIPv6(handle->iChannelId) != 0) {
        VME_V_API_ERROR("DisableIPv6 iChannelId[%d] falied", handle->iChannelId);
        return VmeVLastError();
    }
    // Works on a copy because the caller's text may fill all VME_V_IP_LEN bytes without a
    // terminator; the last byte is overwritten to end the string in any case.
    char address[VME_V_IP_LEN];
    memcpy(address, pstParams->szLocalIP, sizeof(address));
    address[sizeof(address) - 1] = '\0';
    // The RTCP port is derived, not given: a local port of 5000 sets RTP on 5000 and RTCP on 5001.
    if (engine.vieNetwork->SetLocalReceiver(handle->iChannelId, static_cast<uint16_t>(port),
                                            static_cast<uint16_t>(port + 1), address) != 0) {
        VME_V_API_ERROR("SetLocalReceiver(ChannelId=%d, IPAddress =xxx RtpLocalPort=xxx, RtcpLocalPort=xxx) failed!",
                        handle->iChannelId);
        return VmeVLastError();
    }
    for (void *slot : engine.encoderSlots) {
        auto *encoder = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(slot);
        // Picks the encoders that send through the engine, have send parameters set and use this
        // same local port; their parameters are applied again now that the receiver has been set.
        // An iTos of -1 leaves an encoder out. The first failure ends the call with that encoder's
        // code.
        if (encoder == nullptr || encoder->bExternalSend != 0 || encoder->bSendParamsSet == 0 ||
            encoder->stSendParams.iTos == -1 || encoder->stSendParams.uiLocalPort != port) {
            continue;
        }
        const uint32_t code = VmeVReapplySendParams(encoder);
        if (code != 0) {
            return code;
        }
    }
    // Stored only after all steps above succeeded, so after a failure VME_V_Decoder_GetRecvParam
    // still gives the previous values and the duplicate-port check still compares the previous
    // port. The terminator is set again because the struct copy brings back the caller's last
    // byte.
    handle->stRecvParams = *pstParams;
    handle->stRecvParams.szLocalIP[VME_V_IP_LEN - 1] = '\0';
    TraceFxnOut("VME_V_Decoder_SetRecvParam");
    return 0;
}

// Answers from the handle's record without asking the engine, so it gives the parameters of the
// last successful VME_V_Decoder_SetRecvParam.
uint32_t VME_V_Decoder_GetRecvParam(VME_V_DEC_HANDLE hDecHandle, VME_V_RECV_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_GetRecvParam", hDecHandle,
                                                 pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    *pstParams = AsDecoder(hDecHandle)->stRecvParams;
    TraceOut(1, "%-37s%u", "pstParams->bEnableIPV6", pstParams->bEnableIPV6);
    TraceFxnOut("VME_V_Decoder_GetRecvParam");
    return 0;
}

// Builds the source filter from the remote address of the connected encoder, so the decoder must
// be connected and the encoder's send parameters set first. This holds for bEnable zero too, as
// the address is passed to the engine either way.
uint32_t VME_V_Decoder_EnableIpPortFilter(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_EnableIpPortFilter", hDecHandle,
                                                 hDecHandle, "hDecHandle is NULL!");
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    if (handle->bExternalRecv != 0) {
        VME_V_API_ERROR("bExternDecoder is not support");
        return VME_V_ERR_INVALID_HANDLE;
    }
    auto *encoder = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle->hEncHandle);
    if (encoder == nullptr) {
        VME_V_API_ERROR("Dec channel has not connected with enc channel!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    const uint32_t port = encoder->stSendParams.uiRemotePort;
    // A port outside the range is taken to mean that no send parameters were set; a remote port of
    // 0, for example, ends here.
    if (port < kMinPort || port > kMaxPort) {
        VME_V_API_ERROR("Enc channel has not set send params!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    char address[VME_V_IP_LEN];
    memcpy(address, encoder->stSendParams.szRemoteIP, sizeof(address));
    address[sizeof(address) - 1] = '\0';
    const int32_t result =
        VmeVEngine().vieNetwork->SetSourceFilter(handle->iChannelId, static_cast<uint16_t>(port),
                                                 static_cast<uint16_t>(port + 1), address,
                                                 static_cast<int32_t>(bEnable));
    TraceFxnOut("VME_V_Decoder_EnableIpPortFilter");
    // The engine's answer is passed on as it is, so a result of -1 reaches the caller as
    // 4294967295.
    return static_cast<uint32_t>(result);
}

// Asks the engine for the current source of the channel. The caller's record is written only after
// the query succeeded and is left untouched on every error.
uint32_t VME_V_Decoder_GetRemoteInfo(VME_V_DEC_HANDLE hDecHandle, VME_V_REMOTE_INFO *pstInfo)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_GetRemoteInfo", hDecHandle,
                                                 pstInfo, "pstInfo is NULL");
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
    // Zeroed because the whole array is copied to the caller below; the bytes behind the address
    // text would otherwise be leftover stack contents.
    char address[VME_V_IP_LEN] = {};
    const int32_t result =
        VmeVEngine().vieNetwork->GetSourceInfo(handle->iChannelId, rtpPort, rtcpPort, address, sizeof(address));
    if (result != 0) {
        VME_V_API_ERROR("GetSourceInfo(ChannelId[%d], RtpPort[xxx], RtcpPort[xxx], RemoteIP[xxx], MAX_IP_LENGTH[xxx]) "
                        "failed!",
                        handle->iChannelId);
        return static_cast<uint32_t>(result);
    }
    address[sizeof(address) - 1] = '\0';
    memcpy(pstInfo->szRemoteIP, address, sizeof(address));
    pstInfo->uiRtpPort = rtpPort;
    pstInfo->uiRtcpPort = rtcpPort;
    // The engine's source query gives no SSRC or CSRC: they read zero
    // rather than whatever the caller's record held.
    pstInfo->uiSSRC = 0;
    memset(pstInfo->uiCSRC, 0, sizeof(pstInfo->uiCSRC));
    pstInfo->ucReserved = 0;
    TraceOut(1, "%-37s%u", "uiSSRC", pstInfo->uiSSRC);
    TraceFxnOut("VME_V_Decoder_GetRemoteInfo");
    return 0;
}

uint32_t VME_V_Decoder_SetFirParams(VME_V_DEC_HANDLE hDecHandle, uint32_t eFirMethod)
{
    // Checked before the lock and the handle, so an invalid method is reported as such even when
    // the handle is invalid too.
    if (!IsFirMethod(eFirMethod)) {
        VME_V_API_ERROR("%s eFirMethod=%d is invalid!", kTag, static_cast<int>(eFirMethod));
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterDecoder(lock, "VME_V_Decoder_SetFirParams", hDecHandle);
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("rtcp only!");
        return VME_V_ERR_INVALID_PARAM;
    }
    uint32_t method = 0;
    // Tests the same set of values as the check at the top, so a method that got this far converts
    // to itself.
    const uint32_t code = DecoderChannel_KeyReqMethodConvertTo(eFirMethod, &method);
    if (code != 0) {
        VME_V_API_ERROR("%s DecoderChannel_KeyReqMethodConvertTo(eMethodIn=%d, ...) failed!", kTagFatal,
                        static_cast<int>(eFirMethod));
        return code;
    }
    // The engine gets the converted method while the record keeps the caller's value, which is
    // what VME_V_Decoder_GetFirParams returns. If the conversion ever maps values, the two must
    // stay apart. The record is updated whatever the engine answered.
    VmeVUpdateNetATERecvParam(handle, [&](vme_engine::NetATERecvParam &param) { param.firMethod = method; });
    handle->eFirMethod = eFirMethod;
    TraceFxnOut("VME_V_Decoder_SetFirParams");
    return 0;
}

uint32_t VME_V_Decoder_GetFirParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *peFirMethod)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_GetFirParams", hDecHandle,
                                                 peFirMethod, "NULL == peFirMethod!");
    if (check != 0) {
        return check;
    }
    *peFirMethod = AsDecoder(hDecHandle)->eFirMethod;
    TraceOut(1, "%-37s%u", "*peFirMethod", *peFirMethod);
    TraceFxnOut("VME_V_Decoder_GetFirParams");
    return 0;
}

uint32_t VME_V_Decoder_EnablePLI(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterDecoder(lock, "VME_V_Decoder_EnablePLI", hDecHandle);
    if (check != 0) {
        return check;
    }
    // Changes one field of the parameters read back from the engine, so that others, such as the
    // firMethod set by VME_V_Decoder_SetFirParams, are written back as read. The setting is not
    // kept in the handle.
    VmeVUpdateNetATERecvParam(AsDecoder(hDecHandle),
                              [&](vme_engine::NetATERecvParam &param) { param.pliEnable = bEnable; });
    TraceFxnOut("VME_V_Decoder_EnablePLI");
    return 0;
}

uint32_t VME_V_Decoder_RequestIDR(VME_V_DEC_HANDLE hDecHandle)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterDecoder(lock, "VME_V_Decoder_RequestIDR", hDecHandle);
    if (check != 0) {
        return check;
    }
    // The request goes straight to the engine with no check of bStarted here; a non-zero result is
    // returned to the caller unchanged.
    const int32_t result = VmeVEngine().vieCodec->ForceIdrRequest(AsDecoder(hDecHandle)->iChannelId);
    if (result != 0) {
        VME_V_API_ERROR("%s DecChannel:%p ForceIDRRequest failed!", kTagFatal, hDecHandle);
        return static_cast<uint32_t>(result);
    }
    TraceFxnOut("VME_V_Decoder_RequestIDR");
    return 0;
}

// Brings the wait into range first and checks the channel's state afterwards, so a range warning
// may be traced even by a call that then fails. An out-of-range wait is adjusted, not refused.
uint32_t VME_V_Decoder_SetArqParams(VME_V_DEC_HANDLE hDecHandle, uint32_t uiArqLatency)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterDecoder(lock, "VME_V_Decoder_SetArqParams", hDecHandle);
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    const bool dataChannel = handle->stDecParams.bDataChannel != 0;
    uint32_t latency = uiArqLatency;
    // The upper limit holds for both kinds of channel, the lower one for data channels only: 5000
    // becomes 2000 on either, while 300 becomes 500 on a data channel and stays 300 otherwise.
    if (latency > kArqMaxMs) {
        VME_V_API_WARN(dataChannel ? "uiArqLatency is %d > COMPLEMENT_VIDEO_ARQ_MAX_WAIT_RESEND_PKT_TIME(%d),set "
                                     "uiArqLatency = %d!"
                                   : "uiArqLatency is %d >ARQ_MAX_WAIT_RESEND_PKT_TIME(%d), set uiArqLatency = %d!",
                       static_cast<int>(latency), static_cast<int>(kArqMaxMs), static_cast<int>(kArqMaxMs));
        latency = kArqMaxMs;
    } else if (dataChannel && latency < kDataArqMinMs) {
        VME_V_API_WARN("uiArqLatency is %d < COMPLEMENT_VIDEO_ARQ_MIN_WAIT_RESEND_PKT_TIME(%d),set uiArqLatency = %d!",
                       static_cast<int>(latency), static_cast<int>(kDataArqMinMs), static_cast<int>(kDataArqMinMs));
        latency = kDataArqMinMs;
    }
    // VME_V_Decoder_SetParams must come first, because the next check reads eAntiPktLoss from the
    // parameters it sets.
    if (handle->bParamsSet == 0) {
        VME_V_API_ERROR("StartNack function (ChannelId[%d]) failed!VME_V_Decoder_SetParams first.",
                        handle->iChannelId);
        return VME_V_ERR_CALL_ORDER;
    }
    // An eAntiPktLoss of 19 or less is refused, and the stored latency then keeps its earlier
    // value.
    if (handle->stDecParams.eAntiPktLoss <= 19) {
        VME_V_API_ERROR("StartNack function (ChannelId[%d]) failed!eAntiPktLoss (%d) is not available",
                        handle->iChannelId, static_cast<int>(handle->stDecParams.eAntiPktLoss));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Only recorded here: this function makes no engine call, so the new wait matters where
    // uiArqLatency is read.
    handle->uiArqLatency = latency;
    TraceFxnOut("VME_V_Decoder_SetArqParams");
    return 0;
}

uint32_t VME_V_Decoder_GetArqParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *puiArqLatency)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_GetArqParams", hDecHandle,
                                                 puiArqLatency, "puiArqLatency is NULL, failed!");
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    const uint32_t mode = handle->stDecParams.eAntiPktLoss;
    // Answers for modes 20, 21 and 22 only; in any other mode *puiArqLatency is not written. The
    // value given is the adjusted one, so a request for 5000 reads back as 2000.
    if (mode < 20 || mode > 22) {
        VME_V_API_ERROR("failed!eAntiPktLoss (%d) is not available", static_cast<int>(mode));
        return VME_V_ERR_INVALID_PARAM;
    }
    *puiArqLatency = handle->uiArqLatency;
    TraceOut(1, "%-37s%u", "*puiArqLatency", *puiArqLatency);
    TraceFxnOut("VME_V_Decoder_GetArqParams");
    return 0;
}

uint32_t VME_V_Decoder_SetJBParam(VME_V_DEC_HANDLE phDecHandle, const VME_V_JB_PARAMS *jbParam)
{
    // A null handle is answered before the lock with the invalid-parameter code, as in
    // VME_V_Decoder_SetSTGParam.
    if (phDecHandle == nullptr) {
        VME_V_API_ERROR("phDecHandle is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_SetJBParam", phDecHandle,
                                                 jbParam, "jbParam is NULL");
    if (check != 0) {
        return check;
    }
    TraceIn(1, "%-37s%u\r\n                %-37s%u", "uiMinJbDepth", jbParam->uiMinJbDepth, "uiMaxJbDepth",
            jbParam->uiMaxJbDepth);
    // A depth of 10000 passes and 10001 is refused, without an error trace. The limit also keeps
    // the maximum well inside int32_t for the cast below.
    if (jbParam->uiMaxJbDepth > kMaxJbDepth) {
        return VME_V_ERR_INVALID_PARAM;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(phDecHandle);
    if (VmeVEngine().vieBase->SetJBParam(handle->iChannelId, static_cast<int32_t>(jbParam->uiMinJbDepth),
                                         static_cast<int32_t>(jbParam->uiMaxJbDepth)) != 0) {
        VME_V_API_ERROR("%s SetJBParam(ChannelId[%d]) failed!", kTagFatal, handle->iChannelId);
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Decoder_SetJBParam");
    return 0;
}

uint32_t VME_V_Decoder_SetSTGParam(VME_V_DEC_HANDLE phDecHandle, uint32_t bEnable, const VME_V_STG_PARAMS *stgParam)
{
    if (phDecHandle == nullptr) {
        VME_V_API_ERROR("phDecHandle is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterDecoder, lock, "VME_V_Decoder_SetSTGParam", phDecHandle,
                                                 stgParam, "stgParam is NULL");
    if (check != 0) {
        return check;
    }
    TraceIn(1, "%-37s%u", "uiFrameBuildDelay", stgParam->uiFrameBuildDelay);
    if (stgParam->uiFrameBuildDelay > kMaxFrameBuildDelay) {
        return VME_V_ERR_INVALID_PARAM;
    }
    // The engine is called only when bEnable is non-zero. With zero the call returns 0 without
    // reaching it, but stgParam must still be given and within its limit, since both checks come
    // first.
    if (bEnable != 0 &&
        VmeVEngine().vieBase->SetSTGParam(AsDecoder(phDecHandle)->iChannelId, stgParam->uiFrameBuildDelay) != 0) {
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Decoder_SetSTGParam");
    return 0;
}

uint32_t VME_V_Decoder_SetCVOID(VME_V_DEC_HANDLE hDecHandle, uint32_t CVOID)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterDecoder(lock, "VME_V_Decoder_SetCVOID", hDecHandle);
    if (check != 0) {
        return check;
    }
    // The accepted ids are 1 to 14, both included; 0 and 15 are refused with the general failure
    // code.
    if (CVOID < 1 || CVOID > 14) {
        VME_V_API_ERROR("%s CVOID(%d) is invalid! not in the range[0, 14)", kTag, static_cast<int>(CVOID));
        return VME_V_ERR_FAILED;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    (void)VmeVEngine().vieBase->SetNetATERecvCVOID(handle->iChannelId, static_cast<int32_t>(CVOID));
    {
        // NoteReceivedRtp reads ucCvoId under this receive lock and without the engine mutex, so
        // the mutex alone would not keep the write apart from a packet being noted. The lock
        // covers just the assignment, not the engine call before it, and is taken after the engine
        // mutex as the lock order demands.
        const std::unique_lock<std::mutex> recv = VmeVLockDecoderRecv(handle);
        handle->ucCvoId = static_cast<uint8_t>(CVOID);
    }
    TraceFxnOut("VME_V_Decoder_SetCVOID");
    return 0;
}

// Does the init and handle checks itself instead of through VmeVEnterDecoder. The channel must be
// started, and a null pointer, a stopped channel and a failed engine query all give the same
// general failure code.
uint32_t VME_V_Decoder_GetVideoProfileInfo(VME_V_DEC_HANDLE hDecHandle, uint32_t *pVideoProfile)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    const uint32_t check = FindDecbDeletedInVideoEngine(hDecHandle);
    if (check != 0) {
        return check;
    }
    if (pVideoProfile == nullptr) {
        VME_V_API_ERROR("pVideoProfile is NULL!");
        return VME_V_ERR_FAILED;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    if (handle->bStarted == 0) {
        VME_V_API_ERROR("pstDecChannelHandle(%p) has not started!", hDecHandle);
        return VME_V_ERR_FAILED;
    }
    uint16_t profile = 0;
    if (VmeVEngine().vieBase->GetVideoProfile(handle->iChannelId, profile) != 0) {
        return VME_V_ERR_FAILED;
    }
    // Any other profile value leaves *pVideoProfile unwritten although the call still returns 0,
    // so a caller must set it beforehand to tell whether a profile was delivered.
    if (profile == 66 || profile == 77 || profile == 100) {
        *pVideoProfile = profile;
    }
    return 0;
}
