// The run state's creation and destruction and the two engine threads.
#include "audio_engine/run/vme_engine_run_internal.h"

#include "support/securec.h"

// Builds and tears down the process-wide run state and runs its two worker threads. Creation makes
// the parts in a fixed order, and the first failure goes through the normal destruction, which
// therefore has to cope with a half-built state. Both threads share one loop that waits on an
// event and runs a pass from the operations table until the run flag drops. A started flag per
// thread makes repeated starts and stops do nothing.
VmeEngineRun g_vmeRun;
std::atomic<VME_CHANNEL_STRU *> g_vmeSlots[VME_MAX_CHANNELS];
// Kept per slot, not per channel: deletion stores the channel's value here and the next channel
// created in that slot takes it over.
uint32_t g_vmeSavedRoc[VME_MAX_CHANNELS];

namespace {

constexpr uint32_t kPassWaitMs = 500;
constexpr uint32_t kUpPoolBuffers = 30;
constexpr uint32_t kSparePoolBuffers = 3;

// Waits for a wake-up (or the pass interval) and runs one pass, until the
// run flag is cleared.
void RunPasses(const char *name, std::atomic<int32_t> &run, VME_OS_EVENT event, void (*pass)(void),
               std::atomic<int32_t> *timedOut = nullptr)
{
    (void)VME_OS_SetThreadName(VME_OS_GetCurrentThreadId(), name);
    while (run.load() != 0) {
        uint32_t state = 0;
        const int32_t waited = VME_OS_Event_TimedWait(event, &state, 0, kPassWaitMs);
        if (timedOut != nullptr) {
            // Stored before the pass, so the pass can tell an expired wait (1) from a wake-up (0).
            timedOut->store(waited == 1 ? 1 : 0);
        }
        // The wake-up may come from StopThread, which clears the flag and then sets the event.
        // Without this second test one more pass would run during the stop.
        if (run.load() == 0) {
            break;
        }
        pass();
    }
}

void ProcessThread()
{
    // The lambda captures nothing, so it converts to the plain function pointer RunPasses takes.
    // The operation is looked up again for each pass.
    RunPasses(
        "VMEA_Process", g_vmeRun.processRun, g_vmeRun.processEvent, [] { VME_Ops()->pfnProcessPass(); },
        &g_vmeRun.processTimedOut);
}

void SendThread()
{
    RunPasses("VMEA_UDPSend", g_vmeRun.sendRun, g_vmeRun.sendEvent, [] { VME_Ops()->pfnSendPass(); });
}

void *HandleText(const VME_OS_THREAD &thread, bool started)
{
    // A handle counts only while its thread is started; otherwise the log shows null instead of a
    // stale value.
    return started ? reinterpret_cast<void *>(thread) : nullptr;
}

#define VME_THREAD_LOG(text, thread, started) VME_RUN_LOG(VME_LOG_INFO, text, HandleText(thread, started))

uint32_t StartThread(bool process, std::atomic<int32_t> &run, VME_OS_THREAD &thread, std::atomic<bool> &started,
                     VME_OS_ThreadEntry entry)
{
    if (process) {
        VME_THREAD_LOG("VME_EngineRun_StartProcessThread, begin stEngineRun.hThreadProcess:%p", thread, started);
    } else {
        VME_THREAD_LOG("VME_EngineRun_StartUdpSendThread, begin stEngineRun.hThreadNetSend:%p", thread, started);
    }
    // Already running counts as success, because every channel creation asks for the threads.
    if (started) {
        return 0;
    }
    // Must be set before the thread exists: a new thread that reads 0 would leave its loop at
    // once.
    run.store(1);
    if (VME_OS_CreateThread(entry, nullptr, VME_RUN_THREAD_PRIORITY, &thread) != 1) {
        run.store(0);
        return VME_ERR_RUN_THREAD;
    }
    started = true;
    if (process) {
        VME_THREAD_LOG("VME_EngineRun_StartProcessThread, end stEngineRun.hThreadProcess:%p", thread, started);
    } else {
        VME_THREAD_LOG("VME_EngineRun_StartUdpSendThread, end stEngineRun.hThreadNetSend:%p", thread, started);
    }
    return 0;
}

void StopThread(bool process, std::atomic<int32_t> &run, VME_OS_THREAD &thread, std::atomic<bool> &started,
                VME_OS_EVENT event)
{
    // Lets Destroy stop both threads without knowing whether they were ever started.
    if (!started) {
        return;
    }
    if (process) {
        VME_THREAD_LOG("VME_EngineRun_StopProcessThread, begin stEngineRun.hThreadProcess:%p", thread, started);
    } else {
        VME_THREAD_LOG("VME_EngineRun_StopUdpSendThread, begin stEngineRun.hThreadNetSend:%p", thread, started);
    }
    // The flag drops before the event is set. The other way round, the thread could wake, still
    // read 1, run a pass and wait again for up to 500 ms. The join then lasts until a running pass
    // has ended, so the caller must not hold a lock that a pass needs.
    run.store(0);
    (void)VME_OS_Event_Set(event, 1);
    (void)VME_OS_JoinThread(thread);
    (void)VME_OS_CloseThreadHandle(thread);
    started = false;
    if (process) {
        VME_THREAD_LOG("VME_EngineRun_StopProcessThread, end stEngineRun.hThreadProcess:%p", thread, started);
    } else {
        VME_THREAD_LOG("VME_EngineRun_StopUdpSendThread, end stEngineRun.hThreadNetSend:%p", thread, started);
    }
}

void DeleteLock(VME_OS_LOCK &lock)
{
    (void)VME_OS_CriticalSection_Delete(lock);
    lock = nullptr;
}

void DeleteEvent(VME_OS_EVENT &event)
{
    (void)VME_OS_Event_Delete(event);
    event = nullptr;
}

uint32_t CreateLocks()
{
    VME_OS_LOCK *locks[] = {&g_vmeRun.recvLock,    &g_vmeRun.sendLock,    &g_vmeRun.deleteLock,
                            &g_vmeRun.processLock, &g_vmeRun.downLock,    &g_vmeRun.encoderLock,
                            &g_vmeRun.callbackLock, &g_vmeRun.restartLock};
    // Stops at the first failure; the locks made so far stay in g_vmeRun for Destroy to delete.
    for (VME_OS_LOCK *lock : locks) {
        *lock = VME_OS_CriticalSection_Create();
        if (*lock == nullptr) {
            return VME_ERR_RUN_LOCK;
        }
    }
    return 0;
}

uint32_t CreateEvents()
{
    VME_OS_EVENT *events[] = {&g_vmeRun.processEvent, &g_vmeRun.recvWakeEvent, &g_vmeRun.sendEvent};
    for (VME_OS_EVENT *event : events) {
        *event = VME_OS_Event_Create(0);
        if (*event == nullptr) {
            return VME_ERR_RUN_EVENT;
        }
    }
    return 0;
}

uint32_t CreateParts()
{
    g_vmeRun.recvWake = 1;
    if (VME_PCMPool_Create(&g_vmeRun.upPool, kUpPoolBuffers, VME_PCM_BUFFER_BYTES) != 0) {
        return VME_ERR_RUN_NO_MEMORY;
    }
    g_vmeRun.userInfo = static_cast<VME_USER_INFO_STRU *>(VME_malloc(sizeof(VME_USER_INFO_STRU)));
    // Not fatal: creation goes on and userInfo stays null, so its users have to expect that.
    if (g_vmeRun.userInfo == nullptr) {
        VME_RUN_LOG(VME_LOG_INFO, "VME_EngineRun_Create, stEngineRun.pstUserInfoEx malloc failed");
    } else {
        *g_vmeRun.userInfo = VME_USER_INFO_STRU{};
    }
    uint32_t ret = VME_Ops()->pfnNetAccessInit();
    if (ret != 0) {
        return ret;
    }
    // Set only after the network access came up, so Destroy releases it only in that case.
    g_vmeRun.socketsUp = true;
    if (VME_PCMPool_Create(&g_vmeRun.sparePool, kSparePoolBuffers, VME_PCM_BUFFER_BYTES) != 0) {
        return VME_ERR_RUN_NO_MEMORY;
    }
    ret = CreateLocks();
    return ret != 0 ? ret : CreateEvents();
}

}  // namespace

