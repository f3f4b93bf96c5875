// The capturer's control surface: start and stop, capture parameters,
// callback-driven reconfiguration, processing switches, hooks, observer,
// statistics, the substitute device image and the module forwards.
#include <string.h>

#include <atomic>
#include <new>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_capturer.h"

namespace vme_engine {

namespace {

// Works in two modes: with a capture module, control calls are passed to it; without one (push or
// pull source), the object's own flag and input fields hold the state. SetCaptureParam stores the
// request in _captureParams, and StartCapture later turns it into the module's capability or the
// pull source's input size. Denoising and deflickering share one processing module, created on
// first need and destroyed when its reference count falls back to zero. _deliverCs guards hooks,
// processing module and pre-process figures, _captureCs the input description and pull buffer, and
// _observerCs the observer. The pointer below is process-wide, hence atomic.
std::atomic<CapturerProcessingFactory> g_processingFactory{nullptr};

// Fallbacks for SetCaptureParam, used one by one for each value that neither the request nor the
// frame callbacks supply.
constexpr uint32_t kDefaultWidth = 352;
constexpr uint32_t kDefaultHeight = 288;
constexpr uint32_t kDefaultFrameRate = 30;

// A request counts as explicit only when all three values are set. A single zero, as in 640x480 at
// 0 fps, makes it incomplete, and the preferences of the frame callbacks are consulted instead.
bool Complete(const CaptureCapability &params)
{
    return params.width != 0 && params.height != 0 && params.maxFPS != 0;
}

}  // namespace

// Affects only modules created afterwards; a capturer that already holds a processing module keeps
// it.
void SetCapturerProcessingFactoryForTest(CapturerProcessingFactory factory)
{
    g_processingFactory.store(factory);
}

// May return null, so callers check the result before they use or count the module.
VideoProcessingModule *ViECapturer::CreateProcessingModule()
{
    // Loaded once, so the pointer that is tested is also the one called, even if another thread
    // swaps the factory in between.
    CapturerProcessingFactory factory = g_processingFactory.load();
    if (factory != nullptr) {
        return factory(TraceId());
    }
    return VideoProcessingModule::Create(TraceId(), 0);
}

int ViECapturer::DeregisterFrameCallback(const ViEFrameCallback *callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return ViEFrameProviderBase::DeregisterFrameCallback(callback);
}

// A null callback is reported as registered without asking the base class, whereas
// DeregisterFrameCallback answers null with -1.
bool ViECapturer::IsFrameCallbackRegistered(const ViEFrameCallback *callback)
{
    if (callback == nullptr) {
        return true;
    }
    return ViEFrameProviderBase::IsFrameCallbackRegistered(callback);
}

// Reacts to a change in the set of callbacks by comparing what they now prefer with what the
// module is running, and restarts capture on a difference. Returns 0 on every path, restart or
// not.
int ViECapturer::FrameCallbackChanged()
{
    // An explicit size and rate from SetCaptureParam outrank the callbacks' wishes, so a complete
    // request ends the matter here. The device configuration flag must also be set and a module
    // must be running.
    if (!_capDevCfgStatus.load() || !Started() || Complete(_captureParams) || _captureModule == nullptr) {
        return 0;
    }
    VideoCaptureCapability current;
    // Preset to unknown, so that the codec test below sees a known codec only if CaptureSettings
    // filled one in.
    current.rawType = kVideoRawUnknown;
    current.codecType = kVideoCodecUnknown;
    _captureModule->CaptureSettings(current);
    int width = 0;
    int height = 0;
    int frameRate = 0;
    GetPreferedFrameSettings(width, height, frameRate);
    // A preference lacking any of the three values is no basis for a restart.
    if (width == 0 || height == 0 || frameRate == 0) {
        return 0;
    }
    // One difference is enough: a module running 640x480 at 15 fps is restarted when the callbacks
    // prefer 640x480 at 30. A module delivering a known codec type is restarted even if size and
    // rate agree.
    if (static_cast<uint32_t>(width) != current.width || static_cast<uint32_t>(height) != current.height ||
        static_cast<uint32_t>(frameRate) != current.maxFPS || current.codecType != kVideoCodecUnknown) {
        StopProc();
        StartCapture();
    }
    return 0;
}

int32_t ViECapturer::IncomingFrame(uint8_t * /*data*/, uint32_t /*length*/, uint16_t width, uint16_t height,
                                   int32_t /*rawType*/, uint64_t captureTime)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ExternalCapture::IncomingFrame width %d, height %d, captureTime %u",
              width, height, static_cast<uint32_t>(captureTime));
    VME_TRACE(kTraceModule, kTraceError, TraceId(), "_externalCaptureModule is NULL");
    return -1;
}

