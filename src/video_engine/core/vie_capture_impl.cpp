// The engine's capture interface.
#include "video_engine/core/vie_capture_impl.h"

#include "video_engine/channel/vie_encoder.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_channel_manager.h"
#include "video_engine/core/vie_input_manager.h"

namespace vme_engine {

#define CAP_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

namespace {

// Capture ids as the input manager hands capturers out.
constexpr int32_t kFirstCaptureId = 4097;
constexpr int32_t kLastCaptureId = 4351;
constexpr uint32_t kRawTypeRgba = 15;
constexpr uint32_t kCodecTypeNone = 23;

}  // namespace

uint32_t ViEIncomingFrameLength(uint32_t width, uint32_t height, uint32_t rawType)
{
    const uint64_t area = static_cast<uint64_t>(width) * height;
    const uint64_t length = rawType == kRawTypeRgba ? area * 4 : area * 3 / 2;
    return length > UINT32_MAX ? 0 : static_cast<uint32_t>(length);
}

ViECaptureImpl::ViECaptureImpl() : hookLock_(CriticalSectionWrapper::CreateCriticalSection())
{
    CAP_TRACE(kTraceInfo, InstanceId(), "ViECaptureImpl::ViECaptureImpl() Ctor");
}

ViECaptureImpl::~ViECaptureImpl()
{
    CAP_TRACE(kTraceInfo, InstanceId(), "ViECaptureImpl::~ViECaptureImpl() Dtor");
}

int32_t ViECaptureImpl::Release()
{
    CAP_TRACE(kTraceInfo, InstanceId(), "ViECapture::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        CAP_TRACE(kTraceWarning, InstanceId(), "ViECapture release too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    CAP_TRACE(kTraceInfo, InstanceId(), "ViECapture reference count: %d", count);
    return count;
}

bool ViECaptureImpl::Ready()
{
    if (IsInitialized()) {
        return true;
    }
    SetLastError(kViEErrorNotInitialized);
    CAP_TRACE(kTraceError, TraceId(), "ViE instance %d not initialized", InstanceId());
    return false;
}

template <typename Op>
int32_t ViECaptureImpl::OnCapture(int32_t captureId, const char *missing, Op op)
{
    ViEInputManagerReadScope scope(*input_manager());
    ViECapturer *capturer = scope.Capture(captureId);
    if (capturer == nullptr) {
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceError, TraceId(captureId), missing,
                   captureId);
        SetLastError(kViECaptureDeviceDoesNotExist);
        return -1;
    }
    return op(*capturer);
}

// Device form.

int32_t ViECaptureImpl::NumberOfCaptureDevices()
{
    CAP_TRACE(kTraceDebug, TraceId(), "NumberOfCaptureDevices");
    if (!Ready()) {
        return -1;
    }
    return input_manager()->NumberOfCaptureDevices();
}

int32_t ViECaptureImpl::GetCaptureDevice(uint32_t index, char *name, uint32_t nameSize, char *uniqueId,
                                         uint32_t idSize)
{
    CAP_TRACE(kTraceDebug, TraceId(), "(listNumber: %d)", static_cast<int>(index));
    if (!Ready()) {
        return -1;
    }
    if (input_manager()->GetDeviceName(index, name, nameSize, uniqueId, idSize, nullptr, 0) != 0) {
        SetLastError(kViECaptureDeviceUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViECaptureImpl::AllocateCaptureDevice(const char *uniqueId, uint32_t idSize, uint32_t captureId,
                                              int32_t reserved)
{
    CAP_TRACE(kTraceInfo, TraceId(), "AllocateCaptureDevice");
    if (!Ready()) {
        return -1;
    }
    const int32_t id = static_cast<int32_t>(captureId);
    const int32_t result = input_manager()->CreateCaptureDevice(uniqueId, idSize, id, reserved, capFail_);
    if (result != 0) {
        CAP_TRACE(kTraceError, TraceId(), "CreateCaptureDevice failed, result:%d", result);
        SetLastError(result);
        return result == kViECaptureDeviceAlreadyAllocated || result == kViECaptureDeviceModuleUnavailable ? result
                                                                                                          : -1;
    }
    if (uniqueId != nullptr && capFail_ != nullptr) {
        capFailCaptureId_ = id;
    }
    return 0;
}

int32_t ViECaptureImpl::AllocateExternalCaptureDevice(int32_t captureId, void *&externalCapture)
{
    CAP_TRACE(kTraceInfo, TraceId(), "AllocateExternalCaptureDevice");
    if (!Ready()) {
        return -1;
    }
    ViEExternalCapture *external = nullptr;
    const int32_t result = input_manager()->CreateExternalCaptureDevice(external, captureId);
    if (result != 0) {
        SetLastError(result);
        return -1;
    }
    externalCapture = external;
    return 0;
}

int32_t ViECaptureImpl::NumberOfCapabilities(const char *uniqueId, uint32_t idSize)
{
    if (uniqueId != nullptr && idSize != 0) {
        char masked[1029] = {};
        GetMaskStr(uniqueId, masked, sizeof(masked));
        CAP_TRACE(kTraceInfo, TraceId(), "captureDeviceName:%s", masked);
    }
    if (!Ready()) {
        return -1;
    }
    return input_manager()->NumberOfCaptureCapabilities(uniqueId);
}

int32_t ViECaptureImpl::GetCaptureCapability(const char *uniqueId, uint32_t idSize, uint32_t index,
                                             CaptureCapability &capability)
{
    CAP_TRACE(kTraceInfo, TraceId(), "GetCaptureCapability");
    if (uniqueId == nullptr || idSize == 0) {
        SetLastError(kViECaptureInvalidParameter);
        CAP_TRACE(kTraceError, TraceId(), "err param");
        return -1;
    }
    if (!Ready()) {
        return -1;
    }
    if (input_manager()->GetCaptureCapability(uniqueId, index, capability) != 0) {
        SetLastError(kViECaptureDeviceUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViECaptureImpl::GetOrientation(const char *uniqueId, uint32_t &orientation)
{
    if (uniqueId != nullptr) {
        char masked[1029] = {};
        GetMaskStr(uniqueId, masked, sizeof(masked));
        CAP_TRACE(kTraceInfo, TraceId(), "captureDeviceName:%s", masked);
    }
    if (!IsInitialized()) {
        SetLastError(kViEErrorNotInitialized);
        CAP_TRACE(kTraceError, TraceId(), "%s - ViE instance %d not initialized", __FUNCTION__, InstanceId());
        return -1;
    }
    int32_t degrees = static_cast<int32_t>(orientation);
    if (input_manager()->GetOrientation(uniqueId, degrees) != 0) {
        CAP_TRACE(kTraceError, TraceId(), "GetOrientation failed");
        SetLastError(kViECaptureDeviceUnknownError);
        return -1;
    }
    orientation = static_cast<uint32_t>(degrees);
    return 0;
}

// Capture form.

int32_t ViECaptureImpl::ReleaseCaptureDevice(int32_t captureId)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    {
        ViEInputManagerReadScope scope(*input_manager());
        if (scope.Capture(captureId) == nullptr) {
            CAP_TRACE(kTraceError, TraceId(captureId), "Capture device %d doesn't exist", captureId);
            SetLastError(kViECaptureDeviceDoesNotExist);
            return -1;
        }
    }
    const int32_t result = input_manager()->DestroyCaptureDevice(captureId);
    if (result != 0) {
        SetLastError(result);
        return -1;
    }
    return 0;
}

int32_t ViECaptureImpl::ConnectCaptureDevice(int32_t captureId, int32_t channel)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d, videoChannel: %d)", captureId, channel);
    // The channel manager's lock before the input manager's, the order every
    // other caller that holds both takes them in.
    ViEChannelManagerReadScope channelScope(*channel_manager());
    ViEInputManagerReadScope inputScope(*input_manager());
    ViECapturer *capturer = inputScope.Capture(captureId);
    if (capturer == nullptr) {
        CAP_TRACE(kTraceError, TraceId(captureId), "Capture device %d doesn't exist", captureId);
        SetLastError(kViECaptureDeviceDoesNotExist);
        return -1;
    }
    ViEEncoder *encoder = channelScope.Encoder(channel);
    if (encoder == nullptr) {
        CAP_TRACE(kTraceError, TraceId(channel), "Channel %d doesn't exist", channel);
        SetLastError(kViECaptureInvalidChannelId);
        return -1;
    }
    if (inputScope.FrameProvider(encoder) != nullptr) {
        CAP_TRACE(kTraceError, TraceId(channel), "Channel %d already connected to a capture device.", channel);
        SetLastError(kViECaptureChannelAlreadyConnected);
        return -1;
    }
    if (capturer->RegisterFrameCallback(channel, encoder) != 0) {
        SetLastError(kViECaptureDeviceUnknownError);
        return -1;
    }
    (void)encoder->RegisterControlVideoSourceCB(capturer->CaptureModule());
    return 0;
}

int32_t ViECaptureImpl::DisconnectCaptureDevice(int32_t channel)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(videoChannel: %d)", channel);
    ViEChannelManagerReadScope channelScope(*channel_manager());
    ViEEncoder *encoder = channelScope.Encoder(channel);
    if (encoder == nullptr) {
        CAP_TRACE(kTraceError, TraceId(channel), "Channel %d doesn't exist", channel);
        SetLastError(kViECaptureInvalidChannelId);
        return -1;
    }
    ViEInputManagerReadScope inputScope(*input_manager());
    ViEFrameProviderBase *provider = inputScope.FrameProvider(encoder);
    if (provider == nullptr) {
        CAP_TRACE(kTraceWarning, TraceId(channel), "No capture device connected to channel %d", channel);
        SetLastError(kViECaptureNotConnected);
        return -1;
    }
    if (provider->Id() < kFirstCaptureId || provider->Id() > kLastCaptureId) {
        CAP_TRACE(kTraceError, TraceId(channel), " No capture device connected to channel %d", channel);
        SetLastError(kViECaptureNotConnected);
        return -1;
    }
    if (provider->DeregisterFrameCallback(encoder) != 0) {
        SetLastError(kViECaptureDeviceUnknownError);
        return -1;
    }
    (void)encoder->RegisterControlVideoSourceCB(nullptr);
    (void)encoder->SetCaptureState(-1);
    return 0;
}

int32_t ViECaptureImpl::StartCapture(int32_t captureId)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    ViECapturer *capturer = nullptr;
    {
        ViEInputManagerReadScope scope(*input_manager());
        capturer = scope.Capture(captureId);
        if (capturer == nullptr) {
            Trace::Add(__FILE__, __LINE__, "getVideoCapturer", kTraceModule, kTraceError, TraceId(captureId),
                       "Capture device %d doesn't exist", captureId);
            SetLastError(kViECaptureDeviceDoesNotExist);
            return -1;
        }
    }
    // Started outside the scope; the VME_V_* layer serialises start and
    // release, so the capturer stays.
    const int32_t result = capturer->StartCapture();
    if (result == -1) {
        SetLastError(kViECaptureStartFailed);
    } else if (result != 0) {
        SetLastError(result);
    }
    return result;
}

int32_t ViECaptureImpl::StopCapture(int32_t captureId)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    return OnCapture(captureId, " Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (capturer.StopCapture() != 0) {
            SetLastError(kViECaptureStopFailed);
            return -1;
        }
        return 0;
    });
}