uint32_t VME_EngineRun_Create(void)
{
    // Overwrites the pointers without releasing the channels behind them, so an earlier engine
    // must have been destroyed first.
    for (int32_t i = 0; i < VME_MAX_CHANNELS; ++i) {
        g_vmeSlots[i] = nullptr;
        g_vmeSavedRoc[i] = 0;
    }
    // A new engine's up-link starts afresh: no capture interval reaches back
    // into an engine created before.
    VME_EngineRun_ResetUplink();
    uint32_t ret = CreateParts();
    if (ret != 0) {
        // Frees whatever CreateParts managed to build; ret still holds the first error for the
        // caller.
        VME_EngineRun_Destroy();
    }
    return ret;
}

void VME_EngineRun_Destroy(void)
{
    // Channels the API left behind are deleted first, so nothing leaks.
    if (g_vmeRun.deleteLock != nullptr) {
        // Deletion takes the run state's locks, so it has to happen while they still exist.
        for (int32_t i = 0; i < VME_MAX_CHANNELS; ++i) {
            if (g_vmeSlots[i] != nullptr) {
                VME_EngineRun_ChannelDelete(i);
            }
        }
    }
    // Both threads must be gone before the events they wait on, the locks and the pools are freed.
    // Deleting the last channel may have stopped them already, and then these calls do nothing.
    VME_EngineRun_StopProcessThread();
    VME_EngineRun_StopUdpSendThread();
    VME_EngineRun_ExternalUnInit();
    DeleteEvent(g_vmeRun.processEvent);
    DeleteEvent(g_vmeRun.recvWakeEvent);
    DeleteEvent(g_vmeRun.sendEvent);
    for (VME_OS_LOCK *lock : {&g_vmeRun.recvLock, &g_vmeRun.sendLock, &g_vmeRun.deleteLock, &g_vmeRun.processLock,
                              &g_vmeRun.downLock, &g_vmeRun.encoderLock, &g_vmeRun.callbackLock,
                              &g_vmeRun.restartLock}) {
        DeleteLock(*lock);
    }
    VME_PCMPool_Destroy(g_vmeRun.upPool);
    g_vmeRun.upPool = nullptr;
    VME_PCMPool_Destroy(g_vmeRun.sparePool);
    g_vmeRun.sparePool = nullptr;
    VME_free(g_vmeRun.userInfo);
    g_vmeRun.userInfo = nullptr;
    g_vmeRun.recvWake = 0;
    g_vmeRun.restartCount = 0;
    if (g_vmeRun.socketsUp) {
        // Cleared so that a second Destroy does not release the network access again.
        g_vmeRun.socketsUp = false;
        VME_Ops()->pfnNetAccessRelease();
    }
}

