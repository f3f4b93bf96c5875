// Transform and scan kernels: numeric cases of the portable forms and
// seeded equivalence of the SSE2 and AVX2 forms with them.
#include "h264/common/dct.h"
#include "h264/encoder/kernels/quant.h"
#include "h264/encoder/kernels/x86/dct_avx2.h"
#include "h264/common/x86/dct_sse2.h"
#include "h264/encoder/kernels/zigzag.h"
#include "kernel_test_support.h"
#include "support/rtc_codec_cpu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace dodada::h264 {
namespace {

using test::MbBuffers;
using test::Rng;

// The forward and inverse kernels as one shape each: coefficient arrays
// are flat int16 buffers of n values.
using Fwd = void (*)(int16_t *, const uint8_t *, const uint8_t *);
using Inv = void (*)(uint8_t *, int16_t *);

// One table row for a forward kernel. The portable form is the reference; a vector form that is
// null is skipped by the ForEach helpers, so the tests need no conditions of their own for the
// build or the processor.
struct FwdKernel {
    const char *name;
    Fwd plain;
    Fwd vec;
    // Count of int16 values the kernel writes over all its blocks. The tests size their buffers by
    // it, so a value too small would let a kernel write past the end.
    int coefs;
    int size;            // block edge in samples
    Fwd avx2 = nullptr;  // where the build and the processor have it
};
// The same for an inverse kernel, which adds its result to the prediction in place.
// FillCoefficients reads name, coefs and size to choose fitting input, so a new row must follow
// their pattern.
struct InvKernel {
    const char *name;
    Inv plain;
    Inv vec;
    int coefs;
    int size;
    Inv avx2 = nullptr;
};

// The kernels differ in their block parameter: VL264E_SubDct8x8K4 takes rows of 16 values, others
// a flat pointer. The rows lie one after another, so a flat buffer of 64 values serves for its
// four blocks.
template <typename F>
Fwd AsFwd(F f)
{
    return reinterpret_cast<Fwd>(f);
}

// The same for the inverse kernels, whose block parameter comes second.
template <typename F>
Inv AsInv(F f)
{
    return reinterpret_cast<Inv>(f);
}

// Needed where VEC or AVX2 expands to nullptr, because reinterpret_cast does not accept nullptr_t.
// As a non-template it wins over the template above. A build with SSE2 may never call it, hence
// the attribute.
[[maybe_unused]] Fwd AsFwd(std::nullptr_t)
{
    return nullptr;
}

// The inverse counterpart, needed for the same reason.
[[maybe_unused]] Inv AsInv(std::nullptr_t)
{
    return nullptr;
}

#if DODADA_H264_HAVE_SSE2
// Without SSE2 the preprocessor drops the argument, so the vector function's name need not be
// declared in such a build.
#define VEC(f) f
#else
#define VEC(f) nullptr
#endif

// An AVX2 form, or nullptr on a processor without AVX2.
template <typename F>
F IfAvx2(F f)
{
    // Decided at run time, since a build that contains the AVX2 code may run on a processor that
    // would fault on it. The pointer keeps its own type F, which AsFwd or AsInv then converts.
    return (RtcCodecCpuDetected() & kRtcCpuAvx2) != 0 ? f : nullptr;
}

#if DODADA_H264_HAVE_SSE2
// Guarded by the SSE2 switch: one build setting covers both vector sets, and only AVX2 has a
// processor check on top.
#define AVX2(f) IfAvx2(f)
#else
#define AVX2(f) nullptr
#endif

const std::vector<FwdKernel> &ForwardKernels()
{
    // Built on the first call, when the processor is asked about AVX2, and shared by the later
    // tests. Full transforms have size * size coefficients; the last row has one DC for each 4x4
    // block, 4 for an 8x8 area.
    static const std::vector<FwdKernel> k = {
        {"sub4x4_dct", AsFwd(VL264E_SubDct4x4K4), AsFwd(VEC(vlenc_sub4x4_dct_sse2)), 16, 4},
        {"sub8x8_dct", AsFwd(VL264E_SubDct8x8K4), AsFwd(VEC(vlenc_sub8x8_dct_sse2)), 64, 8,
         AsFwd(AVX2(vlenc_sub8x8_dct_avx2))},
        {"sub16x16_dct", AsFwd(VL264E_SubDct16x16K4), AsFwd(VEC(vlenc_sub16x16_dct_sse2)), 256, 16,
         AsFwd(AVX2(vlenc_sub16x16_dct_avx2))},
        {"sub8x8_dct8", AsFwd(VL264E_SubDct8x8K8), AsFwd(VEC(vlenc_sub8x8_dct8_sse2)), 64, 8},
        {"sub16x16_dct8", AsFwd(VL264E_SubDct16x16K8), AsFwd(VEC(vlenc_sub16x16_dct8_sse2)), 256, 16},
        {"sub8x8_dct_dc", AsFwd(SubDct8x8Dc), AsFwd(VEC(vlenc_sub8x8_dct_dc_sse2)), 4, 8},
    };
    return k;
}

const std::vector<InvKernel> &InverseKernels()
{
    // The two DC rows take one value for each 4x4 block: 4 for an 8x8 area and 16 for a 16x16 one.
    static const std::vector<InvKernel> k = {
        {"add4x4_idct", AsInv(VL264E_AddIDct4x4K4), AsInv(VEC(vlenc_add4x4_idct_sse2)), 16, 4},
        {"add8x8_idct", AsInv(VL264E_AddIDct8x8K4), AsInv(VEC(vlenc_add8x8_idct_sse2)), 64, 8,
         AsInv(AVX2(vlenc_add8x8_idct_avx2))},
        {"add16x16_idct", AsInv(VL264E_AddIDct16x16K4), AsInv(VEC(vlenc_add16x16_idct_sse2)), 256, 16,
         AsInv(AVX2(vlenc_add16x16_idct_avx2))},
        {"add8x8_idct8", AsInv(VL264E_AddIDct8x8K8), AsInv(VEC(vlenc_add8x8_idct8_sse2)), 64, 8},
        {"add16x16_idct8", AsInv(VL264E_AddIDct16x16K8), AsInv(VEC(vlenc_add16x16_idct8_sse2)), 256, 16},
        {"add8x8_idct_dc", AsInv(VL264E_add8x8_idct_dc), AsInv(VEC(vlenc_add8x8_idct_dc_sse2)), 4, 8},
        {"add16x16_idct_dc", AsInv(VL264E_add16x16_idct_dc), AsInv(VEC(vlenc_add16x16_idct_dc_sse2)), 16, 16},
    };
    return k;
}

// Every form of each kernel, the vector ones only where the build and the
// processor have them.
template <typename K, typename Fn>
void ForEachForm(const K &k, Fn fn)
{
    // The name passed along carries the form, so a failure message tells which implementation was
    // wrong. A fatal assertion inside fn leaves only that call; the remaining forms and kernels
    // still run.
    fn(k.plain, std::string(k.name) + " portable");
    if (k.vec != nullptr) {
        fn(k.vec, std::string(k.name) + " sse2");
    }
    if (k.avx2 != nullptr) {
        fn(k.avx2, std::string(k.name) + " avx2");
    }
}

// The vector forms of a kernel, each against the portable one.
template <typename K, typename Fn>
void ForEachVectorForm(const K &k, Fn fn)
{
    // Only the suffix is passed, as the callers print the kernel's name themselves.
    if (k.vec != nullptr) {
        fn(k.vec, " sse2");
    }
    if (k.avx2 != nullptr) {
        fn(k.avx2, " avx2");
    }
}

TEST(TransformKernels, ZeroResidualGivesZeroCoefficients)
{
    MbBuffers mb{};
    Rng rng(11);
    test::FillRandom(mb.fenc, sizeof(mb.fenc), rng);
    for (int y = 0; y < 16; y++) {
        // Copied row by row because source and prediction have different strides.
        std::memcpy(mb.fdec() + y * kFdecStride, mb.fenc + y * kFencStride, 16);
    }
    for (const FwdKernel &k : ForwardKernels()) {
        ForEachForm(k, [&](Fwd f, const std::string &name) {
            // Filled with 77 so that a coefficient the kernel fails to write is noticed; zeros
            // would hide it.
            std::vector<int16_t> coef(static_cast<size_t>(k.coefs), 77);
            f(coef.data(), mb.fenc, mb.fdec());
            for (int16_t c : coef) {
                ASSERT_EQ(c, 0) << name;
            }
        });
    }
}

TEST(TransformKernels, ZeroCoefficientsLeaveThePrediction)
{
    MbBuffers mb{};
    Rng rng(12);
    test::FillRandom(mb.fdecArea, sizeof(mb.fdecArea), rng);
    for (const InvKernel &k : InverseKernels()) {
        ForEachForm(k, [&](Inv f, const std::string &name) {
            // The inverse writes into the prediction, so each form starts from its own copy.
            MbBuffers copy = mb;
            std::vector<int16_t> coef(static_cast<size_t>(k.coefs), 0);
            f(copy.fdec(), coef.data());
            // Compares the whole area and not just the block, which also catches changes to the
            // samples around it.
            ASSERT_EQ(0, std::memcmp(copy.fdecArea, mb.fdecArea, sizeof(mb.fdecArea))) << name;
        });
    }
}

// A DC coefficient of 640 reconstructs +10 in every sample of a 4x4 block
// ((640 + 32) >> 6); -640 reconstructs -10.
TEST(TransformKernels, InverseClipsToSampleRange)
{
    struct Case {
        int pred;
        int dc;
        int expected;
    };
    // 250 + 10 is cut to 255, 245 + 10 reaches 255 exactly, and 5 - 10 is cut to 0. The last two
    // rows stay in range and show the plain sum. For -640 the shift rounds down: -608 / 64 is
    // -9.5, giving -10.
    const Case cases[] = {{250, 640, 255}, {245, 640, 255}, {5, -640, 0}, {100, 640, 110}, {100, -640, 90}};
    for (const Case &c : cases) {
        for (int form = 0; form < 2; form++) {
            // Form 0 is the portable kernel and form 1 the SSE2 one, which is null and skipped in
            // builds without it.
            Inv f = form == 0 ? AsInv(VL264E_AddIDct4x4K4) : AsInv(VEC(vlenc_add4x4_idct_sse2));
            if (f == nullptr) {
                continue;
            }
            MbBuffers mb{};
            std::memset(mb.fdecArea, c.pred, sizeof(mb.fdecArea));
            // The other 15 coefficients are zero-initialised, so the block has a DC alone.
            int16_t coef[16] = {static_cast<int16_t>(c.dc)};
            f(mb.fdec(), coef);
            for (int y = 0; y < 4; y++) {
                for (int x = 0; x < 4; x++) {
                    ASSERT_EQ(mb.fdec()[y * kFdecStride + x], c.expected) << "pred " << c.pred << " dc " << c.dc;
                }
            }
            // Column 4 of row 0 is the first sample to the right of the block and must keep the
            // prediction.
            EXPECT_EQ(mb.fdec()[4], c.pred) << "outside the block";
        }
    }
}

TEST(TransformKernels, DcOnlyInverseRoundsWithArithmeticShift)
{
    // These lie on both sides of the rounding steps of (dc + 32) >> 6: 31 gives 0, 32 gives 1, -32
    // gives 0 and -33 gives -1. A division rounding toward zero would turn the last into 0 and
    // leave 100 instead of 99.
    const int16_t dcs[] = {31, 32, -32, -33};
    const int expected[] = {100, 101, 100, 99};
    for (int form = 0; form < 2; form++) {
        Inv f = form == 0 ? AsInv(VL264E_add8x8_idct_dc) : AsInv(VEC(vlenc_add8x8_idct_dc_sse2));
        if (f == nullptr) {
            continue;
        }
        MbBuffers mb{};
        std::memset(mb.fdecArea, 100, sizeof(mb.fdecArea));
        int16_t dc[4] = {dcs[0], dcs[1], dcs[2], dcs[3]};
        f(mb.fdec(), dc);
        // dc[2 * row + column] belongs to the 4x4 block at that position.
        for (int i = 0; i < 4; i++) {
            // The high bit of i picks the block row and the low bit the column: i = 2 starts four
            // lines down at column 0.
            const uint8_t *block = mb.fdec() + (i >> 1) * 4 * kFdecStride + (i & 1) * 4;
            for (int y = 0; y < 4; y++) {
                for (int x = 0; x < 4; x++) {
                    ASSERT_EQ(block[y * kFdecStride + x], expected[i]) << "form " << form << " dc " << dcs[i];
                }
            }
        }
    }
}

// Residual 5 at the top-left sample only. One pass of the 8x8 butterflies
// over an impulse b at position 0 gives [b, b + (b >> 1), b, b + (b >> 2),
// b, b - (b >> 2), b >> 1, (b + (b >> 1)) >> 2]: the vertical pass turns 5
// into [5, 7, 5, 6, 5, 4, 2, 1] down column 0, and the horizontal pass then
// runs on each of those values. Element 8u + v below.
TEST(TransformKernels, Forward8x8RunsTheVerticalPassFirst)
{
    // Column v is the horizontal pass over the vertical pass's value t for that v. At u = 1, v =
    // 3, t is 6 and the result 6 + (6 >> 1) = 9.
    const int16_t expected[64] = {
        5, 7,  5, 6, 5, 4, 2, 1,  // u = 0
        7, 10, 7, 9, 7, 6, 3, 1,  // u = 1
        5, 7,  5, 6, 5, 4, 2, 1,  // u = 2
        6, 8,  6, 7, 6, 5, 2, 1,  // u = 3
        5, 7,  5, 6, 5, 4, 2, 1,  // u = 4
        4, 6,  4, 5, 4, 3, 2, 1,  // u = 5
        2, 3,  2, 3, 2, 2, 1, 0,  // u = 6
        1, 2,  1, 2, 1, 1, 0, 0,  // u = 7
    };
    MbBuffers mb{};
    std::memset(mb.fenc, 100, sizeof(mb.fenc));
    std::memset(mb.fdecArea, 100, sizeof(mb.fdecArea));
    // The single sample that differs from the prediction, by 5. An odd value is needed because the
    // right shifts then drop bits, and only this makes the order of the passes visible.
    mb.fenc[0] = 105;
    for (int form = 0; form < 2; form++) {
        Fwd f = form == 0 ? AsFwd(VL264E_SubDct8x8K8) : AsFwd(VEC(vlenc_sub8x8_dct8_sse2));
        if (f == nullptr) {
            continue;
        }
        int16_t coef[64];
        f(coef, mb.fenc, mb.fdec());
        for (int i = 0; i < 64; i++) {
            ASSERT_EQ(coef[i], expected[i]) << "form " << form << " u " << i / 8 << " v " << i % 8;
        }
        // Horizontal-first would give 8 at (u 1, v 3) and 9 at (u 3, v 1).
        EXPECT_EQ(coef[8 * 1 + 3], 9);
        // Here t is 7 and the result 7 + (7 >> 2) = 8.
        EXPECT_EQ(coef[8 * 3 + 1], 8);
    }
}

// A single residual of 1 at column 1 of row 0: the row butterfly gives
// [1, 1, -1, -2] over u, and the column butterfly of a value t in row 0
// gives [t, 2t, t, t] over v; element 4u + v holds their product.
TEST(TransformKernels, Forward4x4IsColumnMajor)
{
    MbBuffers mb{};
    std::memset(mb.fenc, 50, sizeof(mb.fenc));
    std::memset(mb.fdecArea, 50, sizeof(mb.fdecArea));
    mb.fenc[1] = 51;
    // Element 13 is u = 3, v = 1: -2 * 2 = -4. Output stored by rows would start 1, 1, -1, -2
    // instead.
    const int16_t expected[16] = {1, 2, 1, 1, 1, 2, 1, 1, -1, -2, -1, -1, -2, -4, -2, -2};
    for (int form = 0; form < 2; form++) {
        Fwd f = form == 0 ? AsFwd(VL264E_SubDct4x4K4) : AsFwd(VEC(vlenc_sub4x4_dct_sse2));
        if (f == nullptr) {
            continue;
        }
        int16_t coef[16];
        f(coef, mb.fenc, mb.fdec());
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(coef[i], expected[i]) << "form " << form << " index " << i;
        }
    }
}

