// Channels: creation, deletion, listening, playout and sending.
#include "audio_engine/api/vme_api_channel.h"

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_monitors.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/run/vme_engine_run_internal.h"

namespace {

// Of the results of pfnTransportStartSend, these two make VME_StartSend give up without marking
// the channel as sending. Any other non-zero result is reported too, but the channel then counts
// as sending.
constexpr uint32_t kTransportNotReady = 0x4306;
constexpr uint32_t kSocketFailed = 0x5007;

// The channel record after the id check, with messages of the caller's own.
VME_CHANNEL_STRU *CheckedChannel(const char *func, int32_t id, const char *invalid)
{
    VME_CHANNEL_STRU *channel = nullptr;
    // Two checks with two kinds of reason: an id refused here records VME_ERR_INVALCHANNELID,
    // while a failed lookup records the lookup's own code. A null result means the last error is
    // already set, so callers just return -1.
    if (VME_CheckChID(id) != 0) {
        (void)VmeApiFail(func, VME_ERR_INVALCHANNELID, invalid);
        return nullptr;
    }
    uint32_t ret = VME_EngineRun_GetChannel(&channel, id);
    if (ret != 0) {
        (void)VmeApiFail(func, ret, "---INVALID CHANNEL 2");
        return nullptr;
    }
    return channel;
}

// A channel's activity flag as 1 or 0.
int32_t FlagStatus(const char *func, bool lifecycle, int32_t id, VME_OS_SharedFlag VME_CHANNEL_STRU::*flag,
                   int32_t *status)
{
    // The pointer to member lets one body serve both iListening and iSending. The caller's status
    // is written after all checks have passed and stays untouched on failure.
    if (!VmeApiRequireState(func, lifecycle)) {
        return -1;
    }
    if (status == nullptr) {
        return VmeApiFail(func, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = CheckedChannel(func, id, "---INVALID CHANNEL");
    if (record == nullptr) {
        return -1;
    }
    *status = record->*flag == 1 ? 1 : 0;
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// The playout state is kept in the conf, not in the channel record as iListening and iSending are.
// The flag starts at 0 and the query's result is dropped, so a failed query that leaves the flag
// alone reads as not playing.
int32_t IsPlaying(int32_t id)
{
    uint32_t flag = 0;
    (void)VME_Conf_GetPlayoutStatus(id, &flag);
    return flag != 0 ? 1 : 0;
}

// Shared by both creation functions once the slot is taken: the device
// stream for the directions the application does not feed itself.
int32_t FinishCreate(const char *func, int32_t id, int32_t directions, int32_t *out)
{
    // With directions 0 the application handles both sides itself, and no device stream is opened.
    if (directions != 0) {
        uint32_t ret = VmeApiCreateDeviceStream(directions);
        if (ret != 0) {
            // The caller has already taken the slot, so it is given back here; otherwise a failed
            // creation would keep a channel whose id the application never receives.
            VME_EngineRun_ChannelDelete(id);
            return VmeApiFail(func, ret, "---VME_AudDev_CreateStream Error");
        }
        VME_API_LOG(VME_LOG_INFO, "%s---call VME_AudDev_CreateStream OK", func);
    }
    VME_API_LOG(VME_LOG_INFO, "<-- %s(piChannel = %d)", func, static_cast<int>(id));
    VmeApiMonitor(id, kVmeMonitorCreated);
    (void)VME_EnableRTCP(id, 1);
    // Set after VME_EnableRTCP, whose result is ignored, so that a code recorded by that call does
    // not stay behind a successful creation.
    VmeApiSetError(VME_ERR_OK);
    *out = id;
    return 0;
}

// Joins the low 16 bits of two draws, so all 32 bits are filled whatever the upper half of a
// single draw holds: 0x1234 and 0xABCD give 0x1234ABCD.
uint32_t RandomSsrc(void)
{
    const auto high = static_cast<uint32_t>(VME_OS_Random()) & 0xFFFFU;
    const auto low = static_cast<uint32_t>(VME_OS_Random()) & 0xFFFFU;
    return (high << 16) | low;
}

// Capture of the channel's data type: the send codec, the capture device,
// the RTP send state restarted. 0, 9 (capture device failed) or -1.
int32_t GetEncoderAndStartCapture(int32_t id, VME_CHANNEL_STRU *channel)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    VME_ENCODER_RECORD_STRU record {};
    // The encoder comes first because its packet size is needed for the RTP restart below; if it
    // cannot be read, the recorder is not touched.
    uint32_t ret = ops->pfnStreamGetEncoder(channel->hStream, -1, &record);
    if (ret != 0) {
        (void)VmeApiFail("VME_GetEncoderAndStartCapture", ret, ", Encodec Error");
        return -1;
    }
    // The result is kept and judged only after the timestamp and the RTP state have been reset. A
    // channel whose device failed is therefore still prepared for sending, which VME_StartSend
    // relies on when it carries on without a microphone.
    uint32_t started = VME_Audio_StartRecord();
    {
        // The capture processing advances it under the process lock.
        VmeLocks guard {g_vmeRun.processLock};
        channel->uiSendTimestamp = 0;
    }
    ops->pfnStreamRestartRtpSend(channel->hStream, record.stCodec.iPacketSize);
    if (started != 0) {
        (void)VmeApiFail("VME_GetEncoderAndStartCapture", started, ", devices Error");
        // The positive 9 lets the caller tell a device failure, which it may live with, from the
        // -1 of an encoder failure. The device's own code has been recorded as the last error by
        // then.
        return static_cast<int32_t>(VME_ERR_DEVICE);
    }
    VME_API_LOG(VME_LOG_INFO, ". VME_GetEncoderAndStartCapture(%d) Audio StartRecord ret 0x%x", static_cast<int>(id),
                started);
    return 0;
}

}  // namespace

// Gives VME_SetChannelDataType, in the channel settings, access to the capture step, which is
// local to this file.
int32_t VmeApiStartCapture(int32_t id, VME_CHANNEL_STRU *channel)
{
    return GetEncoderAndStartCapture(id, channel);
}

int32_t VME_CreateChannelEx(int32_t *channel, int32_t iSsrc)
{
    static const char *const kFunc = "VME_CreateChannelEx";
    if (!VmeApiRequireState(kFunc, true)) {
        return -1;
    }
    // The value carries the SSRC's 32 bits: every SSRC from 1 to
    // 0xFFFFFFFE is taken as given, all ones (-1) asks for a random one and
    // 0 is refused.
    uint32_t ssrc = static_cast<uint32_t>(iSsrc);
    VME_API_LOG(VME_LOG_INFO, "--> VME_CreateChannelEx(iSsrc = %u)", ssrc);
    if (channel == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---Parameter is NULL");
    }
    if (ssrc == UINT32_MAX) {
        ssrc = RandomSsrc();
    } else if (ssrc == 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---iSsrc is error");
    }
    // The id is handed to the caller by FinishCreate at the very end, so the caller's variable
    // keeps its old value on any failure.
    int32_t id = -1;
    uint32_t ret = VME_EngineRun_ChannelCreate(&id, ssrc);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_EngineRun_ChannelCreate Error");
    }
    const bool externalCapture = VME_AudDev_IsExternalCapture() != 0;
    const bool externalRender = VME_AudDev_IsExternalRender() != 0;
    // Starts from both directions and drops the side the application handles: with external render
    // only, the engine opens capture; with external capture only, it opens render; with both, it
    // opens nothing.
    int32_t directions = VME_AUDDEV_DIR_BOTH;
    if (externalCapture && externalRender) {
        directions = 0;
    } else if (externalRender) {
        directions = VME_AUDDEV_DIR_CAPTURE;
    } else if (externalCapture) {
        directions = VME_AUDDEV_DIR_RENDER;
    }
    return FinishCreate(kFunc, id, directions, channel);
}

// Unlike VME_CreateChannelEx, this picks the SSRC itself and requests both device directions
// without asking whether capture or render is external.
int32_t VME_CreateChannel(int32_t *channel)
{
    static const char *const kFunc = "VME_CreateChannel";
    if (!VmeApiRequireState(kFunc, true)) {
        return -1;
    }
    if (channel == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---Parameter is NULL");
    }
    int32_t id = -1;
    uint32_t ret = VME_EngineRun_ChannelCreate(&id, RandomSsrc());
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_EngineRun_ChannelCreate Error");
    }
    return FinishCreate(kFunc, id, VME_AUDDEV_DIR_BOTH, channel);
}

