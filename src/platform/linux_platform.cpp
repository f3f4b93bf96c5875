/*
 * Keeps one process-wide Platform record under one mutex and hands out, through the kLinux table,
 * the functions that work on it. The init step clears the record, the platform init fills it for a
 * session and starts the network watcher, and release stops the watcher and drops the handler.
 * Audio steps only change the in-memory session, while camera steps turn an index into rotations
 * with VRTCCameraRotation and report them. The lock is not recursive, so values are copied out
 * under it and the watcher, the handler and the reports are called without it.
 */
#include "platform/linux_platform.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "dodada/vl_rtc_api.h"
#include "platform/linux_network.h"
#include "platform/linux_network_watcher.h"
#include "platform/rtc_platform_reports.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kPortrait = 1;
constexpr uint32_t kWndType = 1;
constexpr int32_t kFrontCamera = 1;
// Route values run opposite to the mode numbers: mode 1 (speaker) is told to the handler as 0,
// mode 0 (receiver) as 1.
constexpr int kRouteSpeakerValue = 0;
constexpr int kRouteReceiverValue = 1;
constexpr const char *kDefaultCategory = "ambient";
constexpr const char *kPlayAndRecord = "playAndRecord";

struct Platform {
    // Borrowed, never deleted here; null before LinuxPlatformInit and after LinuxRelease.
    velora::rtc::IVRTCEngineEventHandler *handler = nullptr;
    int32_t cameraIndex = 0;
    int32_t defaultMode = 0;  // 0 receiver, 1 speaker
    bool autoRotation = false;
    int32_t lastOrientation = kPortrait;
    VRTCAudioSessionState session{kDefaultCategory, false, false, false};
    // Holds the category to go back to; it is only read while session.playAndRecord is true.
    std::string savedCategory = kDefaultCategory;
    std::string resources;
    std::string data;
};

std::mutex g_mutex;
Platform g_platform;

std::string EnvOr(const char *name, const std::string &fallback)
{
    // A variable that is set but empty counts as unset.
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::string(value) : fallback;
}

std::string ResourceFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_platform.resources.empty()) {
        return g_platform.resources;
    }
    return EnvOr("DODADA_RESOURCE_DIR", "/usr/share/dodadadirev");
}

// A folder set by the application is used as it stands; only the default gets the "dodadadirev"
// suffix. With HOME=/home/u and no XDG_DATA_HOME the result is /home/u/.local/share/dodadadirev.
std::string DataFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_platform.data.empty()) {
            return g_platform.data;
        }
    }
    const std::string home = EnvOr("HOME", "/tmp");
    return EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/dodadadirev";
}

// Copies the resource item into the data folder unless it is there as a
// folder already; copy failures are only logged.
std::string CopyResource(const char *item, const char *target)
{
    const fs::path to = fs::path(DataFolder()) / target;
    std::error_code ec;
    const fs::path from = fs::path(ResourceFolder()) / item;
    // A target folder already present is left untouched, and a missing resource is passed over
    // without a log line. The parent is created first because fs::copy does not make missing
    // parents; if that fails, the copy fails too and its error is the one logged.
    if (!fs::is_directory(to, ec) && fs::exists(from, ec)) {
        fs::create_directories(to.parent_path(), ec);
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
        if (ec) {
            RTC_LOG_WARN("resource %s not copied: %s", item, ec.message().c_str());
        }
    }
    // The path is returned whether or not a copy took place.
    return to.string();
}

// Must be called without g_mutex, which it takes itself. The interface orientation passed is fixed
// at portrait, and so is the stored device orientation, so index 0 or 1 gives capture 3 and
// display 0 with auto rotation on or off.
void Rotate(int32_t index)
{
    uint32_t capture = 0;
    uint32_t display = 0;
    bool autoRotation = false;
    int32_t last = kPortrait;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        autoRotation = g_platform.autoRotation;
        last = g_platform.lastOrientation;
    }
    (void)VRTCCameraRotation(autoRotation, kPortrait, last, index, &capture, &display);
    RtcSwitchCameraParam param{};
    param.captureIndex = static_cast<uint32_t>(index);
    param.captureRotation = capture;
    param.wndType = kWndType;
    param.displayRotation = display;
    (void)RTC_PLATFORM_REPORT(VL_RTC_SwitchCamera)(&param);
}

