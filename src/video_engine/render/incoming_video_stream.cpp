// One render stream of a window: the stage between the engine's renderer and
// the window's render channel.
#include "video_engine/render/incoming_video_stream.h"

#include <string.h>

#include <utility>

#include "video_engine/common/colour_convert.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_times.h"

namespace vme_engine {
namespace {

// Takes pictures on the caller's thread, mirrors and turns the CPU ones, updates the statistics
// and hands them to a callback, then keeps the last CPU picture for GetLastRenderedFrame.
// RenderFrame, RenderPixelBufferFrame and RenderTextureFrame are pushed into, while GetFrame pulls
// from a queue of its own. The pushed paths and the settings share streamLock_, which is taken
// before threadLock_ or bufferLock_; GetFrame guards its queue with pullLock_. Start has to
// succeed before CPU and pixel buffer frames are accepted, and DetachFromChannel makes both be
// refused.
constexpr uint32_t kLargestFrame = 0x7FFFFFEF;
constexpr const char *kTag = "Dfx_1_Bs_Rnd ";

// True when the frame can hold length bytes. Zero and anything above kLargestFrame are refused
// before an allocation is tried.
bool Grow(VideoFrame &frame, uint32_t length)
{
    return length != 0 && length <= kLargestFrame && frame.VerifyAndAllocate(length) == 0;
}

// A quarter turn swaps width and height. Both 270 and -90 are tested because SetRotation stores
// 270 as -90 while frames carry 270.
bool IsTurned(int32_t degrees)
{
    return degrees == 90 || degrees == 270 || degrees == -90;
}

bool WorkerLoop(void * /*stream*/)
{
    // Delivery is synchronous on the caller's thread; the worker object is
    // made by Start but never run.
    return false;
}

}  // namespace

IncomingVideoStream::IncomingVideoStream(int32_t moduleId, uint32_t streamId, int32_t option)
    : moduleId_(moduleId),
      streamId_(streamId),
      streamLock_(CriticalSectionWrapper::CreateCriticalSection()),
      threadLock_(CriticalSectionWrapper::CreateCriticalSection()),
      bufferLock_(CriticalSectionWrapper::CreateCriticalSection()),
      deliverEvent_(EventWrapper::Create()),
      option_(option),
      pullEvent_(EventWrapper::Create()),
      pullLock_(CriticalSectionWrapper::CreateCriticalSection())
{
    // The rate window opens at creation. Left at 0, the first elapsed time would be the whole
    // clock value and the first measured rate would come out near 0.
    const int64_t now = TickTime::MillisecondTimestamp();
    rateWindowStartMs_ = now;
    statusTimeMs_ = now;
    lastActivityMs_ = now;
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "%s created for stream %d", __FUNCTION__,
              static_cast<int>(streamId_));
}

IncomingVideoStream::~IncomingVideoStream()
{
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "deleted for stream %d", static_cast<int>(streamId_));
    // Stop takes the stream lock and then the thread lock, the order of
    // every other path; holding the thread lock around it inverted that.
    (void)Stop();
    incomingFrames_.ReleaseAllFrames();
    pullFrames_.ReleaseAllFrames();
    // Locks and events go last, because Stop above still takes the locks and sets the delivery
    // event.
    delete streamLock_;
    delete threadLock_;
    delete bufferLock_;
    delete pullLock_;
    delete deliverEvent_;
    delete pullEvent_;
}

// Calling it again while running returns 0 and makes no second thread object. If the creation
// fails, running_ stays 0, so a later Start can try again.
int32_t IncomingVideoStream::Start()
{
    CriticalSectionScope scope(streamLock_);
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, " for stream %d", static_cast<int>(streamId_));
    if (running_ != 0) {
        VME_TRACE(kTraceModule, kTraceWarning, moduleId_, "Already running");
        return 0;
    }
    CriticalSectionScope threadScope(threadLock_);
    thread_ = ThreadWrapper::CreateThread(&WorkerLoop, this, kRealtimePriority, "IncomingVideoStreamThread");
    if (thread_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, moduleId_, "%s No thread", kTag);
        return -1;
    }
    running_ = 1;
    return 0;
}

