// The base of every capture module.
#include "video_engine/capture/video_capture_impl.h"

#include <string.h>

#include <new>

#include "support/securec.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/i420_scalers.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/process/video_decimator.h"

namespace vme_engine {

namespace {

// Inclusive upper bound for one frame, applied both to the I420 size of a raw frame and to the
// length of a coded one before _captureFrame is grown.
constexpr uint32_t kMaxFrameBytes = 0x7FFFFFEFU;

// The video types that the conversion rotates (and so swaps for 90 / -90).
bool ConversionRotates(VideoType type)
{
    // Only for these types does DeliverRawFrame exchange width and height after a quarter turn.
    // The list has to agree with what ConvertToI420 really rotates, otherwise the frame is
    // labelled with the wrong row length.
    return type == kI420 || type == kYV12 || type == kNV21 || type == kNV12;
}

// Copies every even row over the row below it.
void DoubleLines(uint8_t *plane, uint32_t width, uint32_t height)
{
    // The test on y + 1 keeps the copy inside the plane when the height is odd: with 5 rows, row 0
    // goes to 1 and row 2 to 3, while row 4 stays as it is. Rows are taken to lie width bytes
    // apart, without padding.
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        (void)memcpy_s(plane + static_cast<size_t>(y + 1) * width, width, plane + static_cast<size_t>(y) * width,
                       width);
    }
}

}  // namespace

VideoCaptureModule *CreateVideoCaptureModule(int32_t id, VideoCaptureExternal *&external)
{
    // The caller owns the module and gives it back through DestroyCaptureModule. external is a
    // second view of the same object, so it ends with the module and must not be deleted itself;
    // its protected destructor prevents that.
    auto *module = new (std::nothrow) VideoCaptureImpl(id);
    external = module;
    return module;
}

void DestroyCaptureModule(VideoCaptureModule *module)
{
    delete module;
}

// Both decimators are allocated without exceptions and may be null, which is why their users test
// them. _lastFrameRateCallbackTime and _lastStatusTime are copied from _lastProcessTime, which
// must therefore be declared before them in the class. _lastRenderTime starts at -1 so that the
// first frame without a capture time does not look like a repeat of the same millisecond.
VideoCaptureImpl::VideoCaptureImpl(int32_t id)
    : _id(id),
      _deviceUniqueId(nullptr),
      _currentDevicePosition{},
      _apiCs(*CriticalSectionWrapper::CreateCriticalSection()),
      _callBackCs(*CriticalSectionWrapper::CreateCriticalSection()),
      _lastProcessTime(TickTime::MicrosecondTimestamp()),
      _lastFrameRateCallbackTime(_lastProcessTime),
      _lastStatusTime(_lastProcessTime),
      _frameRateCallBack(false),
      _noPictureAlarmCallBack(false),
      _captureAlarm(0),
      _dataCallBack(nullptr),
      _capFailObserver(nullptr),
      _captureCallBack(nullptr),
      _restartCallBack(nullptr),
      _frameCallbackCs(*CriticalSectionWrapper::CreateCriticalSection()),
      _startImageFrameIntervall(0),
      _lastSentStartImageTime(0),
      _lastFrameTimeSnapshot(0),
      _incomingFrameTimes{},
      _rotateFrame(0),
      _lastFrameTime(0),
      _lastRenderTime(-1),
      _videoDecimator(new (std::nothrow) VPMVideoDecimator(0)),
      _frameRateCs(*CriticalSectionWrapper::CreateCriticalSection()),
      _externalDecimator(new (std::nothrow) VPMVideoDecimator(0)),
      _incomingFrameCount(0),
      _lateFrameCount(0),
      _lateThresholdMs(0),
      _previousFrameTime(0),
      _hasPreviousFrame(false),
      _measuredFrameRate(0),
      _rateWindowStart(0),
      _rateWindowFrames(0),
      _restartCount(0),
      _switchCount(0),
      _secondsWithoutOutput(0)
{
    // These values hold until StartCapture replaces them. The incoming format stays unknown until
    // FrameBookkeeping stores that of the first frame.
    _requestedCapability.width = 640;
    _requestedCapability.height = 480;
    _requestedCapability.maxFPS = 30;
    _requestedCapability.rawType = kVideoRawI420;
    _requestedCapability.codecType = kVideoCodecUnknown;
    _incomingCapability.rawType = kVideoRawUnknown;
    _incomingCapability.codecType = kVideoCodecUnknown;
}

VideoCaptureImpl::~VideoCaptureImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, _id, "~VideoCaptureImpl");
    _hasPreviousFrame = false;
    _incomingFrameCount = 0;
    _lateFrameCount = 0;
    _lateThresholdMs = 0;
    // The callbacks are cleared before the critical sections are deleted, because two of these
    // calls lock _apiCs and _callBackCs. Being virtual calls from a destructor, they reach this
    // class's versions, not overrides of a derived class. No other thread may still be delivering
    // frames at this point.
    DeRegisterCaptureDataCallback();
    DeRegisterCaptureCallback();
    DeRegisterCaptureFailCallback();
    delete &_callBackCs;
    delete &_apiCs;
    delete &_frameRateCs;
    delete &_frameCallbackCs;
    _frameRateRequests.clear();
    delete _videoDecimator;
    delete _externalDecimator;
    delete[] _deviceUniqueId;
    VME_TRACE(kTraceModule, kTraceInfo, _id, "go out ~VideoCaptureImpl()");
}