// The value is always 0; a null pointer is accepted and still gives success.
int32_t ViECapturer::GetExternalValue(int32_t *value)
{
    if (value != nullptr) {
        *value = 0;
    }
    return 0;
}

// Starting twice is harmless: the second call returns 0 without touching the module. The started
// flag is set only after the module accepted the start, so a failed start can simply be repeated.
int32_t ViECapturer::StartCapture()
{
    if (_captureStarted.load()) {
        return 0;
    }
    if (_withoutModule) {
        // Only a pull source takes its input size and type from the stored parameters, under
        // _captureCs, and it does so before the started flag is set. For pushed frames nothing but
        // the flag changes.
        if (_frameSource != nullptr) {
            CriticalSectionScope capture(_captureCs);
            _inputWidth = _captureParams.width;
            _inputHeight = _captureParams.height;
            _inputRawType = static_cast<int32_t>(_captureParams.rawType);
        }
        _captureStarted.store(true);
        return 0;
    }
    if (_captureModule == nullptr) {
        return -1;
    }
    VideoCaptureCapability capability;
    capability.width = _captureParams.width;
    capability.height = _captureParams.height;
    capability.maxFPS = _captureParams.maxFPS;
    capability.rawType = static_cast<int32_t>(_captureParams.rawType);
    // A nonzero _frameType selects that coded stream; StopProc uses the same field to stop the
    // matching one.
    capability.codecType = _frameType != 0 ? _frameType : kVideoCodecUnknown;
    // The interlaced setting travels in reserved[1], not in the interlaced field, which
    // SetCaptureParam does not take over from the caller.
    capability.interlaced = static_cast<int32_t>(_captureParams.reserved[1]);
    capability.eCapSource = static_cast<int32_t>(_captureParams.captureSource);
    const int32_t result = _captureModule->StartCapture(capability);
    if (result == 0) {
        _captureStarted.store(true);
    }
    return result;
}

// Stops the module first and clears the flag last. If the module refuses, its error is returned
// and the flag stays set, so a later call tries again instead of reporting that capture is already
// stopped.
int32_t ViECapturer::StopProc()
{
    if (!_captureStarted.load()) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "capture already stopped");
        return 0;
    }
    {
        // The lock covers only this reset and is released before the module is called, so the
        // module's stop does not run under _deliverCs.
        CriticalSectionScope deliver(_deliverCs);
        _lastNotifiedWidth = 0;
        _lastNotifiedHeight = 0;
    }
    if (_captureModule != nullptr) {
        const int32_t result =
            _frameType != 0 ? _captureModule->StopCaptureFrameType(_frameType) : _captureModule->StopCapture();
        if (result != 0) {
            return result;
        }
    }
    _captureStarted.store(false);
    return 0;
}

// With a module the answer comes from the module itself, not from _captureStarted, so the two can
// differ if the module stops on its own.
bool ViECapturer::Started()
{
    if (_withoutModule) {
        return _captureStarted.load();
    }
    return _captureModule != nullptr && _captureModule->CaptureStarted() != 0;
}

// Also reached from OnRestartCamera. Success sets the started flag even if capture was stopped
// before, so that a following StopProc does reach the module.
int32_t ViECapturer::Restart()
{
    if (_captureModule == nullptr) {
        return -1;
    }
    const int32_t result = _captureModule->RestartCapture();
    if (result == 0) {
        _captureStarted.store(true);
    }
    return result;
}

