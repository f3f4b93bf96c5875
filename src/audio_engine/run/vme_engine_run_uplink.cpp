// The up-link: captured frames into the up pool, and the process thread's
// passes through the hub, the conference and each capturing channel's
// encoding and packing.
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "audio_engine/vqm/vme_vqm.h"

namespace {

constexpr uint32_t kUpPoolFullAt = 29;
constexpr uint32_t kPassesPerWake = 4;
constexpr uint32_t kBadReadLogEvery = 10;
constexpr uint32_t kBadReadRestartEvery = 6;
constexpr uint32_t kStreamNothingToSend = 16405;
constexpr uint32_t kStreamOverflow = 16402;
constexpr int32_t kCaptureSilenceNotify = 36;
constexpr int32_t kBacklogLogAt = 3;
constexpr uint32_t kNoUpPool = 4107;
constexpr int32_t kSendFrames = 8;

// State of the up-link between frames and wake-ups. VME_EngineRun_ResetUplink puts all of it back
// to these defaults.
struct UplinkCounters {
    uint32_t emptyWakes = 0;
    uint32_t badReads = 0;
    uint32_t previousPush = 0;
    // Whether previousPush holds a frame's push time yet.
    bool pushed = false;
    uint32_t fullMessages = 0;
};

UplinkCounters g_uplink;

// One reason is enough: a channel that sends (NoChannelSending returns 0), a conference that
// records, or a conference mode other than 0. With none of them ProcessOnePass leaves the pool
// unread.
bool WorkNeeded()
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    return VME_EngineRun_NoChannelSending() == 0 || ops->pfnConfIsRecording() == 1 || ops->pfnConfGetMode() != 0;
}

// Every capturing channel's step, in slot order.
template <typename Fn>
void ForCapturingChannels(Fn fn)
{
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        // The slot is read once into a local, so the null test and the capturing test see the same
        // channel.
        VME_CHANNEL_STRU *channel = g_vmeSlots[id];
        if (channel != nullptr && VME_EngineRun_IsCapturing(channel) == 1) {
            fn(id, channel);
        }
    }
}

void ClearRecord(VME_AUDIO_FRAME_STRU &record, uint8_t *buffer)
{
    (void)VME_mmset(buffer, VME_PCM_BUFFER_BYTES, 0, VME_PCM_BUFFER_BYTES);
    // The assignment wipes every field, so the buffer pointer and its size have to be set after
    // it.
    record = VME_AUDIO_FRAME_STRU{};
    record.pData = buffer;
    record.iBytes = VME_PCM_BUFFER_BYTES;
}

// One captured frame through the hub, the conference and the channels.
// false ends the wake-up (conference error).
bool ProcessFrame(VME_PCM_NODE_STRU *node, VME_AUDIO_FRAME_STRU &record)
{
    // Borrows the node's samples without copying them, so it is valid only until the node is freed
    // below.
    VME_AUDIO_FRAME_STRU in{node->pucData, node->iLength,         node->iFrequency,      node->iBitsPerSample,
                            node->iChannels, node->iDelayValue,   node->uiCaptureTime,   0,
                            node->uiCaptureInterval};
    (void)VME_Audio_VQEUp(&in, &record);
    record.uiProcessDelay = VME_OS_GetTickCount() - in.uiCaptureTime;
    VME_DelayMonitor_Process(1, static_cast<uint32_t>(record.iSamplePos));
    // The node goes back as soon as the processed sound is in the record, ahead of the conference
    // step, so the early return there can't leak it.
    VME_PCMPool_FreeNode(node);
    if (VME_Conf_Channel_Mix_Output(&record) != 0) {
        return false;
    }
    ForCapturingChannels([&](int32_t id, VME_CHANNEL_STRU *) { VME_ChannelUpProcess(id, &record); });
    DeviceNotifyErrCodeReport(VME_DEVICE_CAPTURE, VME_DEVICE_STATE_WORKING);
    // A real frame ends a run of empty waits, so the log and restart intervals count from the
    // start again.
    g_uplink.emptyWakes = 0;
    g_uplink.badReads = 0;
    return true;
}

