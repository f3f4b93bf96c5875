// The device layer: direction records, stream creation and destruction,
// starting and stopping, routes, volume, delays and restarts.
#include "audio_engine/device/vme_auddev.h"

#include <atomic>
#include <initializer_list>

#include "audio_engine/device/vme_dev_platform.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/os/vme_os_guard.h"

#define AUDDEV_LOG(level, ...) VME_LOG(VME_LOG_SLOT_AUDEV, level, __VA_ARGS__)

namespace {

// State of one direction. Both records may point to the same factory and stream, so destroying
// through one must also update the other. The two flags are atomic because the query functions
// read them without g_opLock. With external set, the application supplies the audio and no device
// call is made to start or stop it.
struct DirRecord {
    std::atomic<uint8_t> running {0};
    VME_AUDDEV_FACTORY_STRU *factory = nullptr;
    VME_AUDDEV_STREAM_STRU *stream = nullptr;
    std::atomic<uint8_t> external {0};
};

DirRecord g_cap;
DirRecord g_rdr;
// Held around starting, stopping, destroying and querying a stream, so that none of these overlaps
// another.
VME_OS_LOCK g_opLock = nullptr;
// Held for the whole of VME_AudDev_RestartDevice. The steps inside it take g_opLock, so the order
// is this lock first, then g_opLock.
VME_OS_LOCK g_restartLock = nullptr;
// Set while a restart runs: the lock creation of System_Init and the lock
// deletion of Shutdown are skipped inside it.
bool g_inRestart = false;
// Both directions off, 44100 Hz, one channel, 441 samples (10 ms) a frame, 16 bits, no flags,
// delays of 100 and 140 ms, voice processing on. VME_AudDev_SetDefaultCaps changes this record in
// place.
VME_AUDDEV_STREAM_PARAM_STRU g_default = {0, 0, 44100, 1, 441, 16, 0, 100, 140, 1, 0, 0};

// Tells an installed null factory, which means "no factory", from none installed, which means the
// Linux one.
bool g_platformSet = false;
VME_AUDDEV_FACTORY_STRU *g_platform = nullptr;

// Only forgets the pointers. A stream must be destroyed, or held by the other record, before this
// is called, or its last pointer is lost.
void ClearRecord(DirRecord &record)
{
    record.running.store(0);
    record.factory = nullptr;
    record.stream = nullptr;
    record.external.store(0);
}

// The running flag is not copied: the two directions start and stop separately even on one shared
// stream.
void CopyRecord(DirRecord &to, const DirRecord &from)
{
    to.factory = from.factory;
    to.stream = from.stream;
    to.external.store(from.external.load());
}

// Both directions are switched on even for the restart of one side, because the new stream is then
// handed to the other side too if that is built in. Works on a copy, so g_default keeps its
// values.
VME_AUDDEV_STREAM_PARAM_STRU FullDuplexCaps()
{
    VME_AUDDEV_STREAM_PARAM_STRU caps = g_default;
    caps.iCaptureOn = 1;
    caps.iRenderOn = 1;
    caps.uiFlags = VME_AUDDEV_FLAG_VOICE_UNIT | VME_AUDDEV_FLAG_INPUT | VME_AUDDEV_FLAG_OUTPUT;
    caps.ucVoiceProcessing = 1;
    return caps;
}

// Destroys a stream under the operation lock; any record that still holds
// it forgets it (and stops counting as running).
void DestroyStreamLocked(VME_AUDDEV_STREAM_STRU *stream)
{
    if (stream == nullptr) {
        return;
    }
    // The lock is taken here, not by the caller, and covers both the destruction and the clearing
    // of the records, so a start or route call that waits for it finds null and not a dead stream.
    VmeLockGuard guard(g_opLock);
    stream->ops->stream_destroy(stream);
    // Both records are checked since the stream may be shared. The pointer is only compared here,
    // no longer followed.
    for (DirRecord *record : {&g_cap, &g_rdr}) {
        if (record->stream == stream) {
            record->stream = nullptr;
            record->running.store(0);
        }
    }
}

// The stream goes before the factory that made it. If the stream was shared, the other direction
// loses it as well and no longer counts as running.
void DestroySide(DirRecord &record)
{
    VME_AUDDEV_FACTORY_STRU *factory = record.factory;
    DestroyStreamLocked(record.stream);
    if (factory != nullptr) {
        factory->ops->factory_destroy();
    }
    DirRecord &other = &record == &g_cap ? g_rdr : g_cap;
    if (other.factory == factory) {
        other.factory = nullptr;  // one platform factory: destroyed for both
    }
    ClearRecord(record);
}

// Handles three cases: both directions built in, both external, or one of each.
void ShutdownSides()
{
    AUDDEV_LOG(VME_LOG_KEY_INFO, "VME_AudDev_Shutdown begin. bEnableExtCapture(%d) bEnableExtRender(%d)",
               g_cap.external.load(), g_rdr.external.load());
    if (g_cap.external.load() == g_rdr.external.load()) {
        if (g_cap.external.load() == 0) {
            VME_AUDDEV_STREAM_STRU *stream = g_cap.stream != nullptr ? g_cap.stream : g_rdr.stream;
            VME_AUDDEV_FACTORY_STRU *factory = g_cap.factory != nullptr ? g_cap.factory : g_rdr.factory;
            DestroyStreamLocked(stream);
            // A shared stream was cleared from both records by the call above, so this is reached
            // only for a render stream of its own and nothing is destroyed twice.
            if (g_rdr.stream != nullptr) {
                DestroyStreamLocked(g_rdr.stream);
            }
            // One call serves both directions, since they use the one platform factory.
            if (factory != nullptr) {
                factory->ops->factory_destroy();
            }
            ClearRecord(g_cap);
            ClearRecord(g_rdr);
        } else {
            // There is no device to destroy; both directions just go back to built-in and stopped.
            g_cap.external.store(0);
            g_rdr.external.store(0);
            g_cap.running.store(0);
            g_rdr.running.store(0);
        }
        return;
    }
    // One of each: the external side only resets its flags, while the built-in side destroys its
    // stream and factory.
    VME_AudDev_Shutdown_Capture();
    VME_AudDev_Shutdown_Render();
}

uint32_t InitFactory(int32_t direction)
{
    VME_AUDDEV_FACTORY_STRU *factory = VME_AudDev_PlatformFactory();
    if (factory == nullptr) {
        return VME_AUDDEV_ERR_NO_FACTORY;
    }
    // Direction 1 touches capture, 2 render and 3 both. The external flags are cleared before
    // factory_init, so they stay cleared when it fails; the factory pointers are stored only on
    // success.
    if (direction != VME_AUDDEV_DIR_RENDER) {
        g_cap.external.store(0);
    }
    if (direction != VME_AUDDEV_DIR_CAPTURE) {
        g_rdr.external.store(0);
    }
    uint32_t ret = factory->ops->factory_init(factory);
    if (ret == 0) {
        if (direction != VME_AUDDEV_DIR_RENDER) {
            g_cap.factory = factory;
        }
        if (direction != VME_AUDDEV_DIR_CAPTURE) {
            g_rdr.factory = factory;
        }
    }
    return ret;
}

// Runs a stream operation on the stream a route request goes to.
VME_AUDDEV_STREAM_STRU *RouteStream()
{
    // A built-in capture decides alone: if it has no stream the result is null, and the render
    // stream is not tried.
    if (g_cap.external.load() == 0) {
        return g_cap.stream;
    }
    if (g_rdr.external.load() == 0) {
        return g_rdr.stream;
    }
    return nullptr;
}

// Null both for external render and for built-in render without a stream.
VME_AUDDEV_STREAM_STRU *BuiltInRenderStream()
{
    return g_rdr.external.load() == 0 ? g_rdr.stream : nullptr;
}

// Puts back the earlier value instead of false, so a nested scope does not end the outer one, and
// does so on each early return of a restart. A copy would write the flag a second time, hence no
// copying.
class RestartScope {
public:
    RestartScope() : was_(g_inRestart) { g_inRestart = true; }
    ~RestartScope() { g_inRestart = was_; }
    RestartScope(const RestartScope &) = delete;
    RestartScope &operator=(const RestartScope &) = delete;

private:
    bool was_;
};

}  // namespace

