// The camera list as the engine asks for it.
#include "video_engine/capture/camera_device_info.h"

#include <string.h>
#include <strings.h>

#include <mutex>
#include <new>

#include "support/securec.h"
#include "video_engine/capture/camera_backend.h"
#include "video_engine/capture/camera_session_driver.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

DeviceInfoImpl::DeviceInfoImpl(int32_t id) : _id(id) {}

// The lock is a local, so it is released at the end of this body, before _apiLock itself is
// destroyed along with the other members.
DeviceInfoImpl::~DeviceInfoImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "~DeviceInfoImpl");
    std::unique_lock<std::shared_mutex> lock(_apiLock);
    _captureCapabilities.clear();
}

// The caller holds _apiLock, in either mode, and passes a non-null id. An empty cached name means
// that no map is cached and matches nothing, not even an empty id. The lengths are compared first
// because strncasecmp stops after the cached name's length: with "cam-1" cached, "CAM-1" matches,
// while "cam-10" would otherwise pass as well.
bool DeviceInfoImpl::IsCachedId(const char *uniqueId) const
{
    return !_lastUsedDeviceName.empty() && strlen(uniqueId) == _lastUsedDeviceName.size() &&
           strncasecmp(uniqueId, _lastUsedDeviceName.c_str(), _lastUsedDeviceName.size()) == 0;
}

// A cache hit needs only the shared lock, so several readers can ask for the count at once. A
// miss, or a cached id whose map is empty, goes on to rebuild the map under the exclusive lock.
int32_t DeviceInfoImpl::NumberOfCapabilities(const char *uniqueId)
{
    if (uniqueId == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "deviceUniqueIdUTF8 parameter not set in call to NumberOfCapabilities");
        return -1;
    }
    char masked[1029] = {};
    GetMaskStr(uniqueId, masked, sizeof(masked));
    VME_TRACE(kTraceModule, kTraceInfo, _id, "NumberOfCapabilities, uniqueID %s", masked);
    {
        // This scope must end before the exclusive lock is requested: a std::shared_mutex cannot
        // be upgraded, and a thread waiting for exclusive access while still holding its shared
        // lock would block itself. Another thread may change the map in between, which does no
        // harm because the rebuild below does not rely on what was seen here.
        std::shared_lock<std::shared_mutex> lock(_apiLock);
        if (IsCachedId(uniqueId)) {
            if (!_captureCapabilities.empty()) {
                return static_cast<int32_t>(_captureCapabilities.size());
            }
            VME_TRACE(kTraceModule, kTraceInfo, _id, "Last captureCapabilities size is null, reCreateCapability.");
        }
    }
    std::unique_lock<std::shared_mutex> lock(_apiLock);
    return RefreshMap(uniqueId);
}

// The exclusive lock must be held, since both the map and the cached name may change. A result of
// zero or more is passed on as the entry count and leaves the cached name as CreateCapabilityMap
// left it.
int32_t DeviceInfoImpl::RefreshMap(const char *uniqueId)
{
    const int32_t result = CreateCapabilityMap(uniqueId);
    if (result < 0) {
        // The map no longer belongs to the cached id.
        _lastUsedDeviceName.clear();
    }
    return result;
}

int32_t DeviceInfoImpl::GetCapability(const char *uniqueId, uint32_t number, VideoCaptureCapability &capability)
{
    if (uniqueId == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "deviceUniqueIdUTF8 parameter not set in call to GetCapability");
        return -1;
    }
    // Exclusive from the start, even for a cached id, because a miss rebuilds the map in the same
    // step, and the lookup below has to see the map that belongs to this id.
    std::unique_lock<std::shared_mutex> lock(_apiLock);
    if (!IsCachedId(uniqueId) && RefreshMap(uniqueId) < 0) {
        return -1;
    }
    // Valid numbers run from 0 to size - 1: with 3 entries, 2 is accepted and 3 is refused. The
    // lookup that follows still checks for a missing key, because a std::map with 3 entries need
    // not hold the keys 0, 1 and 2.
    if (number >= _captureCapabilities.size()) {
        VME_TRACE(kTraceModule, kTraceError, _id, "deviceCapabilityNumber %u is invalid in call to GetCapability",
                  number);
        return -1;
    }
    auto entry = _captureCapabilities.find(static_cast<int32_t>(number));
    if (entry == _captureCapabilities.end()) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Failed to find capability number %u of %zu possible", number,
                  _captureCapabilities.size());
        return -1;
    }
    capability = entry->second;
    return 0;
}

