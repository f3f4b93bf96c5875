// Portable block routines of sample adaptive offset (8-bit samples): band
// offset and edge offset of a rectangle whose samples all have both
// neighbours readable. Source and destination are different pictures.
#ifndef DODADA_H265_KERNELS_H265D_SAO_KERNELS_H
#define DODADA_H265_KERNELS_H265D_SAO_KERNELS_H

#include <cstdint>

namespace dodada::h265dec {

// offsets[1..4]: the four band offsets from bandPosition on (modulo 32).
void SaoBandFilterCurrBlk(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                          int32_t height, int32_t bandPosition, const int8_t *offsets);
// offsets[0..4] by edge index (offsets[0] is 0); the neighbours of a sample
// at p are p[before] and p[after].
void SaoEdgeFilterCurrBlk(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                          int32_t height, intptr_t before, intptr_t after, const int8_t *offsets);

// One sample: the four bands from bandPosition (wrapping after band 31)
// take offsets[1..4]; edge offset against the two neighbours along the class.
uint8_t SaoBandSample(uint8_t sample, int32_t bandPosition, const int8_t offsets[5]);
uint8_t SaoEdgeSample(uint8_t sample, uint8_t n0, uint8_t n1, const int8_t offsets[5]);

}  // namespace dodada::h265dec

#endif
