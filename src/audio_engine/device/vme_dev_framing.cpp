// Carry framing between device buffers and 10 ms engine frames.
#include "audio_engine/device/vme_dev_framing.h"

#include "audio_engine/os/vme_os.h"

namespace {

constexpr int32_t kBits = 16;

}  // namespace

CDevFraming::~CDevFraming()
{
    VME_free(carry_);
}

bool CDevFraming::Init(uint32_t frameSamples, int32_t rate, int32_t channels)
{
    VME_free(carry_);
    carry_ = static_cast<int16_t *>(VME_malloc(frameSamples * sizeof(int16_t)));
    // A frame size of 0 marks a failed allocation: Capture then ignores its input and Render
    // returns -1.
    frame_ = carry_ != nullptr ? frameSamples : 0;
    rate_ = rate;
    // At least 1, because Exchange divides by it.
    channels_ = channels > 0 ? channels : 1;
    Reset();
    return carry_ != nullptr;
}

void CDevFraming::Reset()
{
    carried_ = 0;
    position_ = 0;
}

uint32_t CDevFraming::Exchange(int16_t *data, VME_DevFrameFn fn, void *user)
{
    VME_AUDIO_FRAME_STRU frame {};
    frame.pData = data;
    frame.iBytes = static_cast<int32_t>(frame_ * sizeof(int16_t));
    frame.iFrequency = rate_;
    frame.iBitsPerSample = kBits;
    frame.iChannels = channels_;
    frame.iSamplePos = static_cast<int32_t>(position_);
    uint32_t ret = fn(user, &frame);
    // The position counts samples per channel: a 960-sample stereo frame advances it by 480. It
    // advances even when the callback fails.
    position_ += frame_ / static_cast<uint32_t>(channels_);
    return ret;
}

void CDevFraming::Capture(const int16_t *samples, uint32_t count, VME_DevFrameFn push, void *user)
{
    if (frame_ == 0 || samples == nullptr) {
        return;
    }
    if (carried_ + count < frame_) {
        (void)VME_memcpy(carry_ + carried_, (frame_ - carried_) * sizeof(int16_t), samples, count * sizeof(int16_t));
        carried_ += count;
        return;
    }
    // With frames of 480, 200 carried and 1000 arriving, 280 complete the carried frame, 480 are
    // pushed straight from the input and 240 are carried.
    uint32_t used = 0;
    if (carried_ != 0) {
        used = frame_ - carried_;
        (void)VME_memcpy(carry_ + carried_, used * sizeof(int16_t), samples, used * sizeof(int16_t));
        // Cleared before the push, so a failure leaves no stale samples behind.
        carried_ = 0;
        if (Exchange(carry_, push, user) != 0) {
            return;
        }
    }
    while (count - used >= frame_) {
        // The engine copies a pushed frame; the record only lends the data.
        if (Exchange(const_cast<int16_t *>(samples + used), push, user) != 0) {
            return;
        }
        used += frame_;
    }
    carried_ = count - used;
    (void)VME_memcpy(carry_, frame_ * sizeof(int16_t), samples + used, carried_ * sizeof(int16_t));
}

// Capture keeps its remainder at the front of the carry and Render at the end, so one object can
// serve just one direction between resets.
int32_t CDevFraming::Render(int16_t *out, uint32_t count, VME_DevFrameFn pull, void *user)
{
    if (frame_ == 0 || out == nullptr) {
        return -1;
    }
    uint32_t head = frame_ - carried_;  // kept samples sit at the end of the carry
    if (carried_ >= count) {
        (void)VME_memcpy(out, count * sizeof(int16_t), carry_ + head, count * sizeof(int16_t));
        carried_ -= count;
        return 0;
    }
    uint32_t done = carried_;
    (void)VME_memcpy(out, count * sizeof(int16_t), carry_ + head, carried_ * sizeof(int16_t));
    carried_ = 0;
    while (done < count) {
        uint32_t need = count - done;
        // The last partial frame goes through the carry: with frames of 480 and 240 requested, the
        // first half goes out and the second half serves the next call without a pull.
        if (need < frame_) {
            if (Exchange(carry_, pull, user) != 0) {
                return -1;
            }
            (void)VME_memcpy(out + done, need * sizeof(int16_t), carry_, need * sizeof(int16_t));
            carried_ = frame_ - need;
            done = count;
        } else {
            // Whole frames are pulled directly into the output, which saves a copy.
            if (Exchange(out + done, pull, user) != 0) {
                return -1;
            }
            done += frame_;
        }
    }
    return 0;
}