void LinuxInit(void)
{
    // A new platform object: the old one's watch ends.
    VRTCNetworkWatcherStop();
    // Taken only after the watcher has stopped, so the wait for its thread is not spent holding
    // the lock.
    std::lock_guard<std::mutex> lock(g_mutex);
    // The folders belong to the application, not to one platform object, so they outlive the
    // reset; everything else returns to its defaults.
    const std::string resources = g_platform.resources;
    const std::string data = g_platform.data;
    g_platform = Platform{};
    g_platform.resources = resources;
    g_platform.data = data;
}

int32_t LinuxTrackInfo(void)
{
    utsname name{};
    (void)uname(&name);
    RtcBasicTrackInfo info{};
    const int32_t status = VRTCNetworkStatus(VRTCLocalAddresses(VRTCListInterfaces()));
    const std::string model = std::string(name.sysname) + "-" + name.machine;
    // The fixed texts must fit whole or the call ends with -1 and reports nothing. The kernel
    // release and the model, such as "Linux-x86_64", are cut to the field size instead.
    if (strcpy_s(info.accessNet, sizeof(info.accessNet), VRTCNetworkTypeText(status)) != 0 ||
        strcpy_s(info.carrier, sizeof(info.carrier), "") != 0 ||
        strcpy_s(info.clientType, sizeof(info.clientType), "native-Linux") != 0 ||
        strncpy_s(info.platform, sizeof(info.platform), name.release, sizeof(info.platform) - 1) != 0 ||
        strncpy_s(info.useragent, sizeof(info.useragent), model.c_str(), sizeof(info.useragent) - 1) != 0) {
        return -1;
    }
    const uint32_t ret = RTC_PLATFORM_REPORT(VL_RTC_SetBasicTrackInfo)(&info);
    RTC_LOG_INF("setBasicTrackInfo result = %u", ret);
    return static_cast<int32_t>(ret);
}

void LinuxPlatformInit(velora::rtc::IVRTCEngineEventHandler *handler)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_platform.handler = handler;
        g_platform.cameraIndex = kFrontCamera;
        g_platform.autoRotation = true;
        g_platform.lastOrientation = kPortrait;
    }
    // Started last, so the record is complete before the watcher's thread runs.
    VRTCNetworkWatcherStart();
}

void LinuxConfigPath(char *path, uint32_t len)
{
    (void)CopyResource("cer", "ks");
    const std::string folder = CopyResource("ct-krs", "ct-krs");
    // A buffer too small for the whole path yields an empty text, not a cut path.
    if (path != nullptr && len > 0 && strcpy_s(path, len, folder.c_str()) != 0) {
        path[0] = '\0';
    }
}

void LinuxInitAudioRoute(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_platform.session.routeControl = true;
    // Only mode 1 selects the speaker; any other stored value means the receiver.
    g_platform.session.speaker = g_platform.defaultMode == 1;
}

void LinuxPlayAndRecord(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Without this check a second call would save "playAndRecord" over "ambient", and
    // LinuxRestoreCategory could no longer bring "ambient" back.
    if (!g_platform.session.playAndRecord) {
        g_platform.savedCategory = g_platform.session.category;
        g_platform.session.category = kPlayAndRecord;
        g_platform.session.playAndRecord = true;
    }
}

void LinuxRestoreCategory(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_platform.session.playAndRecord) {
        g_platform.session.category = g_platform.savedCategory;
        g_platform.session.playAndRecord = false;
    }
}

// Answers 0 in every case, so a caller cannot tell an ignored request from an applied one. Ignored
// are calls before LinuxInitAudioRoute, modes other than 0 and 1, and a mode already in force; the
// handler hears only of real changes.
uint32_t LinuxSpeakerModel(int mode)
{
    velora::rtc::IVRTCEngineEventHandler *handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_platform.session.routeControl || (mode != 0 && mode != 1)) {
            return 0;
        }
        const bool speaker = mode == 1;
        if (speaker == g_platform.session.speaker) {
            return 0;
        }
        g_platform.session.speaker = speaker;
        handler = g_platform.handler;
    }
    // Called after the lock is released, so the handler may call back into these functions without
    // a deadlock.
    if (handler != nullptr) {
        handler->onAudioRouteChange(mode == 1 ? kRouteSpeakerValue : kRouteReceiverValue);
    }
    return 0;
}

uint32_t LinuxDefaultSpeakerModel(int mode)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Takes effect at the next LinuxInitAudioRoute; the current output stays as it is.
    g_platform.defaultMode = mode;
    return 0;
}