int32_t ViECaptureImpl::SetCaptureParams(int32_t captureId, const CaptureCapability &capability)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        const CaptureCapability copy = capability;
        if (capturer.SetCaptureParam(copy) != 0) {
            CAP_TRACE(kTraceError, TraceId(captureId), "Capture device %d SetCaptureParam(captureCapability) fail!",
                      captureId);
            SetLastError(kViECaptureDeviceUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECaptureImpl::SetCaptureProcessParams(int32_t captureId, const CaptureProcessParams &params)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (capturer.SetProcessParams(params) != 0) {
            CAP_TRACE(kTraceError, TraceId(captureId), "Capture %d SetProcessParams fail!", captureId);
            SetLastError(kViECaptureDeviceUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECaptureImpl::SetCapturePreviewDisplayMode(int32_t captureId, uint32_t displayMode)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (capturer.SetCapturePreviewDisplayMode(static_cast<int32_t>(displayMode)) != 0) {
            CAP_TRACE(kTraceError, TraceId(captureId), "Capture device %d SetCapturePreviewDisplayMode(pView%p) fail!",
                      captureId, static_cast<void *>(nullptr));
            SetLastError(kViECaptureDeviceUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECaptureImpl::SetCapturePreview(int32_t captureId, void *view)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (capturer.SetCapturePreview(view) != 0) {
            CAP_TRACE(kTraceError, TraceId(captureId), "Capture device %d SetCapturePreview(pView%p) fail!",
                      captureId, view);
            SetLastError(kViECaptureDeviceUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECaptureImpl::SetRotateCapturedFrames(int32_t captureId, int32_t rotation)
{
    CAP_TRACE(kTraceInfo, TraceId(), "(rotation: %d)", rotation);
    return OnCapture(captureId, " Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (capturer.SetRotateCapturedFrames(rotation) != 0) {
            SetLastError(kViECaptureDeviceUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECaptureImpl::CurrentDeviceCfgCap(int32_t captureId, CaptureCapability &capability)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (capturer.CurrentDeviceCfgCap(capability) != 0) {
            SetLastError(kViECaptureConfigFailed);
            return -1;
        }
        return 0;
    });
}

int32_t ViECaptureImpl::GetChrCapStatistics(int32_t captureId, ChrCapStatistics &statistics)
{
    return OnCapture(captureId, "Capture device %d doesn't exist",
                     [&](ViECapturer &capturer) { return capturer.GetChrCapStatistics(statistics); });
}

int32_t ViECaptureImpl::SetChrCapStatistics(int32_t captureId, const uint32_t *intervalMs)
{
    return OnCapture(captureId, "Capture device %d doesn't exist",
                     [&](ViECapturer &capturer) { return capturer.SetChrCapStatistics(intervalMs); });
}

int32_t ViECaptureImpl::IncomingFrame(int32_t captureId, uint8_t *data, const ViEExternalFrameInfo &info)
{
    ViEInputManagerReadScope scope(*input_manager());
    ViECapturer *capturer = scope.Capture(captureId);
    if (capturer == nullptr) {
        Trace::Add(__FILE__, __LINE__, "ViECaptureIncomingFrame", kTraceModule, kTraceError, TraceId(captureId),
                   "Capture device %d doesn't exist", captureId);
        SetLastError(kViECaptureDeviceDoesNotExist);
        return -1;
    }
    const uint32_t length = ViEIncomingFrameLength(info.width, info.height, info.rawType);
    // The hooks read length bytes: only a frame in memory whose data length
    // covers them is shown to them.
    if (info.extData == nullptr && info.extDataLength <= 0 && data != nullptr && length != 0 &&
        info.bufferLength >= length) {
        CriticalSectionScope hooks(hookLock_.get());
        for (DataHook *hook : {inputHook_, inputPreRecord_}) {
            if (hook != nullptr) {
                DataHookFrame record = DataHookFrameOf(info.rawType, kCodecTypeNone, info.width, info.height, data, 0,
                                                       length);
                record.bufferSize = 0;
                (void)hook->OutputHookData(record);
            }
        }
    }
    const ViEExternalFrameInfo copy = info;
    if (capturer->ViECaptureIncomingFrame(data, copy) != 0) {
        SetLastError(kViECaptureDeviceUnknownError);
        return -1;
    }
    return 0;
}

// Hook form: the capturer's answer is not used.

int32_t ViECaptureImpl::RegisterCapDataHook(int32_t captureId, DataHook *hook)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        (void)capturer.RegisterCapDataHook(hook);
        return 0;
    });
}

int32_t ViECaptureImpl::DeregisterCapDataHook(int32_t captureId)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [](ViECapturer &capturer) {
        (void)capturer.DeregisterCapDataHook();
        return 0;
    });
}

int32_t ViECaptureImpl::RegisterCapDataRenderHook(int32_t captureId, DataHook *hook, uint32_t rawType)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        (void)capturer.RegisterCapDataRenderHook(hook, rawType);
        return 0;
    });
}