// Keeps a private copy, terminator included, so the caller's string may go away afterwards. The
// old copy is freed first, so uniqueId must not point into it. After a null argument or a failed
// allocation there is no id, and the status line of Process prints an empty one.
void VideoCaptureImpl::SetDeviceUniqueId(const char *uniqueId)
{
    delete[] _deviceUniqueId;
    _deviceUniqueId = nullptr;
    if (uniqueId == nullptr) {
        return;
    }
    const size_t length = strlen(uniqueId);
    _deviceUniqueId = new (std::nothrow) char[length + 1];
    if (_deviceUniqueId != nullptr) {
        (void)memcpy_s(_deviceUniqueId, length + 1, uniqueId, length + 1);
    }
}

int32_t VideoCaptureImpl::RegisterCaptureDataCallback(VideoCaptureDataCallback *callback)
{
    // Wherever both locks are needed, _apiCs is taken before _callBackCs; the reverse order
    // elsewhere could deadlock. Frames are delivered with _callBackCs held, so the callback cannot
    // change in the middle of a delivery.
    CriticalSectionScope api(&_apiCs);
    CriticalSectionScope cb(&_callBackCs);
    _dataCallBack = callback;
    return 0;
}

int32_t VideoCaptureImpl::DeRegisterCaptureDataCallback()
{
    CriticalSectionScope api(&_apiCs);
    // Waits for a delivery running on another thread to finish, so once this method has returned
    // the old callback is no longer used and may be destroyed.
    CriticalSectionScope cb(&_callBackCs);
    _dataCallBack = nullptr;
    return 0;
}

int32_t VideoCaptureImpl::RegisterCaptureFrameCallback(VideoCaptureDataCallback *callback, int32_t frameType)
{
    // emplace keeps an entry that already exists: a second registration for the same frame type
    // has no effect, though 0 is returned. To replace a callback, deregister the type first.
    CriticalSectionScope lock(&_frameCallbackCs);
    (void)_frameCallbacks.emplace(frameType, callback);
    return 0;
}

int32_t VideoCaptureImpl::DeRegisterCaptureFrameCallback(int32_t frameType)
{
    CriticalSectionScope lock(&_frameCallbackCs);
    (void)_frameCallbacks.erase(frameType);
    return 0;
}

int32_t VideoCaptureImpl::RegisterCaptureCallback(VideoCaptureFeedBack *callback)
{
    CriticalSectionScope api(&_apiCs);
    CriticalSectionScope cb(&_callBackCs);
    _captureCallBack = callback;
    return 0;
}

int32_t VideoCaptureImpl::RegisterCaptureFailCallback(CapFailNotify *observer)
{
    // The failure observer and the restart callback are atomic pointers instead of being guarded
    // by a lock, so a notification can read them while other locks are held. Clearing them does
    // not wait for a call already under way, so the target has to outlive such a call.
    _capFailObserver.store(observer);
    return 0;
}

int32_t VideoCaptureImpl::DeRegisterCaptureCallback()
{
    CriticalSectionScope api(&_apiCs);
    CriticalSectionScope cb(&_callBackCs);
    _captureCallBack = nullptr;
    return 0;
}

int32_t VideoCaptureImpl::DeRegisterCaptureFailCallback()
{
    _capFailObserver.store(nullptr);
    return 0;
}

int32_t VideoCaptureImpl::RegisterRestartCaptureCallback(RestartCaptureCallback *callback)
{
    _restartCallBack.store(callback);
    return 0;
}

int32_t VideoCaptureImpl::DeRegisterRestartCaptureCallback()
{
    _restartCallBack.store(nullptr);
    return 0;
}

// The base has no device to start, so it only remembers the request and reports -1.
// DeliverRawFrame later reads the interlaced setting from this stored request.
int32_t VideoCaptureImpl::StartCapture(const VideoCaptureCapability &capability)
{
    _requestedCapability = capability;
    return -1;
}

VideoCaptureCapability VideoCaptureImpl::CurrentCapability()
{
    // The format of the most recent frame, not the one asked for in StartCapture.
    return _incomingCapability;
}

int32_t VideoCaptureImpl::GetChrCapStatistics(CaptureStatistics *statistics)
{
    if (statistics == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "NULL == pCapStatistics");
        return -1;
    }
    // The three values are written by FrameBookkeeping under the same lock, so they are read as
    // one consistent set.
    CriticalSectionScope cb(&_callBackCs);
    statistics->incomingFrames = _incomingFrameCount;
    statistics->lateFrames = _lateFrameCount;
    statistics->captureFrameRate = _measuredFrameRate;
    return 0;
}

int32_t VideoCaptureImpl::SetChrCapStatistics(const uint32_t *lateThresholdMs)
{
    if (lateThresholdMs == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "NULL == pCapStatistics");
        return -1;
    }
    CriticalSectionScope cb(&_callBackCs);
    // In milliseconds, and used from the next frame on. The counter of late frames is not reset.
    _lateThresholdMs = *lateThresholdMs;
    return 0;
}