TEST(TransformKernels, LumaDcTransformsAreHalvedHadamards)
{
    using DcFn = void (*)(int16_t *);
    // Both tables have the portable form first and the SSE2 form second. The SSE2 entries are null
    // together, so testing fwd alone is enough.
    const DcFn fwd[] = {VL264E_Dct4x4Dc, VEC(vlenc_dct4x4dc_sse2)};
    const DcFn inv[] = {VL264E_IDct4x4Dc, VEC(vlenc_idct4x4dc_sse2)};
    for (int form = 0; form < 2; form++) {
        if (fwd[form] == nullptr) {
            continue;
        }
        // All ones: 16 in the DC, halved with rounding to 8.
        int16_t ones[16];
        std::fill(ones, ones + 16, 1);
        // These transforms work in place: the input array is overwritten with the result.
        fwd[form](ones);
        EXPECT_EQ(ones[0], 8);
        for (int i = 1; i < 16; i++) {
            EXPECT_EQ(ones[i], 0) << i;
        }
        // A 2 at row 0, column 1: the row pass gives [2, 2, -2, -2] over u;
        // the column pass spreads each over v and (s + 1) >> 1 halves it.
        int16_t single[16] = {0, 2};
        fwd[form](single);
        // The negative half also fixes the rounding: (-2 + 1) >> 1 is -1 with an arithmetic shift,
        // while rounding toward zero would give 0.
        const int16_t expected[16] = {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1};
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(single[i], expected[i]) << "form " << form << " index " << i;
        }
        // The inverse is unscaled: a DC of 8 alone gives 8 everywhere, and
        // a horizontal-frequency-1 value of 3 gives +3 in columns 0, 1 and
        // -3 in columns 2, 3 (row-major out).
        int16_t dc[16] = {8};
        inv[form](dc);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(dc[i], 8) << i;
        }
        int16_t h1[16] = {};
        // The input is stored as 4u + v, so index 4 is u = 1, v = 0. The output is stored by rows,
        // which is why the check below takes the column from i & 3.
        h1[4] = 3;
        inv[form](h1);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(h1[i], (i & 3) < 2 ? 3 : -3) << "form " << form << " index " << i;
        }
    }
}

