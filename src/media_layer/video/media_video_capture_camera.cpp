// The process-wide camera table of the capture module and the choice of a
// camera format among the engine's capabilities.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "media_layer/common/media_crc32.h"
#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video_capture.h"

namespace {

// Text kept for one camera under its device id. VideoGetCameraInfo() writes it and
// VideoGetDeviceInfoById() copies it out, so an id can be turned back into the engine's own camera
// id.
struct CameraDevice {
    std::string name;
    std::string identifier;
};

// Guards g_cameraDeviceMap alone; the two atomics below are used without it.
std::mutex g_deviceMutex;
std::map<uint32_t, CameraDevice> g_cameraDeviceMap;
// 0 until a default is set, which is also what VideoGetDeviceIDFromName() returns for an empty
// camera id.
std::atomic<uint32_t> g_defaultCameraId{0};
// 0 stands for "not cached", so a count of no cameras is never remembered.
std::atomic<uint32_t> g_cameraCount{0};

constexpr uint32_t kLow31 = 0x7FFFFFFFU;
constexpr uint32_t kMinSide = 96;
constexpr uint32_t kMaxWidth = 1920;
constexpr uint32_t kMaxHeight = 1200;
constexpr uint32_t kMinRate = 5;
constexpr uint32_t kMaxRate = 60;
constexpr uint32_t kClassCount = 8;

// One class of the format choice: the index kept, its area and frame rate.
struct FormatClass {
    // Stays -1 while no format has fallen into the class; the final scan tells an empty class by
    // it.
    int32_t index;
    uint64_t area;
    uint32_t rate;
    bool smallArea;   // keeps the smallest area (else the largest)
    bool lowRate;     // an equal area keeps the lower rate (else the higher)
};

}  // namespace

// The device id is a checksum of the camera id text, so the same text gives the same number on
// each call and nothing has to be stored to derive it.
uint32_t VideoGetDeviceIDFromName(const char *identifier)
{
    if (identifier == nullptr || identifier[0] == '\0') {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetDeviceIDFromName: empty camera id");
        return 0;
    }
    // The bound lets a camera id fill its array without a terminator; the log below limits its
    // print to the same length.
    const auto length = static_cast<uint32_t>(strnlen(identifier, VME_V_CAMERA_ID_LEN));
    // Clearing the top bit keeps the id non-negative as an int32_t. Checksums 0x80000001 and
    // 0x00000001 therefore both become id 1.
    const uint32_t id =
        MediaCrc32(reinterpret_cast<const uint8_t *>(identifier), length, 0xFFFFFFFFU) & kLow31;
    if (id == 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "GetDeviceIDFromName: camera id %.*s hashes to 0",
                   static_cast<int>(length), identifier);
    }
    return id;
}

uint32_t VideoGetCameraCount(uint32_t *count)
{
    if (count == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    // With no camera found the engine is asked again on the next call; a count above 0 is answered
    // from the cache until VideoResetCameraCountCache().
    uint32_t cached = g_cameraCount.load();
    if (cached == 0) {
        const uint32_t ret = MediaVmeV()->VME_V_Engine_GetCameraCount(&cached);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_GetCameraCount failed(%d)", static_cast<int32_t>(ret));
            return ret;
        }
        g_cameraCount.store(cached);
    }
    *count = cached;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "GetCameraCount:%d", static_cast<int32_t>(cached));
    return 0;
}

void VideoResetCameraCountCache(void)
{
    // Needed when cameras come or go, since a cached count is otherwise kept as it is.
    g_cameraCount.store(0);
}

// Besides filling out, this enters the camera in the table, so VideoGetDeviceInfoById() finds a
// camera only after it has been read here. The engine's error code goes to the log; the caller
// gets MEDIA_ERR_INVALID.
uint32_t VideoGetCameraInfo(uint32_t index, MediaVideoCaptureDevice *out)
{
    if (out == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    // Cleared before the engine is asked, so a failed call leaves an empty name and not an old
    // one.
    std::memset(out->strName, 0, sizeof(out->strName));
    VME_V_CAMERA_INFO camera{};
    const uint32_t ret = MediaVmeV()->VME_V_Engine_EnumCamera(index, &camera);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_EnumCamera fail! ret(%d)", static_cast<int32_t>(ret));
        return MEDIA_ERR_INVALID;
    }
    // Both arrays are read as C strings further down, so each is closed by force first.
    camera.szCameraName[sizeof(camera.szCameraName) - 1] = '\0';
    camera.szCameraID[sizeof(camera.szCameraID) - 1] = '\0';
    std::memcpy(out->strName, camera.szCameraName, sizeof(out->strName));
    out->strName[sizeof(out->strName) - 1] = '\0';
    out->uiDeviceID = VideoGetDeviceIDFromName(camera.szCameraID);
    out->uiIndex = static_cast<uint8_t>(index);
    // The orientation is optional: if the query fails, that is logged and the camera is still
    // entered and returned.
    out->uiOrienation = 0;
    const uint32_t orientation = MediaVmeV()->VME_V_Engine_GetOrientation(&camera, &out->uiOrienation);
    if (orientation != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Engine_GetOrientation failed(%d)", static_cast<int32_t>(orientation));
    }
    {
        std::lock_guard<std::mutex> lock(g_deviceMutex);
        // Reading a camera again replaces its entry, as does another camera whose id text gives
        // the same number.
        g_cameraDeviceMap[out->uiDeviceID] = CameraDevice{camera.szCameraName, camera.szCameraID};
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "index(%u)name(%s)ID(%u)", index, out->strName, out->uiDeviceID);
    return 0;
}

