// Shared by the quality-mode object and the encoding-level selector: the
// pixel class of a size and the scale of a class's reference bit rate for a
// size that differs from the class's reference size.
#ifndef DODADA_VIDEO_ENGINE_CODING_RESOLUTION_CLASS_H
#define DODADA_VIDEO_ENGINE_CODING_RESOLUTION_CLASS_H

#include <stdint.h>

namespace vme_engine {

// Index of the first of `count` ascending bounds above width x height;
// `count` when none is.
int ResolutionPixelClass(uint32_t width, uint32_t height, const uint32_t *bounds, int count);
// x = pixels / reference pixels: above 1.1 the smaller of 0.9x and 1.5,
// below 0.8 the larger of 1.2x and 0.5, otherwise 1.0.
double ResolutionRateScale(double x);

}  // namespace vme_engine

#endif
