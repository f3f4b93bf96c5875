// The engine's frame sources other than channels.
#include "video_engine/core/vie_input_manager.h"

#include <string.h>

#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

// Masked unique ids fit this buffer (the id's 1024 bytes and the mask).
constexpr uint32_t kMaskedIdSize = 1029;
constexpr uint32_t kDeviceNameSize = 256;
constexpr uint32_t kQueryFrameRate = 30;

}  // namespace

// The device info is owned by this object until the destructor destroys it. It can be null, which
// is why the methods below test it before use.
ViEInputManager::ViEInputManager(int32_t engineId)
    : engineId_(engineId),
      mapLock_(CriticalSectionWrapper::CreateCriticalSection()),
      deviceInfo_(CreateDeviceInfo(ViEId(engineId)))
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ViEInputManager");
}

ViEInputManager::~ViEInputManager()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "~ViEInputManager");
    while (true) {
        ViECapturer *capturer = nullptr;
        {
            // The lock covers only taking one entry out of the map. It is released at the end of
            // this block, so the capturer's destructor runs without mapLock_, and it is taken
            // again for the next entry. The break releases it too.
            CriticalSectionScope scope(mapLock_.get());
            if (providers_.empty()) {
                break;
            }
            capturer = providers_.begin()->second;
            providers_.erase(providers_.begin());
        }
        delete capturer;
    }
    // The device info goes last, after every capturer has been deleted.
    DestroyDeviceInfo(deviceInfo_);
}

int ViEInputManager::TraceId() const
{
    return ViEId(engineId_);
}

// Counts the stored capturers, whatever kind of source they have; second is set to 0 on every
// call.
void ViEInputManager::GetChannelNum(uint32_t &number, uint32_t &second)
{
    number = static_cast<uint32_t>(providers_.size());
    second = 0;
}

int32_t ViEInputManager::RefreshCaptureDevices()
{
    return deviceInfo_ != nullptr ? deviceInfo_->Refresh() : -1;
}

// Without device info the answer is 0, as if no camera were present, whereas refreshing or adding
// an external camera answers -1 in that case.
int32_t ViEInputManager::NumberOfCaptureDevices()
{
    return deviceInfo_ != nullptr ? static_cast<int32_t>(deviceInfo_->NumberOfDevices()) : 0;
}

int32_t ViEInputManager::AddExtCameraDev(int32_t first, int32_t second)
{
    return deviceInfo_ != nullptr ? deviceInfo_->AddExternalCamera(first, second) : -1;
}

int32_t ViEInputManager::GetDeviceName(uint32_t index, char *name, uint32_t nameSize, char *uniqueId,
                                       uint32_t uniqueIdSize, char *productId, uint32_t productIdSize)
{
    VME_TRACE(kTraceModule, kTraceDebug, TraceId(), "(deviceNumber: %d)", static_cast<int>(index));
    if (deviceInfo_ == nullptr) {
        return -1;
    }
    return deviceInfo_->GetDeviceName(index, name, nameSize, uniqueId, uniqueIdSize, productId, productIdSize);
}

// Finds out the frame rate a camera offers for a size by asking for the best match at 30 frames
// per second. If the match for 1280 x 720 runs at 15, frameRate becomes 15 and the call returns 0.
// The size of the match is not reported, so it may differ from the one requested.
int32_t ViEInputManager::QueryCameraCapability(const char *uniqueId, uint32_t width, uint32_t height,
                                               uint32_t &frameRate)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "QueryCameraCapability");
    // Cleared first so that a failed query leaves 0 and not the caller's old value.
    frameRate = 0;
    VideoCaptureCapability requested{};
    requested.width = width;
    requested.height = height;
    requested.maxFPS = kQueryFrameRate;
    requested.rawType = kVideoRawUnknown;
    requested.codecType = kVideoCodecUnknown;
    VideoCaptureCapability result{};
    // Only a negative result is a failure; zero and positive values both mean that a match was
    // found.
    if (deviceInfo_ == nullptr || deviceInfo_->GetBestMatchedCapability(uniqueId, requested, result) < 0) {
        return -1;
    }
    frameRate = result.maxFPS;
    return 0;
}

int32_t ViEInputManager::NumberOfCaptureCapabilities(const char *uniqueId)
{
    return deviceInfo_ != nullptr ? deviceInfo_->NumberOfCapabilities(uniqueId) : -1;
}