int32_t VideoCaptureImpl::SetCaptureRotation(int32_t rotationCode)
{
    CriticalSectionScope api(&_apiCs);
    CriticalSectionScope cb(&_callBackCs);
    // Translates the rotation code into degrees for the conversion: 0 gives 180, 5 gives -90, 10
    // gives 0 and 15 gives 90. An unknown code keeps the present rotation and still returns 0.
    switch (rotationCode) {
        case 0:
            _rotateFrame = 180;
            break;
        case 5:
            _rotateFrame = -90;
            break;
        case 10:
            _rotateFrame = 0;
            break;
        case 15:
            _rotateFrame = 90;
            break;
        default:
            break;
    }
    VME_TRACE(kTraceModule, kTraceInfo, _id, "rotation:%d", _rotateFrame);
    return 0;
}

int32_t VideoCaptureImpl::EnableFrameRateCallback(bool enable)
{
    CriticalSectionScope api(&_apiCs);
    CriticalSectionScope cb(&_callBackCs);
    _frameRateCallBack = enable;
    if (enable) {
        // Restarts the interval, so that the first report comes a good second after enabling and
        // not at once because of an old time stamp.
        _lastFrameRateCallbackTime = TickTime::MicrosecondTimestamp();
    }
    return 0;
}

int32_t VideoCaptureImpl::EnableNoPictureAlarm(bool enable)
{
    CriticalSectionScope api(&_apiCs);
    CriticalSectionScope cb(&_callBackCs);
    _noPictureAlarmCallBack = enable;
    return 0;
}

// Each requester has at most one entry, and a rate of 0 withdraws it. The highest remaining rate
// wins, so that no requester gets fewer frames than it asked for: with 15 and 30 the target is 30,
// and when the second requester sends 0 it falls to 15.
void VideoCaptureImpl::CVS_SetFrameRate(int32_t requesterId, uint32_t frameRate)
{
    CriticalSectionScope lock(&_frameRateCs);
    (void)_frameRateRequests.erase(requesterId);
    if (frameRate != 0) {
        _frameRateRequests[requesterId] = frameRate;
    }
    uint32_t highest = 0;
    for (const auto &request : _frameRateRequests) {
        if (request.second > highest) {
            highest = request.second;
        }
    }
    VME_TRACE(kTraceModule, kTraceInfo, _id, "target framerate:%d", static_cast<int>(highest));
    // With no request left highest is 0 and the decimator is not touched, so it keeps its last
    // target.
    if (highest != 0 && _videoDecimator != nullptr) {
        (void)_videoDecimator->SetTargetFrameRate(highest);
    }
}

int32_t VideoCaptureImpl::SetDeviceImage(const VideoFrame &frame, int32_t frameRate)
{
    CriticalSectionScope api(&_apiCs);
    CriticalSectionScope cb(&_callBackCs);
    VME_TRACE(kTraceModule, kTraceInfo, _id, "SetDeviceImage, frameRate %d", frameRate);
    // The limits also protect the division below: 0 would divide by zero, and a rate above 1000
    // would give an interval of 0, which means that no image is to be sent.
    if (frameRate < 1 || frameRate > 60) {
        VME_TRACE(kTraceModule, kTraceError, _id, "SetDeviceImage Invalid parameter. frameRate %d", frameRate);
        return -1;
    }
    if (_startImage.CopyFrame(frame) != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "could not copy frame newFrame to videoFrame ");
        return -1;
    }
    // Whole milliseconds, so 15 per second gives 66 and 60 gives 16. It is set only after the copy
    // succeeded; from then on Process sends the image whenever no frame has come for this long.
    _startImageFrameIntervall = 1000 / frameRate;
    _lastSentStartImageTime = TickTime::MicrosecondTimestamp();
    return 0;
}

// Enters _callBackCs and returns with it still held, so that the caller can go on to fill and
// deliver the frame under the same lock. Every path of the caller after this call has to leave the
// lock once. The result is the arrival time in microseconds, from which the callers measure their
// own duration.
int64_t VideoCaptureImpl::FrameBookkeeping(const VideoCaptureCapability &frameInfo)
{
    _callBackCs.Enter();
    const int64_t now = TickTime::MicrosecondTimestamp();
    _incomingCapability = frameInfo;
    ++_incomingFrameCount;
    // The gap is cut to whole milliseconds before the comparison: with a threshold of 50, a gap of
    // 50.9 ms is in time and one of 51 ms is late. The first frame has no predecessor and is never
    // late.
    if (_hasPreviousFrame && (now - _previousFrameTime) / 1000 > static_cast<int64_t>(_lateThresholdMs)) {
        ++_lateFrameCount;
    }
    ++_rateWindowFrames;
    // The rate is renewed by the first frame that arrives at least a second after the window
    // opened: 31 frames in 1033 ms give 31000 / 1033 = 30. Without new frames the last value
    // remains.
    if (now - _rateWindowStart > 999999) {
        const int64_t elapsedMs = (now - _rateWindowStart) / 1000;
        _measuredFrameRate =
            elapsedMs != 0 ? static_cast<uint32_t>(static_cast<int64_t>(_rateWindowFrames) * 1000 / elapsedMs) : 0;
        _rateWindowFrames = 0;
        _rateWindowStart = now;
    }
    _hasPreviousFrame = true;
    _previousFrameTime = now;
    // Shifts the history from the old end, so that no entry is overwritten before it has been
    // moved. Index 0 is then free for the newest time, and OutputFrameRate relies on this order.
    for (int i = kFrameTimeHistorySize - 1; i > 0; --i) {
        _incomingFrameTimes[i] = _incomingFrameTimes[i - 1];
    }
    _incomingFrameTimes[0] = now;
    _lastFrameTime = now;
    return now;
}

