// How an encoder channel puts its packets on the network: the send
// destination, RTCP, retransmission on NACK, FEC and the private RED/FEC
// payload types. Settings are stored in the handle; those that change the
// transport of a started channel stop it, apply and start it again.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "video_engine/api/vme_v_enc_channel.h"

using vme_engine::TraceConf;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

constexpr uint32_t kMinPort = 1000;
// One below the 16-bit maximum, because the port after the given one is used too: 65534 leads to
// 65535, while 65535 would wrap to 0.
constexpr uint32_t kMaxPort = 65534;
// Upper limit in milliseconds for a caller's store time, and the fixed value
// VME_V_Encoder_SetRtcpParams uses. It fits the 16-bit argument SetNACKStatus is given.
constexpr uint32_t kMaxStoreTimeMs = 1000;
// Stands in for an empty RTCP name.
constexpr const char *kDefaultCName = "VME-video";
// The wildcard addresses, used as the local address when the caller sets no type of service.
constexpr const char *kAnyIpv4 = "0.0.0.0";
constexpr const char *kAnyIpv6 = "0000:0000:0000:0000:0000:0000:0000:0000";

VME_V_ENC_CHANNEL_HANDLE *AsEncoder(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

// Modes in which VME_V_Encoder_SetRtcpParams turns NACK on by itself and
// VME_V_Encoder_GetArqParams gives an answer.
bool IsNackMode(uint32_t mode)
{
    return mode == 20 || mode == 21 || mode == 22;
}

// Modes for which loss-rate settings make sense. 12, 30, 34 and 40 pass, while 13, 20 and 35 do
// not.
bool IsFecMode(uint32_t mode)
{
    return mode == 10 || mode == 11 || mode == 12 || (mode >= 30 && mode <= 34) || mode == 40;
}

// First half of the stop, apply, start sequence. The restart flag tells RestartAfterChange whether
// the channel was running, so every caller has to carry it from here to there.
uint32_t StopForChange(VME_V_ENC_CHANNEL_HANDLE *handle, bool &restart)
{
    restart = false;
    // Either flag is enough to require a stop. With both at 0 the change can be applied directly
    // and nothing is started afterwards.
    if (handle->bSending == 0 && handle->bStarted == 0) {
        return 0;
    }
    const uint32_t code = EncoderChannel_Stop_Internal(handle);
    if (code != 0) {
        VME_V_API_ERROR("VME_EncoderChannel_Stop(...) failed!");
        return code;
    }
    // Set only after the stop succeeded, so true always means that this call stopped the channel.
    restart = true;
    return 0;
}

// Second half of the sequence. A channel that was idle before the change, or that has no encoder
// parameters yet, stays stopped, and that counts as success.
uint32_t RestartAfterChange(VME_V_ENC_CHANNEL_HANDLE *handle, bool restart)
{
    if (!restart || handle->bParamsSet != 1) {
        return 0;
    }
    const uint32_t code = EncoderChannel_Start_Internal(handle);
    if (code != 0) {
        VME_V_API_ERROR("VME_EncoderChannel_Start(...) failed !");
    }
    return code;
}

// Replaces the channel's destination: stop, close the old sender, switch the IP version, set the
// addresses, then restart. While it runs, handle->stSendParams must still hold the previous
// settings. It does not store the new ones, which is left to the caller.
uint32_t EncoderChannel_SetSendParams_internal(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_SEND_PARAMS *params)
{
    bool restart = false;
    uint32_t code = StopForChange(handle, restart);
    if (code != 0) {
        return code;
    }
    vme_engine::ViENetwork *network = VmeVEngine().vieNetwork;
    const int32_t channel = handle->iChannelId;
    if (network->CloseDestSender(channel) != 0) {
        VME_V_API_ERROR("CloseDestSender(ChannelId[%d]) failed!", channel);
        return VmeVLastError();
    }
    // IPv6 is enabled whenever the new settings ask for it, but disabled only when the previous
    // ones had it. Going from one IPv4 destination to another makes neither call.
    if (params->bEnableIPV6 != 0) {
        if (network->EnableIPv6(channel) != 0) {
            VME_V_API_ERROR("EnableIPv6 iChannelId[%d]", channel);
            return VmeVLastError();
        }
    } else if (handle->stSendParams.bEnableIPV6 != 0 && network->DisableIPv6(channel) != 0) {
        VME_V_API_ERROR("DisableIPv6 iChannelId[%d]", channel);
        return VmeVLastError();
    }
    // Both buffers start as zeros and the copies stop one byte short of VME_V_IP_LEN. The last
    // byte therefore stays 0, and the strings end even if the caller filled the whole array.
    char remote[VME_V_IP_LEN] = {0};
    char local[VME_V_IP_LEN] = {0};
    memcpy(remote, params->szRemoteIP, VME_V_IP_LEN - 1);
    // An iTos of -1 means that no type of service is wanted, and then the caller's szLocalIP is
    // ignored in favour of the wildcard address. With any other value szLocalIP is used.
    if (params->iTos == -1) {
        strncpy(local, params->bEnableIPV6 != 0 ? kAnyIpv6 : kAnyIpv4, VME_V_IP_LEN - 1);
    } else {
        memcpy(local, params->szLocalIP, VME_V_IP_LEN - 1);
    }
    // Each side gets a pair of ports, the given one and the next: 5000 becomes 5000 and 5001. The
    // narrowing casts lose nothing as long as the ports passed the range test in
    // VME_V_Encoder_SetSendParams.
    if (network->SetSendDestination(channel, remote, local, static_cast<uint16_t>(params->uiRemotePort),
                                    static_cast<uint16_t>(params->uiRemotePort + 1),
                                    static_cast<uint16_t>(params->uiLocalPort),
                                    static_cast<uint16_t>(params->uiLocalPort + 1)) != 0) {
        VME_V_API_ERROR("SetSendDestination(ChannelId[%d], IpAddress: xxx or port: xxx failed!", channel);
        return VmeVLastError();
    }
    // The type of service is optional. With IPv6 it is skipped with a warning, and with IPv4 a
    // failure is only logged, so neither case fails the call.
    if (params->iTos != -1) {
        if (params->bEnableIPV6 != 0) {
            VME_V_API_WARN("IPV6 is enabled,set ucServiceTos(%d) failed!", params->iTos);
        } else if (network->SetSendToS(channel, static_cast<uint8_t>(params->iTos), 1) != 0) {
            VME_V_API_ERROR("SetSendToS error!ucServiceTos: %d!", params->iTos);
        }
    }
    // Set before the restart, so that the start code already finds the channel marked as having a
    // destination.
    handle->bSendParamsSet = 1;
    code = RestartAfterChange(handle, restart);
    return code;
}

// Stops a started channel, gives the engine the RTCP name, stores the record and starts again. It
// edits the caller's record, ending the name and filling in a default where it is empty.
uint32_t Encoder_SetRtcpParams_Internal(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_RTCP_PARAMS *params)
{
    VmeVEngineBlock &engine = VmeVEngine();
    bool restart = false;
    if (handle->bStarted != 0) {
        // An RTCP-only channel is stopped directly at the engine and not through StopForChange, so
        // bStarted has to be cleared by hand here.
        if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
            (void)engine.vieBase->StopSend(handle->iChannelId);
            handle->bStarted = 0;
            restart = true;
        } else {
            const uint32_t code = StopForChange(handle, restart);
            if (code != 0) {
                return code;
            }
        }
    }
    // Has to come before the name is read as a string, since a caller may have filled the array to
    // its last byte.
    params->szRtcpCName[VME_V_CNAME_LEN - 1] = '\0';
    if (params->szRtcpCName[0] == '\0') {
        // The byte at the end is already 0, so the copy stays a proper string whatever its length.
        strncpy(params->szRtcpCName, kDefaultCName, VME_V_CNAME_LEN - 1);
    }
    if (engine.vieRtpRtcp->SetRTCPCName(handle->iChannelId, params->szRtcpCName) != 0) {
        VME_V_API_ERROR("SetRTCPCName ChannelId[%d], pszRtcpCName xxx failed!", handle->iChannelId);
        return VmeVLastError();
    }
    // Stored after the engine took the name and before the restart. A caller who passed an empty
    // name reads "VME-video" back from VME_V_Encoder_GetRtcpParams.
    handle->bRtcpParamsSet = 1;
    handle->stRtcpParams = *params;
    // Goes straight to the start function. Unlike RestartAfterChange, this path does not ask
    // whether encoder parameters have been set.
    if (restart) {
        const uint32_t code = EncoderChannel_Start_Internal(handle);
        if (code != 0) {
            VME_V_API_ERROR("VME_EncoderChannel_Start(...) failed !");
            return code;
        }
    }
    return 0;
}

