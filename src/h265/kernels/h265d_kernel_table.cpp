#include "h265/kernels/h265d_kernel_table.h"

#include "h265/kernels/h265d_border_copy.h"
#include "h265/kernels/h265d_inter_kernels.h"
#include "h265/kernels/h265d_intra_kernels.h"
#include "h265/kernels/h265d_palette_kernels.h"
#include "h265/kernels/h265d_sao_kernels.h"
#include "h265/kernels/h265d_transform.h"
#include "h265/recon/h265d_deblock.h"
#include "support/rtc_codec_cpu.h"

namespace dodada::h265dec {

namespace {

// The portable transforms in the common shape of the group (the 4x4 and
// 8x8 ones have no column argument).
void Dst4x4(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t)
{
    ITransform4x4Luma(stride, coeffs, dst);
}
void Dct4x4(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t)
{
    ITransform4x4(stride, coeffs, dst);
}
void Dct8x8(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t)
{
    ITransform8x8(stride, coeffs, dst);
}

template <int32_t log2>
void IntraOfSize(int32_t mode, const uint8_t *top, const uint8_t *left, bool edgeFilter, bool dcFilter, uint8_t *dst,
                 int32_t stride)
{
    IntraPredict(mode, log2, top, left, edgeFilter, dcFilter, dst, stride);
}

template <int32_t log2>
void FilterRefOfSize(bool strong, uint8_t *top, uint8_t *left)
{
    FilterRefPixel(log2, strong, top, left);
}

template <int32_t log2>
void PcmOfSize(const int16_t *samples, uint8_t *dst, int32_t stride)
{
    constexpr int32_t n = 1 << log2;
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            dst[y * stride + x] = static_cast<uint8_t>(samples[y * n + x]);
        }
    }
}

void CopyCtb(const uint8_t *src, uint8_t *dst, int32_t stride, int32_t size)
{
    MemCopy2d2d(src, dst, size, size, stride);
}

void ChromaUnWp00(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                  int32_t height, int32_t, int32_t)
{
    EighthPelUnWP_00(dst, dstStride, src, srcStride, width, height);
}
void ChromaUnWpX0(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                  int32_t height, int32_t xFrac, int32_t)
{
    EighthPelUnWP_x0(dst, dstStride, src, srcStride, width, height, xFrac);
}
void ChromaUnWp0Y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                  int32_t height, int32_t, int32_t yFrac)
{
    EighthPelUnWP_0y(dst, dstStride, src, srcStride, width, height, yFrac);
}
void ChromaWp00(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                int32_t height, int32_t, int32_t)
{
    EighthPelWP_00(dst, dstStride, src, srcStride, width, height);
}
void ChromaWpX0(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                int32_t height, int32_t xFrac, int32_t)
{
    EighthPelWP_x0(dst, dstStride, src, srcStride, width, height, xFrac);
}
void ChromaWp0Y(int16_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t width,
                int32_t height, int32_t, int32_t yFrac)
{
    EighthPelWP_0y(dst, dstStride, src, srcStride, width, height, yFrac);
}
void ChromaWpAvg00(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                   int32_t width, int32_t height, int32_t, int32_t)
{
    EighthPelWpAvg_00(dst, dstStride, src, srcStride, first, width, height);
}
void ChromaWpAvgX0(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                   int32_t width, int32_t height, int32_t xFrac, int32_t)
{
    EighthPelWpAvg_x0(dst, dstStride, src, srcStride, first, width, height, xFrac);
}
void ChromaWpAvg0Y(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, const int16_t *first,
                   int32_t width, int32_t height, int32_t, int32_t yFrac)
{
    EighthPelWpAvg_0y(dst, dstStride, src, srcStride, first, width, height, yFrac);
}

void DbLumaVer(uint8_t *q0, intptr_t stride, int32_t beta, int32_t tc, bool protectP, bool protectQ)
{
    DeblockLumaSegment(q0, 1, stride, beta, tc, protectP, protectQ);
}
void DbLumaHor(uint8_t *q0, intptr_t stride, int32_t beta, int32_t tc, bool protectP, bool protectQ)
{
    DeblockLumaSegment(q0, stride, 1, beta, tc, protectP, protectQ);
}
void DbChromaVer(uint8_t *q0, intptr_t stride, int32_t tc, bool protectP, bool protectQ)
{
    DeblockChromaSegment(q0, 1, stride, tc, protectP, protectQ);
}
void DbChromaHor(uint8_t *q0, intptr_t stride, int32_t tc, bool protectP, bool protectQ)
{
    DeblockChromaSegment(q0, stride, 1, tc, protectP, protectQ);
}

}  // namespace