// Makes room for size bytes in _captureFrame and never lowers the recorded size itself, so a small
// frame after a large one can reuse the buffer. To be called with _callBackCs held, as the buffer
// is shared by all deliveries.
int32_t VideoCaptureImpl::GrowCaptureFrame(uint32_t size)
{
    if (VerifyAndAllocate(_captureFrame, _captureFrame.Size(), size) != 0) {
        return -1;
    }
    if (_captureFrame.Size() < size) {
        _captureFrame.SetSize(size);
    }
    return 0;
}

// Turns a raw frame into I420 in _captureFrame and returns 0 when it is ready, 1 when the
// decimator dropped it and -1 on an error. IncomingFrame turns the 1 into success, since a dropped
// frame is no failure. Runs under the lock taken by FrameBookkeeping.
int32_t VideoCaptureImpl::DeliverRawFrame(const uint8_t *data, uint32_t length,
                                          const VideoCaptureCapability &frameInfo, int32_t lineDoubling)
{
    if (_videoDecimator == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "_videoDecimator is NULL");
        return -1;
    }
    // Counted before the decision, so that dropped frames belong to the incoming rate too.
    // Deciding before the conversion saves its cost for a frame that is not wanted.
    _videoDecimator->UpdateIncomingFrameRate();
    if (_videoDecimator->DropFrame() != 0) {
        VME_TRACE(kTraceFrameRate, kTraceDebug, _id, "id(%u) Drop frame due to frame rate in capture module",
                  static_cast<unsigned>(_id));
        return 1;
    }
    const VideoType type = RawVideoTypeToVideoType(frameInfo.rawType);
    const uint32_t expected = CalcBufferSize(type, frameInfo.width, frameInfo.height);
    // The length has to match exactly, because the conversion works from the dimensions and would
    // read past a shorter buffer. An I420 frame of 640 x 480, for example, needs 640 * 480 * 3 / 2
    // = 460800 bytes.
    if (length != expected) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Wrong frame length(%d %d)", static_cast<int>(expected),
                  static_cast<int>(length));
        return -1;
    }
    const uint32_t i420Size = CalcBufferSize(kI420, frameInfo.width, frameInfo.height);
    if (i420Size == 0 || i420Size > kMaxFrameBytes) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Failed allocate,alloc size:%d", static_cast<int>(i420Size));
        return -1;
    }
    if (GrowCaptureFrame(i420Size) != 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Failed allocate,size:%d", static_cast<int>(i420Size));
        return -1;
    }
    _captureFrame.orientation = 0;
    const int32_t converted = ConvertToI420(type, data, frameInfo.width, frameInfo.height, _captureFrame.Buffer(),
                                            _requestedCapability.interlaced, _rotateFrame, 0);
    // A positive result is the number of bytes written and becomes the length of the frame; zero
    // counts as a failure as well.
    if (converted <= 0) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Failed type %d to I420", frameInfo.rawType);
        return -1;
    }
    _captureFrame.rotationOrFlag = 0;
    (void)_captureFrame.SetLength(static_cast<uint32_t>(converted));

    uint32_t width = frameInfo.width;
    uint32_t height = frameInfo.height;
    // After a quarter turn 640 x 480 becomes 480 x 640. The exchange has to precede the line
    // doubling, which finds rows and chroma planes from these values.
    if ((_rotateFrame == 90 || _rotateFrame == -90) && ConversionRotates(type)) {
        width = frameInfo.height;
        height = frameInfo.width;
    }
    // Each field line is repeated in all three planes, the chroma planes having half the width and
    // height. This works on the converted picture, so the rows are those after the rotation.
    if (lineDoubling == 1 && height >= 2) {
        uint8_t *buffer = _captureFrame.Buffer();
        DoubleLines(buffer, width, height);
        DoubleLines(buffer + I420UOffset(width, height), width / 2, height / 2);
        DoubleLines(buffer + I420VOffset(width, height), width / 2, height / 2);
    }
    _captureFrame.SetWidth(width);
    _captureFrame.SetHeight(height);
    return 0;
}

