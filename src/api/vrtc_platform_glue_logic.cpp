// The platform glue's functions: what the engine, its connections and the
// notify dispatch ask of the platform, with the glue's own state (the muted
// audio route, the number of rooms the process is in, the registered
// domain) kept here and the platform reached through its adaptor.
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "api/vrtc_platform_adaptor.h"
#include "platform/linux_platform.h"
#include "dodada/rtc_error.h"
#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"

namespace {

// The audio route is muted: the glue leaves the audio route alone.
constexpr uint32_t kAudioRouteClosed = 90000055;

// Storage for the completed copy of a custom adaptor; g_adaptor points either here or at the Linux
// platform's table.
VRTCPlatformAdaptor g_installed{};
std::atomic<const VRTCPlatformAdaptor *> g_adaptor{&VRTCLinuxPlatform()};

// Not recursive, and therefore released before any adaptor function is called: an adaptor that
// called back into, say, setMuteAudioRoute while it was held would deadlock.
std::mutex g_mutex;  // the glue's state below
bool g_muted = false;
int32_t g_inCall = 0;
// True from initPlatformPara until releasePlatformPara; it decides whether there is a platform
// object to release.
bool g_platformLive = false;
std::string g_domain;
// Kept apart from the text so that a registered domain of zero length still differs from no
// registration.
bool g_hasDomain = false;

// Loads the pointer afresh on each use, so an adaptor installed between two steps serves the next
// step.
const VRTCPlatformAdaptor &A()
{
    return *g_adaptor.load(std::memory_order_acquire);
}

bool Muted()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_muted;
}

template <typename F>
void Fill(F &entry, F fallback)
{
    if (entry == nullptr) {
        entry = fallback;
    }
}

}  // namespace

const VRTCPlatformAdaptor &VRTCGetPlatformAdaptor()
{
    return A();
}

// Completes a copy from the Linux table, then publishes it with a release store that pairs with
// the acquire load in A(). A new adaptor field needs its own Fill line, as the glue calls entries
// without a null check.
void VRTCSetPlatformAdaptor(const VRTCPlatformAdaptor *adaptor)
{
    if (adaptor == nullptr) {
        g_adaptor.store(&VRTCLinuxPlatform(), std::memory_order_release);
        return;
    }
    const VRTCPlatformAdaptor &kFallback = VRTCLinuxPlatform();
    VRTCPlatformAdaptor a = *adaptor;
    Fill(a.init, kFallback.init);
    Fill(a.setBasicTrackInfo, kFallback.setBasicTrackInfo);
    Fill(a.setPlatFormInit, kFallback.setPlatFormInit);
    Fill(a.getKrsConfigPath, kFallback.getKrsConfigPath);
    Fill(a.initAudioRoute, kFallback.initAudioRoute);
    Fill(a.setCategoryPlayAndRec, kFallback.setCategoryPlayAndRec);
    Fill(a.unsetCategoryPlayAndRec, kFallback.unsetCategoryPlayAndRec);
    Fill(a.setSpeakerModel, kFallback.setSpeakerModel);
    Fill(a.setDefaultSpeakerModel, kFallback.setDefaultSpeakerModel);
    Fill(a.isSpeakerphoneEnabled, kFallback.isSpeakerphoneEnabled);
    Fill(a.applyGSensorMode, kFallback.applyGSensorMode);
    Fill(a.setDefaultCameraIndex, kFallback.setDefaultCameraIndex);
    Fill(a.switchCamera, kFallback.switchCamera);
    Fill(a.afterJoinRoom, kFallback.afterJoinRoom);
    Fill(a.release, kFallback.release);
    g_installed = a;
    g_adaptor.store(&g_installed, std::memory_order_release);
}

uint32_t initPlatformPara(velora::rtc::IVRTCEngineEventHandler *handler, char *path, uint32_t pathLen)
{
    RTC_LOG_INF("initPlatformPara. begin");
    bool replace = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Reads the old flag and sets the new one under one lock, so of two overlapping
        // initialisations just one sees false and skips the release.
        replace = g_platformLive;
        g_platformLive = true;
    }
    // One platform object per engine: a new initialisation ends the old
    // one (and its watchers) first.
    if (replace) {
        A().release();
    }
    A().init();
    A().getKrsConfigPath(path, pathLen);
    A().setPlatFormInit(handler);
    (void)VL_RTC_SetEnableAudioRouteManager(0);
    RTC_LOG_INF("setPlatFormInit leave.");
    return 0;
}