int32_t ViEInputManager::GetCaptureCapability(const char *uniqueId, uint32_t number, CaptureCapability &capability)
{
    const uint32_t length = uniqueId != nullptr ? static_cast<uint32_t>(strlen(uniqueId)) : 0;
    {
        CriticalSectionScope scope(mapLock_.get());
        // Keeps the trace short when a caller walks through all capabilities of one camera: a line
        // is written only when the length of the id differs from the last one logged. Ids of
        // lengths 20, 20 and 36 in a row add no line for the second. Another id of the same length
        // is not logged either. The remembered length is shared between callers, hence the lock,
        // which is released before the device is queried.
        if (length != lastLoggedIdLength_) {
            char masked[kMaskedIdSize] = {};
            GetMaskStr(uniqueId != nullptr ? uniqueId : "", masked, sizeof(masked));
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(deviceUniqueIdUTF8: %s, deviceCapabilityNumber: %d)",
                      masked, static_cast<int>(number));
            lastLoggedIdLength_ = length;
        }
    }
    if (deviceInfo_ == nullptr) {
        return -1;
    }
    VideoCaptureCapability device{};
    device.rawType = kVideoRawUnknown;
    device.codecType = kVideoCodecUnknown;
    const int32_t result = deviceInfo_->GetCapability(uniqueId, number, device);
    // The fields are copied whatever the result, so the caller must look at the return value
    // before using them. Fields the query did not set arrive as zero, or as the unknown raw and
    // codec types set above.
    capability.width = device.width;
    capability.height = device.height;
    capability.maxFPS = device.maxFPS;
    capability.rawType = static_cast<uint32_t>(device.rawType);
    capability.codecType = static_cast<uint32_t>(device.codecType);
    capability.reserved[0] = static_cast<uint32_t>(device.interlaced);
    capability.reserved[1] = static_cast<uint32_t>(device.eCapSource);
    return result;
}

// Translates the device's rotation code into degrees and returns the device's own result
// unchanged.
int32_t ViEInputManager::GetOrientation(const char *uniqueId, int32_t &degrees)
{
    if (uniqueId != nullptr) {
        char masked[kMaskedIdSize] = {};
        GetMaskStr(uniqueId, masked, sizeof(masked));
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "deviceUniqueIdUTF8:%s", masked);
    }
    if (deviceInfo_ == nullptr) {
        return -1;
    }
    int32_t rotation = -1;
    const int32_t result = deviceInfo_->GetOrientation(uniqueId, rotation);
    // The codes 0, 5, 10 and 15 stand for 0, 90, 180 and 270 degrees. Any other value, including
    // the initial -1 when the device reports nothing, leaves degrees as the caller passed it, so
    // the caller should give it a starting value.
    switch (rotation) {
        case 0:
            degrees = 0;
            break;
        case 5:
            degrees = 90;
            break;
        case 10:
            degrees = 180;
            break;
        case 15:
            degrees = 270;
            break;
        default:
            break;
    }
    return result;
}

int32_t ViEInputManager::DisplayCaptureSettingsDialogBox(const char *uniqueId, const char *title, void *parent,
                                                         uint32_t x, uint32_t y)
{
    return deviceInfo_ != nullptr ? deviceInfo_->DisplayCaptureSettingsDialogBox(uniqueId, title, parent, x, y)
                                  : -1;
}