// Checks the size, grows the pull buffer, stores the request and then, if capture is running and
// the size changed, reconfigures the module. Both error exits before the store leave the old
// parameters and buffer in force.
int32_t ViECapturer::SetCaptureParam(const CaptureCapability &capability)
{
    // Bounds the frame at four bytes per pixel in 64-bit arithmetic. In 32 bits 32768x32768x4
    // would wrap to 0 and pass the test.
    const uint64_t bytes = static_cast<uint64_t>(capability.width) * capability.height * 4u;
    if (bytes > 0x7FFFFFEFu) {
        VME_TRACE(kTraceModule, kTraceError, id_, "size:%d <= 0", -1);
        return -1;
    }
    const uint32_t size = CalcBufferSize(RawVideoTypeToVideoType(static_cast<int32_t>(capability.rawType)),
                                         capability.width, capability.height);
    {
        CriticalSectionScope capture(_captureCs);
        // The buffer only grows; a smaller frame reuses the larger allocation. The new block is
        // obtained before the old one is freed, so a failed allocation keeps a valid buffer with a
        // matching size.
        if (size != 0 && size > _pullBufferSize) {
            auto *buffer = static_cast<uint8_t *>(AlignedMalloc(size));
            if (buffer == nullptr) {
                VME_TRACE(kTraceModule, kTraceError, id_, "allocate frame(size: %d) failed!", size);
                return -1;
            }
            AlignedFree(_pullBuffer);
            _pullBuffer = buffer;
            _pullBufferSize = size;
        }
    }
    // Has to be computed before _captureParams is overwritten, or the comparison would always be
    // true. Frame rate and raw type are not part of it.
    const bool sameSize = capability.width == _captureParams.width && capability.height == _captureParams.height;
    // These two fields survive the assignment below; the caller's values for them are dropped, and
    // GetCaptureParams returns the kept ones.
    const uint32_t expectedDelay = _captureParams.expectedCaptureDelay;
    const uint32_t interlacedKept = _captureParams.interlaced;
    _captureParams = capability;
    _captureParams.expectedCaptureDelay = expectedDelay;
    _captureParams.interlaced = interlacedKept;
    // While capture is stopped, or when the size is unchanged, the module gets only a session
    // preset, whose result is ignored. Going from 640x480 at 15 fps to 640x480 at 30 therefore
    // takes this path even during capture.
    if (!_captureStarted.load() || sameSize) {
        if (_captureModule != nullptr) {
            VideoCaptureCapability preset;
            preset.width = capability.width;
            preset.height = capability.height;
            preset.maxFPS = capability.maxFPS;
            (void)_captureModule->SetCaptureSessionPreset(preset);
        }
        VME_TRACE(kTraceModule, kTraceInfo, id_, "no need to DynamicSetCaptureParams ");
        return 0;
    }
    if (_captureModule == nullptr) {
        return 0;
    }
    VideoCaptureCapability dynamic;
    // A complete request is passed on as it is. Otherwise each value falls back separately: with
    // callbacks preferring 640x480 at rate 0, the module is asked for 640x480 at 30 fps in I420.
    if (Complete(_captureParams)) {
        dynamic.width = _captureParams.width;
        dynamic.height = _captureParams.height;
        dynamic.maxFPS = _captureParams.maxFPS;
        dynamic.rawType = static_cast<int32_t>(_captureParams.rawType);
        dynamic.interlaced = static_cast<int32_t>(_captureParams.reserved[1]);
    } else {
        int width = 0;
        int height = 0;
        int frameRate = 0;
        GetPreferedFrameSettings(width, height, frameRate);
        dynamic.width = width != 0 ? static_cast<uint32_t>(width) : kDefaultWidth;
        dynamic.height = height != 0 ? static_cast<uint32_t>(height) : kDefaultHeight;
        dynamic.maxFPS = frameRate != 0 ? static_cast<uint32_t>(frameRate) : kDefaultFrameRate;
        dynamic.rawType = kVideoRawI420;
    }
    dynamic.codecType = kVideoCodecUnknown;
    dynamic.eCapSource = static_cast<int32_t>(_captureParams.captureSource);
    return _captureModule->DynamicSetCaptureParams(dynamic);
}

int32_t ViECapturer::GetCaptureParams(CaptureCapability &capability) const
{
    capability = _captureParams;
    return 0;
}