// Either output may be null when the caller does not want it. For an unknown id both are left
// untouched.
bool VideoGetDeviceInfoById(uint32_t deviceId, std::string *name, std::string *identifier)
{
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    auto it = g_cameraDeviceMap.find(deviceId);
    if (it == g_cameraDeviceMap.end()) {
        return false;
    }
    if (name != nullptr) {
        *name = it->second.name;
    }
    if (identifier != nullptr) {
        *identifier = it->second.identifier;
    }
    return true;
}

void VideoClearDeviceInfo(void)
{
    {
        std::lock_guard<std::mutex> lock(g_deviceMutex);
        // Empties the table only; the cached count and the default camera id stay.
        g_cameraDeviceMap.clear();
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ClearDeviceInfo success");
}

void VideoSetDefaultCameraId(uint32_t deviceId)
{
    g_defaultCameraId.store(deviceId);
}

uint32_t VideoDefaultCameraId(void)
{
    return g_defaultCameraId.load();
}

// Sorts each usable format into one of eight classes, keeps one winner per class and returns the
// winner of the lowest class that has one. The result is the engine's capability index, or -1 if
// no format is usable or count is not positive.
int32_t VideoFindBestCaptureIndex(const VME_V_CAMERA_INFO *camera, int32_t count, uint32_t width, uint32_t height,
                                  uint32_t frameRate)
{
    const uint64_t kLargest = UINT64_MAX;
    const uint32_t kLargestRate = UINT32_MAX;
    // Classes 0-3 need a format at least as large as the request and keep
    // the smallest; classes 4-7 keep the largest.
    FormatClass classes[kClassCount] = {
        {-1, kLargest, kLargestRate, true, true}, {-1, kLargest, kLargestRate, true, true},
        {-1, kLargest, 0, true, false},           {-1, kLargest, 0, true, false},
        {-1, 0, kLargestRate, false, true},       {-1, 0, kLargestRate, false, true},
        {-1, 0, 0, false, false},                 {-1, 0, 0, false, false},
    };
    // The lowest rate still accepted for classes 2 and 3. A request for 30 accepts 15 to 29 there;
    // a request for 10 sets this to 10, which leaves both classes empty.
    const uint32_t lowRate = frameRate < 15 ? frameRate : 15;
    for (int32_t i = 0; i < count; ++i) {
        VME_V_CAPABILITY cap{};
        const uint32_t ret = MediaVmeV()->VME_V_Engine_EnumCapability(camera, i, &cap);
        if (ret != 0 || cap.uiCapFps < kMinRate) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "capability %d skipped: ret(%d) fps %u", i, static_cast<int32_t>(ret),
                       cap.uiCapFps);
            continue;
        }
        const uint32_t w = cap.uiWidth;
        const uint32_t h = cap.uiHeight;
        uint32_t f = cap.uiCapFps;
        if (w < kMinSide || w > kMaxWidth || h < kMinSide || h > kMaxHeight || f == 0) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "err>wrong params: %u x %u @ %u", w, h, f);
            continue;
        }
        if (f > kMaxRate) {
            // A camera offering 120 counts as 60, so it ties with a true 60 of the same area.
            f = kMaxRate;
        }
        if (w == h) {
            continue;
        }
        // Cross-multiplied to compare the ratios without division, in 64 bits so that large
        // requests cannot overflow.
        const bool sameAspect = static_cast<uint64_t>(h) * width == static_cast<uint64_t>(w) * height;
        const bool large = w >= width && h >= height;
        // For a request of 1280 x 720 at 30: 1920 x 1080 at 30 is class 0, 1280 x 960 at 30 class
        // 1, 1280 x 720 at 20 class 2, 640 x 360 at 30 class 4, 640 x 480 at 30 class 5 and 1280 x
        // 720 at 10 class 6.
        uint32_t cls = 0;
        if (large && f >= frameRate) {
            cls = sameAspect ? 0 : 1;
        } else if (large && f >= lowRate && f < frameRate) {
            cls = sameAspect ? 2 : 3;
        } else if (f >= frameRate) {
            cls = sameAspect ? 4 : 5;
        } else {
            cls = sameAspect ? 6 : 7;
        }
        FormatClass &c = classes[cls];
        const uint64_t area = static_cast<uint64_t>(w) * h;
        const bool betterArea = c.smallArea ? area < c.area : area > c.area;
        const bool betterRate = c.lowRate ? f < c.rate : f > c.rate;
        // The start values make the first candidate win; a full tie keeps
        // the earlier index.
        if (betterArea || (area == c.area && betterRate)) {
            c.index = i;
            c.area = area;
            c.rate = f;
        }
    }
    // The class order is the preference: a large enough format at a reduced rate (2, 3) beats a
    // smaller one at full rate (4, 5).
    for (uint32_t cls = 0; cls < kClassCount; ++cls) {
        if (classes[cls].index >= 0) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "found capability from VME, index class:%u", cls);
            return classes[cls].index;
        }
    }
    return -1;
}