// Returns -1 when the stream is not running, which the destructor ignores.
int32_t IncomingVideoStream::Stop()
{
    CriticalSectionScope scope(streamLock_);
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "for stream %d", static_cast<int>(streamId_));
    if (running_ == 0) {
        return -1;
    }
    // The pointer is taken out and cleared under threadLock_, but the thread is stopped after that
    // lock is released, so the wait does not hold up users of threadLock_.
    ThreadWrapper *thread = nullptr;
    {
        CriticalSectionScope threadScope(threadLock_);
        thread = thread_;
        thread_ = nullptr;
        if (thread != nullptr) {
            thread->SetNotAlive();
        }
        deliverEvent_->Set();
        deliverEvent_->StopTimer();
    }
    if (thread != nullptr) {
        // A thread that did not stop may still be using its object, so the object is leaked rather
        // than deleted. The stream counts as stopped either way.
        if (thread->Stop()) {
            delete thread;
        } else {
            VME_TRACE(kTraceModule, kTraceError, moduleId_, "%s Not able to stop thread, leaking", __FUNCTION__);
        }
    }
    running_ = 0;
    return 0;
}

bool IncomingVideoStream::Running()
{
    CriticalSectionScope scope(streamLock_);
    return running_ != 0;
}

// Null is accepted. Unlike after DetachFromChannel, frames are then still processed, counted and
// kept as the last picture, just not passed to a channel.
int32_t IncomingVideoStream::SetRenderCallback(VideoRenderCallback *callback)
{
    CriticalSectionScope scope(streamLock_);
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "(%x) for stream %d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)), static_cast<int>(streamId_));
    renderCallback_ = callback;
    return 0;
}

VideoRenderCallback *IncomingVideoStream::RenderCallback()
{
    CriticalSectionScope scope(streamLock_);
    return renderCallback_;
}

// Clearing the callback under streamLock_ means that no pushed frame is inside it once this
// returns. SetRenderCallback does not clear detached_, so setting a new callback does not make
// RenderFrame accept frames again.
void IncomingVideoStream::DetachFromChannel()
{
    CriticalSectionScope scope(streamLock_);
    renderCallback_ = nullptr;
    detached_ = true;
}

bool IncomingVideoStream::Detached()
{
    CriticalSectionScope scope(streamLock_);
    return detached_;
}

// While set, it replaces the render callback in RenderFrame; the two are not both called. GetFrame
// delivers to this callback only.
int32_t IncomingVideoStream::SetExternalCallback(VideoRenderCallback *callback)
{
    CriticalSectionScope scope(streamLock_);
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "(%x) for stream %d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)), static_cast<int>(streamId_));
    externalCallback_ = callback;
    return 0;
}

// The image is stored even without a render callback, but SetRenderCallback does not show it
// later, so the callback should be set first. An empty image is stored and not passed on.
int32_t IncomingVideoStream::SetStartImage(const VideoFrame &image)
{
    CriticalSectionScope scope(streamLock_);
    CriticalSectionScope threadScope(threadLock_);
    if (startImage_.CopyFrame(image) != 0) {
        return -1;
    }
    if (renderCallback_ != nullptr && startImage_.Length() != 0) {
        // The callback gets a non-const pointer, so it is given a scratch copy; startImage_ stays
        // intact for GetLastRenderedFrame.
        if (tempFrame_.CopyFrame(startImage_) != 0) {
            VME_TRACE(kTraceModule, kTraceError, moduleId_, "could not copy frame _startImage to _tempFrame ");
            return -1;
        }
        renderCallback_->SetStartImage(&tempFrame_);
    }
    return 0;
}

int32_t IncomingVideoStream::SetTimeoutImage(const VideoFrame &image, uint32_t timeoutMs)
{
    CriticalSectionScope scope(streamLock_);
    CriticalSectionScope threadScope(threadLock_);
    // Set before the copy, so the new time holds even when copying the image fails.
    timeoutMs_ = timeoutMs;
    return timeoutImage_.CopyFrame(image);
}