// Takes one frame from FrameBookkeeping through copying or conversion and time stamping to the
// data callback, all under _callBackCs. The callback is handed the shared _captureFrame, whose
// content lasts only until the next frame, and a slow callback holds up Process and the
// registration methods.
int32_t VideoCaptureImpl::IncomingFrame(const uint8_t *data, uint32_t length, const VideoCaptureCapability &frameInfo,
                                        int32_t lineDoubling, int64_t captureTimeMs)
{
    if (data == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "videoFrame is NULL");
        return -1;
    }
    const int64_t start = FrameBookkeeping(frameInfo);
    int32_t result = 0;
    // Coded frames are copied unchanged and skip the decimator: later frames may be predicted from
    // them, so leaving one out could spoil those that follow.
    if (frameInfo.codecType != kVideoCodecUnknown) {
        if (length > kMaxFrameBytes || GrowCaptureFrame(length) != 0) {
            VME_TRACE(kTraceModule, kTraceError, _id, "Failed length:%d error:%d", static_cast<int>(length), -1);
            result = -1;
        } else {
            (void)memcpy_s(_captureFrame.Buffer(), _captureFrame.Size(), data, length);
            (void)_captureFrame.SetLength(length);
            _captureFrame.SetWidth(frameInfo.width);
            _captureFrame.SetHeight(frameInfo.height);
        }
    } else {
        result = DeliverRawFrame(data, length, frameInfo, lineDoubling);
    }
    if (result != 0) {
        _callBackCs.Leave();
        return result < 0 ? -1 : 0;
    }

    // A capture time of 0 means that none was given, and the clock is used instead. Such a frame
    // is discarded when its millisecond equals _lastRenderTime, which keeps two of them from
    // carrying the same time. The texture and coded paths write the same variable, so they count
    // for this test too.
    if (captureTimeMs != 0) {
        _captureFrame.SetRenderTimeMs(captureTimeMs);
    } else {
        const int64_t nowMs = TickTime::MillisecondTimestamp();
        if (_lastRenderTime.load() == nowMs) {
            VME_TRACE(kTraceModule, kTraceDebug, _id, "id(%lu) same(%lld)", static_cast<unsigned long>(_id),
                      static_cast<long long>(nowMs));
            _callBackCs.Leave();
            return 0;
        }
        _captureFrame.SetRenderTimeMs(nowMs);
        _lastRenderTime.store(nowMs);
    }
    if (_dataCallBack != nullptr) {
        _dataCallBack->OnIncomingCapturedFrame(_id, _captureFrame, frameInfo.codecType);
    }
    const int64_t spent = (TickTime::MicrosecondTimestamp() - start) / 1000;
    if (spent > 10) {
        VME_TRACE(kTraceTiming, kTraceWarning, _id, "id(%u) times(%lld)", static_cast<unsigned>(_id),
                  static_cast<long long>(spent));
    }
    _callBackCs.Leave();
    return 0;
}

int32_t VideoCaptureImpl::IncomingPixelBufferFrame(PixelBufferFrame &frame, const VideoCaptureCapability &frameInfo)
{
    // _restartCount is shared with NoFrameRecovery: once either of them has asked for a restart, a
    // missing buffer is refused with -1. The callback is called before _callBackCs is taken.
    if (frame.pixelBuffer == nullptr) {
        if (_restartCount > 0) {
            VME_TRACE(kTraceModule, kTraceError, _id, "videoFrame is NULL");
            return -1;
        }
        VME_TRACE(kTraceModule, kTraceWarning, _id, "camera is restarted!");
        RestartCaptureCallback *restart = _restartCallBack.load();
        if (restart != nullptr) {
            restart->OnRestartCamera();
        }
        ++_restartCount;
    }
    const int64_t start = FrameBookkeeping(frameInfo);
    // This path carries raw pictures only. The lock from FrameBookkeeping is already held, hence
    // the Leave before each return from here on.
    if (frameInfo.codecType != kVideoCodecUnknown) {
        VME_TRACE(kTraceModule, kTraceError, _id, "Capture frame's codec type(%d) is not kVideoCodecUnknown",
                  frameInfo.codecType);
        _callBackCs.Leave();
        return -1;
    }
    if (_videoDecimator == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, _id, "_videoDecimator is NULL");
        _callBackCs.Leave();
        return -1;
    }
    _videoDecimator->UpdateIncomingFrameRate();
    if (_videoDecimator->DropFrame() != 0) {
        VME_TRACE(kTraceFrameRate, kTraceDebug, _id, "Drop frame due to frame rate in capture module, id(%lu).",
                  static_cast<unsigned long>(_id));
        _callBackCs.Leave();
        return 0;
    }
    // The pixels are not turned here; the frame only carries the angle, as a value from 0 to 270.
    // That is why -90 becomes 270, while DeliverRawFrame passes the signed value to the
    // conversion.
    switch (_rotateFrame) {
        case 90:
            frame.rotation = 90;
            break;
        case 180:
            frame.rotation = 180;
            break;
        case -90:
            frame.rotation = 270;
            break;
        default:
            frame.rotation = 0;
            break;
    }
    if (_dataCallBack != nullptr) {
        _dataCallBack->OnIncomingCapturedPixelBufferFrame(&frame);
    }
    const int64_t spent = (TickTime::MicrosecondTimestamp() - start) / 1000;
    if (spent > 10) {
        VME_TRACE(kTraceTiming, kTraceWarning, _id, "id(%u) times(%lld)", static_cast<unsigned>(_id),
                  static_cast<long long>(spent));
    }
    _callBackCs.Leave();
    return 0;
}

