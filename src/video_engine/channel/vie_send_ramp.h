// How fast an encoder's target may rise: at most 30 % a second above the
// target it had a second before, or by as much as the estimate itself rose
// in that second when that is more, while a fall passes at once. An
// estimate can run ahead of what the encoder sent (a level's maximum held
// the encoder below it, or a picture too small to use it): without the
// limit the next larger level takes the whole estimate in one step, and a
// link narrower than the estimate gets a second of queue before the
// receiver's next report can see it. A rise of the estimate itself is the
// receiver's own step (after a dip it climbs back toward the rate the link
// carried before) and is followed whole. A step up to a larger picture
// holds the target where it was for a second: the larger picture's first
// frame is a key frame, several frames' bits at once, and a rise on top of
// it fills the link twice over before the receiver can tell.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_SEND_RAMP_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_SEND_RAMP_H

#include <stdint.h>

#include <mutex>

namespace vme_engine {

class SendRampLimit {
public:
    // The target to apply at nowMs for a wanted one, the estimate it was
    // chosen from being estimateKbit (kbit/s).
    uint32_t Apply(uint32_t wantedKbit, uint32_t estimateKbit, int64_t nowMs);
    // The encoder steps up to a larger picture at nowMs: for the next
    // second the target stays at most the one last applied.
    void HoldForLargerPicture(int64_t nowMs);
    // Forgets the past targets: the next one is taken whole (a new level
    // table starts the stream's rates afresh).
    void Reset();

private:
    static constexpr int64_t kStepMs = 1000;
    static constexpr uint32_t kRisePercent = 130;

    std::mutex lock_;
    bool started_ = false;
    uint32_t base_ = 0;      // the target applied when the current second began
    int64_t baseMs_ = 0;
    uint32_t applied_ = 0;   // the last target applied
    uint32_t estimateBase_ = 0;  // the estimate when the current second began
    uint32_t estimate_ = 0;      // the last estimate
    int64_t holdUntilMs_ = 0;    // no rise before this (a larger picture's start)
    bool holding_ = false;
};

}  // namespace vme_engine

#endif
