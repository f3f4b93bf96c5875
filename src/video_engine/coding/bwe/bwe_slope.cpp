// The slope routine shared by the stream estimator and the rate controller.
#include "video_engine/coding/bwe/bwe_types.h"

namespace vme_engine {

bool BweCalcSlope(const int32_t *values, int n, bool normalise, float *slope)
{
    if (values == nullptr || slope == nullptr || n > kBweListSize || n <= 0) {
        return false;
    }
    double y[kBweListSize];
    double meanY = 0.0;
    double meanX = 0.0;
    for (int k = 0; k < n; ++k) {
        y[k] = values[k];
        meanY += y[k];
        meanX += 24 - k;
    }
    meanY /= n;
    meanX /= n;
    if (normalise && meanY < 1200.0) {
        const double mean = meanY;
        meanY = 0.0;
        for (int k = 0; k < n; ++k) {
            // Per-mille deviation, truncated to an integer. A zero mean
            // leaves nothing to scale against: the series counts as flat.
            y[k] = mean != 0.0 ? static_cast<double>(static_cast<int64_t>((y[k] - mean) * 1000.0 / mean)) : 0.0;
            meanY += y[k];
        }
        meanY /= n;
    }
    double sxy = 0.0;
    double sxx = 0.0;
    double syy = 0.0;
    for (int k = 0; k < n; ++k) {
        const double dx = (24 - k) - meanX;
        const double dy = y[k] - meanY;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    if (sxx == 0.0 || syy == 0.0) {
        return false;
    }
    *slope = static_cast<float>(sxy / sxx);
    return true;
}

float BweSlopeOrZero(const int32_t *values, int n, bool normalise)
{
    float slope = 0.0f;
    return BweCalcSlope(values, n, normalise, &slope) ? slope : 0.0f;
}

}  // namespace vme_engine
