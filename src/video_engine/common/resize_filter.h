// Separable resampling filter tables (Q14 coefficients per output sample)
// and the row kernels that apply them, prepared by the resize library.
#ifndef DODADA_VIDEO_ENGINE_COMMON_RESIZE_FILTER_H
#define DODADA_VIDEO_ENGINE_COMMON_RESIZE_FILTER_H

#include <stddef.h>
#include <stdint.h>

namespace vme_engine {

enum ResizeFilterKind {
    kResizeNearest = 0,
    kResizeBilinear = 1,
    kResizeCubic = 2,
    kResizeLanczos3 = 3,
};

struct ResizeFilter {
    int32_t kind;
    int32_t sourceLength;
    int32_t destinationLength;
    int32_t size;         // taps per output
    int32_t alignedSize;  // row length of the coefficient table (4 or a multiple of 8)
    int32_t *start;       // first source position of each output's row
    int32_t *first;       // first and last source position the output uses
    int32_t *last;
    int16_t *coefficients;  // destinationLength rows of alignedSize Q14 values
};

// Upper bounds of the filter size and aligned size before trimming.
int32_t ResizeFilterMaxSize(int32_t kind, int32_t sourceLength, int32_t destinationLength);
int32_t ResizeAlignedSize(int32_t size);
int32_t ResizeFilterScratchSize(int32_t maxSize);

// The kernel value at x (bilinear, cubic scaled by 6, Lanczos-3).
double ResizeKernel(int32_t kind, double x);

// Builds the tables into filter, whose arrays are sized for
// ResizeFilterMaxSize; scratch holds ResizeFilterScratchSize doubles. horizontal
// shifts rows that would reach past the source end. false when no filter can
// be made for these lengths.
bool BuildResizeFilter(ResizeFilter &filter, int32_t kind, int32_t sourceLength, int32_t destinationLength,
                       bool horizontal, double *scratch);

// Row kernels: a horizontal pass makes 16-bit intermediates with 6 fraction
// bits, a vertical pass 8-bit samples.
typedef void (*ResizeHorizontalKernel)(const uint8_t *source, int16_t *intermediate, const ResizeFilter &filter);
typedef void (*ResizeVerticalKernel)(const int16_t *const *rows, uint8_t *destination, int32_t width,
                                     const int16_t *coefficients, int32_t size);
typedef void (*ResizeNearestKernel)(const uint8_t *source, int32_t sourceStride, uint8_t *destination,
                                    int32_t destinationStride, const ResizeFilter &horizontal,
                                    const ResizeFilter &vertical);

ResizeHorizontalKernel ChooseHorizontalKernel(int32_t size);
ResizeVerticalKernel ChooseVerticalKernel(int32_t size);
ResizeNearestKernel NearestKernel();

}  // namespace vme_engine

#endif

#include "video_engine/common/resize_library.h"

namespace vme_engine {
// The filter of a built handle: 0 luma horizontal, 1 luma vertical, 2 chroma
// horizontal, 3 chroma vertical; null for an invalid handle or index.
const ResizeFilter *ResizeHandleFilter(RESIZE_Handle handle, int32_t index);
}  // namespace vme_engine