VME_AUDDEV_FACTORY_STRU *VME_AudDev_PlatformFactory(void)
{
    return g_platformSet ? g_platform : VME_LinuxDev_Factory();
}

// Takes effect at the next initialisation; records that already hold a factory keep it until then.
void VME_AudDev_SetPlatformFactory(VME_AUDDEV_FACTORY_STRU *factory)
{
    g_platform = factory;
    g_platformSet = true;
}

void VME_AudDev_ResetPlatformFactory(void)
{
    g_platform = nullptr;
    g_platformSet = false;
}

// Must come before VME_AudDev_CreateStream, which takes the factory from the direction's record.
uint32_t VME_AudDev_System_Init(int32_t direction)
{
    if (direction < VME_AUDDEV_DIR_CAPTURE || direction > VME_AUDDEV_DIR_BOTH) {
        return VME_AUDDEV_ERR_PARAM;
    }
    if (!g_inRestart) {
        // A lock that already exists is kept, so initialising the directions one after the other
        // does not replace a lock in use. After a failed creation the next call makes only the
        // missing one.
        if (g_opLock == nullptr) {
            g_opLock = VME_OS_CriticalSection_Create();
        }
        if (g_restartLock == nullptr) {
            g_restartLock = VME_OS_CriticalSection_Create();
        }
        if (g_opLock == nullptr || g_restartLock == nullptr) {
            return VME_AUDDEV_ERR_CREATE;
        }
    }
    return InitFactory(direction);
}

