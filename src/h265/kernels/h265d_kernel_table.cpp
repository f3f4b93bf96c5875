/*
 * Builds the table of function pointers through which the decoder reaches its sample kernels.
 * Small adapters first give the portable routines of one group a common signature, by fixing the
 * size as a template argument or by ignoring parameters a variant does not need. FillKernelTable
 * then installs the whole portable set and, if the CPU flags are non-zero, lets FillVectorKernels
 * work on the filled table. The position of a routine in its array is a contract with the code
 * that indexes it, so the order of the assignments matters.
 */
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

// Turns the size argument of IntraPredict into a template constant, so each size has its own
// function address to store in a table. The mode stays a run-time argument, and planar, DC and
// angular are told apart inside IntraPredict.
template <int32_t log2>
void IntraOfSize(int32_t mode, const uint8_t *top, const uint8_t *left, bool edgeFilter, bool dcFilter, uint8_t *dst,
                 int32_t stride)
{
    IntraPredict(mode, log2, top, left, edgeFilter, dcFilter, dst, stride);
}

// Binds the size in the same way; strong has an effect only in the instance for log2 = 5, because
// FilterRefPixel tests the size itself.
template <int32_t log2>
void FilterRefOfSize(bool strong, uint8_t *top, uint8_t *left)
{
    FilterRefPixel(log2, strong, top, left);
}

// Copies n x n samples that are packed without gaps, row y starting at y * n, into a picture with
// its own stride. The cast keeps the low 8 bits, so the samples must already be in 0..255.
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

// The portable members of the intra groups by mode group and size. Each
// size has one routine that predicts every mode (the mode is an argument),
// so the groups of one size hold the same routine; a vector form may take
// a single group's slot.
constexpr IntraPredFxn PlanarPred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn PlanarPred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn PlanarPred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn PlanarPred32x32 = IntraOfSize<5>;
constexpr IntraPredFxn AugularPred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn AugularPred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn AugularPred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn AugularPred32x32 = IntraOfSize<5>;
constexpr IntraPredFxn DCPred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn DCPred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn DCPred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn DCPred32x32 = IntraOfSize<5>;
constexpr IntraPredFxn VerPred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn VerPred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn VerPred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn VerPred32x32 = IntraOfSize<5>;
constexpr IntraPredFxn HorPred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn HorPred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn HorPred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn HorPred32x32 = IntraOfSize<5>;
constexpr IntraPredFxn Angle34Pred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn Angle34Pred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn Angle34Pred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn Angle34Pred32x32 = IntraOfSize<5>;
constexpr IntraPredFxn Angle2Pred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn Angle2Pred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn Angle2Pred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn Angle2Pred32x32 = IntraOfSize<5>;
constexpr IntraPredFxn Angle18Pred4x4 = IntraOfSize<2>;
constexpr IntraPredFxn Angle18Pred8x8 = IntraOfSize<3>;
constexpr IntraPredFxn Angle18Pred16x16 = IntraOfSize<4>;
constexpr IntraPredFxn Angle18Pred32x32 = IntraOfSize<5>;

// The reference filter by size, and the PCM copies by size.
constexpr FilterRefFxn FilterRefPixel8x8 = FilterRefOfSize<3>;
constexpr FilterRefFxn FilterRefPixel16x16 = FilterRefOfSize<4>;
constexpr FilterRefFxn FilterRefPixel32x32 = FilterRefOfSize<5>;
constexpr PcmCopyFxn GetRecFromPcm4x4 = PcmOfSize<2>;
constexpr PcmCopyFxn GetRecFromPcm8x8 = PcmOfSize<3>;
constexpr PcmCopyFxn GetRecFromPcm16x16 = PcmOfSize<4>;
constexpr PcmCopyFxn GetRecFromPcm32x32 = PcmOfSize<5>;

// The block is square, so size is passed twice, and a single stride is handed on.
void CopyCtb(const uint8_t *src, uint8_t *dst, int32_t stride, int32_t size)
{
    MemCopy2d2d(src, dst, size, size, stride);
}

// The copies of a CTB for deblocking: one routine serves luma and chroma.
constexpr CtbCopyFxn CopyLumaForDb = CopyCtb;
constexpr CtbCopyFxn CopyChromaForDb = CopyCtb;

// The chroma adapters take both fractions and drop those their variant does not use, so that all
// four variants of a role fit one array. The unnamed parameters are ignored even if non-zero;
// choosing the right slot is up to the caller.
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