// Prefers the last rendered picture and falls back to the start image. With neither, it copies the
// empty frame and returns whatever that copy reports.
int32_t IncomingVideoStream::GetLastRenderedFrame(VideoFrame &frame)
{
    CriticalSectionScope scope(streamLock_);
    CriticalSectionScope bufferScope(bufferLock_);
    if (lastRendered_.Length() != 0) {
        return frame.CopyFrame(lastRendered_);
    }
    if (startImage_.Length() != 0) {
        return frame.CopyFrame(startImage_);
    }
    return frame.CopyFrame(lastRendered_);
}

// The callback receives the axes whatever enable is, while RenderFrame mirrors the pixels itself
// only when enable is exactly 1.
int32_t IncomingVideoStream::MirrorRenderStream(int32_t enable, bool xAxis, bool yAxis)
{
    CriticalSectionScope scope(streamLock_);
    mirrorEnable_ = enable;
    mirrorX_ = xAxis ? 1 : 0;
    mirrorY_ = yAxis ? 1 : 0;
    if (renderCallback_ != nullptr) {
        renderCallback_->SetMirror(xAxis, yAxis);
    }
    return 0;
}

// Stores 270 as -90, and the render methods convert it back where they need to. Any value other
// than 0, 90, 180 or 270 leaves rotation_ as it was, although the callback still receives the
// value as given.
void IncomingVideoStream::SetRotation(int32_t degrees)
{
    CriticalSectionScope scope(streamLock_);
    if (degrees == 0 || degrees == 90 || degrees == 180) {
        rotation_ = degrees;
    } else if (degrees == 270) {
        rotation_ = -90;
    }
    if (renderCallback_ != nullptr) {
        renderCallback_->SetRotation(degrees);
    }
}

int32_t IncomingVideoStream::SetStreamDisplayMode(int32_t mode)
{
    CriticalSectionScope scope(streamLock_);
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "displayMode:%d", mode);
    displayMode_ = mode;
    // ChooseDisplayMode picks only 1 or 2, so 4 here matches neither and makes the next frame in
    // mode 4 apply its choice afresh.
    appliedDisplayMode_ = 4;
    if (renderCallback_ != nullptr) {
        renderCallback_->SetDisplayMode(mode);
    }
    return 0;
}

int32_t IncomingVideoStream::SetDevOrientation(int32_t orientation)
{
    CriticalSectionScope scope(streamLock_);
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "devOrientation:%d", orientation);
    devOrientation_ = orientation;
    return 0;
}

// Reports are sent only if this id equals the stream's own id; with another id the callback is
// stored but ReportRenderInfo returns early.
int32_t IncomingVideoStream::RegisterRenderRdrInfo(uint32_t streamId, RenderRdrCallback *callback)
{
    CriticalSectionScope scope(streamLock_);
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "RegisterRenderRdrInfo steamId: %u", streamId);
    rdrStreamId_ = streamId;
    rdrCallback_ = callback;
    return 0;
}

int32_t IncomingVideoStream::DeregisterRenderRdrInfo()
{
    CriticalSectionScope scope(streamLock_);
    rdrCallback_ = nullptr;
    return 0;
}

// Goes straight to the channel, without mirroring, rotation or counting, and does not replace the
// last rendered picture. The result is 0 even when there is no callback.
int32_t IncomingVideoStream::StreamDisplayImage(const uint8_t *argb, uint32_t width, uint32_t height)
{
    CriticalSectionScope scope(streamLock_);
    CriticalSectionScope threadScope(threadLock_);
    if (renderCallback_ != nullptr) {
        renderCallback_->DisplayImage(0, argb, width, height);
    }
    return 0;
}

int32_t IncomingVideoStream::StreamDisplayYuvImage(const uint8_t *i420, uint32_t width, uint32_t height)
{
    CriticalSectionScope scope(streamLock_);
    CriticalSectionScope threadScope(threadLock_);
    if (renderCallback_ != nullptr) {
        renderCallback_->DisplayYuvImage(0, i420, width, height);
    }
    return 0;
}

int32_t IncomingVideoStream::GetRenderData()
{
    VME_TRACE(kTraceModule, kTraceError, moduleId_, "This function just support by wp8 os");
    return -1;
}