TEST(TransformKernels, ChromaDcFromTheResidualMatchesTheDcTransform)
{
    // Left half of the residual +1, right half 0: DC sums 16, 0, 16, 0.
    MbBuffers mb{};
    std::memset(mb.fdecArea, 60, sizeof(mb.fdecArea));
    std::memset(mb.fenc, 60, sizeof(mb.fenc));
    for (int y = 0; y < 8; y++) {
        std::memset(mb.fenc + y * kFencStride, 61, 4);
    }
    for (const FwdKernel &k : ForwardKernels()) {
        // Selects the chroma DC row, the only one in the table with four coefficients.
        if (k.coefs != 4) {
            continue;
        }
        ForEachForm(k, [&](Fwd f, const std::string &name) {
            int16_t dc[4];
            f(dc, mb.fenc, mb.fdec());
            EXPECT_EQ(dc[0], 32) << name;
            // Index 1 is the top pair of DC sums less the bottom pair, 16 - 16 = 0; index 2 is the
            // left pair less the right pair, 32 - 0 = 32. The values are not scaled.
            EXPECT_EQ(dc[1], 0) << name;
            EXPECT_EQ(dc[2], 32) << name;
            EXPECT_EQ(dc[3], 0) << name;
        });
    }
    // On random content it equals the 2x2 transform of the DC coefficients
    // of the four 4x4 transforms.
    Rng rng(13);
    for (int round = 0; round < 200; round++) {
        test::FillRandom(mb.fenc, sizeof(mb.fenc), rng);
        test::FillRandom(mb.fdecArea, sizeof(mb.fdecArea), rng);
        int16_t blocks[4][16];
        VL264E_SubDct8x8K4(blocks, mb.fenc, mb.fdec());
        // The first coefficient of each 4x4 block is its DC.
        int16_t viaBlocks[4] = {blocks[0][0], blocks[1][0], blocks[2][0], blocks[3][0]};
        VL264E_Dct2x2Dc(viaBlocks);
        int16_t direct[4];
        // Only the portable form is compared here; the SSE2 form is held to it on random content
        // by the equivalence test below.
        SubDct8x8Dc(direct, mb.fenc, mb.fdec());
        ASSERT_EQ(0, std::memcmp(direct, viaBlocks, sizeof(direct))) << "round " << round;
    }
}