// Reports failure but still writes 0, so rotation has a defined value even if the caller ignores
// the result. A platform that knows its orientation overrides this.
int32_t DeviceInfoImpl::GetOrientation(const char *, int32_t &rotation)
{
    rotation = 0;
    return -1;
}

int32_t DeviceInfoImpl::GetBestMatchedCapability(const char *uniqueId, const VideoCaptureCapability &requested,
                                                 VideoCaptureCapability &result)
{
    if (uniqueId == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id,
                  "deviceUniqueIdUTF8 parameter not set in call to GetBestMatchedCapability");
        return -1;
    }
    // Held until the function returns: best points into the map, so no other thread may rebuild it
    // before the entry has been copied to result.
    std::unique_lock<std::shared_mutex> lock(_apiLock);
    if (!IsCachedId(uniqueId) && RefreshMap(uniqueId) < 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "CreateCapabilityMap fail! ");
        return -1;
    }
    // One pass keeps the best entry so far and compares in three stages: covering the request,
    // then area, then frame rate. Entries that tie on all three leave the earlier one in place,
    // which is the one with the lower key.
    const VideoCaptureCapability *best = nullptr;
    for (const auto &entry : _captureCapabilities) {
        const VideoCaptureCapability &candidate = entry.second;
        if (best == nullptr) {
            best = &candidate;
            continue;
        }
        // Covering means that both sides are large enough. For a 640x480 request, 1280x400 does
        // not cover it although its area is larger.
        const bool candidateCovers = candidate.width >= requested.width && candidate.height >= requested.height;
        const bool bestCovers = best->width >= requested.width && best->height >= requested.height;
        // Widened to 64 bits before multiplying, as the product of two 32-bit sides may not fit in
        // 32 bits.
        const uint64_t candidateArea = static_cast<uint64_t>(candidate.width) * candidate.height;
        const uint64_t bestArea = static_cast<uint64_t>(best->width) * best->height;
        if (candidateCovers != bestCovers) {
            if (candidateCovers) {
                best = &candidate;
            }
        } else if (candidateArea != bestArea) {
            // Both entries are on the same side of the covering test here, so the direction
            // depends on that side. For 640x480, both 640x480 (307200) and 1280x720 (921600)
            // cover, and the smaller wins. For 1920x1080 neither covers, and 1280x720 wins as the
            // larger.
            if (candidateCovers ? candidateArea < bestArea : candidateArea > bestArea) {
                best = &candidate;
            }
        } else {
            // Subtracts the smaller rate from the larger because the values are unsigned and a
            // negative difference would wrap. With 30 requested, 25 is 5 away and 60 is 30 away,
            // so 25 wins.
            const auto distance = [&](uint32_t fps) {
                return fps > requested.maxFPS ? fps - requested.maxFPS : requested.maxFPS - fps;
            };
            if (distance(candidate.maxFPS) < distance(best->maxFPS)) {
                best = &candidate;
            }
        }
    }
    // Reached only when the map is empty; result is left untouched.
    if (best == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Failed to find capability number %d ", -1);
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, _id, "Best camera format: Width %u, Height %u, Frame rate %u, Color format %d",
              best->width, best->height, best->maxFPS, best->rawType);
    result = *best;
    return 0;
}