// Empties the queues only. The last rendered picture, the settings and the counters stay.
int32_t IncomingVideoStream::ResetRender()
{
    CriticalSectionScope scope(streamLock_);
    CriticalSectionScope bufferScope(bufferLock_);
    incomingFrames_.ReleaseAllFrames();
    pullFrames_.ReleaseAllFrames();
    return 0;
}

int32_t IncomingVideoStream::GetCurFrameTS(uint32_t *timeStamp)
{
    CriticalSectionScope scope(streamLock_);
    if (timeStamp != nullptr) {
        *timeStamp = currentTimeStamp_;
    }
    return 0;
}

// The rate of the last completed window. It is updated only when a frame arrives, so it keeps its
// value after the frames stop.
uint32_t IncomingVideoStream::IncomingRate()
{
    CriticalSectionScope scope(streamLock_);
    return frameRate_;
}

int64_t IncomingVideoStream::RenderTimeUs()
{
    CriticalSectionScope scope(streamLock_);
    return meanRenderTimeUs_;
}

void IncomingVideoStream::GetRenderChrStatics(VideoRenderChrStatics &statistics)
{
    CriticalSectionScope scope(streamLock_);
    // The size is the one last sent by ReportRenderInfo, so it does not follow the frames while no
    // matching callback is registered.
    statistics.width = rdrWidth_;
    statistics.height = rdrHeight_;
    statistics.frames = handedOn_;
    statistics.count200To600 = stallCount_[0];
    statistics.count600To1000 = stallCount_[1];
    statistics.countAbove1000 = stallCount_[2];
    statistics.sum200To600Ms = stallSumMs_[0];
    statistics.sum600To1000Ms = stallSumMs_[1];
    statistics.sumAbove1000Ms = stallSumMs_[2];
    statistics.displayMode = static_cast<uint32_t>(appliedDisplayMode_);
}

int32_t IncomingVideoStream::ConfiguredRotation()
{
    CriticalSectionScope scope(streamLock_);
    return rotation_;
}

int32_t IncomingVideoStream::DisplayMode()
{
    CriticalSectionScope scope(streamLock_);
    return displayMode_;
}

int32_t IncomingVideoStream::AppliedDisplayMode()
{
    CriticalSectionScope scope(streamLock_);
    return appliedDisplayMode_;
}

// A start of 0 means that no window is open. CountRenderTimeAndStall puts it back to 0 when a
// window ends, and the next frame opens a new one here.
void IncomingVideoStream::StartRenderTimeWindow(int64_t nowUs)
{
    if (renderWindowStartUs_ == 0) {
        renderWindowStartUs_ = nowUs;
    }
}

void IncomingVideoStream::ReportRenderInfo(uint32_t width, uint32_t height, int64_t nowMs)
{
    if (rdrCallback_ == nullptr || rdrStreamId_ != streamId_) {
        return;
    }
    // An unchanged size is reported again only after a pause. The time moves on with each frame,
    // so the pause is the gap between neighbouring frames: 640x480 after 40 ms is skipped, the
    // same size after 2500 ms is sent again.
    if (width == rdrWidth_ && height == rdrHeight_ && nowMs - rdrTimeMs_ <= 2000) {
        rdrTimeMs_ = nowMs;
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, moduleId_,
              "[RdrInfoChange]: streamId:%u now(w:%u, h:%u), old(w:%u, h:%u), time: %lld", streamId_, width, height,
              rdrWidth_, rdrHeight_, static_cast<long long>(nowMs));
    rdrCallback_->RenderSizeChange(width, height);
    rdrWidth_ = width;
    rdrHeight_ = height;
    rdrTimeMs_ = nowMs;
}

// Acts only in display mode 4, where the choice depends on the picture's shape and the device
// orientation. With orientation 0, 720x1280 gives 1 and 1280x720 gives 2; with any other
// orientation it is the reverse. A square picture gives 1 for orientation 0 and 2 otherwise.
void IncomingVideoStream::ChooseDisplayMode(uint32_t width, uint32_t height)
{
    if (displayMode_ != 4 || renderCallback_ == nullptr) {
        return;
    }
    int32_t target = 0;
    if (devOrientation_ == 0) {
        target = width <= height ? 1 : 2;
    } else {
        target = width > height ? 1 : 2;
    }
    // The channel is called only on a change, not for each frame.
    if (target != appliedDisplayMode_) {
        renderCallback_->SetDisplayMode(target);
        appliedDisplayMode_ = target;
    }
}

