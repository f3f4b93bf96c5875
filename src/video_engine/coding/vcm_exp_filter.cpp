// Exponential smoothing filter shared by the frame dropper and the loss-
// protection logic, with an optional upper cap.
#include "video_engine/coding/vcm_exp_filter.h"

#include <cmath>

namespace vme_engine {

void VCMExpFilter::Reset(float alpha)
{
    alpha_ = alpha;
    value_ = kUnset;
}

float VCMExpFilter::Apply(float exponent, float sample)
{
    if (value_ == kUnset) {
        value_ = sample;
    } else {
        float a = (exponent == 1.0f) ? alpha_ : std::pow(alpha_, exponent);
        value_ = a * value_ + (1.0f - a) * sample;
    }
    if (max_ != kNoMax && value_ > max_) {
        value_ = max_;
    }
    return value_;
}

}  // namespace vme_engine