namespace videocapturemodule {

namespace {

// Guards g_processList, which stays null until an enumeration finds at least one camera. List
// objects hold copies of its entries, so the mutex is needed only while they are being built or
// the list is reset.
std::mutex g_processListMutex;
std::unique_ptr<std::vector<CaptureDeviceInfoWithCapbility>> g_processList;

// Cuts text to size - 1 characters so that the terminator fits: a buffer of 8 receives at most 7
// characters. A null buffer or a size of 0 is skipped, which lets a caller leave out the texts it
// does not want.
void CopyText(char *destination, uint32_t size, const std::string &text)
{
    if (destination != nullptr && size != 0) {
        const size_t count = text.size() < size - 1 ? text.size() : size - 1;
        (void)strncpy_s(destination, size, text.c_str(), count);
    }
}

}  // namespace

VideoCaptureIOSDeviceInfoObjC::VideoCaptureIOSDeviceInfoObjC()
{
    (void)initializeCaptureDevices();
}

// Affects only list objects constructed afterwards; existing ones keep the entries they copied.
void VideoCaptureIOSDeviceInfoObjC::ResetProcessListForTest()
{
    std::lock_guard<std::mutex> guard(g_processListMutex);
    g_processList.reset();
}

// Runs once, from the constructor. When the backend reports no camera it returns before touching
// g_processList, so an empty result is not remembered and the next list object enumerates afresh.
int32_t VideoCaptureIOSDeviceInfoObjC::initializeCaptureDevices()
{
    const std::vector<CameraDeviceDescription> devices = ActiveCameraBackend().Devices();
    _captureDevicesInfoCount = static_cast<int32_t>(devices.size());
    if (_captureDevicesInfoCount < 1) {
        VME_TRACE(kTraceModule, kTraceError, 0, "_captureDevicesInfoCount < 1.");
        return -1;
    }
    // Sized before the process list is consulted, so the vector always has as many entries as this
    // enumeration found. Entries that nothing fills in keep an empty unique id.
    _captureDeviceInfoWithCapbility.assign(devices.size(), CaptureDeviceInfoWithCapbility());
    std::lock_guard<std::mutex> guard(g_processListMutex);
    if (g_processList == nullptr) {
        const bool newerSystem = VideoCaptureIOSDeviceDriverObjC::SystemVersion() >= 5.0F;
        for (size_t i = 0; i < devices.size(); ++i) {
            CaptureDeviceInfoWithCapbility &entry = _captureDeviceInfoWithCapbility[i];
            entry.uniqueId = devices[i].uniqueId;
            entry.name = devices[i].name;
            for (int32_t preset = 0; preset < kCameraPresetCount; ++preset) {
                const bool needsNewerSystem = preset == kCameraPreset352x288 || preset == kCameraPreset1920x1080;
                if (!devices[i].presets[preset] || (needsNewerSystem && !newerSystem)) {
                    continue;
                }
                // Supported presets are packed without gaps, so a capability number is a position
                // in this list and not a preset number. If only presets 1 and 3 pass the test
                // above, they become capabilities 0 and 1.
                VideoCaptureCapability &capability = entry.capabilities[entry.count++];
                (void)CameraPresetSize(preset, capability.width, capability.height);
                capability.maxFPS = 30;
                capability.rawType = kVideoRawNV12;
                capability.codecType = kVideoCodecUnknown;
            }
        }
        g_processList = std::make_unique<std::vector<CaptureDeviceInfoWithCapbility>>(_captureDeviceInfoWithCapbility);
    } else {
        // Later lists repeat the first enumeration.
        const size_t count = std::min(g_processList->size(), _captureDeviceInfoWithCapbility.size());
        for (size_t i = 0; i < count; ++i) {
            _captureDeviceInfoWithCapbility[i] = (*g_processList)[i];
        }
    }
    _captureDevicesInitialized = 1;
    return 0;
}

int32_t VideoCaptureIOSDeviceInfoObjC::getCaptureDeviceCount() const
{
    VME_TRACE(kTraceModule, kTraceInfo, 0, "getCaptureDeviceCount");
    return _captureDevicesInfoCount;
}

// After a failed enumeration the vector is empty, so every index is refused.
int32_t VideoCaptureIOSDeviceInfoObjC::getDeviceNamesFromIndex(uint32_t index, char *name, uint32_t nameLength,
                                                               char *uniqueId, uint32_t uniqueIdLength, char *productId,
                                                               uint32_t productIdLength) const
{
    if (index >= _captureDeviceInfoWithCapbility.size()) {
        VME_TRACE(kTraceModule, kTraceError, 0, "could not fine the device by index: %u", index);
        return -1;
    }
    const CaptureDeviceInfoWithCapbility &entry = _captureDeviceInfoWithCapbility[index];
    CopyText(name, nameLength, entry.name);
    CopyText(uniqueId, uniqueIdLength, entry.uniqueId);
    CopyText(productId, productIdLength, entry.uniqueId);
    VME_TRACE(kTraceModule, kTraceInfo, 0, "deviceUniqueID: %s deviceName: %s", entry.uniqueId.c_str(),
              entry.name.c_str());
    return 0;
}

// Compares ids exactly, case included. Entries with an empty id are passed over, so an empty
// uniqueId finds nothing. The pointer refers into this object's vector, which does not change
// after construction, and must not outlive the object.
const CaptureDeviceInfoWithCapbility *VideoCaptureIOSDeviceInfoObjC::Find(const char *uniqueId) const
{
    if (uniqueId != nullptr) {
        for (const CaptureDeviceInfoWithCapbility &entry : _captureDeviceInfoWithCapbility) {
            if (!entry.uniqueId.empty() && entry.uniqueId == uniqueId) {
                return &entry;
            }
        }
    }
    VME_TRACE(kTraceModule, kTraceError, 0, "could not find deviceUniqueIdUTF8=%s!",
              uniqueId != nullptr ? uniqueId : "");
    return nullptr;
}

// A known camera with no usable preset gives 0, which differs from the -1 for an unknown id.
int32_t VideoCaptureIOSDeviceInfoObjC::NumberOfCapabilities(const char *uniqueId) const
{
    const CaptureDeviceInfoWithCapbility *entry = Find(uniqueId);
    return entry != nullptr ? entry->count : -1;
}

int32_t VideoCaptureIOSDeviceInfoObjC::GetCapabilityWithDevice(const char *uniqueId, uint32_t number,
                                                               VideoCaptureCapability &capability) const
{
    const CaptureDeviceInfoWithCapbility *entry = Find(uniqueId);
    if (entry == nullptr) {
        return -1;
    }
    if (number >= static_cast<uint32_t>(entry->count)) {
        VME_TRACE(kTraceModule, kTraceError, 0, "deviceCapabilityNumber=%u >= numberOfCapabities=%d!", number,
                  entry->count);
        return -1;
    }
    capability = entry->capabilities[number];
    return 0;
}

// The id is not looked up, so an unknown or null one gets the same answer.
int32_t VideoCaptureIOSDeviceInfoObjC::GetOrientation(const char *, int32_t &orientation) const
{
    orientation = 15;
    return 0;
}

// The cameras are enumerated here, through the list object's constructor. The overrides below
// answer from that list and use neither the base class's capability map nor its lock.
VideoCaptureIOSDeviceInfo::VideoCaptureIOSDeviceInfo(int32_t id)
    : DeviceInfoImpl(id), _platform(std::make_unique<VideoCaptureIOSDeviceInfoObjC>())
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "VideoCaptureIOSDeviceInfo");
}