// No frame for a whole wait: the channels go on with silence.
void ProcessSilence(VME_AUDIO_FRAME_STRU &record, uint8_t *buffer)
{
    if (g_uplink.emptyWakes < kPassesPerWake) {
        ++g_uplink.emptyWakes;
    }
    ++g_uplink.badReads;
    // Jumps to 1 instead of wrapping to 0, because 0 is a multiple of every interval tested below
    // and would set off both the log and the restart suspicion.
    if (g_uplink.badReads == UINT32_MAX) {
        g_uplink.badReads = 1;
    }
    ClearRecord(record, buffer);
    // Made now in place of a frame that never came: its capture time is
    // now, so the up-link delays measure no wait for it.
    record.uiCaptureTime = VME_OS_GetTickCount();
    record.iFrequency = VME_CONF_RATE;
    // The size is in bytes: with 16-bit mono samples, a fiftieth of the rate is 10 ms of sound. A
    // rate of 16000 would give 320 bytes, or 160 samples.
    record.iBytes = VME_CONF_RATE / 50;
    record.iBitsPerSample = 16;
    record.iChannels = 1;
    if (VME_Conf_Channel_Mix_Output(&record) != 0) {
        return;
    }
    ForCapturingChannels([&](int32_t id, VME_CHANNEL_STRU *) {
        // The mark has to be set before VME_ChannelUpProcess, since SendChannelFrame queries it
        // when it hands the frame to the stream.
        VME_Rtp_MarkerSet(id, 1);
        VME_VQM_CountCaptureFault(id);
        VME_ChannelUpProcess(id, &record);
        VME_Notify_SendEvent(kCaptureSilenceNotify, nullptr);
        if (g_uplink.badReads % kBadReadLogEvery == 0) {
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_INFO, "mic record err, ibadReadCounter=%d",
                    static_cast<int>(g_uplink.badReads));
        }
    });
    // Every sixth empty wait in a row (6, 12, 18) passes 1 as the suspicion; the waits between
    // pass 0.
    const int32_t suspected = g_uplink.badReads % kBadReadRestartEvery == 0 ? 1 : 0;
    VME_EngineRun_RestartIosDevice(1, suspected);
    if (VME_Ops()->pfnDeviceInterrupted() != 0) {
        g_uplink.badReads = 0;
    }
}

// One pass; false ends the wake-up.
bool ProcessOnePass(int32_t timedOut)
{
    // Held for the whole pass and released between passes, so others waiting for the lock can get
    // in during a wake-up.
    VmeLocks guard {g_vmeRun.processLock};
    if (!WorkNeeded()) {
        return false;
    }
    uint8_t buffer[VME_PCM_BUFFER_BYTES];
    VME_AUDIO_FRAME_STRU record{};
    ClearRecord(record, buffer);
    VME_PCM_NODE_STRU *node = nullptr;
    if (VME_PCMPool_Read(g_vmeRun.upPool, &node) == 0 && node != nullptr) {
        return ProcessFrame(node, record);
    }
    // An empty pool without a timeout is no fault, so no silence is made and the remaining passes
    // may look again.
    if (timedOut == 0) {
        return true;
    }
    ProcessSilence(record, buffer);
    // Ends the wake-up, so one timeout yields at most one silent frame and not one for each pass
    // left.
    return false;
}

