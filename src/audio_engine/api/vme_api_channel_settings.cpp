// Channel settings: send transport, received packets, receive-buffer mode,
// user id, data type and the engine-wide encoding switch.
#include <atomic>
#include <mutex>

#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/run/vme_engine_run_internal.h"

// The capture step shared with VME_StartSend (vme_api_channel.cpp).
int32_t VmeApiStartCapture(int32_t id, VME_CHANNEL_STRU *channel);

namespace {

// Failures of VME_PacketRecvEX are recorded for the first and every 250th
// call only.
constexpr int32_t kRecvLogEvery = 250;
// One count for all channels, advanced by successful calls as well, so the interval of 250 is
// measured in calls and not in failures.
std::atomic<int32_t> g_recvCalls {0};

int32_t NextRecvCall(void)
{
    // A failed exchange reloads the current value, so the next number is worked out again and
    // concurrent calls do not take the same step. The first call gets 1.
    int32_t now = g_recvCalls.load();
    int32_t next = 0;
    do {
        next = now == -2 ? 0 : now + 1;
    } while (!g_recvCalls.compare_exchange_weak(now, next));
    return next;
}

int32_t RecvFailure(int32_t count, uint32_t code, const char *suffix)
{
    // Failures at calls 1, 250 and 500 are recorded; one at call 251 returns -1 and leaves the
    // last error as it was. After a -1 the last error may therefore belong to an earlier call.
    if (count == 1 || count % kRecvLogEvery == 0) {
        return VmeApiFail("VME_PacketRecvEX", code, suffix);
    }
    return -1;
}

}  // namespace

