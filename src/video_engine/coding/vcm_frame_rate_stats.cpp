// Small frame-rate statistics record of the media optimisation: reset and
// configured with every send codec.
#include "video_engine/coding/vcm_frame_rate_stats.h"

namespace vme_engine {

VCMFrameRateStats::VCMFrameRateStats() : history_{}, frameRate_(0), factor_(1.0f / 150.0f), counters_{0, 0} {}

void VCMFrameRateStats::Reset()
{
    history_[0] = VCMFrameHistory{};
    history_[1] = VCMFrameHistory{};
    frameRate_ = 0;
    counters_[0] = 0;
    counters_[1] = 0;
}

void VCMFrameRateStats::SetFrameRate(uint32_t rate)
{
    frameRate_ = rate;
    factor_ = (rate == 0) ? 1.0f : 1000.0f / (static_cast<float>(rate) * 5000.0f);
}

}  // namespace vme_engine