int32_t VME_DeleteChannel(int32_t channel)
{
    static const char *const kFunc = "VME_DeleteChannel";
    if (!VmeApiRequireState(kFunc, true)) {
        return -1;
    }
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---VME_CheckChID Error");
    }
    {
        // The monitor is told while the channel still exists, and the lock keeps the notice and
        // the deletion together against other holders of the same lock.
        VmeLocks guard {VmeApiChannelDeleteLock()};
        VmeApiMonitor(channel, kVmeMonitorDeleting);
        VME_EngineRun_ChannelDelete(channel);
    }
    // Sampled once, after the deletion, and used twice: for the decision on the device stream and
    // for the hook release below.
    const bool allStopped = VME_EngineRun_IsAllChannelStopped() != 0;
    // The device stream is shared by the channels, so it is destroyed only when all are stopped,
    // neither playing nor recording is still needed and no channel is left. Deleting one of two
    // channels leaves a count of 1 and keeps the stream.
    if (allStopped && VME_EngineRun_CheckToStopPlay() != 0 && VME_EngineRun_CheckToStopRecord() != 0 &&
        VME_EngineRun_GetChannelCount() == 0) {
        VME_API_LOG(VME_LOG_INFO, "VME_DeleteChannel, call VME_AudDev_StreamDestory");
        VME_AudDev_DestroyStream();
    }
    // The second argument is 0 when all channels are stopped and 1 otherwise. The call is made
    // after the delete lock has been released.
    VME_Ops()->pfnHookChannelRelease(channel, allStopped ? 0 : 1);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_StartListen(int32_t channel)
{
    static const char *const kFunc = "VME_StartListen";
    if (!VmeApiRequireState(kFunc, true)) {
        return -1;
    }
    VME_CHANNEL_STRU *record = CheckedChannel(kFunc, channel, "---VME_CheckChID Error");
    if (record == nullptr) {
        return -1;
    }
    // A repeated start is an error here, while a repeated VME_StopListen succeeds.
    if (record->iListening == 1) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---This Channel is Already Listening");
    }
    uint32_t ret = VME_EngineRun_StartRecv(channel);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_EngineRun_StartRecv error");
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    ret = ops->pfnStreamRecvInitJb(record->hStream);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_InitJb error");
    }
    ops->pfnStreamRecvReset(record->hStream);
    // Set after the receive buffer has been initialised and reset. If the initialisation fails,
    // the channel still reads as not listening, so the call can be made again.
    record->iListening = 1;
    VmeApiMonitor(channel, kVmeMonitorListenStart);
    // Looks for the first existing channel whose transport is not a callback and wakes the send
    // side once for it; further matches would add nothing, hence the break. Unused slots fail the
    // lookup and are passed over.
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        VME_CHANNEL_STRU *other = nullptr;
        if (VME_CheckChID(id) == 0 && VME_EngineRun_GetChannel(&other, id) == 0 &&
            ops->pfnTransportIsCallback(other->hTransport) == 0) {
            VME_EngineRun_WakeSend();
            break;
        }
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_StopListen(int32_t channel)
{
    static const char *const kFunc = "VME_StopListen";
    if (!VmeApiRequireState(kFunc, true)) {
        return -1;
    }
    VME_CHANNEL_STRU *record = CheckedChannel(kFunc, channel, "---VME_CheckChID Error");
    if (record == nullptr) {
        return -1;
    }
    // Stopping a channel that does not listen counts as success and clears the last error, so
    // callers may stop without checking first.
    if (record->iListening != 1) {
        VmeApiSetError(VME_ERR_OK);
        VME_API_LOG(VME_LOG_INFO, "<-- VME_StopListen, This Channel is NOT Listening");
        return 0;
    }
    record->iListening = 0;
    VmeApiMonitor(channel, kVmeMonitorListenStop);
    VME_Ops()->pfnTransportStopRecv(record->hTransport);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetListenStatus(int32_t channel, int32_t *status)
{
    return FlagStatus("VME_GetListenStatus", true, channel, &VME_CHANNEL_STRU::iListening, status);
}

int32_t VME_StartPlayout(int32_t channel)
{
    static const char *const kFunc = "VME_StartPlayout";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // Held to the end of the function, so that two concurrent starts cannot both find the channel
    // idle and start it twice.
    VmeLocks guard {VmeApiPlayoutLock()};
    if (CheckedChannel(kFunc, channel, "---INVALID CHANNEL") == nullptr) {
        return -1;
    }
    if (IsPlaying(channel) != 0) {
        // A channel marked as playing may have lost its device, so a repeated start doubles as a
        // restart of the render side. The answer is 0 even so, while the last error reads
        // VME_ERR_STATUS.
        if (VME_AudDev_IsRenderRunning() == 0) {
            VME_API_LOG(VME_LOG_INFO, ". VME_StartPlayout Restart Play");
            (void)VME_Audio_StartPlay();
        }
        (void)VmeApiFail(kFunc, VME_ERR_STATUS, "---This Channel is Already Playing");
        return 0;
    }
    uint32_t ret = VME_Audio_StartPlay();
    (void)VME_Conf_SetPlayoutStatus(channel, 1);
    VmeApiMonitor(channel, kVmeMonitorPlayStart);
    // The playout status has been set even if the device failed. The caller gets -1, but the next
    // VME_StartPlayout then finds the channel playing and tries the device again.
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ", VME_StartPlay Error");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_StopPlayout(int32_t channel)
{
    static const char *const kFunc = "VME_StopPlayout";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (CheckedChannel(kFunc, channel, "---INVALID CHANNEL") == nullptr) {
        return -1;
    }
    // Unlike VME_StopListen and VME_StopSend, stopping an idle channel is a failure here.
    if (IsPlaying(channel) == 0) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, ", This Channel is NOT Playing");
    }
    VmeApiMonitor(channel, kVmeMonitorPlayStop);
    (void)VME_Conf_SetPlayoutStatus(channel, 0);
    // Asked after this channel's status has been cleared. The player is common to the channels and
    // is stopped only when this check allows it.
    if (VME_EngineRun_CheckToStopPlay() != 0) {
        uint32_t ret = VME_Audio_StopPlay();
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, "---VME_Audio_StopPlay Error");
        }
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetPlayoutStatus(int32_t channel, int32_t *status)
{
    static const char *const kFunc = "VME_GetPlayoutStatus";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (status == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Only the check matters, not the record: the playout state is read from the conf, which is
    // why FlagStatus cannot serve here.
    if (CheckedChannel(kFunc, channel, "---INVALID CHANNEL") == nullptr) {
        return -1;
    }
    *status = IsPlaying(channel);
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_StartSend(int32_t channel)
{
    static const char *const kFunc = "VME_StartSend";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_CHANNEL_STRU *record = CheckedChannel(kFunc, channel, "---INVALID CHANNEL");
    if (record == nullptr) {
        return -1;
    }
    // Data types 0 and 2 capture; for 1 and 3 the function starts the transport without touching
    // the encoder or the recorder.
    const bool captures = VME_EngineRun_DataTypeCaptures(record->uiDataType) == 1;
    if (record->iSending == 1) {
        // A repeated start restarts a recorder that has stopped. If the recorder runs, or the type
        // does not capture, the call only notes the status and answers 0.
        if (captures && VME_AudDev_IsCaptureRunning() == 0) {
            VME_API_LOG(VME_LOG_INFO, ". VME_StartSend Restart Record");
            if (VME_Audio_StartRecord() != 0) {
                // The channel goes on sending, but without its microphone.
                return VmeApiFail(kFunc, VME_ERR_DEVICE, ", VME_StartCapture Error");
            }
        }
        VmeApiNote(kFunc, VME_ERR_STATUS, "---This Channel is Already Sending");
        return 0;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    bool deviceFailed = false;
    if (captures) {
        ops->pfnTransportSetRtpSending(record->hTransport);
        int32_t ret = GetEncoderAndStartCapture(channel, record);
        if (ret == static_cast<int32_t>(VME_ERR_DEVICE)) {
            // A missing microphone does not stop the start: the transport is still started and the
            // channel marked as sending, and the failure is reported at the end.
            deviceFailed = true;
        } else if (ret != 0) {
            // The encoder's own code is recorded already.
            VME_API_LOG(VME_LOG_ERROR, "VME_StartSend, get encoder Error");
            return -1;
        }
    }
    uint32_t ret = ops->pfnTransportStartSend(record->hTransport);
    if (ret == kTransportNotReady || ret == kSocketFailed) {
        (void)VmeApiFail(kFunc, ret, "---VME_Transport_StartSend Error");
        uint32_t stopped = VME_Audio_StopRecord();
        if (stopped != 0) {
            (void)VmeApiFail("VME_StopSend", stopped, "---VME_Audio_StopRecord Error");
        }
        return -1;
    }
    // Reached with other transport failures too. The caller then gets -1 from a channel marked as
    // sending, so a following VME_StopSend goes through its full stop instead of returning early.
    record->iSending = 1;
    VmeApiMonitor(channel, kVmeMonitorSendStart);
    (void)VME_Conf_SetSendStatus(channel, 1);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Transport_StartSend Error");
    }
    // Checked after the transport result, so when both failed the last error holds the transport's
    // code.
    if (deviceFailed) {
        return VmeApiFail(kFunc, VME_ERR_DEVICE, ", VME_StartCapture Error");
    }
    VME_API_LOG(VME_LOG_INFO, ". VME_StartSend(%d) Transport StartSend success", static_cast<int>(channel));
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_StopSend(int32_t channel)
{
    static const char *const kFunc = "VME_StopSend";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "--> Enter(iChannel = %d)", static_cast<int>(channel));
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, ", INVALID CHANNEL");
    }
    VME_CHANNEL_STRU *record = nullptr;
    uint32_t ret = VME_EngineRun_GetChannel(&record, channel);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ", INVALID CHANNEL 2");
    }
    // The monitor hears of every stop request for a valid channel, even one that was not sending.
    VmeApiMonitor(channel, kVmeMonitorSendStop);
    if (record->iSending != 1) {
        VmeApiSetError(VME_ERR_OK);
        VME_API_LOG(VME_LOG_INFO, "<-- This Channel is NOT Sending");
        return 0;
    }
    record->iSending = 0;
    (void)VME_Conf_SetSendStatus(channel, 0);
    if (VME_Conf_Exists() == 0) {
        return VmeApiFail(kFunc, VME_CONF_ERR_NO_CONF, ", getConfHandle failed");
    }
    if (VME_EngineRun_CheckToStopRecord() != 0) {
        ret = VME_Audio_StopRecord();
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, ", VME_Audio_StopRecord Error");
        }
    }
    {
        // The capture processing works under this lock, so it cannot run between the stop of the
        // transport and stream and the emptying of the pool.
        VmeLocks guard {g_vmeRun.processLock};
        const VME_ENGINE_OPS_STRU *ops = VME_Ops();
        ops->pfnTransportStopSend(record->hTransport);
        ops->pfnStreamStopSend(record->hStream);
        VME_PCMPOOL_STRU *pool = VME_EngineRun_UpPool();
        VME_PCM_NODE_STRU *node = nullptr;
        // Empties the pool so that audio captured before the stop is not left queued. The node is
        // set to null before the next read, so a read that delivers nothing cannot lead to freeing
        // the same node twice.
        while (pool != nullptr && VME_PCMPool_Read(pool, &node) == 0 && node != nullptr) {
            VME_PCMPool_FreeNode(node);
            node = nullptr;
        }
    }
    VME_API_LOG(VME_LOG_INFO, "<-- End");
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_GetSendStatus(int32_t channel, int32_t *status)
{
    // After a VME_StartSend that returned -1 for a failed microphone this still gives 1, because
    // the channel goes on sending.
    return FlagStatus("VME_GetSendStatus", false, channel, &VME_CHANNEL_STRU::iSending, status);
}