TEST(ScanKernels, TablesAndOrders)
{
    // Entry i is the buffer index read for scan position i. Coefficients are stored as 4u + v, so
    // position 1, the first horizontal frequency, is index 4; in the 8x8 table it is 8.
    const int scan4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
    const int scan8[64] = {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40,
                           33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
                           28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
                           23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};
    int16_t coef[64];
    for (int i = 0; i < 64; i++) {
        // Each value names its own index, so a wrong level shows at once which coefficient was
        // read in its place.
        coef[i] = static_cast<int16_t>(1000 + i);
    }
    using Scan = void (*)(int16_t *, const int16_t *);
    const Scan scans4[] = {VL264E_ZigzagScan4x4Frame, VEC(vlenc_zigzag_scan_4x4_frame_sse2)};
    const Scan scans8[] = {VL264E_ZigzagScan8x8Frame, VEC(vlenc_zigzag_scan_8x8_frame_sse2)};
    for (int form = 0; form < 2; form++) {
        // Both SSE2 scans come through VEC and are null together, so this check covers the 8x8
        // scan too.
        if (scans4[form] == nullptr) {
            continue;
        }
        int16_t level[64];
        scans4[form](level, coef);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(level[i], 1000 + scan4[i]) << "4x4 form " << form << " position " << i;
        }
        scans8[form](level, coef);
        for (int i = 0; i < 64; i++) {
            EXPECT_EQ(level[i], 1000 + scan8[i]) << "8x8 form " << form << " position " << i;
        }
    }
    int16_t ac[16];
    // A marker in the place after the 15 AC levels; the scan must leave it alone.
    ac[15] = -7;
    VL264E_ZigzagScan4x4AcFrame(ac, coef);
    for (int i = 0; i < 15; i++) {
        EXPECT_EQ(ac[i], 1000 + scan4[i + 1]) << i;
    }
    EXPECT_EQ(ac[15], -7) << "the AC scan writes 15 levels";
    const int16_t dc[4] = {10, 11, 12, 13};
    int16_t dcLevels[4];
    VL264E_ZigzagScan2x2DcFrame(dcLevels, dc);
    EXPECT_EQ(dcLevels[0], 10);
    // The four DC values are stored by columns, so the horizontal one sits at index 2 and comes
    // second in the scan.
    EXPECT_EQ(dcLevels[1], 12);
    EXPECT_EQ(dcLevels[2], 11);
    EXPECT_EQ(dcLevels[3], 13);
}