int32_t VideoCaptureImpl::IncomingFrameTexture(uint64_t handle, int32_t value1, int32_t value2, int32_t value3,
                                               int32_t value4, int32_t value5)
{
    const int64_t nowMs = TickTime::MillisecondTimestamp();
    // The exchange reads and writes in one step, so of several calls within the same millisecond
    // only one goes on, even from different threads. The others return 0 and deliver nothing.
    if (_lastRenderTime.exchange(nowMs) == nowMs) {
        VME_TRACE(kTraceModule, kTraceDebug, _id, "Current time is the same as _lastRenderTime(%lld)",
                  static_cast<long long>(nowMs));
        return 0;
    }
    // The record lives on the stack, so the pointer is valid only during the callback. Textures do
    // not pass through FrameBookkeeping and are not counted in the statistics.
    VideoCaptureTextureRecord record{};
    record.handle = handle;
    record.values[0] = value1;
    record.values[1] = value2;
    record.values[2] = value3;
    record.values[3] = value4;
    record.values[4] = value5;
    record.timeStampMs = nowMs;
    CriticalSectionScope cb(&_callBackCs);
    if (_dataCallBack != nullptr) {
        _dataCallBack->OnIncomingCapturedTextureFrame(_id, &record);
    }
    return 0;
}

// Delivers an encoded frame to the callback registered for its codec type, without using
// _captureFrame or _callBackCs. Null or empty data is passed on as a null pointer with length 0,
// and 0 is returned even when no callback is registered.
int32_t VideoCaptureImpl::IncomingFrameCoded(const uint8_t *data, uint32_t length,
                                             const VideoCaptureCapability &frameInfo, int32_t flag)
{
    const int64_t nowMs = TickTime::MillisecondTimestamp();
    _lastRenderTime.store(nowMs);
    VideoCaptureCodedFrame record{};
    uint8_t *copy = nullptr;
    if (data != nullptr && length != 0) {
        copy = new (std::nothrow) uint8_t[length];
        if (copy == nullptr) {
            return -1;
        }
        (void)memcpy_s(copy, length, data, length);
    }
    record.data = copy;
    record.length = copy != nullptr ? length : 0;
    record.width = frameInfo.width;
    record.height = frameInfo.height;
    record.timeStampMs = nowMs;
    // The sense is inverted: flag 0 sets the marker to 1, any other value sets it to 0.
    record.keyFrameMarker = flag == 0 ? 1 : 0;
    {
        // Held during the callback, so DeRegisterCaptureFrameCallback cannot remove it while it is
        // in use.
        CriticalSectionScope lock(&_frameCallbackCs);
        auto found = _frameCallbacks.find(frameInfo.codecType);
        if (found != _frameCallbacks.end() && found->second != nullptr) {
            found->second->OnIncomingCapturedCodedFrame(_id, &record);
        } else {
            VME_TRACE(kTraceModule, kTraceWarning, _id, "VideoCaptureImpl::DeliverCaptureFrame not find callback.");
        }
    }
    // The copy is freed as soon as the callback has returned, so a receiver that needs the data
    // later has to copy it.
    delete[] copy;
    return 0;
}

int32_t VideoCaptureImpl::DeliverCaptureFrame(int32_t frameType)
{
    // This lock covers the table of callbacks, not the picture. The caller has to see to it that
    // _captureFrame is filled and not rewritten during the call.
    CriticalSectionScope lock(&_frameCallbackCs);
    auto found = _frameCallbacks.find(frameType);
    if (found == _frameCallbacks.end() || found->second == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, _id, "VideoCaptureImpl::DeliverCaptureFrame not find callback frame_type=%d",
                  frameType);
        return -1;
    }
    found->second->OnIncomingCapturedFrame(_id, _captureFrame, frameType);
    return 0;
}

int32_t VideoCaptureImpl::DeliverCapturedFrameToDataCallback()
{
    CriticalSectionScope cb(&_callBackCs);
    if (_dataCallBack != nullptr) {
        _dataCallBack->OnIncomingCapturedFrame(_id, _captureFrame, 2);
    }
    return 0;
}

int32_t VideoCaptureImpl::GetConsumerMaxValue(int32_t *value)
{
    CriticalSectionScope cb(&_callBackCs);
    // Without a data callback the result is 0 and *value is left as it was, so the caller should
    // initialise it.
    return _dataCallBack != nullptr ? _dataCallBack->GetConsumerMaxValue(value) : 0;
}

int32_t VideoCaptureImpl::ShouldDropFrame()
{
    CriticalSectionScope lock(&_frameRateCs);
    if (_externalDecimator == nullptr) {
        return 0;
    }
    // A decimator of its own keeps these queries from disturbing the frame count of
    // _videoDecimator. Each call counts as one incoming frame, so a source should ask once per
    // frame. Without a decimator nothing is dropped.
    _externalDecimator->UpdateIncomingFrameRate();
    return _externalDecimator->DropFrame() != 0 ? 1 : 0;
}

int32_t VideoCaptureImpl::SwitchCameraMode()
{
    RestartCaptureCallback *restart = _restartCallBack.load();
    if (restart == nullptr) {
        return -1;
    }
    restart->OnSwitchCameraMode();
    return 0;
}

