// One video source of the engine.
#include "video_engine/core/vie_capturer.h"

#include <string.h>
#include <unistd.h>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_types.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

constexpr uint32_t kCaptureWaitMs = 100;
constexpr const char *kScreenCaptureName = "screen_capture";

bool StartsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Bytes of a width x height frame of type, or 0 when the product does not
// fit the engine's 32-bit frame sizes (no type has more than 32 bits per
// pixel, so below that bound CalcBufferSize cannot overflow).
uint32_t CheckedFrameSize(VideoType type, uint32_t width, uint32_t height)
{
    constexpr uint64_t kMaxFrameBytes = 0x7FFFFFEFu;
    if (static_cast<uint64_t>(width) * height * 4u > kMaxFrameBytes) {
        return 0;
    }
    return CalcBufferSize(type, width, height);
}

}  // namespace

// The capturer when its initialisation succeeded; otherwise it is deleted.
static ViECapturer *Initialised(ViECapturer *capturer, int32_t initResult)
{
    if (initResult != 0) {
        delete capturer;
        return nullptr;
    }
    return capturer;
}

ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId, const char *deviceUniqueName,
                                           int32_t screenFlag, ProcessThread &processThread, int32_t *error,
                                           int32_t cameraMode, CapFailNotify *capFailNotify)
{
    auto *capturer = new ViECapturer(captureId, engineId, processThread, capFailNotify);
    return Initialised(capturer, capturer->Init(deviceUniqueName, screenFlag, error, cameraMode));
}

ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId, ProcessThread &processThread)
{
    auto *capturer = new ViECapturer(captureId, engineId, processThread, nullptr);
    return Initialised(capturer, capturer->Init(kScreenCaptureName, 1, nullptr, 0));
}

ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId, VideoCaptureModule *captureModule,
                                           ProcessThread &processThread)
{
    auto *capturer = new ViECapturer(captureId, engineId, processThread, nullptr);
    return Initialised(capturer, capturer->Init(captureModule));
}

ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId, ViEFrameSource *frameSource,
                                           ProcessThread &processThread)
{
    auto *capturer = new ViECapturer(captureId, engineId, frameSource, processThread);
    if (capturer->Init(nullptr, 0, nullptr, 0) != 0) {
        VME_TRACE(kTraceModule, kTraceError, ViEId(engineId, captureId), "ViECapturer  init failed!");
        delete capturer;
        return nullptr;
    }
    return capturer;
}

ViECapturer::ViECapturer(int captureId, int engineId, ProcessThread &processThread, CapFailNotify *capFailNotify)
    : ViEFrameProviderBase(captureId, engineId),
      _moduleProcessThread(processThread),
      _capFailNotify(capFailNotify),
      _deliverCs(CriticalSectionWrapper::CreateCriticalSection()),
      _captureCs(CriticalSectionWrapper::CreateCriticalSection()),
      _observerCs(CriticalSectionWrapper::CreateCriticalSection())
{
    Prepare(CaptureThreadRun);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "ViECapturer::ViECapturer(captureId: %d, engineId: %d) - Constructor", captureId, engineId);
}

ViECapturer::ViECapturer(int captureId, int engineId, ViEFrameSource *frameSource, ProcessThread &processThread)
    : ViEFrameProviderBase(captureId, engineId),
      _moduleProcessThread(processThread),
      _frameSource(frameSource),
      _withoutModule(true),
      _deliverCs(CriticalSectionWrapper::CreateCriticalSection()),
      _captureCs(CriticalSectionWrapper::CreateCriticalSection()),
      _observerCs(CriticalSectionWrapper::CreateCriticalSection())
{
    Prepare(PullThreadRun);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ViECapturer::ViECapturer(captureId:%d engineId:%d) - Constructor",
              captureId, engineId);
}

void ViECapturer::Prepare(ThreadRunFunction run)
{
    _vieCaptureThread = ThreadWrapper::CreateThread(run, this, kHighPriority, "ViECaptureThread");
    _captureEvent = EventWrapper::Create();
    _fpsWindowStartMs = TickTime::MillisecondTimestamp();
    _lastProbeStampMs = _fpsWindowStartMs;
    _capturedFrame.videoType = kVideoFrameTypeUnset;
    _deliverFrame.videoType = kVideoFrameTypeUnset;
    _captureParams.codecType = kViECodecUnknownType;
}