uint32_t VME_EngineRun_StartProcessThread(void)
{
    return StartThread(true, g_vmeRun.processRun, g_vmeRun.processThread, g_vmeRun.processStarted,
                       ProcessThread);
}

uint32_t VME_EngineRun_StartUdpSendThread(void)
{
    return StartThread(false, g_vmeRun.sendRun, g_vmeRun.sendThread, g_vmeRun.sendStarted, SendThread);
}

void VME_EngineRun_StopProcessThread(void)
{
    StopThread(true, g_vmeRun.processRun, g_vmeRun.processThread, g_vmeRun.processStarted,
               g_vmeRun.processEvent);
}

void VME_EngineRun_StopUdpSendThread(void)
{
    StopThread(false, g_vmeRun.sendRun, g_vmeRun.sendThread, g_vmeRun.sendStarted, g_vmeRun.sendEvent);
}

void VME_EngineRun_WakeProcess(void)
{
    (void)VME_OS_Event_Set(g_vmeRun.processEvent, 1);
}

void VME_EngineRun_WakeSend(void)
{
    (void)VME_OS_Event_Set(g_vmeRun.sendEvent, 1);
}

int32_t VME_EngineRun_ProcessRunning(void)
{
    // Reports the started flag, which stays 1 during a stop until the thread has been joined.
    return g_vmeRun.processStarted ? 1 : 0;
}

int32_t VME_EngineRun_SendRunning(void)
{
    return g_vmeRun.sendStarted ? 1 : 0;
}

VME_PCMPOOL_STRU *VME_EngineRun_UpPool(void)
{
    // Null before creation and after destruction; the run state keeps ownership.
    return g_vmeRun.upPool;
}