// Milliseconds until the next call of Process is due, which is the earlier of the regular
// one-second round and the next start image. The first may be negative when the round is overdue.
// If Process ran 400 ms ago and the last frame came 50 ms ago with an interval of 66, the times
// are 600 and 16, and 16 is returned.
int64_t VideoCaptureImpl::TimeUntilNextProcess()
{
    CriticalSectionScope cb(&_callBackCs);
    const int64_t now = TickTime::MicrosecondTimestamp();
    const int64_t untilProcess = 1000 - (now - _lastProcessTime) / 1000;
    if (_startImageFrameIntervall == 0) {
        return untilProcess;
    }
    int64_t untilImage = _startImageFrameIntervall - (now - _lastFrameTime) / 1000;
    if (untilImage < 0) {
        untilImage = 0;
    }
    return untilImage < untilProcess ? untilImage : untilProcess;
}

// Counts the frames of about the last two seconds and relates them to the time since the oldest of
// them. Measuring up to now, not up to the newest frame, lets the rate sink as soon as the flow
// stops: 60 intervals over 2000 ms give 30. A single frame gives 0, as index 0 is not counted.
uint32_t VideoCaptureImpl::OutputFrameRate(int64_t nowUs) const
{
    int n = 0;
    for (int i = 1; i < kFrameTimeHistorySize - 1; ++i) {
        // The times get older with the index, so the first one that is empty or too old ends the
        // search. The limit keeps the span at 2000 whole milliseconds or less, so even one
        // interval gives 0.5 + 0.5 = 1 and never rounds down to 0.
        if (_incomingFrameTimes[i] <= 0 || nowUs - _incomingFrameTimes[i] > 2000999) {
            break;
        }
        n = i;
    }
    if (n == 0) {
        return 0;
    }
    const int64_t span = nowUs - _incomingFrameTimes[n];
    // Below one millisecond the division further down would be by zero.
    if (span < 1000) {
        return static_cast<uint32_t>(n);
    }
    return static_cast<uint32_t>(static_cast<float>(n) * 1000.0f / static_cast<float>(span / 1000) + 0.5f);
}

// Counts consecutive status rounds without output and asks for help in two stages: first a restart
// of the camera, then a switch of the camera mode. A camera that delivered and then stopped is
// restarted after two empty rounds and switched after two more. One that never delivered is
// switched after five, without a restart. Process calls this with _callBackCs held.
void VideoCaptureImpl::NoFrameRecovery(uint32_t outputFrameRate)
{
    _secondsWithoutOutput = outputFrameRate != 0 ? 0 : _secondsWithoutOutput + 1;
    RestartCaptureCallback *restart = _restartCallBack.load();
    if (_secondsWithoutOutput >= 2 && _incomingFrameCount > 0 && _restartCount == 0) {
        if (restart != nullptr) {
            restart->OnRestartCamera();
        }
        // Raised even when no callback is registered, so the stage counts as used and the next one
        // can follow. The early return lets the restarted camera have new rounds before the switch
        // is considered.
        ++_restartCount;
        _secondsWithoutOutput = 0;
        VME_TRACE(kTraceModule, kTraceWarning, _id, "Restart camera, uiOutCapFrames::%llu",
                  static_cast<unsigned long long>(_incomingFrameCount));
        TraceReport("CAPTURE_TAG", "Restart camera");
        return;
    }
    if (_switchCount == 0 && ((_secondsWithoutOutput >= 2 && _restartCount > 0) ||
                              (_incomingFrameCount == 0 && _secondsWithoutOutput >= 5))) {
        if (restart != nullptr) {
            restart->OnSwitchCameraMode();
        }
        ++_switchCount;
        _secondsWithoutOutput = 0;
        VME_TRACE(kTraceModule, kTraceWarning, _id, "Switch CameMode, uiOutCapFrames::%llu",
                  static_cast<unsigned long long>(_incomingFrameCount));
        TraceReport("CAPTURE_TAG", "Switch camera mode");
    }
}