// Answers as the route control does: yes while the built-in receiver is
// the output.
uint32_t LinuxSpeakerphone(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_platform.session.routeControl && !g_platform.session.speaker ? 1U : 0U;
}

uint32_t LinuxGSensor(int mode)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Modes other than 0 and 1 leave the setting alone and still answer 0.
    if (mode == 1) {
        g_platform.autoRotation = true;
    } else if (mode == 0) {
        g_platform.autoRotation = false;
    }
    return 0;
}

void LinuxCameraIndex(int index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only stored; the service learns of it from the Rotate call in LinuxAfterJoin.
    g_platform.cameraIndex = index;
}

uint32_t LinuxSwitchCamera(void)
{
    int32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Goes 1, 0, 1 and so on: (1 + 1) % 2 = 0, then (0 + 1) % 2 = 1.
        g_platform.cameraIndex = (g_platform.cameraIndex + 1) % 2;
        index = g_platform.cameraIndex;
    }
    Rotate(index);
    return 0;
}

// Reports the current camera without switching it.
void LinuxAfterJoin(void)
{
    int32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_platform.lastOrientation = kPortrait;
        index = g_platform.cameraIndex;
    }
    Rotate(index);
}

void LinuxRelease(void)
{
    VRTCNetworkWatcherStop();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_platform.handler = nullptr;
}

// Filled by position, so the order must match the fields of VRTCPlatformAdaptor. Several entries
// share a signature, and swapping two of those would still compile.
const VRTCPlatformAdaptor kLinux = {&LinuxInit,          &LinuxTrackInfo,      &LinuxPlatformInit,
                                    &LinuxConfigPath,    &LinuxInitAudioRoute, &LinuxPlayAndRecord,
                                    &LinuxRestoreCategory, &LinuxSpeakerModel, &LinuxDefaultSpeakerModel,
                                    &LinuxSpeakerphone,  &LinuxGSensor,        &LinuxCameraIndex,
                                    &LinuxSwitchCamera,  &LinuxAfterJoin,      &LinuxRelease};

// Display rotation by interface orientation (rows) and device orientation.
constexpr uint32_t kDisplayRotation[4][4] = {{0, 2, 3, 1}, {2, 0, 1, 3}, {3, 1, 2, 0}, {1, 3, 0, 2}};

}  // namespace

const VRTCPlatformAdaptor &VRTCLinuxPlatform()
{
    return kLinux;
}

void VRTCLinuxPlatformSetFolders(const std::string &resources, const std::string &data)
{
    // Folders are looked up afresh at each use, so a change applies from the next lookup; copies
    // already made are not moved.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_platform.resources = resources;
    g_platform.data = data;
}

VRTCAudioSessionState VRTCLinuxAudioSession()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_platform.session;
}

// Writes the outputs only when it returns true; Rotate ignores the result and relies on its own
// zeros in that case.
bool VRTCCameraRotation(bool autoRotation, int32_t s, int32_t lastOrientation, int32_t cameraIndex,
                        uint32_t *capture, uint32_t *display)
{
    const bool front = cameraIndex == kFrontCamera;
    // Orientations count from 1 and the tables from 0, hence the - 1. For s = 3, last = 2 and the
    // front camera, capture is kFront[1] = 1 and display is kDisplayRotation[2][1] = 1. Front and
    // back differ only for last 3 and 4.
    if (autoRotation && s >= 1 && s <= 4 && lastOrientation >= 1 && lastOrientation <= 4) {
        static const uint32_t kFront[4] = {3, 1, 2, 0};
        static const uint32_t kBack[4] = {3, 1, 0, 2};
        *capture = (front ? kFront : kBack)[lastOrientation - 1];
        *display = kDisplayRotation[s - 1][lastOrientation - 1];
        return true;
    }
    // Here the device orientation plays no part and s indexes directly, with 0 giving the same as
    // portrait. For s = 3 the front camera gets 0 and the back camera 2. Out-of-range input with
    // auto rotation on does not fall through to this table.
    if (!autoRotation && s >= 0 && s <= 4) {
        static const uint32_t kFront[5] = {3, 3, 1, 0, 2};
        static const uint32_t kBack[5] = {3, 3, 1, 2, 0};
        *capture = (front ? kFront : kBack)[s];
        *display = 0;
        return true;
    }
    return false;
}