void VME_AudDev_Shutdown(void)
{
    // The sides go first because destroying a stream takes g_opLock, which is deleted below.
    ShutdownSides();
    // In a restart the locks must stay: VME_AudDev_RestartDevice still holds g_restartLock and
    // unlocks it at its end.
    if (!g_inRestart) {
        if (g_opLock != nullptr) {
            (void)VME_OS_CriticalSection_Delete(g_opLock);
            g_opLock = nullptr;
        }
        if (g_restartLock != nullptr) {
            (void)VME_OS_CriticalSection_Delete(g_restartLock);
            g_restartLock = nullptr;
        }
    }
}

void VME_AudDev_Shutdown_Capture(void)
{
    AUDDEV_LOG(VME_LOG_KEY_INFO, "VME_AudDev_Shutdown_Capture begin");
    // External capture has no device to destroy; the direction returns to built-in and stopped.
    if (g_cap.external.load() != 0) {
        g_cap.external.store(0);
        g_cap.running.store(0);
        return;
    }
    DestroySide(g_cap);
}

void VME_AudDev_Shutdown_Render(void)
{
    AUDDEV_LOG(VME_LOG_KEY_INFO, "VME_AudDev_ShutDown_Render begin");
    if (g_rdr.external.load() != 0) {
        g_rdr.external.store(0);
        g_rdr.running.store(0);
        return;
    }
    DestroySide(g_rdr);
}

void VME_AudDev_ClearCapture(void)
{
    ClearRecord(g_cap);
}

void VME_AudDev_ClearRender(void)
{
    ClearRecord(g_rdr);
}

// Drops the pointers without destroying what they refer to, and leaves the running flag as it is.
void VME_AudDev_SetExternal(int32_t capture)
{
    DirRecord &record = capture == 1 ? g_cap : g_rdr;
    record.external.store(1);
    record.factory = nullptr;
    record.stream = nullptr;
}

// Afterwards both directions use the render side's factory and stream. The pointers capture held
// before are overwritten, not destroyed.
void VME_AudDev_Set_CurRender_To_Capture(void)
{
    CopyRecord(g_cap, g_rdr);
}

void VME_AudDev_Set_CurCapture_To_Render(void)
{
    CopyRecord(g_rdr, g_cap);
}

uint8_t VME_AudDev_IsExternalCapture(void)
{
    return g_cap.external.load();
}

uint8_t VME_AudDev_IsExternalRender(void)
{
    return g_rdr.external.load();
}

uint8_t VME_AudDev_IsCaptureRunning(void)
{
    return g_cap.running.load();
}