// Opens a camera in three steps: refuse one that is already in use, confirm that the id belongs to
// a present device, then create and store the capturer. The lock is held from the first step to
// the last, so two threads cannot both find the same camera free and open it twice.
int32_t ViEInputManager::CreateCaptureDevice(const char *uniqueId, uint32_t uniqueIdLength, int32_t captureId,
                                             int32_t option, CapFailNotify *observer)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "CreateCaptureDevice");
    if (uniqueId == nullptr) {
        return kViECaptureDeviceDoesNotExist;
    }
    CriticalSectionScope scope(mapLock_.get());
    char masked[kMaskedIdSize] = {};
    GetMaskStr(uniqueId, masked, sizeof(masked));
    for (const auto &entry : providers_) {
        // Capturers with ids outside this range take no part in the search for a camera already in
        // use.
        if (entry.first < kFirstCaptureId || entry.first > kLastScannedCaptureId) {
            continue;
        }
        if (entry.second == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "_vieFrameProvider vieCapture is NULL!");
            return kViECaptureDeviceDoesNotExist;
        }
        // A capturer on a camera whose name begins the requested id already
        // owns that camera.
        const char *current = entry.second->CurrentDeviceName();
        // The empty name has to be excluded: comparing zero characters always reports equality, so
        // a capturer without a device name would block every camera.
        if (current != nullptr && current[0] != '\0' && strncmp(uniqueId, current, strlen(current)) == 0) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "CaptureDevice:%s AlreadyAllocated!", masked);
            return kViECaptureDeviceAlreadyAllocated;
        }
    }
    bool found = false;
    // Without device info the count is 0 and the loop does not run, so its body can use
    // deviceInfo_ without a test of its own.
    const uint32_t devices = deviceInfo_ != nullptr ? deviceInfo_->NumberOfDevices() : 0;
    for (uint32_t index = 0; index < devices && !found; ++index) {
        // Both buffers are cleared on each pass. The result of the name query is ignored, and a
        // query that writes nothing thus leaves an empty id instead of the one from the previous
        // device.
        char name[kDeviceNameSize] = {};
        char deviceId[kMaxUniqueIdLength] = {};
        (void)deviceInfo_->GetDeviceName(index, name, sizeof(name), deviceId, sizeof(deviceId), nullptr, 0);
        // Keeps the comparison below within the deviceId buffer. The length does not change
        // between passes, so an id that is too long gives one warning per device and ends as not
        // found.
        if (uniqueIdLength > kMaxUniqueIdLength) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(),
                      "Capture device uniqueName length(%u) > maxUniqueNameLen(%u)", uniqueIdLength,
                      kMaxUniqueIdLength);
            continue;
        }
        // Compares just uniqueIdLength characters. With length 4, "cam1" also matches a device
        // called "cam1-front"; a caller who wants an exact match counts the terminating zero and
        // passes 5.
        found = strncmp(deviceId, uniqueId, uniqueIdLength) == 0;
    }
    if (!found) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "Capture device NOT found by unique ID: %s", masked);
        return kViECaptureDeviceDoesNotExist;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), " Capture device was found by unique ID: %s", masked);
    int32_t status = 0;
    ViECapturer *capturer = nullptr;
    // Without a process thread no capturer is created and status stays 0, so the failure is
    // reported below as an unknown error.
    if (processThread_ != nullptr) {
        capturer = ViECapturer::CreateViECapture(captureId, engineId_, uniqueId, 0, *processThread_, &status, option,
                                                 observer);
    }
    if (capturer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), " Could not create capture module for %s", masked);
        // The factory's status values -2 and 111 are reported as an unavailable module, every
        // other failure as an unknown error.
        return status == -2 || status == 111 ? kViECaptureDeviceModuleUnavailable : kViECaptureDeviceUnknownError;
    }
    // From here the map owns the capturer, and DestroyCaptureDevice or the destructor deletes it.
    // The assignment replaces an existing entry without deleting it, so captureId must not be in
    // use.
    providers_[captureId] = capturer;
    return 0;
}

// Common ending of the four creation methods below, which call it with mapLock_ held. A null
// capturer, whether from a missing process thread or a failed creation, is traced with the
// caller's text and leaves the map unchanged.
int32_t ViEInputManager::Store(ViECapturer *capturer, int32_t captureId, const char *failure)
{
    if (capturer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "%s", failure);
        return kViECaptureDeviceUnknownError;
    }
    providers_[captureId] = capturer;
    return 0;
}

int32_t ViEInputManager::CreateCaptureDevice(VideoCaptureModule *captureModule, int32_t captureId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Begin---- -->");
    CriticalSectionScope scope(mapLock_.get());
    ViECapturer *capturer = processThread_ != nullptr
                                ? ViECapturer::CreateViECapture(captureId, engineId_, captureModule, *processThread_)
                                : nullptr;
    const int32_t result = Store(capturer, captureId, " Could attach capture module.");
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "End------ <--(captureId:%d)", captureId);
    }
    return result;
}

int32_t ViEInputManager::CreateExternalCaptureDevice(ViEExternalCapture *&externalCapture, int32_t captureId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "CreateExternalCaptureDevice");
    CriticalSectionScope scope(mapLock_.get());
    // The null id and null observer select the same factory overload as for a real camera, only
    // without a device behind it.
    ViECapturer *capturer = processThread_ != nullptr ? ViECapturer::CreateViECapture(captureId, engineId_, nullptr, 0,
                                                                                      *processThread_, nullptr, 0,
                                                                                      nullptr)
                                                      : nullptr;
    const int32_t result = Store(capturer, captureId, " Could not create capture module for external capture.");
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), " captureId: %d)", captureId);
        // The caller receives the capturer itself under its external-capture interface, and only
        // on success. The map still owns it, so the pointer must not be deleted and is no longer
        // valid after DestroyCaptureDevice.
        externalCapture = capturer;
    }
    return result;
}

// Here the frames come from the given source, so there is no capture interface to hand back; the
// capturer is reached later by its id.
int32_t ViEInputManager::CreateExternalCaptureDevice(ViEFrameSource *frameSource, int32_t captureId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "CreateExternalCaptureDevice");
    CriticalSectionScope scope(mapLock_.get());
    ViECapturer *capturer = processThread_ != nullptr
                                ? ViECapturer::CreateViECapture(captureId, engineId_, frameSource, *processThread_)
                                : nullptr;
    const int32_t result = Store(capturer, captureId, " Could not create capture module for external capture.");
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), " captureId: %d)", captureId);
    }
    return result;
}