#if DODADA_H264_HAVE_SSE2

// Residual content: uniform, the extremes (+-255 in random signs) and
// near-flat blocks.
void FillResidualCase(MbBuffers &mb, Rng &rng, int round)
{
    // Callers pass their round number, so the three kinds of content take turns.
    switch (round % 3) {
    case 0:
        test::FillRandom(mb.fenc, sizeof(mb.fenc), rng);
        test::FillRandom(mb.fdecArea, sizeof(mb.fdecArea), rng);
        break;
    case 1:
        for (size_t i = 0; i < sizeof(mb.fenc); i++) {
            const bool high = rng.Chance(50);
            mb.fenc[i] = high ? 255 : 0;
            // Sets the prediction to the opposite extreme of the source sample, which makes the
            // residual +255 or -255. The source has rows of 16: i = 17 is row 1, column 1, and
            // goes to fdecArea[2 * kFdecStride + 9].
            mb.fdecArea[kFdecStride + 8 + (i / 16) * kFdecStride + i % 16] = high ? 0 : 255;
        }
        break;
    default: {
        // The margin of 3 at either end keeps base + noise within 0 to 255, so the cast cannot
        // wrap. Residuals stay within -6 to 6.
        const int base = rng.Int(3, 252);
        for (size_t i = 0; i < sizeof(mb.fenc); i++) {
            mb.fenc[i] = static_cast<uint8_t>(base + rng.Int(-3, 3));
        }
        for (size_t i = 0; i < sizeof(mb.fdecArea); i++) {
            mb.fdecArea[i] = static_cast<uint8_t>(base + rng.Int(-3, 3));
        }
        break;
    }
    }
}

