// The frame rate a source delivers to an encoder (see vie_input_frame_rate.h).
#include "video_engine/channel/vie_input_frame_rate.h"

namespace vme_engine {

void InputFrameRateMeter::OnFrame(int64_t nowMs)
{
    std::lock_guard<std::mutex> guard(lock_);
    times_[next_] = nowMs;
    next_ = (next_ + 1) % kTimes;
    if (count_ < kTimes) {
        ++count_;
    }
}

uint32_t InputFrameRateMeter::Rate(int64_t nowMs) const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ < 2) {
        return 0;
    }
    const int64_t newest = times_[(next_ + kTimes - 1) % kTimes];
    if (nowMs - newest > kWindowMs) {
        return 0;
    }
    // The oldest delivery still inside the window, walking back from the
    // newest; the frames between it and the newest are the intervals counted.
    uint32_t intervals = 0;
    int64_t oldest = newest;
    for (uint32_t i = 2; i <= count_; ++i) {
        const int64_t t = times_[(next_ + kTimes - i) % kTimes];
        if (nowMs - t > kWindowMs) {
            break;
        }
        oldest = t;
        ++intervals;
    }
    const int64_t span = newest - oldest;
    if (span < kLeastSpanMs) {
        return 0;
    }
    return static_cast<uint32_t>((static_cast<int64_t>(intervals) * 1000 + span / 2) / span);
}

uint32_t InputFrameRateMeter::EncoderFrameRate(uint32_t chosen, int64_t nowMs) const
{
    const uint32_t measured = Rate(nowMs);
    if (measured == 0 || static_cast<uint64_t>(measured) * 10 > static_cast<uint64_t>(chosen) * 9) {
        return chosen;
    }
    return measured;
}

}  // namespace vme_engine
