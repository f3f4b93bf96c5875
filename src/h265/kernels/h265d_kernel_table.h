// The table of sample-level routines of the H.265 decoder. Every instance
// holds one, filled once at creation: first every slot with its portable
// routine, then, on x86-64, the SSE2 forms replace the routines they exist
// for (SSE2 is part of the x86-64 base architecture), and the AVX2
// interpolation where processor detection reports AVX2. Decoding calls
// only through the table. Groups for samples wider than 8 bits stay empty,
// apart from the 2-byte copy and border-extension entries: no such picture
// reaches the sample routines.
#ifndef DODADA_H265_KERNELS_H265D_KERNEL_TABLE_H
#define DODADA_H265_KERNELS_H265D_KERNEL_TABLE_H

#include <cstdint>

namespace dodada::h265dec {

struct H265D_MV_INFO;

// Block routines of sample adaptive offset over a rectangle whose every
// sample has both neighbours readable: band offset (band position 0..31,
// offsets[1..4]) and edge offset (neighbours at src + before and src + after).
using SaoBandFxn = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                            int32_t height, int32_t bandPosition, const int8_t *offsets);
using SaoEdgeFxn = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                            int32_t height, intptr_t before, intptr_t after, const int8_t *offsets);
using IQuantScalingFxn = void (*)(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs);
using IQuantFxn = void (*)(int32_t count, int32_t scale, int16_t *coeffs);
// Inverse transform with reconstruction; columns: leading columns that may
// hold non-zero coefficients.
using ITransformFxn = void (*)(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t columns);
using ITransformSkipFxn = void (*)(int32_t stride, const int16_t *coeffs, uint8_t *dst, int32_t size);
using IntraPredFxn = void (*)(int32_t mode, const uint8_t *top, const uint8_t *left, bool edgeFilter, bool dcFilter,
                              uint8_t *dst, int32_t stride);
using FilterRefFxn = void (*)(bool strong, uint8_t *top, uint8_t *left);
// PCM samples (kept as 16-bit values, row after row) into the picture.
using PcmCopyFxn = void (*)(const int16_t *samples, uint8_t *dst, int32_t stride);
using PaletteRecFxn = void (*)(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb,
                               uint8_t *cr);
