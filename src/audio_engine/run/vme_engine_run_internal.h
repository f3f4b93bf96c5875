// The run state record shared by the run-state files.
#ifndef DODADA_AUDIO_ENGINE_RUN_VME_ENGINE_RUN_INTERNAL_H
#define DODADA_AUDIO_ENGINE_RUN_VME_ENGINE_RUN_INTERNAL_H

#include <atomic>
#include <initializer_list>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/run/vme_engine_run.h"

struct VmeExternalRender {
    std::atomic<int32_t> getRun{0};
    VME_OS_THREAD getThread{};
    std::atomic<bool> getStarted{false};
    VME_OS_EVENT getEvent = nullptr;
    std::atomic<int32_t> callbackRun{0};
    VME_OS_THREAD callbackThread{};
    std::atomic<bool> callbackStarted{false};
    VME_OS_EVENT callbackEvent = nullptr;
    VME_PCMPOOL_STRU *outputPool = nullptr;
    VME_AUDIO_FRAME_STRU frame{};
    uint8_t buffer[VME_PCM_BUFFER_BYTES] = {0};
};

struct VmeEngineRun {
    std::atomic<int32_t> processRun{0};
    // Whether the process thread's last wait ended by its time-out.
    std::atomic<int32_t> processTimedOut{0};
    int32_t recvWake = 0;
    std::atomic<int32_t> sendRun{0};
    VME_OS_THREAD processThread{};
    std::atomic<bool> processStarted{false};
    VME_OS_LOCK processLock = nullptr;
    VME_OS_THREAD sendThread{};
    std::atomic<bool> sendStarted{false};
    VME_OS_LOCK downLock = nullptr;
    VME_OS_LOCK encoderLock = nullptr;
    VME_OS_EVENT processEvent = nullptr;
    VME_OS_EVENT recvWakeEvent = nullptr;
    VME_OS_EVENT sendEvent = nullptr;
    VME_OS_LOCK recvLock = nullptr;
    VME_OS_LOCK sendLock = nullptr;
    VME_OS_LOCK deleteLock = nullptr;
    VME_PCMPOOL_STRU *upPool = nullptr;
    VME_PCMPOOL_STRU *sparePool = nullptr;
    VmeExternalRender external;
    VME_OS_LOCK callbackLock = nullptr;
    VME_USER_INFO_STRU *userInfo = nullptr;
    uint8_t restartCount = 0;
    VME_OS_LOCK restartLock = nullptr;
    bool socketsUp = false;
};

extern VmeEngineRun g_vmeRun;
// The channel slots: written under the engine's locks, read by every thread
// of the engine (many without a lock), so each slot is read and written
// atomically.
extern std::atomic<VME_CHANNEL_STRU *> g_vmeSlots[VME_MAX_CHANNELS];
extern uint32_t g_vmeSavedRoc[VME_MAX_CHANNELS];

// Label of RTP dump i ("RtpPack" .. "RtpParse").
const char *VmeDumpLabel(uint32_t index);

#define VME_RUN_LOG(level, ...) VME_LOG(VME_LOG_SLOT_ENGINE, level, __VA_ARGS__)

// Holds the listed locks for a scope, released in reverse order.
class VmeLocks {
public:
    VmeLocks(std::initializer_list<VME_OS_LOCK> locks) : count_(0)
    {
        for (VME_OS_LOCK lock : locks) {
            (void)VME_OS_CriticalSection_Lock(lock);
            locks_[count_++] = lock;
        }
    }
    ~VmeLocks()
    {
        while (count_ > 0) {
            (void)VME_OS_CriticalSection_Unlock(locks_[--count_]);
        }
    }
    VmeLocks(const VmeLocks &) = delete;
    VmeLocks &operator=(const VmeLocks &) = delete;

private:
    VME_OS_LOCK locks_[6];
    int count_;
};

#endif