// Returns -2 when no processing module can be created. The beauty switch has been handled by then
// and keeps its new value.
int32_t ViECapturer::SetProcessParams(const CaptureProcessParams &params)
{
    CriticalSectionScope deliver(_deliverCs);
    const int32_t beauty = static_cast<int32_t>(params.faceBeauty);
    // The module is told only when the value changes, so repeated calls with the same setting cost
    // it nothing.
    if (beauty != _beautyEnabled) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "set face beauty param, bFaceBeauty=%d", beauty);
        if (_captureModule != nullptr) {
            _captureModule->SetPreProcess(beauty);
        }
        _beautyEnabled = beauty;
    }
    // Creates the module without adding to _imageProcRefCount, so it can exist while the count is
    // 0.
    if (_imageProcModule == nullptr) {
        _imageProcModule = CreateProcessingModule();
        if (_imageProcModule == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "FAILED to create VideoProcessingModule object!!!");
            return -2;
        }
    }
    VPMProcessParams settings{};
    return _imageProcModule->SetProcessParams(settings);
}

int32_t ViECapturer::SetCapturePreviewDisplayMode(int32_t mode)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "displayMode (%d)", mode);
    return _captureModule != nullptr ? _captureModule->SetCapturePreviewDisplayMode(mode) : 0;
}

int32_t ViECapturer::SetCapturePreview(void *view)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "pView (%p)", view);
    return _captureModule != nullptr ? _captureModule->SetCapturePreview(view) : 0;
}

// Translates degrees to an orientation code: 90 gives 5, 180 gives 10, 270 gives 15. Other values,
// such as 0, 45 or -90, give 0. The code is stored even without a module, so Rotation() reports it
// for every kind of source.
int32_t ViECapturer::SetRotateCapturedFrames(int32_t degrees)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "rotation:%d", degrees);
    int32_t code = 0;
    if (degrees == 270) {
        code = 15;
    } else if (degrees == 180) {
        code = 10;
    } else if (degrees == 90) {
        code = 5;
    }
    _rotation.store(code);
    if (_captureModule != nullptr) {
        return _captureModule->SetCaptureOrientation(code, 0);
    }
    return 0;
}

// Without a module this returns 0, as do the preview, deinterleave and input hook setters around
// it; success therefore does not prove that anything was applied.
int32_t ViECapturer::RotateCamera(int32_t fixedLayout, int32_t rotatePreview)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "bFixedLayout:%d bRotatePreview:%d", fixedLayout, rotatePreview);
    return _captureModule != nullptr ? _captureModule->RotateCamera(fixedLayout, rotatePreview) : 0;
}

int32_t ViECapturer::SetDeinterleave(int32_t mode)
{
    return _captureModule != nullptr ? _captureModule->SetDeinterleave(mode) : 0;
}

int32_t ViECapturer::SetCapInputDataHook(DataHook *hook)
{
    return _captureModule != nullptr ? _captureModule->SetInputDataHook(hook) : 0;
}

int32_t ViECapturer::SetCapInputPreRecord(DataHook *recorder)
{
    return _captureModule != nullptr ? _captureModule->SetInputPreRecord(recorder) : 0;
}

const char *ViECapturer::CurrentDeviceName()
{
    if (_captureModule == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "_captureModule is NULL");
        return nullptr;
    }
    return _captureModule->CurrentDeviceName();
}

// Without a module the size and raw type come from the input fields, read together under
// _captureCs, and maxFPS is left as the caller had it.
int32_t ViECapturer::CurrentDeviceCfgCap(CaptureCapability &capability)
{
    if (_withoutModule) {
        CriticalSectionScope capture(_captureCs);
        capability.width = _inputWidth;
        capability.height = _inputHeight;
        capability.rawType = static_cast<uint32_t>(_inputRawType);
        capability.codecType = kViECodecUnknownType;
        return 0;
    }
    if (_captureModule == nullptr) {
        return -1;
    }
    const VideoCaptureCapability current = _captureModule->CurrentCapability();
    // A current capability of 0x0 is taken to mean that the device has no configuration yet.
    if (current.width == 0 && current.height == 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "pstVideoCaptureCap is NULL");
        return -1;
    }
    capability.width = current.width;
    capability.height = current.height;
    capability.rawType = static_cast<uint32_t>(current.rawType);
    capability.codecType = static_cast<uint32_t>(current.codecType);
    // The rate is the one requested through SetCaptureParam, not one reported by the device.
    capability.maxFPS = _captureParams.maxFPS;
    return 0;
}