using CtbCopyFxn = void (*)(const uint8_t *src, uint8_t *dst, int32_t stride, int32_t size);
using LumaUnWpKernel = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                                int32_t height);
using LumaWpKernel = void (*)(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                              int32_t height);
using LumaWpAvgKernel = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                 const int16_t *first, int32_t width, int32_t height, int32_t bOffsetFlag);
// Chroma kernels take both eighth-sample fractions (the 00 entry ignores
// them, x0 and 0y the zero one).
using ChromaUnWpKernel = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                  int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
using ChromaWpKernel = void (*)(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                                int32_t height, int32_t xFrac, int32_t yFrac);
using ChromaWpAvgKernel = void (*)(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                                   const int16_t *first, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
using WeightUniFxn = void (*)(int32_t log2Denom, int32_t w, int32_t o, uint8_t *dst, int32_t dstStride,
                              const int16_t *src, int32_t srcStride, int32_t width, int32_t height,
                              int32_t bOffsetFlag);
using WeightBiFxn = void (*)(int32_t log2Denom, int32_t w0, int32_t w1, int32_t o0, int32_t o1, uint8_t *dst,
                             int32_t dstStride, const int16_t *src0, const int16_t *src1, int32_t srcStride,
                             int32_t width, int32_t height, int32_t bOffsetFlag0, int32_t bOffsetFlag1);
// Edge filters of one 4-line segment (luma) or 4-line segment (chroma); q0 is the
// first sample of the q side on the first line.
using DeblockLumaFxn = void (*)(uint8_t *q0, intptr_t stride, int32_t beta, int32_t tc, bool protectP,
                                bool protectQ);
using DeblockChromaFxn = void (*)(uint8_t *q0, intptr_t stride, int32_t tc, bool protectP, bool protectQ);
// Two 4-line luma segments one after the other along an edge (8 lines from
// q0), segment k with beta[k] and tc[k] (tc 0: the segment is left alone),
// both with the same kept sides: the single-segment filter on each.
using DeblockLumaPairFxn = void (*)(uint8_t *q0, intptr_t stride, const int32_t beta[2], const int32_t tc[2],
                                    bool protectP, bool protectQ);
using BoundaryStrengthFxn = int32_t (*)(const H265D_MV_INFO &p, const H265D_MV_INFO &q);
using MemCopyFxn = void (*)(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height,
                            int32_t stride);
using BorderFxn = void (*)(uint32_t threadType, uint8_t *origin, int32_t width, int32_t height, int32_t stride,
                           int32_t borderX, int32_t borderY);

// Indices of the deblocking group.
enum : int32_t {
    kDbLumaVer = 0,
    kDbLumaHor = 1,
    kDbLumaVerProtect = 2,
    kDbLumaHorProtect = 3,
    kDbChromaVer = 4,
    kDbChromaHor = 5,
    kDbChromaVerProtect = 6,
    kDbChromaHorProtect = 7,
};
// Indices of the weighting group.
enum : int32_t {
    kWpLumaUni = 0,
    kWpLumaBi = 2,
    kWpChromaUni = 4,
    kWpChromaBi = 6,
};

struct H265D_KERNEL_FXN {
    SaoBandFxn pfnSaoBand;                          // 1
    SaoEdgeFxn pfnSaoEdge;                          // 2
    SaoEdgeFxn pfnSaoEdgeWide;                      // 3
    SaoBandFxn pfnSaoBandWide;                      // 4
    IQuantScalingFxn apfnIQuantScaling[4];          // 5, by log2 size - 2
    void *apvUnused6[4];                            // 6
    IQuantFxn apfnIQuant[4];                        // 7
    void *apvUnused8[4];                            // 8
    ITransformFxn apfnITransformPortable[5];        // 9: DST 4x4, DCT 4x4, 8x8, 16x16, 32x32
    void *apvUnused10[7];                           // 10
    ITransformFxn apfnITransform[5];                // 11, the ones decoding calls
    ITransformSkipFxn pfnITransformSkip;            // 12
    IntraPredFxn apfnPlanar[8];                     // 13: 4 sizes, then 4 for wider samples
    IntraPredFxn apfnAngular[8];                    // 14
    IntraPredFxn apfnDc[8];                         // 15
    IntraPredFxn apfnVer[8];                        // 16
    IntraPredFxn apfnHor[8];                        // 17
    IntraPredFxn apfnAngle34[8];                    // 18
    IntraPredFxn apfnAngle2[8];                     // 19
    IntraPredFxn apfnAngle18[8];                    // 20
    FilterRefFxn apfnFilterRef[6];                  // 21: 8x8, 16x16, 32x32, then 3 for wider samples
    PcmCopyFxn apfnPcm[4];                          // 22
    PcmCopyFxn apfnPcmWide[4];                      // 23
    PaletteRecFxn apfnPalette[3];                   // 24: 8x8, 16x16, 32x32
    CtbCopyFxn pfnCopyLumaForDb;                    // 25
    CtbCopyFxn pfnCopyChromaForDb;                  // 26
    LumaUnWpKernel apfnLumaUnWp[16];                // 27, by 4 * xFrac + yFrac
    LumaUnWpKernel apfnLumaUnWpWide[16];            // 28
    ChromaUnWpKernel apfnChromaUnWp[4];             // 29: 00, x0, 0y, xy
    ChromaUnWpKernel apfnChromaUnWpWide[4];         // 30
    LumaWpKernel apfnLumaWp[16];                    // 31
    LumaWpKernel apfnLumaWpWide[16];                // 32
    LumaWpAvgKernel apfnLumaWpAvg[16];              // 33
    LumaWpAvgKernel apfnLumaWpAvgWide[16];          // 34
    ChromaWpKernel apfnChromaWp[4];                 // 35
    ChromaWpKernel apfnChromaWpWide[4];             // 36
    ChromaWpAvgKernel apfnChromaWpAvg[4];           // 37
    ChromaWpAvgKernel apfnChromaWpAvgWide[4];       // 38
    // 39: luma uni, luma uni (wider samples), luma bi, luma bi (wider),
    // chroma uni, chroma uni (wider), chroma bi, chroma bi (wider); the
    // uni and the bi entries differ in type, so each has its own array
    // indexed as the group (the other type's entries stay empty).
    WeightUniFxn apfnWeightUni[8];
    WeightBiFxn apfnWeightBi[8];
    DeblockLumaFxn apfnDeblockLuma[4];              // 40: luma ver, hor, ver protected, hor protected
    DeblockChromaFxn apfnDeblockChroma[4];          // 40: chroma, same order (indices 4..7 - 4)
    DeblockLumaPairFxn apfnDeblockLumaPair[2];      // 40: luma segment pairs, ver and hor
    DeblockLumaFxn apfnDeblockLumaWide[4];          // 41
    DeblockChromaFxn apfnDeblockChromaWide[4];      // 41
    BoundaryStrengthFxn pfnBoundaryStrength;        // 42
    MemCopyFxn pfnCopyA;                            // 43
    MemCopyFxn pfnCopyAWide;                        // 44
    MemCopyFxn pfnCopyB;                            // 45
    MemCopyFxn pfnCopyBWide;                        // 46
    BorderFxn pfnBorder;                            // 47
    BorderFxn pfnBorderWide;                        // 48
};

// Chroma group index for a pair of eighth-sample fractions.
inline int32_t ChromaKernelIndex(int32_t xFrac, int32_t yFrac)
{
    return (xFrac != 0 ? 1 : 0) + (yFrac != 0 ? 2 : 0);
}

// Step 1 only: every slot with its portable routine.
void FillPortableKernels(H265D_KERNEL_FXN *table);
// The table used for decoding: the portable routines, then the vector forms
// (none when DODADA_CODEC_C_KERNELS is set; see support/rtc_codec_cpu.h).
void FillKernelTable(H265D_KERNEL_FXN *table);
// The vector forms alone (false where the build has none): those of the
// given sets (kRtcCpu* of support/rtc_codec_cpu.h: SSE2, and AVX2 for the
// interpolation), or those of every set the processor has.
bool FillVectorKernels(H265D_KERNEL_FXN *table, uint32_t cpuFlags);
bool FillVectorKernels(H265D_KERNEL_FXN *table);

}  // namespace dodada::h265dec

#endif