TEST(TransformKernelsSse2, ForwardFormsMatchThePortableOnes)
{
    // The fixed seed makes a failing round repeat exactly on the next run.
    Rng rng(2024);
    MbBuffers mb{};
    for (int round = 0; round < 3000; round++) {
        FillResidualCase(mb, rng, round);
        for (const FwdKernel &k : ForwardKernels()) {
            std::vector<int16_t> a(static_cast<size_t>(k.coefs), 0);
            k.plain(a.data(), mb.fenc, mb.fdec());
            ForEachVectorForm(k, [&](Fwd f, const char *form) {
                std::vector<int16_t> b(static_cast<size_t>(k.coefs), 0);
                f(b.data(), mb.fenc, mb.fdec());
                // Leaves only the lambda on failure, so the other kernels and rounds are still
                // checked.
                ASSERT_EQ(a, b) << k.name << form << " round " << round;
            });
        }
    }
}

// Coefficients as the encoder makes them: residual, transform, quantiser at
// a random qp, dequantiser; plus arbitrary 16-bit blocks, on which the
// 32-bit vector inverses agree as well.
void FillCoefficients(std::vector<int16_t> &coef, const InvKernel &k, Rng &rng, int round)
{
    // True for the kernels with one value for each 4x4 block: add16x16_idct_dc has 16 * 16 / 16 =
    // 16. The 4x4 inverse has 16 coefficients as well, but 4 * 4 / 16 is 1, so it counts as a full
    // transform.
    const bool dcOnly = k.coefs <= 16 && k.size * k.size / 16 == k.coefs;
    // Must come before the test for round % 4 == 3, which these rounds also meet. Rounds 7 and 15
    // thus get extremes, rounds 3 and 11 arbitrary values.
    if (round % 8 == 7) {
        // The extremes of the 16-bit range, where a 16-bit butterfly would
        // wrap.
        const int16_t extremes[] = {-32768, 32767, -32767, 0};
        for (int16_t &c : coef) {
            c = extremes[rng.Int(0, 3)];
        }
        return;
    }
    if (round % 4 == 3) {
        for (int16_t &c : coef) {
            c = static_cast<int16_t>(rng.Int(-32768, 32767));
        }
        return;
    }
    if (dcOnly) {
        for (int16_t &c : coef) {
            // The bound works out to 16320, and (16320 + 32) >> 6 is 255: the largest DC changes a
            // sample by the full range.
            c = static_cast<int16_t>(rng.Int(-255 * 16 * 64 / 16, 255 * 16 * 64 / 16));
        }
        return;
    }
    MbBuffers src{};
    FillResidualCase(src, rng, round);
    const int qp = rng.Int(0, 51);
    // The name decides between the transforms, because the 4x4 kernels for 8x8 and 16x16 areas
    // have the same coefficient counts as the 8x8 ones.
    if (k.coefs % 64 == 0 && std::string(k.name).find("idct8") != std::string::npos) {
        const test::QuantTables8 q = test::FlatQuant8(qp, rng.Chance(50) ? 21 : 11);
        const test::Dequant8 dq = test::FlatDequant8();
        // Blocks go left to right, then down: b = 3 starts 8 samples right and 8 lines down in
        // both buffers.
        for (int b = 0; b < k.coefs / 64; b++) {
            int16_t *block = coef.data() + 64 * b;
            VL264E_SubDct8x8K8(block, src.fenc + (b & 1) * 8 + (b >> 1) * 8 * kFencStride,
                               src.fdec() + (b & 1) * 8 + (b >> 1) * 8 * kFdecStride);
            VL264E_Quant8x8(block, q.mf, q.bias);
            VL264E_Dequant8x8(block, dq.m, qp);
        }
        return;
    }
    const test::QuantTables4 q = test::FlatQuant4(qp, rng.Chance(50) ? 21 : 11);
    const test::Dequant4 dq = test::FlatDequant4();
    int16_t all[16][16];
    // The whole 16x16 area is transformed even for the smaller kernels, which then use only its
    // first blocks: one for a 4x4 kernel, four for an 8x8 one.
    VL264E_SubDct16x16K4(all, src.fenc, src.fdec());
    for (int b = 0; b < k.coefs / 16; b++) {
        std::memcpy(coef.data() + 16 * b, all[b], sizeof(all[b]));
        // Quantising and dequantising both work in place on the copied block, so coef ends up
        // holding what a decoder would feed to its inverse.
        VL264E_Quant4x4(coef.data() + 16 * b, q.mf, q.bias);
        VL264E_Dequant4x4(coef.data() + 16 * b, dq.m, qp);
    }
}