// Combines the capturer's own figures with the module's counters. The structure is filled in even
// when the module reports an error, so check the return value before relying on the module's part.
int32_t ViECapturer::GetChrCapStatistics(ChrCapStatistics &statistics)
{
    if (_captureModule == nullptr) {
        return -1;
    }
    {
        CriticalSectionScope deliver(_deliverCs);
        statistics.capValue1 = _preProcessAvgMs;
        statistics.capValue2 = _preProcessMaxMs;
    }
    // Both rates come from the same output counter.
    statistics.beforePreprocessFps = _outputFps.load();
    statistics.afterPreprocessFps = _outputFps.load();
    statistics.capToPreProcessDelay = static_cast<uint32_t>(_captureDelayMs.load());
    // Zeroed first, so counters that the module does not write read as 0.
    CaptureStatistics module{};
    const int32_t result = _captureModule->GetChrCapStatistics(&module);
    statistics.outCapFrames = module.incomingFrames;
    statistics.capOvertimeCount = module.lateFrames;
    statistics.capValue3 = module.callerField;
    return result;
}

int32_t ViECapturer::SetChrCapStatistics(const uint32_t *intervalMs)
{
    return _captureModule != nullptr ? _captureModule->SetChrCapStatistics(intervalMs) : -1;
}

// Denoising holds one reference on the processing module while it is on. Enabling twice, or
// disabling when off, is an error, unlike EnableDeflickering, which accepts both. The reference
// calls take _deliverCs again on the same thread, so that lock must be re-entrant.
int32_t ViECapturer::EnableDenoising(bool enable)
{
    CriticalSectionScope deliver(_deliverCs);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(captureDeviceId: %d, enable: %d)", id_, enable ? 1 : 0);
    if (enable) {
        if (_denoisingEnabled) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "denoising already enabled");
            return -1;
        }
        _denoisingEnabled = true;
        if (IncImageProcRefCount() != 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "IncImageProcRefCount()==0");
            return -1;
        }
        return 0;
    }
    if (!_denoisingEnabled) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "denoising not enabled");
        return -1;
    }
    _denoisingEnabled = false;
    DecImageProcRefCount();
    return 0;
}

int32_t ViECapturer::EnableDeflickering(bool enable)
{
    CriticalSectionScope deliver(_deliverCs);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(captureDeviceId: %d, enable: %d)", id_, enable ? 1 : 0);
    VPMProcessParams settings{};
    settings.mask = kVpmDeflickeringBit;
    settings.deflickering = enable ? 1 : 0;
    if (enable) {
        // The statistics object doubles as the enabled flag: non-null means that deflickering is
        // on and holds one reference.
        if (_deflickerFrameStats != nullptr) {
            return 0;
        }
        _deflickerFrameStats = new (std::nothrow) FrameStats();
        if (_deflickerFrameStats == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "FAILED to create _deflickerFrameStats!");
            return -1;
        }
        if (IncImageProcRefCount() != 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "IncImageProcRefCount()==0");
            // Undoes the allocation, because a leftover object would make the next call believe
            // deflickering is already on.
            delete _deflickerFrameStats;
            _deflickerFrameStats = nullptr;
            return -1;
        }
        // No null check is needed: a successful IncImageProcRefCount guarantees the module, and
        // _deliverCs is still held.
        _imageProcModule->SetProcessParams(settings);
        return 0;
    }
    if (_deflickerFrameStats != nullptr) {
        delete _deflickerFrameStats;
        _deflickerFrameStats = nullptr;
        // The module must be told before the reference is dropped, since DecImageProcRefCount may
        // destroy it.
        if (_imageProcModule != nullptr) {
            _imageProcModule->SetProcessParams(settings);
        }
        DecImageProcRefCount();
    }
    return 0;
}

// The count rises only once a module exists, so a failed call must not be paired with
// DecImageProcRefCount.
int32_t ViECapturer::IncImageProcRefCount()
{
    CriticalSectionScope deliver(_deliverCs);
    if (_imageProcModule == nullptr) {
        _imageProcModule = CreateProcessingModule();
        if (_imageProcModule == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "could not create video processing module");
            return -1;
        }
    }
    ++_imageProcRefCount;
    return 0;
}

