// The engine's camera capture module.
#include "video_engine/capture/camera_capture_module.h"

#include <string.h>

#include <atomic>
#include <new>
#include <string>

#include "video_engine/capture/camera_device_info.h"
#include "video_engine/capture/capture_module_factory.h"
#include "video_engine/capture/camera_session_driver.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace videocapturemodule {

namespace {

// Implements the camera capture module on top of the session driver and registers it with the
// capture factories. Create builds a module, registers the failure observer and runs Init, which
// makes the session driver and selects the camera by its unique id. StartCapture and
// DynamicSetCaptureParams then follow one path: match the requested capability to a preset, decide
// the portrait swap, reapply the stored orientation and pass the preset down.
// GetOrientedCapability later reports the size using that swap and orientation. VideoCaptureIOS is
// a thin wrapper that owns such a module and forwards to it.
std::atomic<const char *> g_modelForTest{nullptr};

// Models on which the shared 352x288 preset is reported in portrait. Entries are compared as whole
// strings, so a new model needs its own entry.
const char *const kPortraitFamily[] = {"iPhone7,1", "iPhone7,2", "iPhone8,1", "iPhone8,2", "iPhone8,4",
                                       "iPhone9,1", "iPhone9,2", "iPhone9,3", "iPhone9,4"};

bool InPortraitFamily(const char *model)
{
    if (model == nullptr) {
        return false;
    }
    for (const char *member : kPortraitFamily) {
        if (strcmp(model, member) == 0) {
            return true;
        }
    }
    return false;
}

// Adapts Create to the factory signature by dropping the fourth argument. RemoveCameraCapture also
// compares against this function's address to recognise its own registration.
VideoCaptureModule *CreateForEngine(int32_t id, const char *name, int32_t *error, int32_t, CapFailNotify *notify)
{
    return Create(id, name, error, notify);
}

}  // namespace

// Stores the pointer, not a copy, so the string must stay alive while it is set. Init reads it, so
// a change reaches only modules initialised afterwards; null goes back to the real device model.
void VideoCaptureIOSDeviceDriver::SetDeviceModelForTest(const char *model)
{
    g_modelForTest.store(model);
}

VideoCaptureIOSDeviceDriver::VideoCaptureIOSDeviceDriver(int32_t id) : VideoCaptureImpl(id), _moduleId(id)
{
    // GetOrientedCapability hands out this record as it stands while there is no session driver,
    // so the types start as unknown.
    _orientedCapability.rawType = kVideoRawUnknown;
    _orientedCapability.codecType = kVideoCodecUnknown;
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "VideoCaptureIOSDeviceDriver");
}

VideoCaptureIOSDeviceDriver::~VideoCaptureIOSDeviceDriver()
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "~VideoCaptureIOSDeviceDriver");
    if (_captureDevice != nullptr) {
        // Frames and notifications stop reaching this module at once; the
        // queued teardown keeps the driver until it has run.
        _captureDevice->reset();
        // This drops the module's own reference, while the call before it is the session driver's
        // reset method. The order matters: after this line the driver can no longer be reached
        // from here.
        _captureDevice.reset();
    }
}