// For a vertical edge the step across it is 1 and the step along it is stride; the horizontal form
// swaps the two. q0 is the first sample on the far side of the edge.
void DbLumaVer(uint8_t *q0, intptr_t stride, int32_t beta, int32_t tc, bool protectP, bool protectQ)
{
    DeblockLumaSegment(q0, 1, stride, beta, tc, protectP, protectQ);
}
void DbLumaHor(uint8_t *q0, intptr_t stride, int32_t beta, int32_t tc, bool protectP, bool protectQ)
{
    DeblockLumaSegment(q0, stride, 1, beta, tc, protectP, protectQ);
}
// Filters two neighbouring segments of four lines each. The second starts four rows further down
// and has its own beta and tc, while the protect flags hold for both.
void DbLumaPairVer(uint8_t *q0, intptr_t stride, const int32_t beta[2], const int32_t tc[2], bool protectP,
                   bool protectQ)
{
    for (int32_t k = 0; k < 2; ++k) {
        DeblockLumaSegment(q0 + 4 * k * stride, 1, stride, beta[k], tc[k], protectP, protectQ);
    }
}
void DbLumaPairHor(uint8_t *q0, intptr_t stride, const int32_t beta[2], const int32_t tc[2], bool protectP,
                   bool protectQ)
{
    for (int32_t k = 0; k < 2; ++k) {
        // Along a horizontal edge the second segment starts four samples to the right instead of
        // four rows down.
        DeblockLumaSegment(q0 + 4 * k, stride, 1, beta[k], tc[k], protectP, protectQ);
    }
}
// Chroma uses the same step convention as luma but takes no beta, only tc.
void DbChromaVer(uint8_t *q0, intptr_t stride, int32_t tc, bool protectP, bool protectQ)
{
    DeblockChromaSegment(q0, 1, stride, tc, protectP, protectQ);
}
void DbChromaHor(uint8_t *q0, intptr_t stride, int32_t tc, bool protectP, bool protectQ)
{
    DeblockChromaSegment(q0, stride, 1, tc, protectP, protectQ);
}

}  // namespace