// Step h..k of a channel frame: encode, pack, wake the send thread.
void SendChannelFrame(int32_t id, VME_CHANNEL_STRU *channel, const VME_AUDIO_FRAME_STRU &frame)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // The capture-fault mark goes with this frame's packet.
    ops->pfnStreamSetCaptureFault(channel->hStream, VME_Rtp_MarkerQuery(id));
    uint32_t ret = ops->pfnStreamPutFrame(channel->hStream, -1, &frame);
    // An overflow still goes on to the packet step, which takes packets out of the stream; any
    // other error drops the frame.
    if (ret != 0 && ret != kStreamOverflow) {
        VME_RUN_LOG(VME_LOG_ERROR, "Error, VME_Stream_PutFrame Error 0x%x, ChID %d", ret, static_cast<int>(id));
        return;
    }
    const uint8_t layered = VME_EngineRun_GetUpstreamSVC();
    // In layered mode the same frame is put a second time, with 0 in place of -1. A failure here
    // is only logged, and what the first put produced is still packed.
    if (layered != 0) {
        ret = ops->pfnStreamPutFrame(channel->hStream, 0, &frame);
        if (ret != 0 && ret != kStreamOverflow) {
            VME_RUN_LOG(VME_LOG_ERROR,
                        "(iChannel = %2d,iBytes = %d,iFrequency = %d), Call VME_Stream_PutFrame Error, err = 0x%x",
                        static_cast<int>(id), static_cast<int>(frame.iBytes), static_cast<int>(frame.iFrequency),
                        ret);
        }
    }
    ret = ops->pfnStreamGetRtpPacket(channel->hStream, channel->pstSendPool, layered);
    if (ret != 0) {
        if (layered != 0) {
            VME_RUN_LOG(VME_LOG_ERROR, "(iChannel = %2d), Call VME_Stream_GetRtpPacketSvc Error, err = 0x%x",
                        static_cast<int>(id), ret);
        } else {
            VME_RUN_LOG(VME_LOG_ERROR, "Error, VME_Stream_GetRtpPacket Error 0x%x, ChID %d", ret,
                        static_cast<int>(id));
        }
        return;
    }
    VME_EngineRun_WakeSend();
}

}  // namespace

int32_t VME_EngineRun_UpPoolIsFull(void)
{
    // Without a pool the answer is full, so a caller that asks first holds its frames back. With a
    // pool, 28 queued frames give 0 and 29 give 1.
    if (g_vmeRun.upPool == nullptr) {
        return 1;
    }
    int32_t count = 0;
    VME_PCMPool_GetCount(g_vmeRun.upPool, &count);
    if (count >= static_cast<int32_t>(kUpPoolFullAt)) {
        VME_LOG(VME_LOG_SLOT_SYSTEM, VME_LOG_INFO, "VME UP buffer is full, number is %d!\n",
                static_cast<int>(g_uplink.fullMessages++));
        return 1;
    }
    return 0;
}