// Creates the session driver before looking at the id, so an empty or null id succeeds with a
// driver but no camera selected. Otherwise the id must match a listed camera exactly. Returns 0,
// -1, or the code with which the driver refused the camera.
int32_t VideoCaptureIOSDeviceDriver::Init(int32_t id, const char *uniqueId)
{
    CriticalSectionScope api(&_apiCs);
    const char *model = g_modelForTest.load();
    _deviceFamily = InPortraitFamily(model != nullptr ? model : GetDeviceModelString());
    _systemVersion = VideoCaptureIOSDeviceDriverObjC::SystemVersion();
    if (uniqueId == nullptr) {
        uniqueId = "";
    }
    const size_t length = strlen(uniqueId);
    // Checked before the id is stored; a length equal to the limit still passes.
    if (length > kVideoCaptureUniqueNameLength) {
        VME_TRACE(kTraceModule, kTraceError, id,
                  "iDeviceUniqueIdUTF8 Length: %zu is larger than kVideoCaptureUniqueNameLength: %u", length,
                  kVideoCaptureUniqueNameLength);
        return -1;
    }
    // Traces show only this masked form of the unique id, so use it for any new message too.
    char masked[1029] = {};
    GetMaskStr(uniqueId, masked, sizeof(masked));
    VME_TRACE(kTraceModule, kTraceInfo, id, "VideoCaptureIOSDeviceDriver::Init() called with id %d and unique device %s",
              id, masked);
    SetDeviceUniqueId(uniqueId);
    _captureDevice = VideoCaptureIOSDeviceDriverObjC::initWith(this, id);
    if (_captureDevice == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id, "Failed to create an instance of VideoCaptureIOSDeviceDriverObjC");
        return -1;
    }
    if (length == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, id, "the iDeviceUniqueIdUTF8 is nothing.");
        return 0;
    }
    VideoCaptureIOSDeviceInfoObjC list;
    // Only a negative count stops here. With zero cameras the loop does not run and the search
    // ends in the "Failed to find" error, also -1.
    if (list.getCaptureDeviceCount() < 0) {
        VME_TRACE(kTraceModule, kTraceError, id, "No Capture Devices Present");
        return -1;
    }
    for (int32_t index = 0; index < list.getCaptureDeviceCount(); ++index) {
        char name[256] = {};
        char deviceId[1024] = {};
        char productId[1024] = {};
        // One unreadable entry ends the whole search, even if the wanted camera would come later
        // in the list.
        if (list.getDeviceNamesFromIndex(static_cast<uint32_t>(index), name, sizeof(name), deviceId, sizeof(deviceId),
                                         productId, sizeof(productId)) == -1) {
            VME_TRACE(kTraceModule, kTraceError, id, "GetDeviceName returned -1 for index %d", index);
            return -1;
        }
        if (strcmp(deviceId, uniqueId) != 0) {
            continue;
        }
        // The first match decides, and its failure code is returned unchanged because Create
        // treats -2 differently from other failures.
        const int32_t result = _captureDevice->setCaptureDeviceByDeviceId(uniqueId);
        if (result == 0) {
            VME_TRACE(kTraceModule, kTraceInfo, id, "successfully Init VideoCaptureIOSDeviceDriver");
            return 0;
        }
        VME_TRACE(kTraceModule, kTraceError, id, "Failed to set capture device %s (unique ID %s) even ", name, masked);
        return result;
    }
    VME_TRACE(kTraceModule, kTraceError, id, "Failed to find capture device unique ID %s", masked);
    return -1;
}

// Must run for each newly matched preset, since GetOrientedCapability relies on the flag it
// leaves. For example, 480x360 sets it on every model, 352x288 only with sharedObject on a listed
// model, and 640x480 clears it.
void VideoCaptureIOSDeviceDriver::DecidePortraitSwap(const SessionPresetChoice &preset)
{
    // The medium preset, or the camera layer's own 352x288 preset on the
    // listed models (not the one the downward search makes from its name).
    _portraitSwap = preset.preset == kCameraPresetMedium ||
                    (preset.preset == kCameraPreset352x288 && preset.sharedObject && _deviceFamily);
}

// Returns -1 without a session driver or a matching preset, otherwise the driver's own start code.
// The results of the auto modes and of storing the request are ignored, so a camera lacking those
// modes can still start.
int32_t VideoCaptureIOSDeviceDriver::StartCapture(const VideoCaptureCapability &capability)
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "StartCapture width %u, height %u, frameRate %u", capability.width,
              capability.height, capability.maxFPS);
    if (_captureDevice == nullptr) {
        return -1;
    }
    (void)_captureDevice->setCamera3AMode();
    (void)_captureDevice->setRequestCapbility(capability);
    const SessionPresetChoice preset = _captureDevice->getBestMatchCapbility(capability);
    if (!preset.Valid()) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "not find best match capbility, not start capature!");
        return -1;
    }
    // Swap and rotation are settled before the start, so they already fit the new preset when
    // delivery begins. The orientation passed on is the last one stored, which lets a caller set
    // it before capture starts.
    DecidePortraitSwap(preset);
    (void)SetCaptureOrientation(_orientationCode, _orientationExtension);
    const int32_t result = _captureDevice->startCapturePreset(preset, capability.maxFPS);
    if (result != 0) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "Start capture fail.");
        return result;
    }
    (void)_captureDevice->getCurrentDevicePosition(_currentDevicePosition);
    // Reached only after a successful start; a failed one leaves the flag as it was.
    _captureStarted = 1;
    return 0;
}