// Does the periodic work under _callBackCs: picture alarm, frame rate report, status line with
// recovery, and start image. It may run far more often than once a second when a start image is
// set, so the slower parts each keep their own time stamp.
int32_t VideoCaptureImpl::Process()
{
    CriticalSectionScope cb(&_callBackCs);
    const int64_t now = TickTime::MicrosecondTimestamp();
    _lastProcessTime = now;

    // An unchanged newest time means that no frame came since the snapshot. The callback is called
    // only on a change, with 1 when pictures begin and 0 when they stop, so 0 is never reported
    // before a 1. The comparison has to stay ahead of the snapshot update below, which would
    // otherwise make both values equal.
    if (_incomingFrameTimes[0] == _lastFrameTimeSnapshot) {
        if (_captureAlarm == 1 && _noPictureAlarmCallBack && _captureCallBack != nullptr) {
            _captureAlarm = 0;
            _captureCallBack->OnNoPictureAlarm(_id, 0);
        }
    } else if (_incomingFrameTimes[0] != 0 && _captureAlarm != 1 && _noPictureAlarmCallBack &&
               _captureCallBack != nullptr) {
        _captureAlarm = 1;
        _captureCallBack->OnNoPictureAlarm(_id, 1);
    }

    if (now - _lastFrameRateCallbackTime > 1000999) {
        if (_frameRateCallBack && _captureCallBack != nullptr && _videoDecimator != nullptr) {
            _captureCallBack->OnCaptureFrameRate(_id, _videoDecimator->GetCaptureFrameRate());
        }
        _lastFrameRateCallbackTime = now;
    }

    if (now - _lastStatusTime > 999999) {
        // The call is virtual, so the answer of an override replaces the format stored with the
        // last frame.
        _incomingCapability = CurrentCapability();
        const uint32_t outputRate = OutputFrameRate(now);
        Trace::Add(nullptr, 0, nullptr, kTraceStatus, kTraceInfo, _id,
                   "[%s]id(%x) Carema ID:%s, CurrentDevicePosition:%s RotateFrame(%d) W(%d) H(%d) inputFps(%d) "
                   "DecimatedFps(%d) Format(%d)",
                   "Cap_Status", static_cast<unsigned>(_id & 0xFFFF),
                   _deviceUniqueId != nullptr ? _deviceUniqueId : "", _currentDevicePosition, _rotateFrame,
                   static_cast<int>(_incomingCapability.width), static_cast<int>(_incomingCapability.height),
                   _videoDecimator != nullptr ? static_cast<int>(_videoDecimator->GetCaptureFrameRate()) : 0,
                   static_cast<int>(outputRate), _incomingCapability.rawType);
        _lastStatusTime = now;
        // Belongs inside this block: the recovery counts its calls as seconds, and running it at
        // the pace of the start image would trigger a restart much too early.
        NoFrameRecovery(outputRate);
    }

    if (now - _lastFrameTimeSnapshot > 999999) {
        _lastFrameTimeSnapshot = _incomingFrameTimes[0];
    }

    // The start image fills in only when neither a frame nor an earlier image came within the
    // interval.
    if (_startImageFrameIntervall != 0 && (now - _lastFrameTime) / 1000 >= _startImageFrameIntervall) {
        _lastSentStartImageTime = now;
        // Sets the pace for the next image. _incomingFrameTimes is left alone, so the alarm and
        // the recovery still see that the camera itself delivers nothing.
        _lastFrameTime = now;
        if (_dataCallBack != nullptr) {
            // Sends a copy, so that _startImage keeps its content for the next round and the time
            // stamp is written to the copy alone.
            if (_captureFrame.CopyFrame(_startImage) != 0) {
                VME_TRACE(kTraceModule, kTraceError, _id, "could not copy frame _startImage to _captureFrame ");
                return -1;
            }
            _captureFrame.SetRenderTimeMs(now / 1000);
            _dataCallBack->OnIncomingCapturedFrame(_id, _captureFrame, kVideoCodecUnknown);
        }
    }
    return 0;
}

// Common path of most failure notifications: operation selects the observer's method, name serves
// only for the trace. The observer is loaded once, so the pointer tested is also the one called,
// even if it is deregistered in between. Without an observer only the trace remains.
void VideoCaptureImpl::NotifyFailure(const char *name, void (CapFailNotify::*operation)(int32_t))
{
    if (CapFailNotify *observer = _capFailObserver.load()) {
        (observer->*operation)(0);
    }
    VME_TRACE(kTraceModule, kTraceWarning, _id, "VideoCaptureImpl::%s", name);
}

void VideoCaptureImpl::NotifyDeviceNoPermission()
{
    NotifyFailure("NotifyDeviceNoPermission", &CapFailNotify::NotifyDeviceNoPermission);
}

void VideoCaptureImpl::NotifyDeviceBusy()
{
    NotifyFailure("NotifyDeviceBusy", &CapFailNotify::NotifyDeviceBusy);
}

void VideoCaptureImpl::NotifyAppInBackGround()
{
    // Traced before the call and with the observer's address, which NotifyFailure does not print;
    // a null address shows that nobody was informed.
    VME_TRACE(kTraceModule, kTraceWarning, _id, "VideoCaptureImpl::NotifyAppInBackGround:%p",
              static_cast<void *>(_capFailObserver.load()));
    if (CapFailNotify *observer = _capFailObserver.load()) {
        observer->NotifyAppInBackGround(0);
    }
}

void VideoCaptureImpl::NotifyOpenCameraFailed()
{
    NotifyFailure("NotifyOpenCameraFailed", &CapFailNotify::NotifyOpenCameraFailed);
}

void VideoCaptureImpl::NotifyMultipleForegroundApp()
{
    NotifyFailure("NotifyMultipleForegroundApp", &CapFailNotify::NotifyMultipleForegroundApp);
}

void VideoCaptureImpl::NotifyCaptureDeviceDisconnected()
{
    NotifyFailure("NotifyCaptureDeviceDisconnected", &CapFailNotify::NotifyCaptureDeviceDisconnected);
}

void VideoCaptureImpl::NotifyCaptureFailedUnknowError()
{
    NotifyFailure("NotifyCaptureFailedUnknowError", &CapFailNotify::NotifyCaptureFailedUnknowError);
}

}  // namespace vme_engine