// With denoising and deflickering both on the count is 2; switching one off leaves 1 and the
// module stays, switching off the other reaches 0 and destroys it. Surplus calls at 0 are ignored,
// so the count never goes negative.
int32_t ViECapturer::DecImageProcRefCount()
{
    CriticalSectionScope deliver(_deliverCs);
    if (_imageProcRefCount <= 0) {
        return 0;
    }
    if (--_imageProcRefCount == 0 && _imageProcModule != nullptr) {
        VideoProcessingModule::Destroy(&_imageProcModule);
    }
    return 0;
}

bool ViECapturer::HasProcessingModule()
{
    CriticalSectionScope deliver(_deliverCs);
    return _imageProcModule != nullptr;
}

// Holds one observer at a time; a second registration fails until DeRegisterObserver has run. The
// pointer is stored before the module's callbacks are enabled, so the first event already finds
// it. The lock is released before the module is called.
int32_t ViECapturer::RegisterObserver(ViECaptureObserver *observer)
{
    {
        CriticalSectionScope guard(_observerCs);
        if (_observer != nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "Observer already registered");
            return -1;
        }
        _observer = observer;
    }
    if (_captureModule != nullptr) {
        _captureModule->RegisterCaptureCallback(this);
        _captureModule->EnableFrameRateCallback(true);
        _captureModule->EnableNoPictureAlarm(true);
    }
    return 0;
}

int32_t ViECapturer::DeRegisterObserver()
{
    CriticalSectionScope guard(_observerCs);
    if (_observer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "No observer registered");
        return -1;
    }
    // The event sources are switched off before the pointer is cleared.
    if (_captureModule != nullptr) {
        _captureModule->EnableFrameRateCallback(false);
        _captureModule->EnableNoPictureAlarm(false);
        _captureModule->DeRegisterCaptureCallback();
    }
    _observer = nullptr;
    return 0;
}

bool ViECapturer::HasObserver()
{
    CriticalSectionScope guard(_observerCs);
    return _observer != nullptr;
}

// The observer is called with _observerCs held, so DeRegisterObserver on another thread cannot
// return while a notification is still running. After it returns, the observer gets no more calls
// from here.
void ViECapturer::OnCaptureFrameRate(int32_t id, uint32_t frameRate)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "id:%d frameRate:%d", id, frameRate);
    CriticalSectionScope guard(_observerCs);
    if (_observer != nullptr) {
        // The observer's interface takes the rate in 8 bits, so values up to 255 arrive unchanged.
        _observer->CapturedFrameRate(id_, static_cast<uint8_t>(frameRate));
    }
}

void ViECapturer::OnNoPictureAlarm(int32_t id, int32_t alarm)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "OnNoPictureAlarm:%d", alarm);
    CriticalSectionScope guard(_observerCs);
    if (_observer != nullptr) {
        _observer->NoPictureAlarm(id, alarm != 0);
    }
}

// Replaces whatever hook was set; null clears it. SetCapOutPreRecord stores its recorder in this
// same slot, so the two displace each other, and DeregisterCapDataHook removes either.
int32_t ViECapturer::RegisterCapDataHook(DataHook *hook)
{
    CriticalSectionScope deliver(_deliverCs);
    _capDataHook = hook;
    return 0;
}

// Hook and format change under one lock, so code holding _deliverCs never sees a new hook with an
// old format.
int32_t ViECapturer::RegisterCapDataRenderHook(DataHook *hook, uint32_t format)
{
    CriticalSectionScope deliver(_deliverCs);
    _capDataRenderHook = hook;
    _captureRenderFormat = format;
    return 0;
}

int32_t ViECapturer::RegisterCapFirFrame(CapFirFrame *notifier)
{
    CriticalSectionScope deliver(_deliverCs);
    _capFirFrame = notifier;
    return 0;
}

int32_t ViECapturer::DeregisterCapFail()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ViECapturer::RegisterCapFail DeregisterCapFail:%p",
              static_cast<void *>(_capFailNotify));
    if (_captureModule != nullptr) {
        _captureModule->DeRegisterCaptureFailCallback();
    }
    _capFailNotify = nullptr;
    return 0;
}

int32_t ViECapturer::DeregisterCapFirFrame()
{
    CriticalSectionScope deliver(_deliverCs);
    _capFirFrame = nullptr;
    return 0;
}

int32_t ViECapturer::DeregisterCapDataHook()
{
    CriticalSectionScope deliver(_deliverCs);
    _capDataHook = nullptr;
    return 0;
}