// Only -1 from the session driver counts as failure. The started flag is not touched, so
// CaptureStarted answers the same before and after a restart.
int32_t VideoCaptureIOSDeviceDriver::RestartCapture()
{
    if (_captureDevice == nullptr || _captureDevice->restartCapture() == -1) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "RestartCapture fail");
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "RestartCapture success");
    return 0;
}

int32_t VideoCaptureIOSDeviceDriver::StopCapture()
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "StopCapture");
    if (_captureDevice == nullptr || _captureDevice->stopCapture() == -1) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "Stop Capture fail");
        return -1;
    }
    // A failed stop returns earlier and keeps the flag, so CaptureStarted goes on reporting the
    // previous state.
    _captureStarted = 0;
    return 0;
}

// Gives 0 whatever the session driver answers, and also when there is none, so the result says
// nothing about whether the preset was taken.
int32_t VideoCaptureIOSDeviceDriver::SetCaptureSessionPreset(const VideoCaptureCapability &capability)
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "SetCaptureSessionPreset ");
    if (_captureDevice != nullptr) {
        const SessionPresetChoice preset = _captureDevice->getBestMatchCapbility(capability);
        (void)_captureDevice->setCaptureSessionPreset(preset, capability.maxFPS);
    }
    return 0;
}

int32_t VideoCaptureIOSDeviceDriver::SetCapturePreviewDisplayMode(int32_t mode)
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "displayMode(%d)", mode);
    if (_captureDevice == nullptr || _captureDevice->SetCapturePreviewDisplayMode(mode) == -1) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "SetCapturePreviewDisplayMode fail displayMode(%d)", mode);
        return -1;
    }
    return 0;
}

int32_t VideoCaptureIOSDeviceDriver::SetCapturePreview(void *view)
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "pView(%p)", view);
    if (_captureDevice == nullptr || _captureDevice->SetCapturePreview(view) == -1) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "SetCapturePreview fail pView(%p)", view);
        return -1;
    }
    return 0;
}

// Follows the path of StartCapture for a new request, but leaves the auto modes and the started
// flag alone. Every failure is reported as -1. If no preset matches, the swap and rotation of the
// previous one stay in force.
int32_t VideoCaptureIOSDeviceDriver::DynamicSetCaptureParams(const VideoCaptureCapability &capability)
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "DynamicSetCaptureParams width %u, height %u, frameRate %u",
              capability.width, capability.height, capability.maxFPS);
    if (_captureDevice == nullptr) {
        return -1;
    }
    (void)_captureDevice->setRequestCapbility(capability);
    const SessionPresetChoice preset = _captureDevice->getBestMatchCapbility(capability);
    if (!preset.Valid()) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "not find best match capbility, not start capature!");
        return -1;
    }
    DecidePortraitSwap(preset);
    (void)SetCaptureOrientation(_orientationCode, _orientationExtension);
    if (_captureDevice->dynamicSetCapturePreset(preset, capability.maxFPS) == -1) {
        VME_TRACE(kTraceModule, kTraceError, _moduleId, "dynamicSetCapturePreset fail.");
        return -1;
    }
    (void)_captureDevice->getCurrentDevicePosition(_currentDevicePosition);
    return 0;
}