VideoCaptureIOSDeviceInfo::~VideoCaptureIOSDeviceInfo()
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "~VideoCaptureIOSDeviceInfo");
}

// The count comes from a vector's size or is 0, never negative, so the cast cannot turn an error
// code into a huge number. No cameras gives 0.
uint32_t VideoCaptureIOSDeviceInfo::NumberOfDevices()
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "NumberOfDevices");
    return static_cast<uint32_t>(_platform->getCaptureDeviceCount());
}

int32_t VideoCaptureIOSDeviceInfo::GetDeviceName(uint32_t index, char *name, uint32_t nameSize, char *uniqueId,
                                                 uint32_t uniqueIdSize, char *productId, uint32_t productIdSize)
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "GetDeviceName");
    return _platform->getDeviceNamesFromIndex(index, name, nameSize, uniqueId, uniqueIdSize, productId,
                                              productIdSize);
}

int32_t VideoCaptureIOSDeviceInfo::NumberOfCapabilities(const char *uniqueId)
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "deviceUniqueId:%s", uniqueId != nullptr ? uniqueId : "");
    return _platform->NumberOfCapabilities(uniqueId);
}

int32_t VideoCaptureIOSDeviceInfo::GetCapability(const char *uniqueId, uint32_t number,
                                                 VideoCaptureCapability &capability)
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "GetCapability:device id:%s capbility index:%u",
              uniqueId != nullptr ? uniqueId : "", number);
    return _platform->GetCapabilityWithDevice(uniqueId, number, capability);
}

int32_t VideoCaptureIOSDeviceInfo::GetOrientation(const char *uniqueId, int32_t &rotation)
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "GetOrientation");
    (void)_platform->GetOrientation(uniqueId, rotation);
    return 0;
}

int32_t VideoCaptureIOSDeviceInfo::GetBestMatchedCapability(const char *, const VideoCaptureCapability &,
                                                            VideoCaptureCapability &)
{
    VME_TRACE(kTraceModule, kTraceError, _id, "GetBestMatchedCapability is not supported on the iOS platform.");
    return -1;
}

// The caller owns the returned object, as no other reference to it is kept. A backend without
// cameras is not a failure here: the object is still returned and reports 0 devices.
CaptureDeviceInfo *CreateCameraDeviceInfo(int32_t id)
{
    VME_TRACE(kTraceModule, kTraceInfo, id, "Create %d", id);
    auto *info = new (std::nothrow) VideoCaptureIOSDeviceInfo(id);
    if (info == nullptr) {
        return nullptr;
    }
    if (info->Init() != 0) {
        delete info;
        VME_TRACE(kTraceModule, kTraceError, id, "Failed to Init newCaptureInfoModule created with id %d and device \"\" ",
                  id);
        return nullptr;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id, "VideoCaptureModule created for id");
    return info;
}

}  // namespace videocapturemodule
}  // namespace vme_engine