ViECapturer::~ViECapturer()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Begin---- -->(captureId: %d, engineId: %d)", id_, engineId_);
    _capFailNotify = nullptr;
    {
        CriticalSectionScope deliver(_deliverCs);
        if (_vieCaptureThread != nullptr) {
            _vieCaptureThread->SetNotAlive();
        }
        if (_captureEvent != nullptr) {
            _captureEvent->Set();
        }
    }
    if (_captureModule != nullptr) {
        if (_moduleRegistered) {
            _moduleProcessThread.DeRegisterModule(_captureModule);
        }
        _captureModule->DeRegisterCaptureDataCallback();
        _captureModule->DeRegisterCaptureFrameCallback(_frameType);
        _captureModule->DeRegisterCaptureFailCallback();
        _captureModule->DeRegisterRestartCaptureCallback();
        _captureModule->DeRegisterCaptureCallback();
    }
    if (_vieCaptureThread != nullptr && _threadStarted) {
        // The thread reads this object's frames, locks and sinks: nothing is
        // freed until it has ended, however long a sink keeps it.
        while (!_vieCaptureThread->Stop()) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "Not able to stop capture thread for device %d, waiting on",
                      id_);
            if (_captureEvent != nullptr) {
                _captureEvent->Set();
            }
        }
    }
    delete _vieCaptureThread;
    _vieCaptureThread = nullptr;
    delete _captureEvent;
    _captureEvent = nullptr;
    if (_captureModule != nullptr) {
        if (_captureModule->Release() < 0) {
            DestroyCaptureModule(_captureModule);
        }
        _captureModule = nullptr;
    }
    if (_imageProcModule != nullptr) {
        VideoProcessingModule::Destroy(&_imageProcModule);
    }
    delete _deflickerFrameStats;
    AlignedFree(_pullBuffer);
    delete _deliverCs;
    delete _captureCs;
    delete _observerCs;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "End------ <--");
}

int32_t ViECapturer::StartThread()
{
    unsigned int threadId = 0;
    if (_vieCaptureThread == nullptr || _captureEvent == nullptr || !_vieCaptureThread->Start(threadId)) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Could not start _vieCaptureThread");
        return -1;
    }
    _threadStarted = true;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "thread started: %u", threadId);
    return 0;
}

int32_t ViECapturer::Init(VideoCaptureModule *captureModule)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Begin---- -->");
    if (captureModule == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "_captureModule is NULL!");
        return -1;
    }
    _captureModule = captureModule;
    _captureModule->RegisterCaptureDataCallback(this);
    if (_moduleProcessThread.RegisterModule(_captureModule) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "RegisterModule failed!");
        return -1;
    }
    _moduleRegistered = true;
    if (StartThread() != 0) {
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "End------ <--");
    return 0;
}

int32_t ViECapturer::Init(const char *deviceUniqueName, int32_t screenFlag, int32_t *error, int32_t cameraMode)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "cameraMode:%d", cameraMode);
    if (StartThread() != 0) {
        return -1;
    }
    if (deviceUniqueName == nullptr) {
        if (screenFlag == 0) {
            _captureModule = nullptr;
            _withoutModule = true;
        }
        _capFailNotify = nullptr;
        return 0;
    }
    CaptureModuleFactory factory = InstalledCaptureModuleFactory();
    if (factory != nullptr) {
        _captureModule = factory(TraceId(), deviceUniqueName, error, cameraMode, _capFailNotify);
    }
    if (_captureModule == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "_captureModule is NULL!");
        return -1;
    }
    if (_captureModule->FrameType() == 2) {
        _frameType = 2;
    }
    if (StartsWith(deviceUniqueName, "STB_V4L2_H264_YUV")) {
        _frameType = 2;
    } else if (StartsWith(deviceUniqueName, "STB_V4L2_YUV")) {
        _frameType = kVideoCodecUnknown;
    }
    if (_frameType == 0) {
        _captureModule->RegisterCaptureDataCallback(this);
    } else {
        _captureModule->RegisterCaptureFrameCallback(this, _frameType);
        if (_frameType == 2) {
            _captureModule->RegisterCaptureDataCallback(this);
        }
    }
    _captureModule->RegisterRestartCaptureCallback(this);
    if (_moduleProcessThread.RegisterModule(_captureModule) != 0) {
        if (_frameType != 2 && _frameType != kVideoCodecUnknown) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "RegisterModule failed!");
            return -1;
        }
    } else {
        _moduleRegistered = true;
    }
    _captureModule->SetPreProcess(_beautyEnabled);
    _captureModule->SetDeviceName(deviceUniqueName);
    SetRotateCapturedFrames(0);
    return 0;
}

bool ViECapturer::CaptureThreadRun(void *object)
{
    return static_cast<ViECapturer *>(object)->CaptureProcess();
}

bool ViECapturer::PullThreadRun(void *object)
{
    return static_cast<ViECapturer *>(object)->PullProcess();
}

bool ViECapturer::PullProcess()
{
    if (_captureStarted.load() && ViECaptureGetFrame() != 0) {
        usleep(1000);
        return true;
    }
    return CaptureProcess();
}