int32_t ViEInputManager::CreateScreenCaptureDevice(int32_t captureId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "CreateScreenCaptureDevice");
    CriticalSectionScope scope(mapLock_.get());
    // The factory overload without a source argument is the one used for the screen.
    ViECapturer *capturer =
        processThread_ != nullptr ? ViECapturer::CreateViECapture(captureId, engineId_, *processThread_) : nullptr;
    const int32_t result = Store(capturer, captureId, " Could attach capture module.");
    if (result == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), " captureId: %d", captureId);
    }
    return result;
}

// Takes the capturer out of the map first and deletes it afterwards, so no new lookup can return
// it while it is being destroyed.
int32_t ViEInputManager::DestroyCaptureDevice(int32_t captureId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Begin---- -->(captureId: %d)", captureId);
    ViECapturer *capturer = nullptr;
    {
        // The manager's scope comes before mapLock_, the same order as in a lookup through
        // ViEInputManagerReadScope. In reverse order, a reader holding its scope and waiting for
        // mapLock_ could block against this method.
        ViEManagerWriteScope writeScope(this);
        CriticalSectionScope scope(mapLock_.get());
        const auto found = providers_.find(captureId);
        if (found == providers_.end() || found->second == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "(captureId: %d) - No such capture device id", captureId);
            return kViECaptureDeviceDoesNotExist;
        }
        capturer = found->second;
        const int callbacks = capturer->NumberOfFrameCallbacks();
        // Callbacks that are still registered cause a warning but do not stop the destruction.
        if (callbacks > 0) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(),
                      "(captureId: %d) - %u registered callbacks when destroying capture device", captureId,
                      static_cast<unsigned>(callbacks));
        }
        providers_.erase(found);
    }
    // Both the write scope and mapLock_ have ended here, so a slow capturer destructor does not
    // hold up other users of the manager.
    delete capturer;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "End------ <--(captureId: %d)", captureId);
    return 0;
}

// An id outside the lookup range gives null without a trace, an unused id inside it gives null
// with a warning. The lock protects the search only; the caller needs an open read scope for as
// long as it uses the pointer.
ViECapturer *ViEInputManager::ViECapturePtr(int32_t captureId)
{
    if (captureId < kFirstCaptureId || captureId > kLastLookupCaptureId) {
        return nullptr;
    }
    CriticalSectionScope scope(mapLock_.get());
    const auto found = providers_.find(captureId);
    if (found == providers_.end()) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "(captureId: %d) - no such capture device", captureId);
        return nullptr;
    }
    return found->second;
}

// Searches for the capturer that has this callback registered and returns the first one found. A
// null entry ends the search with null, even if later entries have not been examined.
ViEFrameProviderBase *ViEInputManager::FrameProvider(const ViEFrameCallback *callback)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ViEFrameProvider");
    CriticalSectionScope scope(mapLock_.get());
    for (const auto &entry : providers_) {
        if (entry.second == nullptr) {
            return nullptr;
        }
        if (entry.second->IsFrameCallbackRegistered(callback)) {
            return entry.second;
        }
    }
    return nullptr;
}

// Unlike ViECapturePtr this makes no range test, so any id present in the map is found.
ViEFrameProviderBase *ViEInputManager::FrameProvider(int32_t providerId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ViEFrameProvider");
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "providerId:%d", providerId);
    CriticalSectionScope scope(mapLock_.get());
    const auto found = providers_.find(providerId);
    if (found == providers_.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "mapItem == NULL");
        return nullptr;
    }
    return found->second;
}

// Opens the manager's read scope through the base class. Pointers obtained from this object should
// not be used after it is destroyed, since DestroyCaptureDevice may then delete the capturer.
ViEInputManagerReadScope::ViEInputManagerReadScope(ViEInputManager &manager)
    : ViEManagerReadScope(&manager), inputManager_(manager)
{
}

ViECapturer *ViEInputManagerReadScope::Capture(int32_t captureId)
{
    return inputManager_.ViECapturePtr(captureId);
}

ViEFrameProviderBase *ViEInputManagerReadScope::FrameProvider(const ViEFrameCallback *callback)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "FrameProvider");
    return inputManager_.FrameProvider(callback);
}

ViEFrameProviderBase *ViEInputManagerReadScope::FrameProvider(int32_t providerId)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "FrameProvider providerId:%d", providerId);
    return inputManager_.FrameProvider(providerId);
}

}  // namespace vme_engine
