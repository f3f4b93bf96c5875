// Small arithmetic the rate estimators share: a least-squares trend that is
// 0 where the samples give none, and an integer mean.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RATE_MATH_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RATE_MATH_H

#include <stdint.h>

#include "video_engine/netate/netate_com_func.h"

namespace vme_v_netate {

// Trend of the count newest samples (index 0 newest); 0 when they give none
// (too few, or all equal).
inline float NetATE_TrendOrZero(const int32_t *samples, int32_t count, bool normalise)
{
    float slope = 0;
    return NetATE_Trend(samples, count, normalise, &slope) == 0 ? slope : 0.0f;
}

// Integer mean of the count first entries; 0 for none.
inline int32_t NetATE_Mean(const int32_t *values, int32_t count)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += values[i];
    }
    return count > 0 ? static_cast<int32_t>(sum / count) : 0;
}

}  // namespace vme_v_netate

#endif