bool ViECapturer::CaptureProcess()
{
    if (_captureEvent->Wait(kCaptureWaitMs) != kEventSignaled) {
        return true;
    }
    bool texture = false;
    bool raw = false;
    {
        CriticalSectionScope capture(_captureCs);
        if (_texturePending) {
            _deliverTexture = _textureFrame;
            _texturePending = false;
            texture = true;
        }
        if (_capturedFrame.Length() != 0) {
            _deliverFrame.SwapFrame(_capturedFrame);
            _capturedFrame.SetLength(0);
            raw = true;
        }
    }
    if (texture) {
        DeliverTextureFrame(&_deliverTexture);
    }
    if (raw) {
        DeliverI420Frame(_deliverFrame);
    }
    return true;
}

void ViECapturer::StampProbe(int64_t &stamp)
{
    const int64_t now = TickTime::MillisecondTimestamp();
    if (now - _lastProbeStampMs >= 1000) {
        _lastProbeStampMs = now;
        stamp = now;
    } else {
        stamp = 0;
    }
}

int32_t ViECapturer::ViECaptureGetFrame()
{
    if (_frameSource == nullptr) {
        return 0;
    }
    // The pull buffer is replaced by SetCaptureParam under the same lock.
    CriticalSectionScope capture(_captureCs);
    VideoCaptureCapability info;
    info.rawType = kVideoRawUnknown;
    info.codecType = kVideoCodecUnknown;
    if (_frameSource->GetFrame(_pullBuffer, _pullBufferSize, info) != 0) {
        VME_TRACE(kTraceModule, kTraceDebug, id_, "there is no frame from app !");
        return -1;
    }
    if (info.rawType != _inputRawType) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Config rawType(%d) != callback rawType(%d)!", _inputRawType,
                  info.rawType);
        return -1;
    }
    if (info.width > _inputWidth) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Config _inputWidth(%d) < callback width(%d)!", _inputWidth,
                  info.width);
        return -1;
    }
    if (info.height > _inputHeight) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Config _inputHeight(%d) != callback height(%d)!", _inputHeight,
                  info.height);
        return -1;
    }
    if (!_captureStarted.load()) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "ViECapture thread has stoped");
        return -1;
    }
    const uint32_t need = CheckedFrameSize(RawVideoTypeToVideoType(_inputRawType), info.width, info.height);
    if (_pullBuffer == nullptr || need == 0 || need > _pullBufferSize) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Wrong incoming frame length.");
        return -1;
    }
    if (ViECaptureConvertFrame(_pullBuffer, info.width, info.height, _inputRawType) != 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "ViECaptureConvertFrame failed");
        return -1;
    }
    _captureEvent->Set();
    return 0;
}

int32_t ViECapturer::ViECaptureIncomingFrame(const uint8_t *data, const ViEExternalFrameInfo &info)
{
    if (!_captureStarted.load()) {
        VME_TRACE(kTraceModule, kTraceWarning, id_, "Capture has not stared !");
        return 0;
    }
    if (info.extData != nullptr && info.extDataLength >= 1) {
        VideoCaptureTextureRecord record{};
        record.handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info.extData));
        record.values[0] = info.extDataLength;
        record.values[1] = info.rawType == 17 ? 1 : 0;
        record.values[2] = static_cast<int32_t>(info.width);
        record.values[3] = static_cast<int32_t>(info.height);
        record.values[4] = static_cast<int32_t>(info.extParam);
        record.timeStampMs = TickTime::MillisecondTimestamp();
        OnIncomingCapturedTextureFrame(id_, &record);
        return 0;
    }
    if (data == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "no frame data");
        return -1;
    }
    const uint32_t need =
        CheckedFrameSize(RawVideoTypeToVideoType(static_cast<int32_t>(info.rawType)), info.width, info.height);
    if (need == 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "frame of %ux%u is refused", info.width, info.height);
        return -1;
    }
    if (info.bufferLength < need) {
        VME_TRACE(kTraceModule, kTraceError, id_, "uiDataLen:%u is less than :%d", info.bufferLength, need);
        return -1;
    }
    {
        CriticalSectionScope capture(_captureCs);
        if (ViECaptureConvertFrame(data, info.width, info.height, static_cast<int32_t>(info.rawType)) != 0) {
            VME_TRACE(kTraceModule, kTraceError, id_, "ViECaptureConvertFrame failed!");
            return -1;
        }
        StampProbe(_capturedFrame.captureTimeMs);
    }
    // Signalled with the frame lock free: the woken thread takes the lock
    // first and would otherwise wait on this thread a second time.
    _captureEvent->Set();
    return 0;
}