void IncomingVideoStream::CountFrameRate(uint32_t width, uint32_t height, int64_t nowMs)
{
    ++rateCount_;
    const int64_t elapsed = nowMs - rateWindowStartMs_;
    if (elapsed >= 1000) {
        // Divides by the real length of the window, since a window ends with the first frame at or
        // after 1000 ms. For example, 30 frames in 1010 ms give 30000 / 1010, cut to 29.
        frameRate_ = static_cast<uint32_t>(static_cast<int64_t>(rateCount_) * 1000 / elapsed);
        VME_TRACE(kTraceStatus, kTraceInfo, moduleId_, "[%s]id(%x) renderFPS(%d) W(%d) H(%d) displayMode(%d %d)",
                  "Rdr_Status", streamId_, static_cast<int>(frameRate_), static_cast<int>(width),
                  static_cast<int>(height), displayMode_, appliedDisplayMode_);
        rateCount_ = 0;
        rateWindowStartMs_ = nowMs;
    }
}

void IncomingVideoStream::CountStatus(uint32_t timeStamp, uint32_t width, uint32_t height)
{
    currentTimeStamp_ = timeStamp;
    ++statusCount_;
    statusWidth_ = width;
    statusHeight_ = height;
}

// Called last for a frame, so the time from startUs covers mirroring, rotation and the callback.
// The count is raised before the mean is taken, so the division never sees zero.
void IncomingVideoStream::CountRenderTimeAndStall(int64_t startUs, int64_t nowMs)
{
    const int64_t endUs = TickTime::MicrosecondTimestamp();
    renderTimeTotalUs_ += endUs - startUs;
    ++renderTimeCount_;
    if (endUs - renderWindowStartUs_ >= 1000000) {
        meanRenderTimeUs_ = renderTimeTotalUs_ / renderTimeCount_;
        renderTimeTotalUs_ = 0;
        renderTimeCount_ = 0;
        renderWindowStartUs_ = 0;
    }
    ++handedOn_;
    // The first frame has no predecessor, so no interval is counted for it.
    if (previousFrameMs_ != 0) {
        const int64_t interval = nowMs - previousFrameMs_;
        int index = -1;
        // Tested from the longest down, so an interval lands in one class only. 1500 ms goes to
        // index 2, 1000 ms to index 1, 600 ms to index 0, and 200 ms is not counted as a stall.
        if (interval > 1000) {
            index = 2;
        } else if (interval > 600) {
            index = 1;
        } else if (interval > 200) {
            index = 0;
        }
        if (index >= 0) {
            ++stallCount_[index];
            stallSumMs_[index] += static_cast<uint64_t>(interval);
        }
    }
    previousFrameMs_ = nowMs;
}

