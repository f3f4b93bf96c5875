// External render: when the application renders playout itself, one
// thread pulls playout frames into an output pool and another hands them to
// the application's callback.
#include "audio_engine/run/vme_engine_run_internal.h"

namespace {

// Equal to kMaxPulls, so the largest single round of pulls fits into an empty pool.
constexpr uint32_t kOutputBuffers = 20;
// Longest sleep of the pull thread when nothing wakes it, and so also how often it looks at its
// run flag.
constexpr uint32_t kPullWaitMs = 21;
constexpr int32_t kMaxPulls = 20;
constexpr int32_t kMaxRate = 48000;

// Read and replaced together with g_renderUser under callbackLock, so that a callback is not
// called with another one's user pointer.
VME_PlayDataCallback g_render = nullptr;
void *g_renderUser = nullptr;

bool RenderCallbackSet()
{
    // The answer can be out of date as soon as the lock is released, so PlayDataCallbackThread
    // tests the pointer again before calling it.
    VmeLocks guard {g_vmeRun.callbackLock};
    return g_render != nullptr;
}

// Frames to pull: twice the fullest jitter buffer's packet count (mod 128),
// 2 when all are empty, at most 20.
int32_t FramesToPull()
{
    // With 0, 3 and 5 packets held, the fullest has 5 and 10 frames are pulled; with 12 held, 24
    // is cut to 20.
    int32_t most = 0;
    {
        VmeLocks guard {g_vmeRun.processLock};
        for (VME_CHANNEL_STRU *channel : g_vmeSlots) {
            if (channel != nullptr && channel->hStream != nullptr) {
                int32_t held = VME_Ops()->pfnStreamJbPacketCount(channel->hStream);
                most = held > most ? held : most;
            }
        }
    }
    int32_t frames = most != 0 ? 2 * (most % 128) : 2;
    return frames > kMaxPulls ? kMaxPulls : frames;
}

// The producer side: it waits, decides whether this round pulls, writes a batch of frames to the
// output pool and then signals the callback thread once for the whole batch.
void GetPlayDataThread()
{
    VmeExternalRender &ext = g_vmeRun.external;
    if (VME_OS_SetThreadName(VME_OS_GetCurrentThreadId(), "VME_External_GetPlayData_ThreadFunc") == 0) {
        VME_RUN_LOG(VME_LOG_INFO, "Set VME_External_GetPlayData_ThreadFunc thread name succeed,ThreadId = %d", 0);
    } else {
        VME_RUN_LOG(VME_LOG_INFO, "Set VME_External_GetPlayData_ThreadFunc thread name failed");
    }
    while (ext.getRun.load() != 0) {
        uint32_t state = 0;
        int32_t waited = VME_OS_Event_TimedWait(ext.getEvent, &state, 0, kPullWaitMs);
        // Tested again after the wait, because StopExternalThread clears the flag and then sets
        // this event; a stop must not start another batch.
        if (ext.getRun.load() == 0) {
            break;
        }
        // A wait result of 1 leads to a pull only while a file is playing or the conference mode
        // is 1. With other results the round goes on.
        if (waited == 1 && VME_Ops()->pfnConfIsFilePlaying() != 1 && VME_Ops()->pfnConfGetMode() != 1) {
            continue;
        }
        // Without a render callback the frames would be pulled only to be
        // dropped, and an application draining the playout itself through
        // VME_External_GetPlayData would lose them.
        if (!RenderCallbackSet()) {
            continue;
        }
        int32_t frames = FramesToPull();
        for (int32_t i = 0; i < frames; ++i) {
            // One failed frame does not end the batch; the remaining pulls are still tried. A
            // frame the pool refuses below is lost in the same way, without a retry.
            if (VME_Ops()->pfnDeviceGetPlayFrame(&ext.frame) != 0) {
                VME_RUN_LOG(VME_LOG_DEBUG, "VME_External_GetPlayData_ThreadFunc Failed to call VME_Audio_GetFrame().");
                continue;
            }
            if (VME_PCMPool_Write(ext.outputPool, &ext.frame) != 0) {
                VME_RUN_LOG(VME_LOG_DEBUG, "VME_External_GetPlayData_ThreadFunc VME_PCMPool_Write fail.");
            }
        }
        (void)VME_OS_Event_Set(ext.callbackEvent, 1);
    }
    VME_RUN_LOG(VME_LOG_INFO, "VME_GetPlayData_ThreadFunc thread exit.");
}

// The consumer side: it empties the pool node by node and sleeps only when a read finds nothing.
void PlayDataCallbackThread()
{
    VmeExternalRender &ext = g_vmeRun.external;
    (void)VME_OS_SetThreadName(VME_OS_GetCurrentThreadId(), "VME_External_PlayDataCB_ThreadFunc");
    while (ext.callbackRun.load() != 0) {
        VME_PCM_NODE_STRU *node = nullptr;
        // Reading comes before waiting because one signal stands for a batch of up to 20 frames.
        // Waiting after each node would leave the others in the pool until the next signal.
        if (VME_PCMPool_Read(ext.outputPool, &node) != 0) {
            uint32_t state = 0;
            (void)VME_OS_Event_Wait(ext.callbackEvent, &state, 0);
            continue;
        }
        {
            // The callback runs with the lock held, so registering a new one waits for a running
            // call to end. A slow callback also delays VME_EngineRun_PlayDataCallback, which takes
            // the same lock.
            VmeLocks guard {g_vmeRun.callbackLock};
            if (g_render != nullptr) {
                // The third value comes from the rate, not from the node's length: 48000 gives
                // 480. The data pointer is the node's own memory, so the application has to copy
                // what it wants to keep before it returns.
                VME_PLAY_DATA_STRU data {1, g_renderUser, node->iFrequency / 100, node->pucData, node->iLength,
                                         node->iFrequency, node->iBitsPerSample, node->iChannels};
                g_render(&data);
            }
        }
        // Also reached when no callback is set, so that the pool goes on draining.
        VME_PCMPool_FreeNode(node);
    }
    VME_RUN_LOG(VME_LOG_INFO, "VME_External_PlayDataCB_ThreadFunc thread exit.");
}

// The flag is cleared before the event is set: in the other order the thread could wake, still see
// the flag set and go back to waiting while the join blocks. A thread that was not created is
// skipped by its started flag.
void StopExternalThread(std::atomic<int32_t> &run, VME_OS_THREAD &thread, std::atomic<bool> &started,
                        VME_OS_EVENT event)
{
    run.store(0);
    if (started) {
        (void)VME_OS_Event_Set(event, 1);
        (void)VME_OS_JoinThread(thread);
        (void)VME_OS_CloseThreadHandle(thread);
        started = false;
    }
}

}  // namespace