// Without a session driver the caller gets a default-constructed capability rather than an error.
VideoCaptureCapability VideoCaptureIOSDeviceDriver::CurrentCapability()
{
    if (_captureDevice == nullptr) {
        return VideoCaptureCapability();
    }
    return _captureDevice->getCaptureDeviceCurrentCapability();
}

int32_t VideoCaptureIOSDeviceDriver::CaptureStarted()
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "Capture Started");
    return _captureStarted;
}

// Keeps both arguments so that StartCapture and DynamicSetCaptureParams can apply them again, then
// sets the rotation from a fixed mapping: 5 gives 15, 10 gives 0, 15 gives 5, and any other code,
// 0 included, gives 10. The extension status is only stored and traced here; it does not alter the
// rotation.
int32_t VideoCaptureIOSDeviceDriver::SetCaptureOrientation(int32_t orientationCode, int32_t extensionStatus)
{
    (void)SetCaptureRotation(10);
    _orientationCode = orientationCode;
    _orientationExtension = extensionStatus;
    int32_t mapped = 10;
    switch (orientationCode) {
        case 5:
            mapped = 15;
            break;
        case 10:
            mapped = 0;
            break;
        case 15:
            mapped = 5;
            break;
        default:
            mapped = 10;
            break;
    }
    (void)SetCaptureRotation(mapped);
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "Set capture rotation:%d cvo status:%d", mapped, extensionStatus);
    return 0;
}

int32_t VideoCaptureIOSDeviceDriver::GetOrientedCapability(VideoCaptureCapability &capability)
{
    if (_captureDevice != nullptr) {
        // Read afresh on each call because the swap below writes into this same record; swapping a
        // kept value would turn it back on every second call.
        _orientedCapability = _captureDevice->getCaptureDeviceCurrentCapability();
    }
    // Tests the code as the caller gave it, not the mapped rotation. With the medium preset,
    // 480x360 becomes 360x480 for code 5 or 15 and stays 480x360 for code 10.
    if (_portraitSwap && _systemVersion >= 5.0F && (_orientationCode == 15 || _orientationCode == 5)) {
        const uint32_t width = _orientedCapability.width;
        _orientedCapability.width = _orientedCapability.height;
        _orientedCapability.height = width;
    }
    capability = _orientedCapability;
    return 0;
}

int32_t VideoCaptureIOSDeviceDriver::SetPreProcess(int32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "[_captureDevice enableBeauty:%d]", enable);
    return _captureDevice != nullptr ? _captureDevice->SetPreProcess(enable) : -1;
}

// If the allocation fails, _driver stays null and the object still exists; Init and the forwarding
// methods then answer -1.
VideoCaptureIOS::VideoCaptureIOS(int32_t id)
    : VideoCaptureImpl(id), _driver(new (std::nothrow) VideoCaptureIOSDeviceDriver(id)), _moduleId(id)
{
}

VideoCaptureIOS::~VideoCaptureIOS()
{
    // Has no effect when the driver could not be allocated; otherwise the driver's destructor
    // detaches it from its session.
    delete _driver;
}

int32_t VideoCaptureIOS::Init(int32_t id, const char *uniqueId)
{
    VME_TRACE(kTraceModule, kTraceInfo, id, "Init");
    _moduleId = id;
    return _driver != nullptr ? _driver->Init(id, uniqueId) : -1;
}

// Expands to two statements, the second a return, so it must stand last in a method body and never
// under an if without braces. The call text is pasted after the arrow, and its arguments are
// evaluated only when the driver exists.
#define FORWARD(name, call)                                              \
    VME_TRACE(kTraceModule, kTraceInfo, _moduleId, "%s", name);          \
    return _driver != nullptr ? _driver->call : -1

int32_t VideoCaptureIOS::StartCapture(const VideoCaptureCapability &capability)
{
    FORWARD("StartCapture", StartCapture(capability));
}

int32_t VideoCaptureIOS::StopCapture()
{
    FORWARD("StopCapture", StopCapture());
}

int32_t VideoCaptureIOS::SetCaptureSessionPreset(const VideoCaptureCapability &capability)
{
    FORWARD("SetCaptureSessionPreset", SetCaptureSessionPreset(capability));
}

