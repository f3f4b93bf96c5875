// Resizers of single 8-bit planes (rows packed): fixed-ratio kernels for
// exact ratios of 2, 4 and 8, a general bilinear resizer otherwise, planar
// RGB to I420, and the column tables of the region resizers.
#ifndef DODADA_VIDEO_ENGINE_COMMON_PLANE_RESIZER_H
#define DODADA_VIDEO_ENGINE_COMMON_PLANE_RESIZER_H

#include <stdint.h>

namespace vme_engine {

// 0; -1 for a null plane, a zero destination size or a failed allocation.
int32_t ResizePlane(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination,
                    uint16_t destinationWidth, uint16_t destinationHeight);
// 4x and 8x bilinear up-scalers; 0, or -1 for bad input.
int32_t ResizeBilinearUpper4x4(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination,
                               uint16_t destinationWidth, uint16_t destinationHeight);
int32_t ResizeBilinearUpper8x8(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination,
                               uint16_t destinationWidth, uint16_t destinationHeight);
// Three planes R, G, B into I420; (width / 2) x height x 3.
int32_t ConvertRGBPlanarToI420(const uint8_t *red, const uint8_t *green, const uint8_t *blue, uint8_t *destination,
                               uint16_t width, uint16_t height);

// One column of a bilinear table: source indices and weights in 1/256.
struct BilinearColumn {
    uint16_t left;
    uint16_t right;
    uint16_t rightWeight;
    uint16_t leftWeight;
};

// Region resizers: they build the column table of the destination width
// (with a region starting at x0 and the given scale) and return 0, -1 when
// the table cannot be allocated. The destination is not written.
int32_t ResizeRoiRegion(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination, uint16_t x0,
                        uint16_t y0, uint16_t destinationWidth, uint16_t destinationHeight, float scale);
int32_t ResizeRGB24ToRGBPlanarRoi(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *red,
                                  uint8_t *green, uint8_t *blue, uint16_t x0, uint16_t y0, uint16_t destinationWidth,
                                  uint16_t destinationHeight, float scale);

// The column entry of output i for a source of width samples (byte step 1 or
// 3) with e = (x0 + i + 0.5) x scale - 0.5.
BilinearColumn BilinearColumnAt(float e, uint16_t width, uint16_t step);

}  // namespace vme_engine

#endif