TEST(TransformKernelsSse2, InverseFormsMatchThePortableOnes)
{
    Rng rng(77);
    for (int round = 0; round < 3000; round++) {
        MbBuffers mb{};
        test::FillRandom(mb.fdecArea, sizeof(mb.fdecArea), rng);
        for (const InvKernel &k : InverseKernels()) {
            std::vector<int16_t> coef(static_cast<size_t>(k.coefs));
            FillCoefficients(coef, k, rng, round);
            // The kernels take the coefficients through a non-const pointer and may change them,
            // so coef stays untouched and each form gets a new copy.
            std::vector<int16_t> coefCopy = coef;
            MbBuffers a = mb;
            k.plain(a.fdec(), coefCopy.data());
            ForEachVectorForm(k, [&](Inv f, const char *form) {
                coefCopy = coef;
                MbBuffers b = mb;
                f(b.fdec(), coefCopy.data());
                // Equality over the whole area also shows that a vector form writes nothing
                // different outside its block.
                ASSERT_EQ(0, std::memcmp(a.fdecArea, b.fdecArea, sizeof(a.fdecArea)))
                    << k.name << form << " round " << round;
            });
        }
    }
}

TEST(TransformKernelsSse2, DcTransformsMatchThePortableOnes)
{
    Rng rng(5);
    using DcFn = void (*)(int16_t *);
    const std::pair<DcFn, DcFn> pairs[] = {{VL264E_Dct4x4Dc, vlenc_dct4x4dc_sse2},
                                           {VL264E_IDct4x4Dc, vlenc_idct4x4dc_sse2}};
    for (int round = 0; round < 5000; round++) {
        // DC sums of real blocks (|dc| <= 16 * 255), then any 16-bit value.
        const int range = round % 2 == 0 ? 16 * 255 : 32767;
        for (const auto &[plain, vec] : pairs) {
            int16_t a[16];
            for (int16_t &v : a) {
                // The extra 1 extends the wide range down to -32768, so the full 16-bit range is
                // covered; the DC range stays symmetric at 4080 either way.
                v = static_cast<int16_t>(rng.Int(-range - (range == 32767 ? 1 : 0), range));
            }
            int16_t b[16];
            std::memcpy(b, a, sizeof(a));
            // Both calls overwrite their argument, hence the copy b made beforehand.
            plain(a);
            vec(b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "round " << round;
        }
    }
}

TEST(ScanKernelsSse2, ScansMatchThePortableOnes)
{
    Rng rng(9);
    for (int round = 0; round < 2000; round++) {
        int16_t coef[64];
        for (int16_t &c : coef) {
            c = static_cast<int16_t>(rng.Int(-32768, 32767));
        }
        int16_t a[64];
        int16_t b[64];
        VL264E_ZigzagScan4x4Frame(a, coef);
        vlenc_zigzag_scan_4x4_frame_sse2(b, coef);
        // Only the first 16 levels are compared, since the 4x4 scans write no more and the rest of
        // a and b is not yet set in the first round.
        ASSERT_EQ(0, std::memcmp(a, b, 16 * sizeof(int16_t)));
        VL264E_ZigzagScan8x8Frame(a, coef);
        vlenc_zigzag_scan_8x8_frame_sse2(b, coef);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
    }
}

#endif

}  // namespace
}  // namespace dodada::h264
