// How fast an encoder's target may rise (see vie_send_ramp.h).
#include "video_engine/channel/vie_send_ramp.h"

#include <algorithm>

namespace vme_engine {

uint32_t SendRampLimit::Apply(uint32_t wantedKbit, uint32_t estimateKbit, int64_t nowMs)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
        started_ = true;
        base_ = wantedKbit;
        baseMs_ = nowMs;
        applied_ = wantedKbit;
        estimateBase_ = estimateKbit;
        estimate_ = estimateKbit;
        return wantedKbit;
    }
    if (nowMs - baseMs_ >= kStepMs) {
        base_ = applied_;
        baseMs_ = nowMs;
        estimateBase_ = estimate_;
    }
    estimate_ = estimateKbit;
    // A target of 0 (the encoder paused) gives no base to rise from.
    const uint64_t estimateRise = estimateKbit > estimateBase_ ? estimateKbit - estimateBase_ : 0;
    holding_ = holding_ && nowMs < holdUntilMs_;
    const uint64_t cap =
        holding_ ? base_ : std::max(static_cast<uint64_t>(base_) * kRisePercent / 100, base_ + estimateRise);
    const uint32_t applied = base_ == 0 ? wantedKbit : static_cast<uint32_t>(std::min<uint64_t>(wantedKbit, cap));
    if (applied < base_) {
        // A fall starts the next second from where it fell to.
        base_ = applied;
        baseMs_ = nowMs;
        estimateBase_ = estimateKbit;
    }
    applied_ = applied;
    return applied;
}

void SendRampLimit::HoldForLargerPicture(int64_t nowMs)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_ || applied_ == 0) {
        return;
    }
    // The second after the hold rises from what the smaller picture had.
    base_ = applied_;
    baseMs_ = nowMs;
    estimateBase_ = estimate_;
    holdUntilMs_ = nowMs + kStepMs;
    holding_ = true;
}

void SendRampLimit::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    started_ = false;
    holding_ = false;
}

}  // namespace vme_engine
