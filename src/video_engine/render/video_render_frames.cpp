// A queue of owned frames with a pool of empty ones for reuse: at most ten
// frames between the two.
#include "video_engine/render/video_render_frames.h"

#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Moves frames between two lists, incoming_ in order of arrival and empty_ for reuse. AddFrame
// swaps a caller's picture into a pooled, new or evicted frame and queues it; FrameToRender or
// PopFrame takes one out, and ReturnFrame brings it back to the pool. A frame taken out is in
// neither list, so the destructor will not delete it. The class has no lock: callers must
// serialise their calls.
constexpr uint32_t kLargestFrame = 0x7FFFFFEF;

}  // namespace

VideoRenderFrames::~VideoRenderFrames()
{
    ReleaseAllFrames();
}

int32_t VideoRenderFrames::AddFrame(VideoFrame *newFrame)
{
    const int64_t now = TickTime::MillisecondTimestamp();
    VideoFrame *taken = nullptr;
    if (!empty_.empty()) {
        taken = empty_.front();
        empty_.pop_front();
    } else if (incoming_.size() + empty_.size() < kMaxFrames) {
        VME_TRACE(kTraceModule, kTraceError, -1, "_emptyFrames.GetSize():%d, _incomingFrames.GetSize():%d, newFrameLength:%u ",
                  static_cast<int>(empty_.size()), static_cast<int>(incoming_.size()), newFrame->Length());
        taken = new VideoFrame;
    } else {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "too many frames, limit:%d(empty:%d incoming:%d)", kMaxFrames,
                  static_cast<int>(empty_.size()), static_cast<int>(incoming_.size()));
        if (incoming_.empty()) {
            VME_TRACE(kTraceModule, kTraceError, -1, "could not create new frame");
            return -1;
        }
        // With 10 queued and none pooled, the oldest is taken over for the new picture, so the
        // count stays 10.
        taken = incoming_.front();
        incoming_.pop_front();
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "discard frame length:%u timestamp:0x%x rendertime:%lld now:%lld for show timestamp:0x%x",
                  taken->Length(), taken->TimeStamp(), static_cast<long long>(taken->RenderTimeMs()),
                  static_cast<long long>(now), newFrame->TimeStamp());
    }
    if (newFrame->Length() == 0 || newFrame->Length() > kLargestFrame ||
        taken->VerifyAndAllocate(newFrame->Length()) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "ptrFrameToAdd->VerifyAndAllocate fail!ptrNewFrame->Length():%d !",
                  static_cast<int>(newFrame->Length()));
        // taken is in neither list by now and would leak if it were not deleted.
        delete taken;
        return -1;
    }
    taken->SwapFrame(*newFrame);
    incoming_.push_back(taken);
    return static_cast<int32_t>(incoming_.size());
}

VideoFrame *VideoRenderFrames::FrameToRender()
{
    const int64_t due = TickTime::MillisecondTimestamp() + kRenderDelayMs;
    VideoFrame *last = nullptr;
    // With now at 1000 the limit is 1020: of frames at 990, 1010 and 1030 the first goes to the
    // pool, the second is returned and the third stays. The scan stops at the first frame not due,
    // whatever follows it.
    while (!incoming_.empty() && incoming_.front()->RenderTimeMs() <= due) {
        if (last != nullptr) {
            last->SetRenderTimeMs(0);
            last->SetWidth(0);
            last->SetHeight(0);
            (void)last->SetLength(0);
            last->SetTimeStamp(0);
            empty_.push_front(last);
        }
        last = incoming_.front();
        incoming_.pop_front();
    }
    return last;
}

VideoFrame *VideoRenderFrames::PopFrame()
{
    if (incoming_.empty()) {
        return nullptr;
    }
    VideoFrame *frame = incoming_.front();
    incoming_.pop_front();
    return frame;
}

// The frame must be non-null and in neither list; pooled twice, it would be deleted twice.
int32_t VideoRenderFrames::ReturnFrame(VideoFrame *frame)
{
    frame->SetWidth(0);
    frame->SetHeight(0);
    frame->SetRenderTimeMs(0);
    (void)frame->SetLength(0);
    empty_.push_back(frame);
    return 0;
}

int32_t VideoRenderFrames::ReleaseAllFrames()
{
    for (VideoFrame *frame : incoming_) {
        delete frame;
    }
    for (VideoFrame *frame : empty_) {
        delete frame;
    }
    incoming_.clear();
    empty_.clear();
    return 0;
}

}  // namespace vme_engine
