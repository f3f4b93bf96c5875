// Leaky-bucket frame dropper of the media optimisation.
#include "video_engine/coding/vcm_frame_dropper.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {
// Thins out frames so that the encoded stream holds a target bit rate. Fill adds a frame's
// kilobits to accumulator_, Leak takes out the share of one frame interval and has UpdateRatio
// judge the level, and DropFrame turns the smoothed ratio into runs of drops and keeps. DropFrame
// works from the ratio the last Leak left, so Leak comes first for each decision. dropNext_ and
// dropCount_ carry the pattern between calls.
constexpr float kKeyFrameAvgAlpha = 0.9f;
constexpr float kKeyFrameRatioAlpha = 0.99f;
constexpr float kDropRatioAlpha = 0.9f;
constexpr float kDropRatioFastAlpha = 0.8f;
constexpr float kDropRatioMax = 0.99f;
}  // namespace

VCMFrameDropper::VCMFrameDropper(int32_t id)
    : id_(id),
      keyFrameSizeAvgKbits_(kKeyFrameAvgAlpha),
      keyFrameRatio_(kKeyFrameRatioAlpha),
      dropRatio_(kDropRatioAlpha, kDropRatioMax)
{
    Reset();
}

int VCMFrameDropper::TraceId() const
{
    // The id goes in the upper 16 bits; the unsigned cast keeps the shift well defined for
    // negative ids.
    return static_cast<int>(static_cast<uint32_t>(id_) << 16);
}

void VCMFrameDropper::SetDropRatioForTest(float ratio)
{
    // Unsetting the filter first makes the next sample the value itself instead of a blend; the
    // cap of 0.99 still applies.
    dropRatio_.Reset(kDropRatioAlpha);
    dropRatio_.Apply(1.0f, ratio);
}

void VCMFrameDropper::Reset()
{
    keyFrameRatio_.Reset(kKeyFrameRatioAlpha);
    keyFrameRatio_.Apply(1.0f, 1.0f / 300.0f);
    keyFrameSizeAvgKbits_.Reset(kKeyFrameAvgAlpha);
    keyFrameSpreadFrames_ = 7.5f;
    keyFrameCount_ = 0;
    accumulator_ = 0.0f;
    accumulatorMax_ = 300.0f;
    targetBitRate_ = 300.0f;
    dropNext_ = false;
    dropRatio_.Reset(kDropRatioAlpha);
    // Seeds the ratio with 0, so a first overflow blends to 0.1; on an unset filter it would jump
    // straight to the cap.
    dropRatio_.Apply(1.0f, 0.0f);
    dropCount_ = 0;
    windowSize_ = 1.0f;
    incomingFrameRate_ = 15.0f;
    wasBelowMax_ = true;
    enabled_ = true;
    fastMode_ = false;
}

void VCMFrameDropper::Enable(bool enable)
{
    VME_TRACE(kTraceFrameRate, kTraceInfo, TraceId(), "_enabled %d", enable ? 1 : 0);
    enabled_ = enable;
}

void VCMFrameDropper::Fill(uint32_t frameSizeBytes, bool deltaFrame)
{
    if (!enabled_) {
        return;
    }
    float kbits = static_cast<float>(frameSizeBytes) * 8.0f / 1000.0f;
    if (deltaFrame || fastMode_) {
        keyFrameRatio_.Apply(1.0f, 0.0f);
    } else {
        keyFrameSizeAvgKbits_.Apply(1.0f, kbits);
        keyFrameRatio_.Apply(1.0f, 1.0f);
        // The average already includes this frame, so the first key frame adds nothing. With an
        // average of 100 kbit, a 200 kbit key frame moves it to 110 and adds 90.
        float excess = kbits - keyFrameSizeAvgKbits_.Value();
        kbits = excess > 0.0f ? excess : 0.0f;
        float spread = keyFrameSpreadFrames_;
        float ratio = keyFrameRatio_.Value();
        // Key frames that come closer together than the spread shorten it to their mean distance,
        // 1 / ratio.
        if (ratio > 1e-5f && 1.0f / ratio < spread) {
            spread = 1.0f / ratio;
        }
        keyFrameCount_ = static_cast<int32_t>(spread + 0.5f);
    }
    accumulator_ += kbits;
}