// Clears the flag under the lock before acting, so a second call, or one without an
// initialisation, does no more than log.
void releasePlatformPara(void)
{
    RTC_LOG_INF("releasePlatformPara");
    bool live = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        live = g_platformLive;
        g_platformLive = false;
    }
    if (live) {
        // The audio category is given back while the platform object still exists; release comes
        // after it.
        A().unsetCategoryPlayAndRec();
        A().release();
    }
}

// Records the flag without touching the platform. It takes effect when the join preparation, the
// in-call switch or a speaker setter next reads it.
uint32_t setMuteAudioRoute(bool muted)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_muted = muted;
    return 0;
}

uint32_t rtcPrepareforJoinroom(void)
{
    RTC_LOG_INF("rtcPrepareforJoinroom IMPL");
    // Track information is set even when the route is muted; muting skips just the route
    // initialisation. Both paths return this result, so a -1 from the adaptor arrives as
    // 4294967295.
    const int32_t result = A().setBasicTrackInfo();
    if (Muted()) {
        return static_cast<uint32_t>(result);
    }
    RTC_LOG_WARN("audio route will init!");
    A().initAudioRoute();
    return static_cast<uint32_t>(result);
}

uint32_t afterJoinRoomCpp(const char *roomId)
{
    (void)roomId;
    A().afterJoinRoom();
    return 0;
}

// Counts rooms so that the audio category changes on the first join and the last leave alone. Two
// joins and two leaves take the count 0, 1, 2, 1, 0: the category is set at the first step and
// unset at the last. A leave at 0 is ignored, so the count never goes negative.
void enableAudioRouteInCall(bool enable)
{
    bool set = false;
    bool unset = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // While muted, neither joins nor leaves are counted; the count keeps the value it had.
        if (g_muted) {
            RTC_LOG_WARN("audio route is closed!");
            return;
        }
        if (enable) {
            set = g_inCall == 0;
            ++g_inCall;
        } else if (g_inCall > 0) {
            --g_inCall;
            unset = g_inCall == 0;
        }
    }
    // The decision was made under the lock, but the call happens here, after its release.
    if (set) {
        A().setCategoryPlayAndRec();
    }
    if (unset) {
        A().unsetCategoryPlayAndRec();
    }
    RTC_LOG_INF("enableAudioRouteInCall %s", enable ? "true" : "false");
}

void setSurfaceNullFromIndex(void *view)
{
    (void)view;
    RTC_LOG_ERR("ios not support setSurfaceNullFromIndex!");
}

uint32_t switchCameraCpp(void)
{
    (void)A().switchCamera();
    return 0;
}

uint32_t isSpeakerphoneEnabledCpp(void)
{
    return A().isSpeakerphoneEnabled();
}

// When muted, returns kAudioRouteClosed without reaching the adaptor; otherwise the adaptor's own
// code goes back to the caller.
uint32_t setSpeakerModel(int mode)
{
    if (Muted()) {
        RTC_LOG_WARN("audio route is closed!");
        return kAudioRouteClosed;
    }
    const uint32_t ret = A().setSpeakerModel(mode);
    RTC_LOG_INF("setSpeakerModel mode = %d, ret = %u", mode, ret);
    return ret;
}

// Unlike setSpeakerModel, drops the adaptor's result: once past the mute check the caller gets 0.
uint32_t setDefaultSpeakerModel(int mode)
{
    if (Muted()) {
        RTC_LOG_WARN("audio route is closed!");
        return kAudioRouteClosed;
    }
    RTC_LOG_INF("setDefaultSpeakerModel mode = %d", mode);
    (void)A().setDefaultSpeakerModel(mode);
    return 0;
}

uint32_t applyGSensorMode(int mode)
{
    RTC_LOG_INF("applyGSensorMode mode %d", mode);
    return A().applyGSensorMode(mode);
}

uint32_t setDefaultCameraIndex(int index)
{
    RTC_LOG_INF("setDefaultCameraIndex index = %d", index);
    A().setDefaultCameraIndex(index);
    return 0;
}

const char *VRTCDomainOverride(void)
{
    // The lock covers the read, not the caller's later use. The pointer leads into g_domain's own
    // buffer, so use or copy the text before testConfig runs again.
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hasDomain ? g_domain.c_str() : nullptr;
}

int32_t VRTCInCallCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_inCall;
}

extern "C" int32_t testConfig(const char *domain)
{
    if (domain == nullptr) {
        return -1;
    }
    const size_t len = std::strlen(domain);
    // The longest accepted domain is 2147483646 characters. A refused call returns before the lock
    // and leaves an earlier domain in place, while an accepted one replaces it.
    if (len > static_cast<size_t>(INT32_MAX) - 1) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_domain.assign(domain, len);
    g_hasDomain = true;
    return 0;
}