int32_t ViECapturer::DeregisterCapDataRenderHook()
{
    CriticalSectionScope deliver(_deliverCs);
    _capDataRenderHook = nullptr;
    return 0;
}

// Widths that are a multiple of 16 go straight to the module. Others are copied into a padded I420
// frame; the source planes must be tightly packed, with no padding at the row ends.
int32_t ViECapturer::SetCaptureDeviceImage(const VideoFrame &frame)
{
    if (_captureModule == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "_captureModule is NULL");
        return -1;
    }
    const uint32_t width = frame.Width();
    const uint32_t height = frame.Height();
    if (width % 16 == 0) {
        return _captureModule->SetDeviceImage(frame, 1);
    }
    // The picture is centred in a frame whose width is the next multiple of
    // 16 (and whose height is even): black luma and neutral chroma around it.
    const uint32_t chromaWidth = (width + 1) / 2;
    // Chroma sizes round up for odd dimensions. A 100x75 picture has 50x38 chroma planes and needs
    // 7500 + 2 * 1900 = 11300 bytes; a shorter buffer is refused, as the copy loops would read
    // past its end.
    const uint32_t chromaHeight = (height + 1) / 2;
    const uint64_t sourceBytes = static_cast<uint64_t>(width) * height + 2ull * chromaWidth * chromaHeight;
    if (frame.Buffer() == nullptr || height == 0 || frame.Length() < sourceBytes) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "device image of %ux%u has %u bytes", width, height,
                  frame.Length());
        return -1;
    }
    // The width is not a multiple of 16 here, so this adds 1 to 15 columns. 100x75 becomes 112x76,
    // which takes 12768 bytes.
    const uint32_t paddedWidth = width + 16 - width % 16;
    const uint32_t paddedHeight = height + (height % 2);
    const uint64_t paddedBytes = static_cast<uint64_t>(paddedWidth) * paddedHeight * 3 / 2;
    VideoFrame padded;
    // The bound is tested before the cast to 32 bits, and it also keeps the 32-bit offsets
    // computed below from wrapping.
    if (paddedBytes > 0x7FFFFFEFu || padded.VerifyAndAllocate(static_cast<uint32_t>(paddedBytes)) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "VerifyAndAllocate() failed!size=%d",
                  static_cast<int>(paddedBytes));
        return -1;
    }
    uint8_t *target = padded.Buffer();
    const uint32_t lumaBytes = paddedWidth * paddedHeight;
    const uint32_t paddedChromaWidth = paddedWidth / 2;
    memset(target, 0, lumaBytes);
    memset(target + lumaBytes, 128, static_cast<size_t>(paddedBytes) - lumaBytes);
    const uint8_t *source = frame.Buffer();
    // For 100 in 112 columns the picture starts at column 6. An odd difference leaves the extra
    // column on the right. Rows start at 0, so the row added for an odd height stays black at the
    // bottom.
    const uint32_t lumaOffset = (paddedWidth - width) / 2;
    for (uint32_t row = 0; row < height; ++row) {
        memcpy(target + row * paddedWidth + lumaOffset, source + row * width, width);
    }
    // Half the luma margin, because chroma has half the resolution: 12 / 4 = 3, and 3 + 50 columns
    // fit in the 56 of the padded plane. At the tightest, one column of padding, the offset is 0
    // and the chroma row fills the plane exactly.
    const uint32_t chromaOffset = (paddedWidth - width) / 4;
    const uint32_t paddedChromaPlane = paddedChromaWidth * (paddedHeight / 2);
    // Handles the two chroma planes, which follow the luma plane one after the other in both
    // buffers.
    for (int plane = 0; plane < 2; ++plane) {
        const uint8_t *sourcePlane = source + width * height + plane * chromaWidth * chromaHeight;
        uint8_t *targetPlane = target + lumaBytes + plane * paddedChromaPlane;
        for (uint32_t row = 0; row < chromaHeight; ++row) {
            memcpy(targetPlane + row * paddedChromaWidth + chromaOffset, sourcePlane + row * chromaWidth, chromaWidth);
        }
    }
    padded.SetLength(static_cast<uint32_t>(paddedBytes));
    padded.SetWidth(paddedWidth);
    padded.SetHeight(paddedHeight);
    return _captureModule->SetDeviceImage(padded, 1);
}

}  // namespace vme_engine