void VCMFrameDropper::Leak(uint32_t inputFrameRate)
{
    if (!enabled_ || inputFrameRate == 0 || targetBitRate_ < 0.0f) {
        return;
    }
    float rate = static_cast<float>(inputFrameRate);
    keyFrameSpreadFrames_ = 0.5f * rate;
    float t = targetBitRate_ / rate;
    if (keyFrameCount_ > 0) {
        float ratio = keyFrameRatio_.Value();
        if (ratio > 0.0f && 1.0f / ratio < keyFrameSpreadFrames_) {
            // While a key frame is being paid off, the leak shrinks by its share. At 300 kbit/s
            // and 15 fps, t is 20; an average of 75 spread over 7.5 frames leaves a leak of 10.
            t -= keyFrameSizeAvgKbits_.Value() * ratio;
        } else {
            t -= keyFrameSizeAvgKbits_.Value() / keyFrameSpreadFrames_;
        }
        keyFrameCount_ -= 1;
    }
    accumulator_ -= t;
    UpdateRatio();
}

void VCMFrameDropper::UpdateRatio()
{
    dropRatio_.SetAlpha(accumulator_ > 1.3f * accumulatorMax_ ? kDropRatioFastAlpha : kDropRatioAlpha);
    if (accumulator_ > accumulatorMax_) {
        // Only the step from below the maximum to above it restarts the pattern, unless fastMode_
        // is set; staying above just raises the ratio.
        if (wasBelowMax_ || fastMode_) {
            dropNext_ = true;
        }
        dropRatio_.Apply(1.0f, 1.0f);
        dropRatio_.SetAlpha(kDropRatioAlpha);
    } else {
        dropRatio_.Apply(1.0f, 0.0f);
    }
    if (accumulator_ < 0.0f) {
        accumulator_ = 0.0f;
    }
    wasBelowMax_ = accumulator_ < accumulatorMax_;
}

bool VCMFrameDropper::DropFrame()
{
    if (!enabled_) {
        return false;
    }
    if (dropNext_) {
        dropNext_ = false;
        dropCount_ = 0;
    }
    float r = dropRatio_.Value();
    if (r >= 0.5f) {
        // From 0.5 up, the limit is the number of drops per kept frame: 0.75 gives 3, so three
        // drops and then one keep.
        int32_t limit = (1.0f - r < 1e-5f) ? 99999 : static_cast<int32_t>(1.0f / (1.0f - r) - 1.0f + 0.5f);
        if (dropCount_ < 0) {
            dropCount_ = (r > 0.4f) ? -dropCount_ : 0;
        }
        VME_TRACE(kTraceFrameRate, kTraceInfo, TraceId(), "---ARS-FrameDropper: _dropCount = %d,limit = %d", dropCount_,
                  limit);
        if (dropCount_ < limit) {
            dropCount_ += 1;
            return true;
        }
        dropCount_ = 0;
        return false;
    }
    if (r > 0.0f) {
        // Below 0.5 the count runs negative and measures keeps: 0.1 gives -9, so one drop at count
        // 0 and then nine keeps.
        int32_t limit = (r < 1e-5f) ? -99999 : -static_cast<int32_t>(1.0f / r - 1.0f + 0.5f);
        if (dropCount_ > 0) {
            dropCount_ = (r < 0.6f) ? -dropCount_ : 0;
        }
        if (dropCount_ > limit) {
            bool drop = dropCount_ == 0;
            dropCount_ -= 1;
            return drop;
        }
        dropCount_ = 0;
        return false;
    }
    dropCount_ = 0;
    return false;
}

void VCMFrameDropper::SetRates(float bitRate, float incomingFrameRate)
{
    accumulatorMax_ = bitRate * windowSize_;
    // A lower rate scales an overfull bucket by the same factor: from 300 to 150, a level of 200
    // becomes 100. This needs the old target, so targetBitRate_ is assigned afterwards.
    if (targetBitRate_ > 0.0f && bitRate < targetBitRate_ && accumulatorMax_ < accumulator_) {
        accumulator_ = bitRate / targetBitRate_ * accumulator_;
    }
    targetBitRate_ = bitRate;
    if (incomingFrameRate > 0.0f) {
        incomingFrameRate_ = incomingFrameRate;
        keyFrameSpreadFrames_ = 0.5f * incomingFrameRate;
    }
}

}  // namespace vme_engine