// Runs on the capture side: stamps the frame, queues it and wakes the process thread. Without a
// conference the frame is still handed to the pool, and only the return value tells the caller.
uint32_t VME_EngineRun_PutFrame(VME_AUDIO_FRAME_STRU *frame)
{
    if (g_vmeRun.upPool == nullptr) {
        return kNoUpPool;
    }
    if (frame == nullptr || frame->pData == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    VME_DelayMonitor_Process(0, static_cast<uint32_t>(frame->iSamplePos));
    const uint32_t now = VME_OS_GetTickCount();
    // The stamps go into the caller's frame before the write, because ProcessFrame later reads the
    // capture time and interval from the pool node.
    frame->uiCaptureTime = now;
    // The first frame of an engine has no earlier one to be measured from:
    // its interval is 0, not the time since the clock's origin.
    frame->uiCaptureInterval = g_uplink.pushed ? now - g_uplink.previousPush : 0;
    g_uplink.previousPush = now;
    g_uplink.pushed = true;
    (void)VME_PCMPool_Write(g_vmeRun.upPool, frame);
    int32_t count = 0;
    VME_PCMPool_GetCount(g_vmeRun.upPool, &count);
    if (count > kBacklogLogAt) {
        VME_RUN_LOG(VME_LOG_DEBUG, "AudioUpPcmPool %d", static_cast<int>(count));
    }
    VME_EngineRun_WakeProcess();
    return VME_Conf_Exists() == 1 ? 0 : VME_CONF_ERR_NO_CONF;
}

void VME_EngineRun_ProcessWakeUp(int32_t timedOut)
{
    // At most four passes for a wake-up, so a backlog is worked off faster than one frame at a
    // time while the thread still returns to its wait.
    for (uint32_t pass = 0; pass < kPassesPerWake; ++pass) {
        // The run flag is looked at before every pass, so a stop takes effect after the current
        // frame. It counts only once the thread was started; otherwise the passes run without it.
        if (g_vmeRun.processStarted && g_vmeRun.processRun.load() == 0) {
            return;
        }
        if (!ProcessOnePass(timedOut)) {
            return;
        }
    }
}

void VME_EngineRun_ProcessPass(void)
{
    VME_EngineRun_ProcessWakeUp(g_vmeRun.processTimedOut.load());
}

void VME_EngineRun_ResetUplink(void)
{
    g_uplink = UplinkCounters{};
}

void VME_ChannelUpProcess(int32_t id, VME_AUDIO_FRAME_STRU *record)
{
    // The slot is looked up again from the id, so an id out of range or an emptied slot ends the
    // call quietly.
    VME_CHANNEL_STRU *channel = id >= 0 && id < VME_MAX_CHANNELS ? g_vmeSlots[id].load() : nullptr;
    if (channel == nullptr || record == nullptr) {
        return;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // The channel's own frame replaces the record's data.
    uint8_t own[VME_PCM_BUFFER_BYTES] = {0};
    // Copies the format and times but points to separate samples, because the same record is
    // handed to each capturing channel in turn and must not change between them.
    VME_AUDIO_FRAME_STRU confFrame = *record;
    confFrame.pData = own;
    if (VME_Conf_UpGetFrame(id, &confFrame) != 0) {
        return;
    }
    VME_AUDIO_FRAME_STRU frames[kSendFrames] = {};
    int32_t count = 0;
    if (ops->pfnStreamSplitSendFrames(channel->hStream, &confFrame, frames, &count) == kStreamNothingToSend) {
        return;
    }
    // Bounded by the array as well as by the reported count, so a count above 8 can't run past the
    // frames.
    for (int32_t i = 0; i < count && i < kSendFrames; ++i) {
        VME_AUDIO_FRAME_STRU &frame = frames[i];
        // Kept aside because iSamplePos is overwritten with the send timestamp further down, while
        // the delay monitor needs the capture position.
        const uint32_t position = static_cast<uint32_t>(frame.iSamplePos);
        if (VME_DelayMonitor_ProcessStage(2, position) != 0) {
            // The marked frame is followed on by the RTP timestamp it
            // will be sent with.
            VME_DelayMonitor_SetOffset(ops->pfnStreamRtpTimestampAt(channel->hStream, channel->uiSendTimestamp) -
                                       position);
        }
        frame.iSamplePos = static_cast<int32_t>(channel->uiSendTimestamp);
        // Advances by samples, two bytes each, so 320 bytes add 160. This happens before the
        // sending test, so the timestamp keeps pace with the sound while the channel isn't sending
        // and shows the gap when it starts.
        channel->uiSendTimestamp += static_cast<uint32_t>(frame.iBytes / 2);
        if (channel->iSending != 1) {
            continue;
        }
        if (VME_Audio_IsUpVQMEnabled() != 0) {
            (void)VME_VQM_GetPCMLevelHandle(&frame, 2, id);
        }
        VME_Audio_CalcUpDbov(static_cast<const int16_t *>(frame.pData), (frame.iBytes / 2) & 0x7FFF);
        ops->pfnStreamFrameHook(channel->hStream, &frame);
        // Silenced only after the level measurements and the hook, which therefore still get the
        // real sound. The zeroed frame is sent like any other, so the stream goes on without a
        // break.
        if (VME_Audio_IsEncodingEnabled() == 0) {
            (void)VME_mmset(frame.pData, static_cast<size_t>(frame.iBytes), 0, static_cast<size_t>(frame.iBytes));
        }
        SendChannelFrame(id, channel, frame);
    }
}
