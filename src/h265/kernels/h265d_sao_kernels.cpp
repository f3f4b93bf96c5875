/*
 * Adds sample adaptive offsets to a block, reading one picture and writing another: the block
 * loops pass single samples to a band or an edge function, which picks the offset and clips the
 * sum to 0..255.
 */
#include "h265/kernels/h265d_sao_kernels.h"

namespace dodada::h265dec {

namespace {

int32_t Sign(int32_t v)
{
    return (v > 0 ? 1 : 0) - (v < 0 ? 1 : 0);
}

uint8_t Pixel(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

uint8_t SaoBandSample(uint8_t sample, int32_t bandPosition, const int8_t offsets[5])
{
    // The mask wraps the distance: with bandPosition 30, sample 10 lies in band 1, (1 - 30) & 31 =
    // 3, so it takes offsets[4].
    const int32_t k = ((sample >> 3) - bandPosition) & 31;
    return k < 4 ? Pixel(sample + offsets[k + 1]) : sample;
}

uint8_t SaoEdgeSample(uint8_t sample, uint8_t n0, uint8_t n1, const int8_t offsets[5])
{
    static constexpr int32_t kRemap[5] = {1, 2, 0, 3, 4};
    // A sample below both neighbours sums to -2 and gets index 1, one above both gets index 4; 50
    // beside 60 and 50 sums to -1 and gets index 2.
    const int32_t edgeIdx = kRemap[2 + Sign(sample - n0) + Sign(sample - n1)];
    return Pixel(sample + offsets[edgeIdx]);
}

void SaoBandFilterCurrBlk(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                          int32_t height, int32_t bandPosition, const int8_t *offsets)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dst[y * dstStride + x] = SaoBandSample(src[y * srcStride + x], bandPosition, offsets);
        }
    }
}

void SaoEdgeFilterCurrBlk(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                          int32_t height, intptr_t before, intptr_t after, const int8_t *offsets)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = src + static_cast<intptr_t>(y) * srcStride;
        for (int32_t x = 0; x < width; ++x) {
            // Neighbours come from src, so they are unfiltered even where dst is already written.
            dst[y * dstStride + x] = SaoEdgeSample(row[x], row[x + before], row[x + after], offsets);
        }
    }
}

}  // namespace dodada::h265dec