// Each flip is written to workFrame_ and then swapped into frame, so no extra copy is needed. A
// return of -1 makes RenderFrame drop the picture.
int32_t IncomingVideoStream::MirrorFrame(VideoFrame &frame)
{
    bool xAxis = mirrorX_ != 0;
    bool yAxis = mirrorY_ != 0;
    // The axes refer to the upright picture, but the pixels here are not yet turned. For a frame
    // lying at 90 or 270 degrees the two flips therefore change places.
    if (frame.orientation == 90 || frame.orientation == 270) {
        std::swap(xAxis, yAxis);
    }
    // An I420 picture takes width * height * 3 / 2 bytes, 460800 for 640x480, and the frame must
    // really hold that much before it is read. The 64-bit type keeps large sides from wrapping.
    const uint64_t picture = static_cast<uint64_t>(frame.Width()) * frame.Height() * 3 / 2;
    if (frame.Length() == 0 || picture > frame.Length() || !Grow(workFrame_, frame.Length())) {
        VME_TRACE(kTraceModule, kTraceError, moduleId_,
                  "MirrorEnable MirrorXAxis: %d MirrorYAxis: %d VerifyAndAllocate fail", mirrorX_, mirrorY_);
        return -1;
    }
    // SwapFrame exchanges the whole frames, so the size, times and orientation must be set on
    // workFrame_ first; otherwise frame would take over stale values from an earlier picture.
    auto copyFields = [&] {
        (void)workFrame_.SetLength(frame.Length());
        workFrame_.SetWidth(frame.Width());
        workFrame_.SetHeight(frame.Height());
        workFrame_.SetTimeStamp(frame.TimeStamp());
        workFrame_.SetRenderTimeMs(frame.RenderTimeMs());
        workFrame_.orientation = frame.orientation;
        workFrame_.sideValue2 = frame.sideValue2;
        workFrame_.videoType = frame.videoType;
    };
    if (xAxis) {
        (void)MirrorI420UpDown(frame.Buffer(), workFrame_.Buffer(), frame.Width(), frame.Height());
        copyFields();
        frame.SwapFrame(workFrame_);
    }
    if (yAxis) {
        // If the first flip ran, workFrame_ now holds what was the frame's buffer, so its capacity
        // has to be checked again.
        if (!Grow(workFrame_, frame.Length())) {
            VME_TRACE(kTraceModule, kTraceError, moduleId_,
                      "MirrorEnable MirrorXAxis: %d MirrorYAxis: %d VerifyAndAllocate fail", mirrorX_, mirrorY_);
            return -1;
        }
        (void)MirrorI420LeftRight(frame.Buffer(), workFrame_.Buffer(), static_cast<int>(frame.Width()),
                                  static_cast<int>(frame.Height()));
        copyFields();
        frame.SwapFrame(workFrame_);
        frame.sideValue2 = 0;
        workFrame_.sideValue2 = 0;
    }
    return 0;
}