// Resets the table before filling it, so nothing from an earlier fill survives. Sizes run from
// small to large within each array, and the first index stands for 4x4 unless the group starts at
// 8x8.
void FillPortableKernels(H265D_KERNEL_FXN *t)
{
    *t = H265D_KERNEL_FXN{};
    t->pfnSaoBand = SaoBandFilterCurrBlk;
    t->pfnSaoEdge = SaoEdgeFilterCurrBlk;
    // The dequantisers are indexed by log2 size minus 2, so a 16x16 block uses entry 2, with or
    // without scaling.
    t->apfnIQuantScaling[0] = IQuant4x4_Scaling;
    t->apfnIQuantScaling[1] = IQuant8x8_Scaling;
    t->apfnIQuantScaling[2] = IQuant16x16_Scaling;
    t->apfnIQuantScaling[3] = IQuant32x32_Scaling;
    t->apfnIQuant[0] = IQuant4x4;
    t->apfnIQuant[1] = IQuant8x8;
    t->apfnIQuant[2] = IQuant16x16;
    t->apfnIQuant[3] = IQuant32x32;
    // Slot 0 is the 4x4 luma transform and slots 1 to 4 are the others from 4x4 to 32x32, so a 4x4
    // block has two candidates and the index is not simply the log2 size minus 2. Both transform
    // arrays start out equal.
    const ITransformFxn transforms[5] = {Dst4x4, Dct4x4, Dct8x8, ITransform16x16, ITransform32x32};
    for (int32_t i = 0; i < 5; ++i) {
        t->apfnITransformPortable[i] = transforms[i];
        // Without vector transforms the decoding group holds the portable
        // ones.
        t->apfnITransform[i] = transforms[i];
    }
    t->pfnITransformSkip = ITransformSkip;
    // Group by group, 4x4 to 32x32.
    const IntraPredFxn intra[8][4] = {
        {PlanarPred4x4, PlanarPred8x8, PlanarPred16x16, PlanarPred32x32},
        {AugularPred4x4, AugularPred8x8, AugularPred16x16, AugularPred32x32},
        {DCPred4x4, DCPred8x8, DCPred16x16, DCPred32x32},
        {VerPred4x4, VerPred8x8, VerPred16x16, VerPred32x32},
        {HorPred4x4, HorPred8x8, HorPred16x16, HorPred32x32},
        {Angle34Pred4x4, Angle34Pred8x8, Angle34Pred16x16, Angle34Pred32x32},
        {Angle2Pred4x4, Angle2Pred8x8, Angle2Pred16x16, Angle2Pred32x32},
        {Angle18Pred4x4, Angle18Pred8x8, Angle18Pred16x16, Angle18Pred32x32},
    };
    // The local array is arranged by group and then by size, while the table has one array per
    // group; the loop spreads each row into its own array. Row order and assignment order must
    // stay in step.
    for (int32_t i = 0; i < 4; ++i) {
        t->apfnPlanar[i] = intra[0][i];
        t->apfnAngular[i] = intra[1][i];
        t->apfnDc[i] = intra[2][i];
        t->apfnVer[i] = intra[3][i];
        t->apfnHor[i] = intra[4][i];
        t->apfnAngle34[i] = intra[5][i];
        t->apfnAngle2[i] = intra[6][i];
        t->apfnAngle18[i] = intra[7][i];
    }
    // This group starts at 8x8 because IntraFilterApplies rejects 4x4, so its index is log2 size
    // minus 3, unlike the prediction arrays.
    t->apfnFilterRef[0] = FilterRefPixel8x8;
    t->apfnFilterRef[1] = FilterRefPixel16x16;
    t->apfnFilterRef[2] = FilterRefPixel32x32;
    t->apfnPcm[0] = GetRecFromPcm4x4;
    t->apfnPcm[1] = GetRecFromPcm8x8;
    t->apfnPcm[2] = GetRecFromPcm16x16;
    t->apfnPcm[3] = GetRecFromPcm32x32;
    // The palette group also starts at 8x8.
    t->apfnPalette[0] = GetRecFromPalette8x8;
    t->apfnPalette[1] = GetRecFromPalette16x16;
    t->apfnPalette[2] = GetRecFromPalette32x32;
    t->pfnCopyLumaForDb = CopyLumaForDb;
    t->pfnCopyChromaForDb = CopyChromaForDb;
    for (int32_t x = 0; x < 4; ++x) {
        for (int32_t y = 0; y < 4; ++y) {
            // Flattens [xFrac][yFrac] into one index: xFrac 1 and yFrac 2 land in slot 6. Callers
            // have to form 4 * xFrac + yFrac in that order, or the filter directions are
            // exchanged.
            t->apfnLumaUnWp[4 * x + y] = apfnQuarterPelUnWP[x][y];
            t->apfnLumaWp[4 * x + y] = apfnQuarterPelWP[x][y];
            t->apfnLumaWpAvg[4 * x + y] = apfnQuarterPelWpAvg[x][y];
        }
    }
    // The slot is 1 for a horizontal fraction plus 2 for a vertical one: 0 for neither, 3 for
    // both. The xy kernels already have the full parameter list and need no adapter.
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
    // Luma and chroma share the weighting routines, as their arithmetic does not depend on the
    // plane; a chroma caller passes 0 for the offset flags.
    t->apfnWeightUni[kWpLumaUni] = CoeffWeightedPred;
    t->apfnWeightUni[kWpChromaUni] = CoeffWeightedPred;
    t->apfnWeightBi[kWpLumaBi] = CoeffWeightedPredAvg;
    t->apfnWeightBi[kWpChromaBi] = CoeffWeightedPredAvg;
    // The plain and the protect slots hold the same routines, because the portable code receives
    // protectP and protectQ as arguments in either case.
    t->apfnDeblockLuma[kDbLumaVer] = DbLumaVer;
    t->apfnDeblockLuma[kDbLumaHor] = DbLumaHor;
    t->apfnDeblockLuma[kDbLumaVerProtect] = DbLumaVer;
    t->apfnDeblockLuma[kDbLumaHorProtect] = DbLumaHor;
    // Slot 0 is for vertical edges and slot 1 for horizontal ones, the same order as in the other
    // deblocking groups.
    t->apfnDeblockLumaPair[0] = DbLumaPairVer;
    t->apfnDeblockLumaPair[1] = DbLumaPairHor;
    // The chroma identifiers are rebased by kDbChromaVer so that the array starts at 0; code that
    // looks up a chroma kernel has to subtract the same value.
    t->apfnDeblockChroma[kDbChromaVer - kDbChromaVer] = DbChromaVer;
    t->apfnDeblockChroma[kDbChromaHor - kDbChromaVer] = DbChromaHor;
    t->apfnDeblockChroma[kDbChromaVerProtect - kDbChromaVer] = DbChromaVer;
    t->apfnDeblockChroma[kDbChromaHorProtect - kDbChromaVer] = DbChromaHor;
    t->pfnBoundaryStrength = MotionStrength;
    // The A and B copies share one routine per sample width, with separate slots so that each can
    // be replaced on its own.
    t->pfnCopyA = MemCopy2d2d;
    t->pfnCopyAWide = MemCopy2d2d_10;
    t->pfnCopyB = MemCopy2d2d;
    t->pfnCopyBWide = MemCopy2d2d_10;
    t->pfnBorder = PixExtendBorder;
    t->pfnBorderWide = PixExtendBorder_10;
}

// Portable kernels go in first because that step resets the whole table; run after the vector
// step, it would wipe out the vector entries. It also means a slot without a vector form still has
// its portable routine.
void FillKernelTable(H265D_KERNEL_FXN *table)
{
    FillPortableKernels(table);
    // The vector forms unless DODADA_CODEC_C_KERNELS forces the portable
    // ones.
    const uint32_t flags = RtcCodecCpuFlags();
    // With no flags set the portable table stands as it is. The result of FillVectorKernels is
    // dropped on purpose, since the table is already usable before the call.
    if (flags != 0) {
        (void)FillVectorKernels(table, flags);
    }
}

}  // namespace dodada::h265dec
