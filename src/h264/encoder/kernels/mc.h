// Portable interpolation, averaging and copy kernels of the encoder: the
// weighted and the plain rounding average of two blocks, block copies,
// chroma interpolation on an interleaved plane, the half-pel planes and
// block half-pel samples of the six-tap luma filter, the half-resolution
// plane, chroma (de)interleaving and the aligned memory kernels.
#ifndef DODADA_H264_ENCODER_KERNELS_MC_H
#define DODADA_H264_ENCODER_KERNELS_MC_H

#include <cstdint>

namespace dodada::h264 {

using PixelAvgFxn = void (*)(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b,
                             int strideB, int weight);
using BlockCopyFxn = void (*)(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height);
using McChromaFxn = void (*)(uint8_t *dstCb, uint8_t *dstCr, int dstStride, const uint8_t *src, int srcStride,
                             int mvx, int mvy, int width, int height);
using HpelFilterFxn = void (*)(uint8_t *dstH, uint8_t *dstV, uint8_t *dstC, const uint8_t *src, int stride, int width,
                               int height, int16_t *scratch);
using McHpelFxn = void (*)(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
using LowresFxn = void (*)(const uint8_t *src, uint8_t *dst, int srcStride, int dstStride, int width, int height);
using StoreInterleaveFxn = void (*)(uint8_t *dst, int dstStride, const uint8_t *srcCb, const uint8_t *srcCr,
                                    int height);
using LoadDeinterleaveFxn = void (*)(uint8_t *dst, const uint8_t *src, int srcStride, int height);
using MemcpyFxn = void (*)(void *dst, const void *src, int n);
using MemzeroFxn = void (*)(void *dst, int n);
using PlaneInterleaveFxn = void (*)(uint8_t *dst, int dstStride, const uint8_t *srcCb, int strideCb,
                                    const uint8_t *srcCr, int strideCr, int width, int height);
using PlaneDeinterleaveFxn = void (*)(uint8_t *dstCb, int strideCb, uint8_t *dstCr, int strideCr, const uint8_t *src,
                                      int srcStride, int width, int height);

// The weighted averages (the avg slots): weight 32 is the plain rounding
// average (A + B + 1) >> 1 of VL264E_PixelAvg<W>x<H>; any other w gives
// (A w + B (64 - w) + 32) >> 6 clipped to 0..255.
#define DODADA_H264_AVG_SIZES(X) X(16, 16) X(16, 8) X(8, 16) X(8, 8) X(8, 4) X(4, 8) X(4, 4) X(4, 2) X(2, 4) X(2, 2)
#define DODADA_H264_DECLARE_AVG(W, H)                                                                        \
    void PixelWAvg##W##x##H(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, \
                            int strideB, int weight);
DODADA_H264_AVG_SIZES(DODADA_H264_DECLARE_AVG)
#undef DODADA_H264_DECLARE_AVG
// The plain rounding averages by size (PixelWAvg at weight 32).
void VL264E_PixelAvg16x16(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg16x8(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg8x16(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg8x8(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg8x4(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg4x8(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg4x4(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg4x2(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg2x4(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);
void VL264E_PixelAvg2x2(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, int strideB);

void BlockCopyW16(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height);
void BlockCopyW8(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height);
void BlockCopyW4(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height);

// mv in eighth-pel chroma units; width and height of the chroma block.
void McChroma(uint8_t *dstCb, uint8_t *dstCr, int dstStride, const uint8_t *src, int srcStride, int mvx, int mvy,
              int width, int height);

// Horizontal, vertical and centre half-pel planes of height rows; scratch
// holds width + 5 values. Reads 2 columns and rows before and 3 after.
void HPelFilter(uint8_t *dstH, uint8_t *dstV, uint8_t *dstC, const uint8_t *src, int stride, int width, int height,
                int16_t *scratch);
// Half-pel samples of one block: horizontal (20), vertical (02) and centre
// (22, in strips of 17 columns).
void McHorVer20_c(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
void McHorVer02_c(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
void McHorVer22_c(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);

// The full-pel phase of the half-resolution plane (width x height outputs).
void DownSampleLowres(const uint8_t *src, uint8_t *dst, int srcStride, int dstStride, int width, int height);

// Cb and Cr rows of the fdec layout (32 bytes apart) to an interleaved plane.
void StoreInterleaveCbCr(uint8_t *dst, int dstStride, const uint8_t *srcCb, const uint8_t *srcCr, int height);
// An interleaved plane to the fenc (Cb bytes 0..7, Cr 8..15) or fdec (Cb
// 0..7, Cr 16..23) chroma blocks.
void LoadDeinterleaveChromaFenc(uint8_t *dst, const uint8_t *src, int srcStride, int height);
void LoadDeinterleaveChromaFdec(uint8_t *dst, const uint8_t *src, int srcStride, int height);

// n bytes; nothing when n <= 0.
void MemcpyAligned(void *dst, const void *src, int n);
void MemzeroAligned(void *dst, int n);

void Interleave(uint8_t *dst, int dstStride, const uint8_t *srcCb, int strideCb, const uint8_t *srcCr, int strideCr,
                int width, int height);
void Deinterleave(uint8_t *dstCb, int strideCb, uint8_t *dstCr, int strideCr, const uint8_t *src, int srcStride,
                  int width, int height);

}  // namespace dodada::h264

#endif