// Writes the turned picture to workFrame_ and swaps it in. Only the bytes of the picture itself
// count towards the new length; anything behind them in the source buffer is not carried over.
int32_t IncomingVideoStream::RotateFrame(VideoFrame &frame, int32_t rotation)
{
    const uint64_t picture = static_cast<uint64_t>(frame.Width()) * frame.Height() * 3 / 2;
    if (frame.Length() == 0 || picture > frame.Length() || !Grow(workFrame_, static_cast<uint32_t>(picture))) {
        VME_TRACE(kTraceModule, kTraceError, moduleId_, "needRotation :%d VerifyAndAllocate fail", rotation);
        return -1;
    }
    const int32_t written = ConvertToI420(kI420, frame.Buffer(), frame.Width(), frame.Height(), workFrame_.Buffer(),
                                          0, rotation, 0);
    if (written < 1) {
        VME_TRACE(kTraceModule, kTraceError, moduleId_, "Failed to rotate render frame. Width:%d, Height:%d",
                  static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        return -1;
    }
    const bool turned = IsTurned(rotation);
    (void)workFrame_.SetLength(static_cast<uint32_t>(picture));
    // A 640x480 picture turned by 90 becomes 480x640, while a turn by 180 keeps the sides.
    workFrame_.SetWidth(turned ? frame.Height() : frame.Width());
    workFrame_.SetHeight(turned ? frame.Width() : frame.Height());
    workFrame_.SetTimeStamp(frame.TimeStamp());
    workFrame_.SetRenderTimeMs(frame.RenderTimeMs());
    workFrame_.videoType = frame.videoType;
    // The turn is now in the pixels, so the mark is cleared; a receiver that follows it would
    // otherwise turn the picture a second time.
    workFrame_.orientation = 0;
    workFrame_.sideValue2 = 0;
    frame.SwapFrame(workFrame_);
    return 0;
}

// Changes the caller's frame: after success it holds the previously kept picture, because the new
// one is swapped into lastRendered_. Results of the callbacks are ignored, so 0 means the frame
// was handled, not that it was displayed.
int32_t IncomingVideoStream::RenderFrame(uint32_t streamId, VideoFrame &frame)
{
    CriticalSectionScope scope(streamLock_);
    const int64_t startUs = TickTime::MicrosecondTimestamp();
    StartRenderTimeWindow(startUs);
    if (running_ == 0) {
        // A picture still on its way when the stream stops (a close races
        // the last decode): expected, not the library's fault.
        VME_TRACE(kTraceModule, kTraceWarning, moduleId_, "Not running");
        return -1;
    }
    if (detached_) {
        VME_TRACE(kTraceModule, kTraceWarning, moduleId_, "stream %u has no channel, frame dropped", streamId_);
        return -1;
    }
    // Has to run before the rotation, because MirrorFrame needs the frame's orientation and
    // RotateFrame clears it.
    if (mirrorEnable_ == 1 && MirrorFrame(frame) != 0) {
        return -1;
    }
    // Back to 270 so that the sum below cannot become negative.
    const int32_t configured = rotation_ == -90 ? 270 : rotation_;
    const uint16_t frameRotation = frame.orientation;
    // An orientation outside these four values is ignored, and the last valid one stays in force
    // for this frame.
    if (frameRotation == 0 || frameRotation == 90 || frameRotation == 180 || frameRotation == 270) {
        frameRotation_ = static_cast<int16_t>(frameRotation);
    }
    // The frame's own turn and the configured one are added: 270 + 180 = 450 gives 90, and 90 +
    // 180 = 270 is then passed on as -90.
    int32_t applied = (frameRotation_ + configured) % 360;
    if (applied == 270) {
        applied = -90;
    }
    const int64_t nowMs = TickTime::MillisecondTimestamp();
    {
        // Must be worked out before RotateFrame, which swaps the sides and clears the orientation.
        // The reported size follows the frame's own orientation and leaves out the configured
        // rotation.
        const bool turned = frameRotation == 90 || frameRotation == 270;
        ReportRenderInfo(turned ? frame.Height() : frame.Width(), turned ? frame.Width() : frame.Height(), nowMs);
    }
    if (applied != 0) {
        if (RotateFrame(frame, applied) != 0) {
            return -1;
        }
    } else {
        frame.orientation = 0;
        frame.sideValue2 = 0;
    }
    // From here on the sizes are those after the turn, so the display mode is chosen for the
    // picture as it is handed over.
    ChooseDisplayMode(frame.Width(), frame.Height());
    CountFrameRate(frame.Width(), frame.Height(), nowMs);
    CountStatus(frame.TimeStamp(), frame.Width(), frame.Height());
    if (externalCallback_ != nullptr) {
        (void)externalCallback_->RenderFrame(streamId, frame);
    } else if (renderCallback_ != nullptr) {
        (void)renderCallback_->RenderFrame(streamId, frame);
    }
    VideoTimesNote("shown", frame.TimeStamp());
    {
        CriticalSectionScope bufferScope(bufferLock_);
        // Read before the swap, since afterwards frame holds the older picture and its time.
        // Swapping spares a copy of the pixels for each frame.
        const int64_t renderTime = frame.RenderTimeMs();
        lastRendered_.SwapFrame(frame);
        lastRendered_.SetRenderTimeMs(renderTime);
    }
    CountRenderTimeAndStall(startUs, nowMs);
    return 0;
}

// Neither mirrors nor turns the pixels and does not use the external callback. The configured
// rotation only swaps the sides in the size report.
int32_t IncomingVideoStream::RenderPixelBufferFrame(uint32_t streamId, ViEPixelBufferFrame *frame)
{
    CriticalSectionScope scope(streamLock_);
    const int64_t startUs = TickTime::MicrosecondTimestamp();
    StartRenderTimeWindow(startUs);
    if (running_ == 0) {
        VME_TRACE(kTraceModule, kTraceError, moduleId_, "Not running");
        return -1;
    }
    if (detached_) {
        VME_TRACE(kTraceModule, kTraceWarning, moduleId_, "stream %u has no channel, frame dropped", streamId_);
        return -1;
    }
    if (frame == nullptr || frame->frame == nullptr) {
        return -1;
    }
    PixelBufferFrame &picture = *frame->frame;
    const int64_t nowMs = TickTime::MillisecondTimestamp();
    const bool turned = IsTurned(rotation_);
    ReportRenderInfo(turned ? picture.height : picture.width, turned ? picture.width : picture.height, nowMs);
    ChooseDisplayMode(picture.width, picture.height);
    CountFrameRate(picture.width, picture.height, nowMs);
    CountStatus(static_cast<uint32_t>(picture.captureTime), picture.width, picture.height);
    if (renderCallback_ != nullptr) {
        (void)renderCallback_->RenderPixelBufferFrame(streamId, frame);
    }
    {
        // Only the time is updated, since there are no CPU pixels to keep; the picture in
        // lastRendered_ stays that of an earlier CPU frame.
        CriticalSectionScope bufferScope(bufferLock_);
        lastRendered_.SetRenderTimeMs(picture.captureTime);
    }
    CountRenderTimeAndStall(startUs, nowMs);
    return 0;
}

int32_t IncomingVideoStream::RenderTextureFrame(uint32_t streamId, ViETextureFrame *frame)
{
    CriticalSectionScope scope(streamLock_);
    if (frame == nullptr) {
        return -1;
    }
    VideoCaptureTextureRecord &record = frame->record;
    if (renderCallback_ != nullptr) {
        // The mirror flags and rotation are written into a local copy, so the caller's record
        // stays unchanged. The copy lives only during the call, so the callback must not keep its
        // address.
        ViETextureFrame copy = *frame;
        const int32_t mirror[2] = {mirrorX_, mirrorY_};
        static_assert(sizeof(mirror) == sizeof(copy.record.reserved), "two mirror flags");
        (void)memcpy(copy.record.reserved, mirror, sizeof(mirror));
        // The configured rotation is filled in only when this value is 0; otherwise the record
        // goes on with the rotation it came with.
        if (copy.record.values[1] == 0) {
            const int32_t configured = rotation_ == -90 ? 270 : rotation_;
            copy.record.values[4] = configured;
        }
        (void)renderCallback_->RenderTextureFrame(streamId, &copy);
    }
    if (externalCallback_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "enter ExternalCallback");
    }
    // Taken from the caller's record, not the copy, so the configured rotation does not affect the
    // reported size. Only the low 16 bits count: 0x1005A is read as 90.
    const int32_t rotation = record.values[4] & 0xFFFF;
    const bool turned = rotation == 90 || rotation == 270;
    const auto width = static_cast<uint32_t>(record.values[2]);
    const auto height = static_cast<uint32_t>(record.values[3]);
    ReportRenderInfo(turned ? height : width, turned ? width : height, TickTime::MillisecondTimestamp());
    return 0;
}