int32_t ViECapturer::ViECaptureConvertFrame(const uint8_t *data, uint32_t width, uint32_t height, int32_t rawType)
{
    const VideoType type = RawVideoTypeToVideoType(rawType);
    const uint32_t i420 = CheckedFrameSize(kI420, width, height);
    if (i420 == 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Failed to Verify And Allocate.");
        return -1;
    }
    if (_capturedFrame.Size() < i420 && _capturedFrame.VerifyAndAllocate(i420) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Failed to allocate frame buffer.");
        return -1;
    }
    int rotation = 0;
    bool rotationValid = true;
    switch (_rotation.load()) {
        case 0:
            rotation = 0;
            break;
        case 5:
            rotation = -90;
            break;
        case 10:
            rotation = 180;
            break;
        case 15:
            rotation = 90;
            break;
        default:
            rotationValid = false;
            break;
    }
    // The frame buffer is zero wherever the conversion does not write. A
    // conversion that writes its whole frame leaves only the bytes behind it
    // to clear, and the buffer is not written twice.
    const bool whole = rotationValid && ConvertToI420WritesWholeFrame(type, width, height, rotation);
    if (!whole) {
        memset(_capturedFrame.Buffer(), 0, _capturedFrame.Size());
    }
    if (!rotationValid) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "convertedRotation=%d.is invalid!", _rotation.load());
        return -1;
    }
    if (rotation != 0 && type != kI420 && type != kYV12 && !_rotateWarned) {
        _rotateWarned = true;
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "rawvideotype:%d not support rotate:%d", rawType, rotation);
    }
    const int32_t converted = ConvertToI420(type, data, width, height, _capturedFrame.Buffer(), 0, rotation, 0);
    if (converted <= 0) {
        if (whole) {
            memset(_capturedFrame.Buffer(), 0, _capturedFrame.Size());
        }
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Failed to convert capture frame from type %d to I420",
                  rawType);
        return -1;
    }
    if (whole && static_cast<uint32_t>(converted) < _capturedFrame.Size()) {
        memset(_capturedFrame.Buffer() + converted, 0, _capturedFrame.Size() - static_cast<uint32_t>(converted));
    }
    _capturedFrame.SetLength(static_cast<uint32_t>(converted));
    const int64_t now = TickTime::MillisecondTimestamp();
    _capturedFrame.SetRenderTimeMs(now);
    _capturedFrame.SetTimeStamp(static_cast<uint32_t>(now));
    _capturedFrame.rotationOrFlag = 0;
    const bool turned = (rotation == 90 || rotation == -90) && (type == kI420 || type == kYV12 || type == kNV21);
    _capturedFrame.SetWidth(turned ? height : width);
    _capturedFrame.SetHeight(turned ? width : height);
    return 0;
}

void ViECapturer::OnIncomingCapturedFrame(int32_t /*id*/, VideoFrame &frame, int32_t codecType)
{
    if (codecType != kVideoCodecUnknown) {
        // Only raw frames travel this way; a coded one has no I420 picture
        // to pre-process.
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "frame of codec type %d ignored", codecType);
        return;
    }
    {
        CriticalSectionScope capture(_captureCs);
        _capturedFrame.SwapFrame(frame);
        StampProbe(_capturedFrame.captureTimeMs);
        _texturePending = false;
    }
    _captureEvent->Set();
}

void ViECapturer::OnIncomingCapturedTextureFrame(int32_t /*id*/, VideoCaptureTextureRecord *record)
{
    if (record == nullptr) {
        return;
    }
    {
        CriticalSectionScope capture(_captureCs);
        _textureFrame.record = *record;
        _texturePending = true;
    }
    _captureEvent->Set();
}

void ViECapturer::OnIncomingCapturedPixelBufferFrame(PixelBufferFrame *frame)
{
    if (frame == nullptr) {
        return;
    }
    {
        CriticalSectionScope deliver(_deliverCs);
        if (_imageProcModule != nullptr) {
            _imageProcModule->FaceBeauty(*frame, _beautyEnabled);
        }
    }
    {
        CriticalSectionScope capture(_captureCs);
        StampProbe(frame->captureTime);
    }
    ViEPixelBufferFrame record{frame};
    DeliverPixelBufferFrame(&record);
    NotifyFirstCapturedPixelFrame(frame->width, frame->height);
}

void ViECapturer::OnIncomingCapturedCodedFrame(int32_t /*id*/, VideoCaptureCodedFrame *frame)
{
    if (frame == nullptr) {
        return;
    }
    CriticalSectionScope capture(_captureCs);
    VideoCaptureCodedFrame previous = _codedFrame.record;
    _codedFrame.record = *frame;
    *frame = previous;
    DeliverCodedFrame(&_codedFrame);
}

int32_t ViECapturer::GetConsumerMaxValue(int32_t *value)
{
    int param = 0;
    GetMaxCallbackParam(param);
    if (value != nullptr) {
        *value = param;
    }
    return 0;
}

}  // namespace vme_engine