uint8_t VME_AudDev_IsRenderRunning(void)
{
    return g_rdr.running.load();
}

// Returns the shared record itself, so a later call also changes what an earlier caller sees
// through its pointer.
VME_AUDDEV_STREAM_PARAM_STRU *VME_AudDev_SetDefaultCaps(uint8_t flag, int32_t direction)
{
    g_default.ucVoiceProcessing = flag;
    // The flags are built anew each time. A direction outside 1 to 3 leaves them without input and
    // output bits, while the on/off words keep their earlier values.
    g_default.uiFlags = VME_AUDDEV_FLAG_VOICE_UNIT;
    if (direction >= VME_AUDDEV_DIR_CAPTURE && direction <= VME_AUDDEV_DIR_BOTH) {
        // The direction works as a bit mask: 2 gives render only and flags 0x104000, 3 gives both
        // and flags 0x184000.
        g_default.iCaptureOn = (direction & VME_AUDDEV_DIR_CAPTURE) != 0 ? 1 : 0;
        g_default.iRenderOn = (direction & VME_AUDDEV_DIR_RENDER) != 0 ? 1 : 0;
        g_default.uiFlags |= (g_default.iCaptureOn != 0 ? VME_AUDDEV_FLAG_INPUT : 0U) |
                             (g_default.iRenderOn != 0 ? VME_AUDDEV_FLAG_OUTPUT : 0U);
    }
    return &g_default;
}

// Makes the stream of a direction, or keeps the present one if it already covers the request. A
// rebuilt stream is not started: destruction cleared the running flags, so the caller has to start
// it again.
uint32_t VME_AudDev_CreateStream(int32_t direction, const VME_AUDDEV_STREAM_PARAM_STRU *param)
{
    if (direction < VME_AUDDEV_DIR_CAPTURE || direction > VME_AUDDEV_DIR_BOTH) {
        return VME_AUDDEV_ERR_PARAM;
    }
    // For both directions the capture record leads, and its factory is the one used.
    DirRecord &own = direction == VME_AUDDEV_DIR_RENDER ? g_rdr : g_cap;
    VME_AUDDEV_FACTORY_STRU *factory = own.factory;
    if (factory == nullptr) {
        AUDDEV_LOG(VME_LOG_ERROR, ". VME_AudDev_CreateStream failed, f is NULL");
        return VME_AUDDEV_ERR_PARAM;
    }
    VME_AUDDEV_STREAM_STRU *old = own.stream;
    // With no capture stream, an existing render stream is the one to keep or replace.
    if (direction == VME_AUDDEV_DIR_BOTH && old == nullptr) {
        old = g_rdr.stream;
    }
    if (old != nullptr) {
        // Without parameters there is nothing to compare, so any existing stream will do.
        if (param == nullptr) {
            return 0;
        }
        VME_AUDDEV_STREAM_PARAM_STRU current {};
        // Only the on/off words count: a different sample rate alone does not cause a rebuild. A
        // stream with capture 1 and render 0 asked for both fails on 0 >= 1 and is rebuilt. A
        // failed parameter query also leads to a rebuild.
        if (old->ops->stream_get_param(old, &current) == 0 && current.iCaptureOn >= param->iCaptureOn &&
            (direction == VME_AUDDEV_DIR_CAPTURE || current.iRenderOn >= param->iRenderOn)) {
            return 0;
        }
        if (direction == VME_AUDDEV_DIR_CAPTURE) {
            AUDDEV_LOG(VME_LOG_KEY_INFO,
                       "VME Audio CreateStream, old capture device caps exists (%d), now rebuild the device",
                       current.iCaptureOn);
        } else if (direction == VME_AUDDEV_DIR_RENDER) {
            AUDDEV_LOG(VME_LOG_KEY_INFO,
                       "VME Audio CreateStream, old render device caps exists (%d), now rebuild the device",
                       current.iRenderOn);
        } else {
            AUDDEV_LOG(VME_LOG_KEY_INFO,
                       "VME Audio CreateStream, old device caps exists (cap:%d rdr:%d), now rebuild the device",
                       current.iCaptureOn, current.iRenderOn);
        }
    }
    // A stream the other direction shares is rebuilt for both: the other
    // record must not keep the destroyed one.
    DirRecord &other = &own == &g_cap ? g_rdr : g_cap;
    // Must be read before the destruction, which clears the stream from both records and would
    // make this false.
    bool shared = old != nullptr && other.stream == old;
    DestroyStreamLocked(old);
    VME_AUDDEV_STREAM_STRU *stream = factory->ops->factory_create_stream(param);
    // The old stream is already gone at this point, so after a failure the direction has no stream
    // and starting it gives VME_AUDDEV_ERR_NO_STREAM.
    if (stream == nullptr) {
        return VME_AUDDEV_ERR_CREATE;
    }
    // The records change under the operation lock, as in the stream's
    // destruction: the route and device queries of other threads read them
    // under it while a channel's creation replaces the stream. (The stream
    // itself is made outside it: a device's creation may wait for its
    // server, and the device's delay queries take the same lock.)
    VmeLockGuard guard(g_opLock);
    own.stream = stream;
    if (direction == VME_AUDDEV_DIR_BOTH || shared) {
        other.stream = stream;
    }
    return 0;
}