int32_t ViECaptureImpl::DeregisterCapDataRenderHook(int32_t captureId)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [](ViECapturer &capturer) {
        (void)capturer.DeregisterCapDataRenderHook();
        return 0;
    });
}

int32_t ViECaptureImpl::RegisterCapFirFrame(int32_t captureId, CapFirFrame *observer)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        (void)capturer.RegisterCapFirFrame(observer);
        return 0;
    });
}

int32_t ViECaptureImpl::DeregisterCapFirFrame(int32_t captureId)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [](ViECapturer &capturer) {
        (void)capturer.DeregisterCapFirFrame();
        return 0;
    });
}

int32_t ViECaptureImpl::SetCapOutPreRecord(int32_t captureId, DataHook *writer)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        (void)capturer.SetCapOutPreRecord(writer);
        return 0;
    });
}

int32_t ViECaptureImpl::SetCapInputDataHook(int32_t captureId, DataHook *hook, int32_t external)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (external == 1) {
            CriticalSectionScope hooks(hookLock_.get());
            inputHook_ = hook;
        } else {
            (void)capturer.SetCapInputDataHook(hook);
        }
        return 0;
    });
}

int32_t ViECaptureImpl::SetCapInputPreRecord(int32_t captureId, DataHook *writer, int32_t external)
{
    return OnCapture(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
        if (external == 1) {
            CriticalSectionScope hooks(hookLock_.get());
            inputPreRecord_ = writer;
        } else {
            (void)capturer.SetCapInputPreRecord(writer);
        }
        return 0;
    });
}

