// Luma statistics of a frame for deflickering: a 256-bin histogram of the
// sampled pixels, their sum, count and mean, and the sub-sampling exponents.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_FRAME_STATS_H
#define DODADA_VIDEO_ENGINE_PROCESS_FRAME_STATS_H

#include <stdint.h>

namespace vme_engine {

struct FrameStats {
    uint32_t hist[256];
    uint32_t mean;
    uint32_t sum;
    uint32_t numPixels;
    uint8_t subSamplWidth;
    uint8_t subSamplHeight;
};

// Zeroes the histogram, mean, sum, pixel count and both exponents.
void ClearFrameStats(FrameStats &stats);

}  // namespace vme_engine

#endif
