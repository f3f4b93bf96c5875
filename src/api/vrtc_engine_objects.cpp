// The engine's process-wide objects, created on first use under one lock
// and destroyed together by the engine's release (after every callback that
// could use them has left).
#include <mutex>
#include <new>

#include "api/vrtc_device_managers.h"
#include "api/vrtc_media_engine.h"
#include "dodada/vl_rtc_api.h"

namespace {

std::mutex g_mutex;
IVRTCMediaEngineImpl *g_mediaEngine = nullptr;
VRTCAudioDeviceManager *g_audioDevices = nullptr;
VRTCVideoDeviceManager *g_videoDevices = nullptr;
VRTCVideoObserver *g_videoObserver = nullptr;

// Lookup and creation share one lock, so two threads asking at once get the same object. A failed
// allocation gives null and leaves the slot empty for the next call to retry.
template <typename T>
T *Create(T *&slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (slot == nullptr) {
        slot = new (std::nothrow) T();
    }
    return slot;
}

template <typename T>
T *Peek(T *const &slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return slot;
}

template <typename T>
void Destroy(T *&slot)
{
    delete slot;
    slot = nullptr;
}

}  // namespace

IVRTCMediaEngineImpl *VRTCMediaEngine()
{
    // Remembers whether this call made the object, so the raw data callback is registered once per
    // object and outside the lock. g_mutex is not recursive: a callback arriving on this thread
    // during registration could not otherwise take it.
    bool created = false;
    IVRTCMediaEngineImpl *engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_mediaEngine == nullptr) {
            g_mediaEngine = new (std::nothrow) IVRTCMediaEngineImpl();
            created = g_mediaEngine != nullptr;
        }
        engine = g_mediaEngine;
    }
    if (created) {
        RtcRawDataCallback callback{};
        // The typed variable makes the compiler check the signature, which the cast to a void
        // pointer would hide.
        const MediaCtrlRawDataCallback function = &VRTCRawDataCallback;
        callback.callback = reinterpret_cast<void *>(function);
        (void)VL_RTC_SetRawDataCallback(&callback);
    }
    return engine;
}

IVRTCMediaEngineImpl *VRTCMediaEngineIfAny()
{
    return Peek(g_mediaEngine);
}

velora::rtc::IVRTCAudioDeviceManager *VRTCAudioDeviceManagerObject()
{
    return Create(g_audioDevices);
}

velora::rtc::IVRTCVideoDeviceManager *VRTCVideoDeviceManagerObject()
{
    return Create(g_videoDevices);
}

VRTCVideoObserver *VRTCVideoObserverObject()
{
    return Create(g_videoObserver);
}

VRTCVideoObserver *VRTCVideoObserverIfAny()
{
    return Peek(g_videoObserver);
}

void VRTCDestroyEngineObjects()
{
    // The destructors run under the lock, so they must not call the getters above.
    std::lock_guard<std::mutex> lock(g_mutex);
    Destroy(g_audioDevices);
    Destroy(g_videoDevices);
    Destroy(g_mediaEngine);
    Destroy(g_videoObserver);
}