// 0 with the loss mode checks passed; a stored multi-frame flag of mode 11 is
// cleared.
uint32_t Encoder_CheckFecParams(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_FEC_PARAMS *params)
{
    if (VmeVRtcpOnlyRefused(handle)) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The loss mode tested next comes from the stored encoder parameters, so they have to be set
    // first.
    if (handle->bParamsSet == 0) {
        VME_V_API_ERROR("need VME_V_Encoder_SetParams first");
        return VME_V_ERR_CALL_ORDER;
    }
    const uint32_t mode = handle->stEncParams.eAntiPktLoss;
    if (!IsFecMode(mode)) {
        VME_V_API_ERROR("eAntiPktLoss(%d) is not VME_V_ANTI_PACKET_LOSS_RS, or VME_V_ANTI_PACKET_LOSS_STND, or "
                        "VME_V_ANTI_PACKET_LOSS_FEC",
                        static_cast<int>(mode));
        return VME_V_ERR_INVALID_PARAM;
    }
    // This clears the flag of the previously stored record. The flag in the caller's new record is
    // handled by Encoder_SetFecParams.
    if (mode == VME_V_ANTI_PACKET_LOSS_STND && handle->stFecParams.bMultiFrm != 0) {
        VME_V_API_WARN("eAntiPktLoss is VME_V_ANTI_PACKET_LOSS_STND, bMultiFrm %d will be invalid!",
                       static_cast<int>(handle->stFecParams.bMultiFrm));
        handle->stFecParams.bMultiFrm = 0;
    }
    // Written as a negated comparison so that NaN is refused as well: every comparison with NaN is
    // false, and a plain "greater than 100" would let it through. Exactly 100 passes.
    if (!(params->fLossRate <= 100.0F)) {
        VME_V_API_ERROR("pstParams->uiLossRate(%f) > (%d)", static_cast<double>(params->fLossRate), 100);
        return VME_V_ERR_INVALID_PARAM;
    }
    // A negative percentage has no meaning and would reach the engine as a
    // huge unsigned rate.
    if (params->fLossRate < 0.0F) {
        VME_V_API_ERROR("pstParams->uiLossRate(%f) < (%d)", static_cast<double>(params->fLossRate), 0);
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

// Nonzero (the failing call's result) when the engine refused.
int32_t Encoder_SetFecParams(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_FEC_PARAMS *params)
{
    vme_engine::ViERTP_RTCP *rtp = VmeVEngine().vieRtpRtcp;
    const int32_t channel = handle->iChannelId;
    const uint32_t mode = handle->stEncParams.eAntiPktLoss;
    // Method number for SetFECLossRate: 1 for FEC, 2 for STND and 3 for every other mode that
    // passed the check.
    const int32_t method = mode == VME_V_ANTI_PACKET_LOSS_FEC ? 1 : (mode == VME_V_ANTI_PACKET_LOSS_STND ? 2 : 3);
    // Only these two modes need SetSECStatus. Mode FEC has its own block below, and the remaining
    // modes go straight to the loss rate.
    if (mode == VME_V_ANTI_PACKET_LOSS_STND || mode == VME_V_ANTI_PACKET_LOSS_RS) {
        // STND works without the multi-frame option, so the flag is cleared in the caller's
        // record. VME_V_Encoder_SetFecParams publishes and stores that same record afterwards, so
        // the 0 reaches those places too.
        if (mode == VME_V_ANTI_PACKET_LOSS_STND && params->bMultiFrm != 0) {
            params->bMultiFrm = 0;
            VME_V_API_WARN("eAntiPktLoss is VME_V_ANTI_PACKET_LOSS_STND,bMultiFrm will be set false!");
        }
        const int32_t result = rtp->SetSECStatus(channel, 1, mode == VME_V_ANTI_PACKET_LOSS_STND ? 2 : 3,
                                                 static_cast<int32_t>(params->bMultiFrm));
        if (result != 0) {
            VME_V_API_ERROR("SetSECStatus true (ChannelId[%d])failed!eAntiPktLoss[%d] bMultiFrm[%d]", channel,
                            static_cast<int>(mode), static_cast<int>(params->bMultiFrm));
            return result;
        }
    }
    if (mode == VME_V_ANTI_PACKET_LOSS_FEC) {
        // Payload types are derived from the media payload type as long as the application has not
        // set its own. bPrivateFecSet stays 0, so the next call derives them again and follows a
        // changed uiPayloadType.
        if (handle->bPrivateFecSet == 0) {
            VmeVDeriveFecPayloadTypes(handle->stEncParams.uiPayloadType, &handle->stPrivateFecParams.uiFecPktPT,
                                      &handle->stPrivateFecParams.uiRedPktPT);
        }
        const VME_V_PRIVATE_FEC_PARAMS &pts = handle->stPrivateFecParams;
        // The engine takes the RED type before the FEC type, the reverse of
        // VmeVDeriveFecPayloadTypes. Both are plain bytes, so the compiler would not notice a
        // swap.
        const int32_t result = rtp->SetFECStatus(channel, 1, static_cast<uint8_t>(pts.uiRedPktPT),
                                                 static_cast<uint8_t>(pts.uiFecPktPT));
        if (result != 0) {
            VME_V_API_ERROR("Enc channel(%p) set fec uiFecPktPT(%d) and uiRedPktPT(%d) failed!",
                            static_cast<void *>(handle), static_cast<int>(pts.uiFecPktPT),
                            static_cast<int>(pts.uiRedPktPT));
            return result;
        }
    }
    // Average size of a frame: a bit rate of 1000 at 25 frames gives 40. A frame rate of 0 gives 0
    // and avoids the division.
    const float frameRate = handle->stEncParams.fFrameRate;
    const uint32_t bitsPerFrame =
        frameRate > 0.0F ? static_cast<uint32_t>(static_cast<float>(handle->stEncParams.uiBitRate) / frameRate) : 0;
    // Loss rate and frame rate lose their fractions here: 7.9 becomes 7 and 29.97 becomes 29. The
    // frame size above was still computed with the exact frame rate.
    const int32_t result = rtp->SetFECLossRate(channel, method, bitsPerFrame, static_cast<uint32_t>(params->fLossRate),
                                               static_cast<uint32_t>(frameRate));
    if (result != 0) {
        VME_V_API_ERROR("SetFECLossRate failed, (ChannelId[%d])failed!eAntiPktLoss[%d] bMultiFrm[%d]", channel,
                        static_cast<int>(mode), static_cast<int>(params->bMultiFrm));
        return result;
    }
    return 0;
}

// Changes nothing and answers VME_V_ERR_INVALID_PARAM for every refusal, even for missing encoder
// parameters, where Encoder_CheckFecParams answers VME_V_ERR_CALL_ORDER.
uint32_t Encoder_CheckFecVmeParams(const VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_PRIVATE_FEC_PARAMS *params)
{
    if (VmeVRtcpOnlyRefused(handle)) {
        return VME_V_ERR_INVALID_PARAM;
    }
    // An RTP payload type has seven bits, which gives the limit of 127. It also means the later
    // casts to uint8_t change no value.
    if (params->uiFecPktPT < 1 || params->uiFecPktPT > 127 || params->uiRedPktPT < 1 || params->uiRedPktPT > 127) {
        VME_V_API_ERROR("ucFec payload type(%d) or ucRed paylaod type(%d) is invalid!Range[%d, %d]",
                        static_cast<int>(params->uiFecPktPT), static_cast<int>(params->uiRedPktPT), 1, 127);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Packets are told apart by payload type, so RED, FEC and, further down, media must all
    // differ. Media 96 with FEC 97 and RED 98 passes, while FEC 97 with RED 97 does not.
    if (params->uiFecPktPT == params->uiRedPktPT) {
        VME_V_API_ERROR("uiFecPktPT = uiRedPktPT(%d)", static_cast<int>(params->uiFecPktPT));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (handle->bParamsSet == 0) {
        VME_V_API_ERROR("need VME_V_Encoder_SetParams first");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Mode FEC is the one in which Encoder_SetFecParams uses this pair. The mode is read only
    // after the bParamsSet test, because before that nothing has been configured.
    if (handle->stEncParams.eAntiPktLoss != VME_V_ANTI_PACKET_LOSS_FEC) {
        VME_V_API_ERROR("eAntiPktLoss(%d) is not VME_V_ANTI_PACKET_LOSS_FEC",
                        static_cast<int>(handle->stEncParams.eAntiPktLoss));
        return VME_V_ERR_INVALID_PARAM;
    }
    const uint32_t pt = handle->stEncParams.uiPayloadType;
    if (pt == params->uiFecPktPT || pt == params->uiRedPktPT) {
        VME_V_API_ERROR("stEncParams.uiPayloadType(%d) is equal to uiFecPktPT(%d) or uiRedPktPT(%d)",
                        static_cast<int>(pt), static_cast<int>(params->uiFecPktPT), static_cast<int>(params->uiRedPktPT));
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

// Applies a pair that Encoder_CheckFecVmeParams has accepted. It repeats none of those tests, so
// don't call it with unchecked values.
uint32_t SetFecVmeParams(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_PRIVATE_FEC_PARAMS *params)
{
    bool restart = false;
    const uint32_t code = StopForChange(handle, restart);
    if (code != 0) {
        return code;
    }
    // RED goes first here as well.
    const int32_t result = VmeVEngine().vieRtpRtcp->SetFECStatus(handle->iChannelId, 1,
                                                                 static_cast<uint8_t>(params->uiRedPktPT),
                                                                 static_cast<uint8_t>(params->uiFecPktPT));
    // The engine's own result is handed back, where most calls in this group answer with
    // VmeVLastError.
    if (result != 0) {
        VME_V_API_ERROR("Enc channel(%p) set fec uiFecPktPT(%d) and uiRedPktPT(%d) failed!",
                        static_cast<void *>(handle), static_cast<int>(params->uiFecPktPT),
                        static_cast<int>(params->uiRedPktPT));
        return static_cast<uint32_t>(result);
    }
    // Stored only after the engine accepted the pair, and before the restart. From now on
    // bPrivateFecSet keeps Encoder_SetFecParams from replacing it with derived types.
    handle->stPrivateFecParams = *params;
    handle->bPrivateFecSet = 1;
    return RestartAfterChange(handle, restart);
}

}  // namespace

// Validates the settings, applies them through the internal function and then stores them. The
// range tests live here and not in the internal function.
uint32_t VME_V_Encoder_SetSendParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_SEND_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_SetSendParams", hEncHandle,
                                                 pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%u\r\n                %-37s%d", "bEnableIPV6", pstParams->bEnableIPV6, "iTos", pstParams->iTos);
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // Channels with external sending hand their packets to the callback from
    // VME_V_Encoder_SetPktCallBack and have no destination of their own.
    if (handle->bExternalSend != 0) {
        VME_V_API_ERROR("hEncHandle is not internal send channel!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The ports arrive as 32-bit values and are cut to 16 bits later. Without this test 70000
    // would quietly become 4464.
    if (pstParams->uiLocalPort < kMinPort || pstParams->uiLocalPort > kMaxPort || pstParams->uiRemotePort < kMinPort ||
        pstParams->uiRemotePort > kMaxPort) {
        VME_V_API_ERROR("uiLocalPort xxx or uiRemotePort xxx is invalid!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // -1 stands for "not set", and 0 to 63 is the range of a six-bit value.
    if (pstParams->iTos < -1 || pstParams->iTos > 63) {
        VME_V_API_ERROR("ucServiceTos(%d) is invalid!", pstParams->iTos);
        return VME_V_ERR_INVALID_PARAM;
    }
    const uint32_t code = EncoderChannel_SetSendParams_internal(handle, pstParams);
    if (code != 0) {
        return code;
    }
    // Must follow the internal call, which compares the new settings with the stored ones. Storing
    // first would hide a change from IPv6 to IPv4, and DisableIPv6 would not be called.
    handle->stSendParams = *pstParams;
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        (void)VmeVEngine().vieBase->StartSend(handle->iChannelId, VME_V_DATATYPE_ONLY_RTCP);
    }
    TraceFxnOut("VME_V_Encoder_SetSendParams");
    return 0;
}

uint32_t VME_V_Encoder_GetSendParams(VME_V_ENC_HANDLE hEncHandle, VME_V_SEND_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_GetSendParams", hEncHandle,
                                                 pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    if (handle->bSendParamsSet == 0) {
        VME_V_API_ERROR("need SetSendParam first!");
        return VME_V_ERR_CALL_ORDER;
    }
    *pstParams = handle->stSendParams;
    TraceOut(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%d", "hEncHandle", hEncHandle,
             "bEnableIPV6", pstParams->bEnableIPV6, "iTos", pstParams->iTos);
    TraceFxnOut("VME_V_Encoder_GetSendParams");
    return 0;
}

// Sets the RTCP name and type, turns NACK on where the loss mode wants it and updates the network
// parameters. VME_V_Encoder_SetArqParams refuses to work until this has succeeded in storing a
// record.
uint32_t VME_V_Encoder_SetRtcpParams(VME_V_ENC_HANDLE hEncHandle, VME_V_RTCP_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_SetRtcpParams", hEncHandle,
                                                 pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%u\r\n                %-37s%u", "eRtcpType", pstParams->eRtcpType, "bEnableTmmbr",
            pstParams->bEnableTmmbr);
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // A channel that carries RTP only has no RTCP to configure, and the getter refuses it in the
    // same way.
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTP) {
        VME_V_API_ERROR("Encoder Channel(%p) eChannelType is VME_V_DATATYPE_ONLY_RTP!", hEncHandle);
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (pstParams->eRtcpType >= 2) {
        VME_V_API_ERROR("eRtcpType(%d) is not VME_V_RTCP_COMPOUND or VME_V_RTCP_NOCOMPOUND, failed!",
                        static_cast<int>(pstParams->eRtcpType));
        return VME_V_ERR_INVALID_PARAM;
    }
    const uint32_t code = Encoder_SetRtcpParams_Internal(handle, pstParams);
    if (code != 0) {
        return code;
    }
    // NACK requests travel in RTCP, so modes 20 to 22 get it switched on once RTCP is configured.
    // The FEC modes skip the call.
    if (IsNackMode(handle->stEncParams.eAntiPktLoss) &&
        VmeVEngine().vieRtpRtcp->SetNACKStatus(handle->iChannelId, 1, kMaxStoreTimeMs) != 0) {
        VME_V_API_ERROR("SetNACKStatus true (ChannelId[%d])failed!", handle->iChannelId);
        return VmeVLastError();
    }
    // Runs after the internal function has edited the record, so the name copied here is the
    // default one if the caller left it empty.
    VmeVUpdateNetATESendParam(handle, [&](vme_engine::NetATESendParam &param) {
        param.tmmbr = pstParams->bEnableTmmbr;
        memcpy(param.cname, pstParams->szRtcpCName, vme_engine::kNetATECNameSize);
        // RTP-only channels were refused above, so the result here is either
        // VME_V_DATATYPE_ONLY_RTCP or 0.
        const uint32_t type = handle->enChannelDataType;
        param.channelDataType = (type == VME_V_DATATYPE_ONLY_RTP || type == VME_V_DATATYPE_ONLY_RTCP) ? type : 0;
    });
    TraceFxnOut("VME_V_Encoder_SetRtcpParams");
    return 0;
}

uint32_t VME_V_Encoder_GetRtcpParams(VME_V_ENC_HANDLE hEncHandle, VME_V_RTCP_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_GetRtcpParams", hEncHandle,
                                                 pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTP) {
        VME_V_API_ERROR("Encoder Channel(%p) eChannelType is VME_V_DATATYPE_ONLY_RTP!", hEncHandle);
        return VME_V_ERR_INVALID_HANDLE;
    }
    // Without an earlier successful set there is no record to return, so this is reported as a
    // wrong call order.
    if (handle->bRtcpParamsSet == 0) {
        VME_V_API_ERROR("set rtcp first , hEncHandle(%p)!", hEncHandle);
        return VME_V_ERR_CALL_ORDER;
    }
    *pstParams = handle->stRtcpParams;
    TraceOut(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u", "hEncHandle", hEncHandle,
             "eRtcpType", pstParams->eRtcpType, "bEnableTmmbr", pstParams->bEnableTmmbr);
    TraceFxnOut("VME_V_Encoder_GetRtcpParams");
    return 0;
}

// Sets how long sent packets are kept for retransmission. RTCP has to be configured first, and the
// loss mode must be 20 or higher.
uint32_t VME_V_Encoder_SetArqParams(VME_V_ENC_HANDLE hEncHandle, uint32_t uiPktStoreTime)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterEncoder(lock, "VME_V_Encoder_SetArqParams", hEncHandle);
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%u", "uiPktStoreTime", uiPktStoreTime);
    // A time that is too long is shortened, not refused: 5000 becomes 1000. The extra trace
    // records the value really used.
    if (uiPktStoreTime > kMaxStoreTimeMs) {
        uiPktStoreTime = kMaxStoreTimeMs;
        TraceConf(1, "%-37s%u", "uiPktStoreTime", uiPktStoreTime);
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    const int32_t channel = handle->iChannelId;
    if (handle->bRtcpParamsSet == 0) {
        VME_V_API_ERROR("StartNack function (ChannelId[%d]) failed!must enable RTCP firstly.", channel);
        return VME_V_ERR_CALL_ORDER;
    }
    // Every mode from 20 up passes, so 30 and 40 are accepted here as well, while the pure FEC
    // modes 10 to 12 are refused.
    if (handle->stEncParams.eAntiPktLoss < 20) {
        VME_V_API_ERROR("StartNack function (ChannelId[%d]) failed!eAntiPktLoss (%d) is not available", channel,
                        static_cast<int>(handle->stEncParams.eAntiPktLoss));
        return VME_V_ERR_INVALID_PARAM;
    }
    vme_engine::ViERTP_RTCP *rtp = VmeVEngine().vieRtpRtcp;
    const VME_V_PRIVATE_FEC_PARAMS &pts = handle->stPrivateFecParams;
    // The 0 switches FEC off before NACK is switched on. The call still wants both payload types,
    // so the stored ones are passed along.
    if (rtp->SetFECStatus(channel, 0, static_cast<uint8_t>(pts.uiRedPktPT), static_cast<uint8_t>(pts.uiFecPktPT)) != 0) {
        VME_V_API_ERROR("SetFECStatus false (ChannelId[%d], ucRedPktPT[%d], ucFecPktPT[%d]) failed!", channel,
                        static_cast<int>(pts.uiRedPktPT), static_cast<int>(pts.uiFecPktPT));
        return VmeVLastError();
    }
    if (rtp->SetNACKStatus(channel, 1, static_cast<uint16_t>(uiPktStoreTime)) != 0) {
        VME_V_API_ERROR("SetNACKStatus true (ChannelId[%d])failed!", channel);
        return VmeVLastError();
    }
    // This is the shortened value, so VME_V_Encoder_GetArqParams may return less than the caller
    // once asked for.
    handle->uiPktStoreTime = uiPktStoreTime;
    VmeVUpdateNetATESendParam(handle, [&](vme_engine::NetATESendParam &param) { param.packetStoreTimeMs = uiPktStoreTime; });
    TraceFxnOut("VME_V_Encoder_SetArqParams");
    return 0;
}

uint32_t VME_V_Encoder_GetArqParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *puiPktStoreTime)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_GetArqParams", hEncHandle,
                                                 puiPktStoreTime, "puiPktStoreTime is NULL, failed!");
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    if (!IsNackMode(handle->stEncParams.eAntiPktLoss)) {
        VME_V_API_ERROR("StartNack function (ChannelId[%d]) failed!eAntiPktLoss (%d) is not available",
                        handle->iChannelId, static_cast<int>(handle->stEncParams.eAntiPktLoss));
        return VME_V_ERR_INVALID_PARAM;
    }
    *puiPktStoreTime = handle->uiPktStoreTime;
    TraceOut(1, "%-37s%u", "*puiPktStoreTime", *puiPktStoreTime);
    TraceFxnOut("VME_V_Encoder_GetArqParams");
    return 0;
}

// Checks the record, applies it to the engine, publishes it to the network parameters and stores
// it last. The record is not const because bMultiFrm may be cleared on the way.
uint32_t VME_V_Encoder_SetFecParams(VME_V_ENC_HANDLE hEncHandle, VME_V_FEC_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_SetFecParams", hEncHandle,
                                                 pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%u\r\n                %-37s%.4f", "bMultiFrm", pstParams->bMultiFrm, "fLossRate",
            static_cast<double>(pstParams->fLossRate));
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    const uint32_t code = Encoder_CheckFecParams(handle, pstParams);
    if (code != 0) {
        return code;
    }
    // The result serves only as a yes or no here, and the caller gets the engine's last error
    // instead.
    if (Encoder_SetFecParams(handle, pstParams) != 0) {
        return VmeVLastError();
    }
    // Five percent of redundancy for each whole percent of loss, capped at 100. A rate of 7.9
    // counts as 7 and gives 35, while 25 would give 125 and ends at 100.
    const uint32_t redundancy = std::min<uint32_t>(5U * static_cast<uint32_t>(pstParams->fLossRate), 100U);
    VmeVUpdateNetATESendParam(handle, [&](vme_engine::NetATESendParam &param) {
        param.multiFrameFec = pstParams->bMultiFrm;
        param.fecRedundancy[0] = static_cast<uint8_t>(redundancy);
        param.fecRedundancy[1] = static_cast<uint8_t>(redundancy);
    });
    handle->stFecParams = *pstParams;
    handle->bFecParamsSet = 1;
    TraceFxnOut("VME_V_Encoder_SetFecParams");
    return 0;
}

// Reads the stored record without asking whether it was ever set, unlike the getters for send and
// RTCP settings.
uint32_t VME_V_Encoder_GetFecParams(VME_V_ENC_HANDLE hEncHandle, VME_V_FEC_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterMediaEncoder, lock, "VME_V_Encoder_GetFecParams", hEncHandle,
                                                 pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    *pstParams = handle->stFecParams;
    TraceFxnOut("VME_V_Encoder_GetFecParams");
    return 0;
}

uint32_t VME_V_Encoder_SetPrivateFecParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_PRIVATE_FEC_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterEncoder, lock, "VME_V_Encoder_SetPrivateFecParams",
                                                 hEncHandle, pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%u\r\n                %-37s%u", "uiFecPktPT", pstParams->uiFecPktPT, "uiRedPktPT",
            pstParams->uiRedPktPT);
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    uint32_t code = Encoder_CheckFecVmeParams(handle, pstParams);
    // Nothing is stopped or sent to the engine unless the check passed. Both steps share the one
    // error return below.
    if (code == 0) {
        code = SetFecVmeParams(handle, pstParams);
    }
    if (code != 0) {
        return code;
    }
    TraceFxnOut("VME_V_Encoder_SetPrivateFecParams");
    return 0;
}

// The pair returned may be the application's own or the one Encoder_SetFecParams derived, since
// both live in the same field.
uint32_t VME_V_Encoder_GetPrivateFecParams(VME_V_ENC_HANDLE hEncHandle, VME_V_PRIVATE_FEC_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterMediaEncoder, lock, "VME_V_Encoder_GetPrivateFecParams",
                                                 hEncHandle, pstParams, "pstParams is NULL, failed!");
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    *pstParams = handle->stPrivateFecParams;
    TraceOut(1, "%-37s%u\r\n                %-37s%u", "uiFecPktPT", pstParams->uiFecPktPT, "uiRedPktPT",
             pstParams->uiRedPktPT);
    TraceFxnOut("VME_V_Encoder_GetPrivateFecParams");
    return 0;
}

// Applies the stored destination once more, with the same stop and restart as a new one. The range
// tests are not repeated.
uint32_t VmeVReapplySendParams(VME_V_ENC_CHANNEL_HANDLE *handle)
{
    // A copy, so the settings being applied stay the same even if the stop or restart touches the
    // handle's record.
    const VME_V_SEND_PARAMS params = handle->stSendParams;
    return EncoderChannel_SetSendParams_internal(handle, &params);
}
