// State shared by the Linux stream and its session listeners.
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_INTERNAL_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_INTERNAL_H

#include <atomic>
#include <mutex>

#include "audio_engine/device/vme_dev_backend.h"
#include "audio_engine/device/vme_dev_framing.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/os/vme_os_guard.h"

#define LINUXDEV_LOG(level, ...) VME_LOG(VME_LOG_SLOT_AUDEV, level, __VA_ARGS__)

struct LinuxDevSession {
    std::atomic<int32_t> interrupted {0};
    std::atomic<int32_t> capturePending {0};
    std::atomic<int32_t> renderPending {0};
    std::atomic<int32_t> dealInterrupt {0};
    std::atomic<int32_t> setCategory {0};
    std::atomic<int32_t> vanished {0};
    std::atomic<int32_t> appState {0};
    std::atomic<int32_t> otherAudio {0};
    int32_t lastOtherAudio = -1;
    uint32_t lastOtherCheck = 0;
    bool checkedOnce = false;
    std::atomic<int32_t> route {1};
    int32_t lastRoute = -1;
    int32_t lastPlugRoute = -1;
    std::atomic<int32_t> routeChangeTimes {0};
    std::atomic<int32_t> repeatedChange {0};
    std::atomic<int32_t> changePending {0};
    std::atomic<int32_t> renderCallbacks {0};
    std::atomic<int32_t> settled {0};
    std::atomic<float> volume {1.0F};
};

struct LinuxDevState {
    VME_OS_LOCK lock = nullptr;
    std::atomic<bool> alive {false};
    VME_LINUXDEV_CONFIG_STRU config {};
    VME_AUDDEV_INFO_STRU info {};
    VME_AUDDEV_STREAM_PARAM_STRU params {};
    // The delays in params are refreshed by delay queries on the audio
    // threads while a channel's creation copies params on the caller's:
    // both go through LinuxDevSetDelay and LinuxDevCopyParams.
    std::mutex paramsLock;
    bool streamExists = false;
    IDevBackend *backend = nullptr;
    std::atomic<uint8_t> captureOn {0};
    std::atomic<uint8_t> renderOn {0};
    std::atomic<int32_t> running {0};
    std::atomic<int32_t> destroying {0};
    CDevFraming captureFraming;
    CDevFraming renderFraming;
    int16_t *ioBuffer = nullptr;
    VME_OS_THREAD thread {};
    bool threadStarted = false;
    // The render thread of a backend that paces each direction, with its
    // own buffer.
    int16_t *renderBuffer = nullptr;
    VME_OS_THREAD renderThread {};
    bool renderThreadStarted = false;
    std::atomic<bool> threadRun {false};
    std::atomic<uint64_t> firstCapture {0};
    std::atomic<uint64_t> firstRender {0};
    std::atomic<uint64_t> firstInput {0};
    std::atomic<uint64_t> captured {0};
    std::atomic<uint64_t> rendered {0};
    int32_t delayEstimate = 80;
};

extern LinuxDevState g_linuxDev;

/* Records a measured delay (capture or render, in ms) in the stream's
 * parameters; copies the parameters out. */
void LinuxDevSetDelay(int32_t *field, int32_t ms);
void LinuxDevCopyParams(VME_AUDDEV_STREAM_PARAM_STRU *out);
extern LinuxDevSession g_linuxSession;

/* The one stream object and its operations. */
VME_AUDDEV_STREAM_STRU *LinuxDevStream(void);
uint32_t LinuxDevStreamStart(int32_t direction);
uint32_t LinuxDevStreamStop(int32_t direction);
void LinuxDevResetRouteState(void);
/* Render-callback count for route settling. */
void LinuxDevRenderTick(void);
/* Whether the device runs on a sound server that is away right now. */
bool LinuxDevWaitsForServer(void);

#endif