void FillPortableKernels(H265D_KERNEL_FXN *t)
{
    *t = H265D_KERNEL_FXN{};
    t->pfnSaoBand = SaoBandFilterCurrBlk;
    t->pfnSaoEdge = SaoEdgeFilterCurrBlk;
    t->apfnIQuantScaling[0] = IQuant4x4_Scaling;
    t->apfnIQuantScaling[1] = IQuant8x8_Scaling;
    t->apfnIQuantScaling[2] = IQuant16x16_Scaling;
    t->apfnIQuantScaling[3] = IQuant32x32_Scaling;
    t->apfnIQuant[0] = IQuant4x4;
    t->apfnIQuant[1] = IQuant8x8;
    t->apfnIQuant[2] = IQuant16x16;
    t->apfnIQuant[3] = IQuant32x32;
    const ITransformFxn transforms[5] = {Dst4x4, Dct4x4, Dct8x8, ITransform16x16, ITransform32x32};
    for (int32_t i = 0; i < 5; ++i) {
        t->apfnITransformPortable[i] = transforms[i];
        // Without vector transforms the decoding group holds the portable
        // ones.
        t->apfnITransform[i] = transforms[i];
    }
    t->pfnITransformSkip = ITransformSkip;
    const IntraPredFxn intra[4] = {IntraOfSize<2>, IntraOfSize<3>, IntraOfSize<4>, IntraOfSize<5>};
    for (int32_t i = 0; i < 4; ++i) {
        t->apfnPlanar[i] = intra[i];
        t->apfnAngular[i] = intra[i];
        t->apfnDc[i] = intra[i];
        t->apfnVer[i] = intra[i];
        t->apfnHor[i] = intra[i];
        t->apfnAngle34[i] = intra[i];
        t->apfnAngle2[i] = intra[i];
        t->apfnAngle18[i] = intra[i];
    }
    t->apfnFilterRef[0] = FilterRefOfSize<3>;
    t->apfnFilterRef[1] = FilterRefOfSize<4>;
    t->apfnFilterRef[2] = FilterRefOfSize<5>;
    t->apfnPcm[0] = PcmOfSize<2>;
    t->apfnPcm[1] = PcmOfSize<3>;
    t->apfnPcm[2] = PcmOfSize<4>;
    t->apfnPcm[3] = PcmOfSize<5>;
    t->apfnPalette[0] = GetRecFromPalette8x8;
    t->apfnPalette[1] = GetRecFromPalette16x16;
    t->apfnPalette[2] = GetRecFromPalette32x32;
    t->pfnCopyLumaForDb = CopyCtb;
    t->pfnCopyChromaForDb = CopyCtb;
    for (int32_t x = 0; x < 4; ++x) {
        for (int32_t y = 0; y < 4; ++y) {
            t->apfnLumaUnWp[4 * x + y] = apfnQuarterPelUnWP[x][y];
            t->apfnLumaWp[4 * x + y] = apfnQuarterPelWP[x][y];
            t->apfnLumaWpAvg[4 * x + y] = apfnQuarterPelWpAvg[x][y];
        }
    }
    t->apfnChromaUnWp[0] = ChromaUnWp00;
    t->apfnChromaUnWp[1] = ChromaUnWpX0;
    t->apfnChromaUnWp[2] = ChromaUnWp0Y;
    t->apfnChromaUnWp[3] = EighthPelUnWP_xy;
    t->apfnChromaWp[0] = ChromaWp00;
    t->apfnChromaWp[1] = ChromaWpX0;
    t->apfnChromaWp[2] = ChromaWp0Y;
    t->apfnChromaWp[3] = EighthPelWP_xy;
    t->apfnChromaWpAvg[0] = ChromaWpAvg00;
    t->apfnChromaWpAvg[1] = ChromaWpAvgX0;
    t->apfnChromaWpAvg[2] = ChromaWpAvg0Y;
    t->apfnChromaWpAvg[3] = EighthPelWpAvg_xy;
    t->apfnWeightUni[kWpLumaUni] = CoeffWeightedPred;
    t->apfnWeightUni[kWpChromaUni] = CoeffWeightedPred;
    t->apfnWeightBi[kWpLumaBi] = CoeffWeightedPredAvg;
    t->apfnWeightBi[kWpChromaBi] = CoeffWeightedPredAvg;
    t->apfnDeblockLuma[kDbLumaVer] = DbLumaVer;
    t->apfnDeblockLuma[kDbLumaHor] = DbLumaHor;
    t->apfnDeblockLuma[kDbLumaVerProtect] = DbLumaVer;
    t->apfnDeblockLuma[kDbLumaHorProtect] = DbLumaHor;
    t->apfnDeblockChroma[kDbChromaVer - kDbChromaVer] = DbChromaVer;
    t->apfnDeblockChroma[kDbChromaHor - kDbChromaVer] = DbChromaHor;
    t->apfnDeblockChroma[kDbChromaVerProtect - kDbChromaVer] = DbChromaVer;
    t->apfnDeblockChroma[kDbChromaHorProtect - kDbChromaVer] = DbChromaHor;
    t->pfnBoundaryStrength = MotionStrength;
    t->pfnCopyA = MemCopy2d2d;
    t->pfnCopyAWide = MemCopy2d2d_10;
    t->pfnCopyB = MemCopy2d2d;
    t->pfnCopyBWide = MemCopy2d2d_10;
    t->pfnBorder = PixExtendBorder;
    t->pfnBorderWide = PixExtendBorder_10;
}

void FillKernelTable(H265D_KERNEL_FXN *table)
{
    FillPortableKernels(table);
    // The vector forms unless DODADA_CODEC_C_KERNELS forces the portable
    // ones.
    const uint32_t flags = RtcCodecCpuFlags();
    if (flags != 0) {
        (void)FillVectorKernels(table, flags);
    }
}

}  // namespace dodada::h265dec