// Delivers at most one queued frame, waiting once if the queue is empty. Bit 0x4 of pullState_
// refuses the call, and bit 0x2 is set during a pull and cleared on each way out after that.
int32_t IncomingVideoStream::GetFrame(uint32_t timeoutMs)
{
    if ((pullState_.load() & 0x4) != 0) {
        return -1;
    }
    pullState_.store(0x2);
    VideoFrame *frame = nullptr;
    {
        CriticalSectionScope pullScope(pullLock_);
        frame = pullFrames_.PopFrame();
    }
    if (frame == nullptr) {
        // Any result but an error leads to a second look at the queue, because a frame may have
        // come in during the wait. If it is still empty, the call gives up and does not wait
        // again.
        if (pullEvent_->Wait(timeoutMs) == kEventError) {
            pullState_.fetch_and(static_cast<uint8_t>(~0x2));
            return -1;
        }
        CriticalSectionScope pullScope(pullLock_);
        frame = pullFrames_.PopFrame();
        if (frame == nullptr) {
            pullState_.fetch_and(static_cast<uint8_t>(~0x2));
            return -1;
        }
    }
    currentTimeStamp_ = frame->TimeStamp();
    // pullLock_ is not held here, so a slow callback does not block other users of the queue.
    if (externalCallback_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, moduleId_, "executing external renderer callback to deliver frame %u",
                  static_cast<unsigned>(frame->RenderTimeMs()));
        (void)externalCallback_->RenderFrame(streamId_, *frame);
    }
    CriticalSectionScope pullScope(pullLock_);
    // Swapped before the return, so the new picture stays in lastRendered_ and the queue gets the
    // older buffer back for reuse. The frame belongs to the queue again after ReturnFrame and must
    // not be used any more.
    lastRendered_.SwapFrame(*frame);
    pullFrames_.ReturnFrame(frame);
    pullState_.fetch_and(static_cast<uint8_t>(~0x2));
    return 0;
}

}  // namespace vme_engine