uint32_t VME_EngineRun_External_InitCapture(void)
{
    return 0;
}

uint32_t VME_EngineRun_External_InitRender(int32_t sampleRate, int32_t channels)
{
    VME_RUN_LOG(VME_LOG_INFO, "VME_EngineRun_External_InitRender iSampleRate=%d,iChannels=%d", sampleRate, channels);
    VmeExternalRender &ext = g_vmeRun.external;
    // An existing pool means the render side is already set up; a second call fails until
    // VME_EngineRun_ExternalUnInit has run.
    if (sampleRate <= 0 || sampleRate > kMaxRate || channels <= 0 || ext.outputPool != nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    if (VME_PCMPool_Create(&ext.outputPool, kOutputBuffers, VME_PCM_BUFFER_BYTES) != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, ". VME_EngineRun_CreateExternalThread, output pool failed, err = 0x%x",
                    VME_ERR_RUN_OUTPUT_POOL);
        return VME_ERR_RUN_OUTPUT_POOL;
    }
    ext.getEvent = VME_OS_Event_Create(0);
    ext.callbackEvent = VME_OS_Event_Create(0);
    if (ext.getEvent == nullptr || ext.callbackEvent == nullptr) {
        VME_EngineRun_ExternalUnInit();
        return VME_ERR_RUN_EVENT;
    }
    // Frame layout for the pulls: 48000 gives 48000 / 50 = 960 samples, or 20 ms, of 16 bits each,
    // stored in the record's own buffer.
    ext.frame = VME_AUDIO_FRAME_STRU{ext.buffer, sampleRate / 50, sampleRate, 16, channels, 0, 0, 0, 0};
    // Both flags are set before the threads exist; a thread that started with its flag at 0 would
    // leave its loop at once.
    ext.getRun.store(1);
    ext.callbackRun.store(1);
    if (VME_OS_CreateThread(GetPlayDataThread, nullptr, VME_RUN_THREAD_PRIORITY, &ext.getThread) != 1) {
        VME_RUN_LOG(VME_LOG_KEY_ERROR, "create VME_External_GetPlayData_ThreadFunc failed!");
        VME_EngineRun_ExternalUnInit();
        return VME_ERR_RUN_THREAD;
    }
    // Set only after the creation succeeded, so that the teardown joins real threads only.
    // VME_EngineRun_PacketRecvEX also reads it before waking the pull thread.
    ext.getStarted = true;
    if (VME_OS_CreateThread(PlayDataCallbackThread, nullptr, VME_RUN_THREAD_PRIORITY, &ext.callbackThread) != 1) {
        VME_RUN_LOG(VME_LOG_KEY_ERROR, "create VME_External_PlayDataCB_ThreadFunc failed!");
        // Here the pull thread is already running; the teardown stops and joins it before the pool
        // goes.
        VME_EngineRun_ExternalUnInit();
        return VME_ERR_RUN_THREAD;
    }
    ext.callbackStarted = true;
    return 0;
}

uint32_t VME_EngineRun_External_Shutdown_Render(void)
{
    VME_EngineRun_ExternalUnInit();
    return 0;
}

void VME_EngineRun_ExternalUnInit(void)
{
    VmeExternalRender &ext = g_vmeRun.external;
    // Makes a repeated call, or one without a set-up before it, do nothing.
    if (ext.outputPool == nullptr && ext.getEvent == nullptr && ext.callbackEvent == nullptr) {
        return;
    }
    VME_RUN_LOG(VME_LOG_INFO, "--> VME_EngineRun_ExternalUnInit");
    // The pull thread ends first, as it writes to the pool and signals the other thread. Both are
    // joined before the events and the pool they use are destroyed. Since the callback thread is
    // joined too, this must not be called from inside the render callback.
    StopExternalThread(ext.getRun, ext.getThread, ext.getStarted, ext.getEvent);
    StopExternalThread(ext.callbackRun, ext.callbackThread, ext.callbackStarted, ext.callbackEvent);
    (void)VME_OS_Event_Delete(ext.getEvent);
    ext.getEvent = nullptr;
    (void)VME_OS_Event_Delete(ext.callbackEvent);
    ext.callbackEvent = nullptr;
    VME_PCMPool_Destroy(ext.outputPool);
    ext.outputPool = nullptr;
}

void VME_EngineRun_RegExternalRenderCallback(VME_PlayDataCallback callback, void *user)
{
    VmeLocks guard {g_vmeRun.callbackLock};
    g_render = callback;
    g_renderUser = user;
}

// Ends the pull thread's wait before its time-out. VME_EngineRun_PacketRecvEX calls it when RTP
// comes in.
void VME_EngineRun_WakeExternalRender(void)
{
    (void)VME_OS_Event_Set(g_vmeRun.external.getEvent, 1);
}