int32_t VideoCaptureIOS::SetCapturePreviewDisplayMode(int32_t mode)
{
    FORWARD("SetCapturePreviewDisplayMode", SetCapturePreviewDisplayMode(mode));
}

int32_t VideoCaptureIOS::SetCapturePreview(void *view)
{
    FORWARD("SetCapturePreview", SetCapturePreview(view));
}

int32_t VideoCaptureIOS::DynamicSetCaptureParams(const VideoCaptureCapability &capability)
{
    FORWARD("DynamicSetCaptureParams", DynamicSetCaptureParams(capability));
}

int32_t VideoCaptureIOS::CaptureStarted()
{
    FORWARD("CaptureStarted", CaptureStarted());
}

int32_t VideoCaptureIOS::CaptureSettings(VideoCaptureCapability &settings)
{
    FORWARD("CaptureSettings", CaptureSettings(settings));
}

#undef FORWARD

int32_t VideoCaptureIOS::SetPreProcess(int32_t enable)
{
    // Written out instead of using FORWARD, so the wrapper adds no trace of its own; the driver
    // traces the call.
    return _driver != nullptr ? _driver->SetPreProcess(enable) : -1;
}

// Returns a module the caller owns and gives back through Destroy, or null on failure. A null id
// is accepted and treated like an empty one. The observer is registered before Init so that it is
// already in place while the camera is being selected.
VideoCaptureModule *Create(int32_t id, const char *uniqueId, int32_t *error, CapFailNotify *observer)
{
    char masked[1029] = {};
    GetMaskStr(uniqueId != nullptr ? uniqueId : "", masked, sizeof(masked));
    VME_TRACE(kTraceModule, kTraceInfo, id, "Create %s", masked);
    auto *module = new (std::nothrow) VideoCaptureIOSDeviceDriver(id);
    if (module == nullptr) {
        return nullptr;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id, "capFailNotify:%p", static_cast<void *>(observer));
    (void)module->RegisterCaptureFailCallback(observer);
    const int32_t result = module->Init(id, uniqueId);
    if (result != 0) {
        VME_TRACE(kTraceModule, kTraceError, id,
                  "could not Create for unique device %s, newCaptureModule->Init()!=0", masked);
        delete module;
        // The output is written for -2 alone. After a -1 the caller gets null with *error
        // unchanged, so it should set a starting value before the call.
        if (result == -2 && error != nullptr) {
            *error = -2;
        }
        // The object is already deleted, so clearing the pointer is what makes the shared return
        // below give null.
        module = nullptr;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id, "Module created for unique device %s", masked);
    return module;
}

void Destroy(VideoCaptureModule *module)
{
    VME_TRACE(kTraceModule, kTraceInfo, 0, "Destroy");
    delete module;
}

// Overwrites whatever factories are registered; InstallCameraCaptureUnlessInstalled is the variant
// that respects existing ones.
void InstallCameraCapture()
{
    SetCaptureDeviceInfoFactory(&CreateCameraDeviceInfo);
    SetCaptureModuleFactory(&CreateForEngine);
}

bool InstallCameraCaptureUnlessInstalled()
{
    // One foreign factory is enough to leave both slots alone, so this call never pairs the
    // camera's device list with another provider's modules, or the reverse.
    if (InstalledCaptureDeviceInfoFactory() != nullptr || InstalledCaptureModuleFactory() != nullptr) {
        return false;
    }
    InstallCameraCapture();
    return true;
}

void RemoveCameraCapture()
{
    // Each slot is cleared only if it still holds this module's function, so a factory registered
    // later by someone else survives. Modules already created are not affected.
    if (InstalledCaptureDeviceInfoFactory() == &CreateCameraDeviceInfo) {
        SetCaptureDeviceInfoFactory(nullptr);
    }
    if (InstalledCaptureModuleFactory() == &CreateForEngine) {
        SetCaptureModuleFactory(nullptr);
    }
}

}  // namespace videocapturemodule
}  // namespace vme_engine