int32_t VME_SetSendTransport(int32_t channel, VME_SendTransportCallback callback, void *user)
{
    static const char *const kFunc = "VME_SetSendTransport";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // A null callback is refused, so a transport can be replaced through this function but not
    // removed.
    if (callback == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    // The transport can be changed only while the channel is not sending; a caller has to go
    // through VME_StopSend first.
    if (record->iSending == 1) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---Channelsend start  already!");
    }
    {
        // The send thread calls the transport under the send lock: once the
        // new one is in, the old one is called no more and may go.
        VmeLocks guard {g_vmeRun.sendLock};
        VME_Ops()->pfnTransportSetCallback(record->hTransport, callback, user);
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_PacketRecvEX(int32_t channel, const uint8_t *packet, uint32_t length, uint32_t type)
{
    // Counted before any check, so calls refused for the engine's state or their parameters
    // advance the number too.
    const int32_t count = NextRecvCall();
    // The state is tested directly rather than through VmeApiRequireState, so that this failure
    // also passes through the thinned-out recording of RecvFailure.
    if (VmeApiState() != VME_STATE_READY) {
        return RecvFailure(count, VME_ERR_NOTINIT, "---VME UnInitialize");
    }
    // A packet of exactly 2000 bytes is accepted and one of 2001 refused. A length of 0 passes
    // this check.
    if (packet == nullptr || length > VME_PACKET_MAX_BYTES || type > 1) {
        return RecvFailure(count, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (VME_CheckChID(channel) != 0) {
        return RecvFailure(count, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    // The record serves only to prove that the channel exists; the packet itself is handed on by
    // channel id.
    VME_CHANNEL_STRU *record = nullptr;
    uint32_t ret = VME_EngineRun_GetChannel(&record, channel);
    if (ret != 0) {
        return RecvFailure(count, ret, "---INVALID CHANNEL 2");
    }
    ret = VME_EngineRun_PacketRecvEX(channel, packet, length, static_cast<int32_t>(type));
    if (ret != 0) {
        return RecvFailure(count, ret, "---VME_EngineRun_PacketRecvEX Error");
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_SetRecvBufMode(int32_t channel, VME_JB_INIT_PARAMS_STRU *mode)
{
    static const char *const kFunc = "VME_SetRecvBufMode";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (mode == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Written into the caller's structure: a depth of 200 passed in comes back as 1000. This
    // happens before the channel is checked, so the value is changed even when the call then
    // fails.
    mode->ulMaxDepth = VME_RECV_MAX_DEPTH_MS;
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetRecvBufMode(iChannel = %d, enRecvMode = %d,uiMaxDely = %d,uiPLCMode = %d)",
                static_cast<int>(channel), static_cast<int>(mode->enJBMode), static_cast<int>(mode->ulMaxDepth),
                static_cast<int>(mode->ulConcealMode));
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    // VME_StartListen initialises the receive buffer, so the mode has to be chosen before
    // listening starts.
    if (record->iListening == 1) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---This Channel is Already Listening");
    }
    uint32_t ret = VME_Ops()->pfnStreamSetJbMode(record->hStream, mode);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_SetJbMode Error");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetCurrentRecvBufMode(int32_t channel, VME_JB_INIT_PARAMS_STRU *mode)
{
    static const char *const kFunc = "VME_GetCurrentRecvBufMode";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (mode == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    // The stream fills the caller's structure directly.
    uint32_t ret = VME_Ops()->pfnStreamGetJbMode(record->hStream, mode);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_GetJbMode Error");
    }
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

int32_t VME_SetChannelParams(int32_t channel, const VME_CHANNEL_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_SetChannelParams";
    if (!VmeApiRequireState(kFunc, true)) {
        return -1;
    }
    if (params == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    // A bad id, a failed lookup and a refusal by the stream all end in VME_ERR_INVALCHANNELID;
    // only the logged suffix tells the stream's refusal from the other two.
    if (VME_CheckChID(channel) != 0 || VME_EngineRun_GetChannel(&record, channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, ", VME_CheckChID Error");
    }
    if (VME_Ops()->pfnStreamSetUserId(record->hStream, params->ullUserId) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, ", VME_Stream_SetUserId Error");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetChannelParams(int32_t channel, uint64_t *userId)
{
    static const char *const kFunc = "VME_GetChannelParams";
    if (!VmeApiRequireState(kFunc, true)) {
        return -1;
    }
    if (userId == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    // The stream is also told whether the channel's data type captures when it is asked for the
    // id. A successful call returns without resetting the last error, unlike VME_SetChannelParams.
    VME_CHANNEL_STRU *record = nullptr;
    if (VME_CheckChID(channel) != 0 || VME_EngineRun_GetChannel(&record, channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, ", VME_CheckChID Error");
    }
    *userId = VME_Ops()->pfnStreamGetUserId(record->hStream, VME_EngineRun_DataTypeCaptures(record->uiDataType));
    return 0;
}

int32_t VME_SetChannelDataType(int32_t channel, int32_t dataType)
{
    static const char *const kFunc = "VME_SetChannelDataType";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (VME_CheckChID(channel) != 0 || VME_EngineRun_GetChannel(&record, channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, ", INVALID CHANNEL");
    }
    // Only the four types of the table exist; any other would read past it.
    if (dataType < 0 || dataType > 3) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    const auto type = static_cast<uint32_t>(dataType);
    // Setting the current type again must do nothing: going on would restart capture and the RTP
    // send state of a channel that is sending.
    if (type == record->uiDataType) {
        VmeApiNote(kFunc, VME_ERR_OK, ", eChannelDataType has setted.");
        return 0;
    }
    const int32_t captures = VME_EngineRun_DataTypeCaptures(type);
    // Going from a type without capture to one with it, such as 1 to 0, sets the RTP marker, which
    // signals that audio begins after a pause. From 0 to 2 capture goes on, so no marker is set.
    if (VME_EngineRun_DataTypeCaptures(record->uiDataType) == 0 && captures == 1) {
        VME_Rtp_MarkerSet(channel, 1);
    }
    {
        // The capture processing reads the type under the process lock; the
        // send pass reads it under the send lock, so it is stored whole.
        VmeLocks guard {g_vmeRun.processLock};
        __atomic_store_n(&record->uiDataType, type, __ATOMIC_RELAXED);
    }
    const int32_t rtcp = VME_EngineRun_DataTypeHasRtcp(type);
    VME_API_LOG(VME_LOG_INFO, ". VME_SetChannelDataType iEnableRtcp=%d, bEnableCapture=%d, enSendStatusFlag=%d",
                static_cast<int>(rtcp), static_cast<int>(captures), static_cast<int>(record->iSending));
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    ops->pfnStreamEnableRtcp(record->hStream, rtcp);
    // On a sending channel the recorder has to follow the new type at once: 1 to 0 starts capture,
    // while 0 to 1 stops the recorder if CheckToStopRecord allows it. On an idle channel this is
    // left to VME_StartSend.
    if (record->iSending == 1) {
        if (captures == 1) {
            if (VmeApiStartCapture(channel, record) != 0) {
                return VmeApiFail(kFunc, VME_ERR_DEVICE, ", VME_GetEncoderAndStartCapture failed");
            }
        } else if (VME_EngineRun_CheckToStopRecord() != 0) {
            (void)VME_Audio_StopRecord();
        }
    }
    // The record's copy follows the setting given to the stream above: 1 to 2, for example, turns
    // RTCP off in both.
    record->iRtcpEnable = rtcp;
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_EnableEncoding(int32_t enable)
{
    // Only the state VME_STATE_NONE is refused here, whereas VME_PacketRecvEX insists on
    // VME_STATE_READY.
    if (VmeApiState() == VME_STATE_NONE) {
        return VmeApiFail("VME_EnableEncoding", VME_ERR_NOTINIT, ", VME UnInitialize");
    }
    std::lock_guard<std::recursive_mutex> guard(VmeApiInitMutex());
    // Any non-zero value, negative ones included, becomes 1, so narrowing to eight bits cannot
    // turn a value like 256 into 0.
    const uint8_t flag = enable != 0 ? 1 : 0;
    // The hub holds the switch the up-link reads.
    VME_Audio_EnableEncoding(flag);
    return 0;
}
