// A short-lived frame sink that takes the next raw frame a capturer delivers
// and hands it to a waiting API thread.
#include "video_engine/core/vie_capture_snapshot.h"

#include <atomic>
#include <chrono>

namespace vme_engine {

namespace {

std::atomic<uint32_t> g_waitMs{kCaptureSnapshotWaitMs};

}  // namespace

void SetCaptureSnapshotWaitForTest(uint32_t waitMs)
{
    g_waitMs.store(waitMs != 0 ? waitMs : kCaptureSnapshotWaitMs);
}

uint32_t CaptureSnapshotWaitMs()
{
    return g_waitMs.load();
}

ViECaptureSnapshot::~ViECaptureSnapshot()
{
    std::lock_guard<std::mutex> guard(lock_);
    pending_.reset();
}

bool ViECaptureSnapshot::WaitForFrame(VideoFrame &frame, uint32_t waitMs)
{
    std::unique_lock<std::mutex> lock(lock_);
    pending_ = std::make_unique<VideoFrame>();
    arrived_ = false;
    if (!filled_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return arrived_; })) {
        return false;
    }
    frame.SwapFrame(*pending_);
    pending_.reset();
    return true;
}

void ViECaptureSnapshot::DeliverFrame(int, VideoFrame &frame, VideoFrame &, int, const uint32_t *, int *)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (pending_ == nullptr || arrived_) {
        return;
    }
    if (frame.Length() != 0 && frame.Buffer() != nullptr && pending_->CopyFrame(frame) == 0) {
        arrived_ = true;
        filled_.notify_all();
    }
}

}  // namespace vme_engine
