// The pixel class of a size and the scale of a class's reference bit rate,
// shared by the quality-mode object and the encoding-level selector.
#include "video_engine/coding/resolution_class.h"

#include <algorithm>

namespace vme_engine {

int ResolutionPixelClass(uint32_t width, uint32_t height, const uint32_t *bounds, int count)
{
    uint64_t pixels = static_cast<uint64_t>(width) * height;
    for (int i = 0; i < count; ++i) {
        if (pixels < bounds[i]) {
            return i;
        }
    }
    return count;
}

double ResolutionRateScale(double x)
{
    if (x > 1.1) {
        return std::min(0.9 * x, 1.5);
    }
    if (x < 0.8) {
        return std::max(1.2 * x, 0.5);
    }
    return 1.0;
}

}  // namespace vme_engine