int32_t ViECaptureImpl::RegisterCapFail(CapFailNotify *observer)
{
    CAP_TRACE(kTraceInfo, TraceId(), "ViECaptureImpl::RegisterCapFail");
    capFail_ = observer;
    return 0;
}

int32_t ViECaptureImpl::DeregisterCapFail()
{
    CAP_TRACE(kTraceInfo, TraceId(), "ViECaptureImpl::DeregisterCapFail()");
    if (capFail_ == nullptr) {
        return 0;
    }
    {
        ViEInputManagerReadScope scope(*input_manager());
        ViECapturer *capturer = scope.Capture(capFailCaptureId_);
        if (capturer != nullptr) {
            (void)capturer->DeregisterCapFail();
        }
    }
    capFail_ = nullptr;
    capFailCaptureId_ = -1;
    return 0;
}

int32_t ViECaptureImpl::RegisterCaptureDeviceChange(VideoCaptureDeviceChange *observer)
{
    DeviceMonitorImpl *monitor = device_monitor();
    return monitor != nullptr ? monitor->RegisterDeviceChangeCallback(observer) : -1;
}

int32_t ViECaptureImpl::DeregisterCaptureDeviceChange()
{
    DeviceMonitorImpl *monitor = device_monitor();
    return monitor != nullptr ? monitor->DeregisterDeviceChangeCallback() : -1;
}

}  // namespace vme_engine