// For a shared stream the first call also clears g_rdr.stream, so the second test fails and the
// stream is destroyed once. External directions are passed over.
void VME_AudDev_DestroyStream(void)
{
    if (g_cap.external.load() == 0 && g_cap.stream != nullptr) {
        DestroyStreamLocked(g_cap.stream);
    }
    if (g_rdr.external.load() == 0 && g_rdr.stream != nullptr) {
        DestroyStreamLocked(g_rdr.stream);
    }
}

// The pointer stays owned by this layer and ends with the next shutdown, destruction or rebuild of
// the stream.
VME_AUDDEV_STREAM_STRU *VME_AudDev_CaptureStream(void)
{
    return g_cap.stream;
}

VME_AUDDEV_STREAM_STRU *VME_AudDev_RenderStream(void)
{
    return g_rdr.stream;
}

// The missing factory is reported before a null rate. A direction made external has no factory and
// therefore gets VME_AUDDEV_ERR_NO_FACTORY.
static uint32_t DefaultRate(const DirRecord &record, uint32_t *rate)
{
    if (record.factory == nullptr) {
        return VME_AUDDEV_ERR_NO_FACTORY;
    }
    if (rate == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    return record.factory->ops->factory_get_default_rate(rate);
}

uint32_t VME_AudDev_GetCaptureFreq(uint32_t *rate)
{
    return DefaultRate(g_cap, rate);
}

uint32_t VME_AudDev_GetRenderFreq(uint32_t *rate)
{
    return DefaultRate(g_rdr, rate);
}

uint32_t VME_AudDev_StartCapture(void)
{
    VmeLockGuard guard(g_opLock);
    // A second start is a success without another device call.
    if (g_cap.running.load() != 0) {
        return 0;
    }
    // For external audio only the flag changes; no stream is needed.
    if (g_cap.external.load() != 0) {
        g_cap.running.store(1);
        return 0;
    }
    if (g_cap.stream == nullptr) {
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    uint32_t ret = g_cap.stream->ops->stream_start(g_cap.stream, VME_AUDDEV_DIR_CAPTURE);
    // The flag is set only on success, so a failed start can be tried again.
    if (ret == 0) {
        g_cap.running.store(1);
    }
    return ret;
}

uint32_t VME_AudDev_StopCapture(void)
{
    VmeLockGuard guard(g_opLock);
    if (g_cap.running.load() == 0) {
        return 0;
    }
    if (g_cap.external.load() == 0 && g_cap.stream != nullptr) {
        (void)g_cap.stream->ops->stream_stop(g_cap.stream, VME_AUDDEV_DIR_CAPTURE);
    }
    // Cleared whatever stream_stop returned, so the next start reaches the device again instead of
    // returning early.
    g_cap.running.store(0);
    return 0;
}

// The render counterpart of VME_AudDev_StartCapture. On a shared stream the direction argument
// tells the device which half to start, and each half has its own running flag.
uint32_t VME_AudDev_StartOutputStream(void)
{
    VmeLockGuard guard(g_opLock);
    AUDDEV_LOG(VME_LOG_INFO, "--> VME_AudDev_StartOutputStream bDevRunning(%d) bEnableExtRender(%d)",
               g_rdr.running.load(), g_rdr.external.load());
    if (g_rdr.running.load() != 0) {
        return 0;
    }
    if (g_rdr.external.load() != 0) {
        g_rdr.running.store(1);
        return 0;
    }
    if (g_rdr.stream == nullptr) {
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    AUDDEV_LOG(VME_LOG_INFO, "--> VME_AudDev_StartOutputStream aft Lock devOperationMutex");
    uint32_t ret = g_rdr.stream->ops->stream_start(g_rdr.stream, VME_AUDDEV_DIR_RENDER);
    if (ret == 0) {
        g_rdr.running.store(1);
    }
    AUDDEV_LOG(VME_LOG_INFO, "<-- VME_AudDev_StartOutputStream aft unLock devOperationMutex");
    return ret;
}

uint32_t VME_AudDev_StopOutputStream(void)
{
    VmeLockGuard guard(g_opLock);
    AUDDEV_LOG(VME_LOG_INFO, "--> VME_AudDev_StopOutputStream bDevRunning:%d, bEnableExtRender:%d",
               g_rdr.running.load(), g_rdr.external.load());
    // Stopping what does not run is a success; the device is not called.
    if (g_rdr.running.load() == 0) {
        return 0;
    }
    if (g_rdr.external.load() == 0 && g_rdr.stream != nullptr) {
        (void)g_rdr.stream->ops->stream_stop(g_rdr.stream, VME_AUDDEV_DIR_RENDER);
        AUDDEV_LOG(VME_LOG_INFO, "<-- VME_AudDev_StopOutputStream");
    }
    g_rdr.running.store(0);
    return 0;
}

// The route goes to the capture stream when capture is built in, and to the render stream only
// when capture is external; VME_AudDev_GetAudioRoute asks the render stream.
uint32_t VME_AudDev_SetAudioRoute(uint32_t route)
{
    VmeLockGuard guard(g_opLock);
    VME_AUDDEV_STREAM_STRU *stream = RouteStream();
    if (stream == nullptr) {
        AUDDEV_LOG(VME_LOG_ERROR, "VME_SetAudioRoute pstStrm is null");
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    int32_t value = static_cast<int32_t>(route);
    return stream->ops->stream_set_cap(stream, VME_AUDDEV_CAP_ROUTE, &value);
}

uint32_t VME_AudDev_SetAudioDefaultRoute(uint32_t route)
{
    VmeLockGuard guard(g_opLock);
    VME_AUDDEV_STREAM_STRU *stream = RouteStream();
    if (stream == nullptr) {
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    int32_t value = static_cast<int32_t>(route);
    return stream->ops->stream_set_cap(stream, VME_AUDDEV_CAP_DEFAULT_ROUTE, &value);
}

uint32_t VME_AudDev_GetAudioRoute(uint32_t *route)
{
    VmeLockGuard guard(g_opLock);
    VME_AUDDEV_STREAM_STRU *stream = BuiltInRenderStream();
    if (stream == nullptr || route == nullptr) {
        // Asked before the render stream is made (the media layer's
        // capability report at start-up): the caller keeps its value.
        AUDDEV_LOG(VME_LOG_INFO, "VME_AudDev_GetAudioRoute pstStrm is null");
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    // Starts from the caller's value, so *route keeps it if the stream writes nothing. The value
    // is stored back even when the query fails.
    int32_t value = static_cast<int32_t>(*route);
    uint32_t ret = stream->ops->stream_get_cap(stream, VME_AUDDEV_CAP_ROUTE, &value);
    *route = static_cast<uint32_t>(value);
    return ret;
}

// No test for external render is needed: VME_AudDev_SetExternal clears the stream, which ends in
// VME_AUDDEV_ERR_NO_STREAM. The level is passed on without a range check.
uint32_t VME_AudDev_SetSpeakerVolume(uint16_t level)
{
    VmeLockGuard guard(g_opLock);
    VME_AUDDEV_STREAM_STRU *stream = g_rdr.stream;
    if (stream == nullptr) {
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    int32_t value = level;
    return stream->ops->stream_set_cap(stream, VME_AUDDEV_CAP_VOLUME, &value);
}

uint32_t VME_AudDev_GetSpeakerVolume(uint16_t *level)
{
    if (level == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    VmeLockGuard guard(g_opLock);
    VME_AUDDEV_STREAM_STRU *stream = g_rdr.stream;
    if (stream == nullptr) {
        *level = 0;
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    // Starts at 0, so a failed query that writes nothing yields level 0, the same as without a
    // stream.
    int32_t value = 0;
    uint32_t ret = stream->ops->stream_get_cap(stream, VME_AUDDEV_CAP_VOLUME, &value);
    *level = static_cast<uint16_t>(value);
    return ret;
}

// Both early returns leave *samples untouched, so the caller must check the result before using
// the delay.
static uint32_t StreamDelay(VME_AUDDEV_STREAM_STRU *stream, int32_t kind, int32_t *samples)
{
    if (samples == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    VmeLockGuard guard(g_opLock);
    if (stream == nullptr) {
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    return stream->ops->stream_get_property(stream, samples, kind);
}

uint32_t VME_AudDev_GetCaptureDelay(int32_t *samples)
{
    return StreamDelay(g_cap.stream, VME_AUDDEV_PROP_CAPTURE_DELAY, samples);
}

uint32_t VME_AudDev_GetRenderDelay(int32_t *samples)
{
    return StreamDelay(g_rdr.stream, VME_AUDDEV_PROP_RENDER_DELAY, samples);
}

// Calls the Linux device directly and not through the factory table, so a factory installed with
// VME_AudDev_SetPlatformFactory does not change it. The lock keeps it apart from starts, stops and
// destruction.
uint32_t VME_AudDev_PlayAlertSound(void)
{
    VmeLockGuard guard(g_opLock);
    return VME_LinuxDev_PlayAlert();
}

uint32_t VME_AudDev_RestartDevice(int32_t direction)
{
    if (g_restartLock == nullptr) {
        return VME_AUDDEV_ERR_NO_FACTORY;  // the layer is not initialised
    }
    (void)VME_OS_CriticalSection_Lock(g_restartLock);
    uint32_t ret = 0;
    // Both flags are read before any restart begins, because the shutdown and initialisation
    // inside it rewrite them.
    bool capBuiltIn = g_cap.external.load() == 0;
    bool rdrBuiltIn = g_rdr.external.load() == 0;
    // With both directions built in, both restart whatever direction was asked: they share one
    // factory, and shutting down one side destroys it for the other.
    if (capBuiltIn && rdrBuiltIn) {
        ret = VME_AudDev_RestartCaptureAndRender();
    } else if (direction == VME_AUDDEV_DIR_CAPTURE && capBuiltIn) {
        ret = VME_AudDev_RestartCapture();
    } else if (direction == VME_AUDDEV_DIR_RENDER && rdrBuiltIn) {
        ret = VME_AudDev_RestartRender();
    } else if (direction == VME_AUDDEV_DIR_BOTH) {
        // At most one direction is built in here, and that one restarts. With both external
        // nothing is done and the result is 0.
        ret = capBuiltIn ? VME_AudDev_RestartCapture() : (rdrBuiltIn ? VME_AudDev_RestartRender() : 0);
    }
    (void)VME_OS_CriticalSection_Unlock(g_restartLock);
    return ret;
}

// Stops, destroys, initialises, creates and starts, in that order, since each step needs the one
// before. An early return leaves capture stopped and without a stream.
uint32_t VME_AudDev_RestartCapture(void)
{
    RestartScope scope;
    (void)VME_AudDev_StopCapture();
    AUDDEV_LOG(VME_LOG_KEY_INFO, "VME_AudDev_RestartCapture begin.");
    VME_AudDev_Shutdown_Capture();
    uint32_t ret = VME_AudDev_System_Init(VME_AUDDEV_DIR_CAPTURE);
    if (ret != 0) {
        AUDDEV_LOG(VME_LOG_KEY_ERROR, "VME_AudDev_RestartCapture VME_AudDev_System_Init capture err(%d)",
                   static_cast<int>(ret));
        return ret;
    }
    VME_AUDDEV_STREAM_PARAM_STRU caps = FullDuplexCaps();
    ret = VME_AudDev_CreateStream(VME_AUDDEV_DIR_CAPTURE, &caps);
    if (ret != 0) {
        AUDDEV_LOG(VME_LOG_KEY_ERROR, "VME_AudDev_RestartCapture VME_AudDev_CreateStream capture err(%d)",
                   static_cast<int>(ret));
        return ret;
    }
    // The shutdown took the shared factory away from a built-in render side too, so it is given
    // the new factory and stream. Its running flag is not set here; render has to be started
    // separately.
    if (g_rdr.external.load() == 0) {
        CopyRecord(g_rdr, g_cap);
    }
    return VME_AudDev_StartCapture();
}

// Mirrors VME_AudDev_RestartCapture with the directions exchanged: the new stream serves a
// built-in capture as well, but only render is started.
uint32_t VME_AudDev_RestartRender(void)
{
    RestartScope scope;
    (void)VME_AudDev_StopOutputStream();
    AUDDEV_LOG(VME_LOG_KEY_INFO, "VME_AudDev_RestartRender begin.");
    VME_AudDev_Shutdown_Render();
    uint32_t ret = VME_AudDev_System_Init(VME_AUDDEV_DIR_RENDER);
    if (ret != 0) {
        AUDDEV_LOG(VME_LOG_KEY_ERROR, "VME_AudDev_RestartRender VME_AudDev_System_Init playback err(%d)",
                   static_cast<int>(ret));
        return ret;
    }
    VME_AUDDEV_STREAM_PARAM_STRU caps = FullDuplexCaps();
    ret = VME_AudDev_CreateStream(VME_AUDDEV_DIR_RENDER, &caps);
    if (ret != 0) {
        AUDDEV_LOG(VME_LOG_KEY_ERROR, "VME_AudDev_RestartRender VME_AudDev_CreateStream render err(%d)",
                   static_cast<int>(ret));
        return ret;
    }
    if (g_cap.external.load() == 0) {
        AUDDEV_LOG(VME_LOG_KEY_INFO, "VME_AudDev_RestartRender VME_AudDev_Set_CurRender_To_Capture.");
        CopyRecord(g_cap, g_rdr);
    }
    return VME_AudDev_StartOutputStream();
}

uint32_t VME_AudDev_RestartCaptureAndRender(void)
{
    RestartScope scope;
    (void)VME_AudDev_StopCapture();
    (void)VME_AudDev_StopOutputStream();
    AUDDEV_LOG(VME_LOG_KEY_INFO, "VME_AudDev_RestartCaptureAndRender begin.");
    // Each direction is stopped above, while its stream still exists; here the streams and the
    // factory go, and the locks stay.
    ShutdownSides();
    uint32_t ret = VME_AudDev_System_Init(VME_AUDDEV_DIR_BOTH);
    if (ret != 0) {
        AUDDEV_LOG(VME_LOG_KEY_ERROR, "VME_AudDev_RestartCaptureAndRender VME_AudDev_System_Init playback err(%d)",
                   static_cast<int>(ret));
        return ret;
    }
    VME_AUDDEV_STREAM_PARAM_STRU caps = FullDuplexCaps();
    // This stores the one new stream in both records, so no record has to be copied as in the
    // one-sided restarts.
    ret = VME_AudDev_CreateStream(VME_AUDDEV_DIR_BOTH, &caps);
    if (ret != 0) {
        AUDDEV_LOG(VME_LOG_KEY_ERROR,
                   "VME_AudDev_RestartCaptureAndRender VME_AudDev_CreateStream capture and render err(%d)",
                   static_cast<int>(ret));
        return ret;
    }
    ret = VME_AudDev_StartCapture();
    uint32_t render = VME_AudDev_StartOutputStream();
    // Render is started even if capture failed, and capture's code wins: capture 0x2011 with
    // render 0 gives 0x2011, capture 0 gives render's code.
    return ret != 0 ? ret : render;
}
