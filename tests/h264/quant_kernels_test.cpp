// Quantisation kernels: numeric cases of the portable forms and seeded
// equivalence of the SSE2 forms (and the AVX2 four-block quantiser, where
// the processor has AVX2) with them.
#include "h264/common/dct.h"
#include "h264/encoder/kernels/quant.h"
#include "h264/encoder/kernels/x86/quant_avx2.h"
#include "h264/encoder/kernels/x86/quant_sse2.h"
#include "h264/encoder/kernels/zigzag.h"
#include "kernel_test_support.h"
#include "support/rtc_codec_cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dodada::h264 {
namespace {

using test::Rng;

#if DODADA_H264_HAVE_SSE2
// Names a vector form in a table of forms. The tables keep the same length in every build, and the
// loops over them skip null entries.
#define VEC(f) f
#else
// The argument vanishes in preprocessing, so the vector functions need not be declared in a build
// without SSE2.
#define VEC(f) nullptr
#endif

using Quant4Fn = int (*)(int16_t *, const uint16_t *, const uint16_t *);
using Quant4x4x4Fn = int (*)(int16_t (*)[16], const uint16_t *, const uint16_t *);

// The AVX2 four-block quantiser where the build and the processor have it.
Quant4x4x4Fn Quant4x4x4Avx2()
{
#if DODADA_H264_HAVE_SSE2
    // Building the AVX2 form does not mean the processor can run it, and calling it on one without
    // AVX2 would fault. Callers must therefore test the result for null.
    if ((RtcCodecCpuDetected() & kRtcCpuAvx2) != 0) {
        return vlenc_quant_4x4x4_avx2;
    }
#endif
    return nullptr;
}
using QuantDcFn = int (*)(int16_t *, int, int);
using ScoreFn = int (*)(const int16_t *);

TEST(QuantKernels, QuantisationIsSymmetricInMagnitude)
{
    struct Case {
        int coef;
        int expected;
    };
    // The quantiser works on the magnitude and puts the sign back afterwards. For 7 that is 11 *
    // 8192 >> 16 = 1, and -7 must give -1; shifting the signed product -11 * 8192 would round down
    // to -2 instead. For 1 the result is 5 * 8192 >> 16 = 0.
    const Case cases[] = {{100, 13}, {-100, -13}, {0, 0}, {1, 0}, {-1, 0}, {7, 1}, {-7, -1}};
    const Quant4Fn forms[] = {VL264E_Quant4x4, VEC(vlenc_quant_4x4_sse2)};
    const QuantDcFn dcForms[] = {VL264E_Quant4x4Dc, VEC(vlenc_quant_4x4_dc_sse2)};
    const QuantDcFn dc2Forms[] = {VL264E_Quant2x2Dc, VEC(vlenc_quant_2x2_dc_sse2)};
    uint16_t mf[16];
    uint16_t bias[16];
    std::fill(mf, mf + 16, 8192);
    std::fill(bias, bias + 16, 4);
    for (int form = 0; form < 2; form++) {
        // One test covers the DC tables too, because VEC makes all the vector entries null
        // together.
        if (forms[form] == nullptr) {
            continue;
        }
        for (const Case &c : cases) {
            // (|c| + 4) * 8192 >> 16: 104 * 8192 >> 16 = 13.
            int16_t block[16];
            std::fill(block, block + 16, static_cast<int16_t>(c.coef));
            const int nz = forms[form](block, mf, bias);
            EXPECT_EQ(block[5], c.expected) << "form " << form << " coef " << c.coef;
            // Just zero against non-zero is compared, as the forms may return different non-zero
            // values.
            EXPECT_EQ(nz != 0, c.expected != 0) << "form " << form << " coef " << c.coef;
            // The quantisers overwrite their input with the levels, so the block has to be filled
            // again for the next one.
            std::fill(block, block + 16, static_cast<int16_t>(c.coef));
            EXPECT_EQ(dcForms[form](block, 8192, 4) != 0, c.expected != 0);
            EXPECT_EQ(block[15], c.expected);
            // The two zeros in the middle show that each of the four entries is quantised by
            // itself.
            int16_t dc[4] = {static_cast<int16_t>(c.coef), 0, 0, static_cast<int16_t>(c.coef)};
            EXPECT_EQ(dc2Forms[form](dc, 8192, 4) != 0, c.expected != 0);
            EXPECT_EQ(dc[3], c.expected);
            EXPECT_EQ(dc[1], 0);
        }
    }
}

TEST(QuantKernels, ZeroAlwaysQuantisesToZero)
{
    // Every bias of the quantiser tables is at most 32768 / mf.
    for (int mf = 1; mf <= 65535; mf += 97) {
        // With this bias a zero coefficient gives bias * mf, which is at most 32768 and so shifts
        // down to 0. For mf 98 the bias is 334 and the product 32732. Above 32768 the bias itself
        // is 0.
        const int bias = 32768 / mf;
        int16_t block[16] = {};
        // The block can be reused in every round because zeros are expected to stay zeros. The
        // temporary vectors live until the call has returned, so their data pointers hold for its
        // duration.
        EXPECT_EQ(VL264E_Quant4x4(block, std::vector<uint16_t>(16, static_cast<uint16_t>(mf)).data(),
                                  std::vector<uint16_t>(16, static_cast<uint16_t>(bias)).data()),
                  0)
            << mf;
        EXPECT_EQ(VL264E_Quant4x4Dc(block, mf, bias), 0) << mf;
    }
}

TEST(QuantKernels, Quant4x4x4FlagsEachBlock)
{
    const Quant4x4x4Fn forms[] = {Quant4x4x4, VEC(vlenc_quant_4x4x4_sse2), Quant4x4x4Avx2()};
    uint16_t mf[16];
    uint16_t bias[16];
    std::fill(mf, mf + 16, 8192);
    std::fill(bias, bias + 16, 4);
    for (int form = 0; form < 3; form++) {
        // The SSE2 and the AVX2 entry can be null independently: the first depends on the build,
        // the second on the processor as well.
        if (forms[form] == nullptr) {
            continue;
        }
        int16_t blocks[4][16] = {};
        blocks[0][3] = 3;     // quantises to 0
        blocks[2][9] = -200;  // the only non-zero level
        blocks[3][0] = -3;    // quantises to 0
        // Bit k of the result stands for block k, so a level in block 2 alone gives 4. The threes
        // vanish, since 7 * 8192 >> 16 is 0, while -200 gives 204 * 8192 >> 16 = 25 with the sign
        // put back.
        EXPECT_EQ(forms[form](blocks, mf, bias), 4) << form;
        EXPECT_EQ(blocks[2][9], -25);
        EXPECT_EQ(blocks[0][3], 0);
    }
}

TEST(QuantKernels, DequantisationShiftsAroundTheThresholds)
{
    // One table value per qp % 6 row so that each result shows the shift.
    int table4[6][16];
    int table8[6][64];
    for (int r = 0; r < 6; r++) {
        for (int i = 0; i < 16; i++) {
            // The tens digit tells the 4x4 table from the 8x8 one and the units digit gives the
            // row, so a wrong expected value points to the row or table that was read.
            table4[r][i] = 10 + r;
        }
        for (int i = 0; i < 64; i++) {
            table8[r][i] = 20 + r;
        }
    }
    struct Case {
        int qp;
        int coef;
        int expected4x4;  // dequant_4x4
        int expected8x8;  // dequant_8x8
        int expectedDc;   // dequant_4x4_dc
    };
    // With s = qp / 6 and m the entry of row qp % 6, the 4x4 form shifts c * m by s - 4, and the
    // 8x8 and DC forms by s - 6. A negative count is a right shift with half of the divisor added
    // first. The thresholds are therefore qp 24 and qp 36. Rounding is not symmetric: at qp 23 a
    // coefficient of 3 gives 23 in the 4x4 form, but -3 gives -22.
    const Case cases[] = {
        // qp 23: s 3, m 15: 4x4 (c m + 1) >> 1; 8x8 m 25 (c m + 4) >> 3; DC (c m + 4) >> 3.
        {23, 3, (45 + 1) >> 1, (75 + 4) >> 3, (45 + 4) >> 3},
        {23, -3, (-45 + 1) >> 1, (-75 + 4) >> 3, (-45 + 4) >> 3},
        // qp 24: s 4, m 10: 4x4 unshifted; 8x8 (c m + 2) >> 2.
        {24, 3, 30, (60 + 2) >> 2, (30 + 2) >> 2},
        // qp 35 / 36: the 8x8 and DC thresholds.
        {35, 3, (45 << 1), (75 + 1) >> 1, (45 + 1) >> 1},
        {36, 3, (30 << 2), 60, 30},
        // qp 51: s 8, m 13: left shifts by 4 and 2.
        {51, 3, (39 << 4), (69 << 2), (39 << 2)},
        {51, -3, -(39 << 4), -(69 << 2), -(39 << 2)},
        {0, 1, (10 + 8) >> 4, (20 + 32) >> 6, (10 + 32) >> 6},
    };
    using Dq4 = void (*)(int16_t *, const int (*)[16], int);
    using Dq8 = void (*)(int16_t *, const int (*)[64], int);
    const Dq4 dq4[] = {VL264E_Dequant4x4, VEC(vlenc_dequant_4x4_sse2)};
    const Dq8 dq8[] = {VL264E_Dequant8x8, VEC(vlenc_dequant_8x8_sse2)};
    const Dq4 dqDc[] = {VL264E_Dequant4x4Dc, VEC(vlenc_dequant_4x4_dc_sse2)};
    for (int form = 0; form < 2; form++) {
        // The 8x8 and DC tables are null in the same builds, so this test covers them too.
        if (dq4[form] == nullptr) {
            continue;
        }
        for (const Case &c : cases) {
            int16_t b4[16];
            std::fill(b4, b4 + 16, static_cast<int16_t>(c.coef));
            dq4[form](b4, table4, c.qp);
            EXPECT_EQ(b4[7], c.expected4x4) << "form " << form << " qp " << c.qp;
            int16_t b8[64];
            std::fill(b8, b8 + 64, static_cast<int16_t>(c.coef));
            dq8[form](b8, table8, c.qp);
            EXPECT_EQ(b8[63], c.expected8x8) << "form " << form << " qp " << c.qp;
            int16_t dc[16];
            std::fill(dc, dc + 16, static_cast<int16_t>(c.coef));
            dqDc[form](dc, table4, c.qp);
            EXPECT_EQ(dc[0], c.expectedDc) << "form " << form << " qp " << c.qp;
        }
    }
}

TEST(QuantKernels, ChromaDcDequantisationHasNoRoundingBelowQp30)
{
    int table[6][16] = {};
    for (int r = 0; r < 6; r++) {
        // A factor of 1 leaves the bare shift by qp / 6 - 5 visible in the result. The other
        // entries stay 0, so a form that read any of them would give 0 instead of the expected
        // value.
        table[r][0] = 1;
    }
    struct Case {
        int qp;
        int coef;
        int expected;
    };
    // qp 29: s 4, a right shift by 1 without rounding (-3 -> -2, 3 -> 1);
    // qp 18: by 2 (3 -> 0); qp 30: s 5, factor shifted by 0; qp 36: by 1;
    // qp 51: by 3.
    const Case cases[] = {{29, -3, -2}, {29, 3, 1}, {18, 3, 0}, {30, -3, -3}, {36, -3, -6}, {51, 3, 24}};
    for (const Case &c : cases) {
        int16_t dc[4] = {static_cast<int16_t>(c.coef), 0, 0, 0};
        VL264E_Dequant2x2Dc(dc, table, c.qp);
        EXPECT_EQ(dc[0], c.expected) << "qp " << c.qp << " coef " << c.coef;
        EXPECT_EQ(dc[1], 0);
    }
}

TEST(QuantKernels, DecimationScores)
{
    struct Case {
        std::vector<int16_t> levels;  // the rest of the 16 are zero
        int score16;
        int score15;
    };
    // Each level of magnitude 1 adds a score that depends on the number of zeros before it: 3 for
    // none, 2 for one or two, 1 for three, and 0 for the longer runs used here. A larger magnitude
    // makes the whole score 9, whatever else the block holds. The 15-level score starts at index
    // 1, which shortens the first run by one and can change its score.
    const std::vector<Case> cases = {
        {{0, 1, 0, 0, -1}, 4, 3 + 2},     // runs 1 and 2; from position 1 runs 0 and 2
        {{1, -1}, 6, 3},                  // runs 0 and 0; index 0 outside the 15-level range
        {{0, 0, 2}, 9, 9},                // a magnitude above 1
        {{}, 0, 0},                       // all zero
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 0},  // run 15 (14 from position 1)
        {{5}, 9, 0},                      // index 0 never counts for the 15-level score
        {{-7, 0, 0, 1}, 9, 2},            // ... nor does its magnitude
        {{1, 1, 1, 1}, 12, 9},            // the sum is not capped
        {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 1 + 0, 2 + 0},
    };
    const ScoreFn s16[] = {DecimateScore16, VEC(vlenc_decimate_score16_sse2)};
    const ScoreFn s15[] = {DecimateScore15, VEC(vlenc_decimate_score15_sse2)};
    for (int form = 0; form < 2; form++) {
        if (s16[form] == nullptr) {
            continue;
        }
        for (size_t i = 0; i < cases.size(); i++) {
            int16_t level[16] = {};
            // The lists may be shorter than 16 entries; the initialiser has already set the rest
            // to zero.
            std::copy(cases[i].levels.begin(), cases[i].levels.end(), level);
            EXPECT_EQ(s16[form](level), cases[i].score16) << "form " << form << " case " << i;
            EXPECT_EQ(s15[form](level), cases[i].score15) << "form " << form << " case " << i;
        }
    }
    // The 64-level score uses the 64-entry table.
    struct Case64 {
        std::vector<std::pair<int, int>> levels;  // (index, value)
        int score;
    };
    // The longer table falls off more slowly: a run of 3 scores 3 here but 1 in the 16-level
    // table. In the third case the run before index 16 is 12 zeros, which scores 1. A magnitude
    // above 1 again gives 9 outright.
    const std::vector<Case64> cases64 = {
        {{{0, 1}}, 3},
        {{{4, -1}}, 2},
        {{{3, 1}, {16, 1}}, 3 + 1},
        {{{63, 1}}, 0},
        {{{10, 1}, {40, -2}}, 9},
        {{}, 0},
    };
    for (size_t i = 0; i < cases64.size(); i++) {
        int16_t level[64] = {};
        for (const auto &[index, value] : cases64[i].levels) {
            level[index] = static_cast<int16_t>(value);
        }
        EXPECT_EQ(DecimateScore64(level), cases64[i].score) << "case " << i;
    }
}

TEST(QuantKernels, LastNonZeroLevel)
{
    const int16_t zeros[64] = {};
    // -1 means no level at all, which keeps it apart from 0, the answer when the last level sits
    // at index 0.
    EXPECT_EQ(VL264E_coeff_last4(zeros), -1);
    EXPECT_EQ(VL264E_coeff_last15(zeros), -1);
    EXPECT_EQ(VL264E_coeff_last16(zeros), -1);
    EXPECT_EQ(VL264E_coeff_last64(zeros), -1);
    const int16_t four[4] = {0, 0, 7, 0};
    EXPECT_EQ(VL264E_coeff_last4(four), 2);
    // One entry more than the longest form may read, so that a scan starting too far up would find
    // the value at index 64.
    int16_t level[65] = {};
    level[15] = 1;  // outside the 15 levels
    EXPECT_EQ(VL264E_coeff_last15(level), -1);
    EXPECT_EQ(VL264E_coeff_last16(level), 15);
    level[63] = -3;
    level[64] = 9;  // outside the 64 levels
    EXPECT_EQ(VL264E_coeff_last64(level), 63);
    // The table by block category.
    const CoeffLastFxn expected[6] = {VL264E_coeff_last16, VL264E_coeff_last15, VL264E_coeff_last16,
                                      VL264E_coeff_last4,  VL264E_coeff_last15, VL264E_coeff_last64};
    for (int i = 0; i < 6; i++) {
        // Comparing the pointers pins the mapping itself. A wrong entry can give right results on
        // some inputs, yet the 16-level form would read past the end of a 4-level block.
        EXPECT_EQ(coeff_last[i], expected[i]) << i;
    }
}

TEST(QuantKernels, ChromaDcTrimKeepsTheReconstruction)
{
    struct Case {
        int16_t levels[4];
        int q;
        int result;
        int16_t after[4];
    };
    const Case cases[] = {
        // Every reconstructed DC is zero ((16 >> 5) + 32 = 32): levels kept.
        {{1, 0, 0, 0}, 16, 0, {1, 0, 0, 0}},
        {{1, -1, 1, 0}, 20, 0, {1, -1, 1, 0}},
        // A single level that matters: (2048 >> 5) + 32 = 96 -> 1; at 0 it
        // would reconstruct 0.
        {{1, 0, 0, 0}, 2048, 1, {1, 0, 0, 0}},
        // 20 * 100 reconstructs 1; so does every level down to 11
        // ((1100 >> 5) + 32 = 66), not 10 ((1000 >> 5) + 32 = 63).
        {{20, 0, 0, 0}, 100, 1, {11, 0, 0, 0}},
        {{-20, 0, 0, 0}, 100, 1, {-11, 0, 0, 0}},
        // Two levels that both matter stay.
        {{1, 1, 0, 0}, 1500, 1, {1, 1, 0, 0}},
        // Entry DCs [1, 0, 0, 0]: l3, l2 and l1 cannot move (each step
        // changes a DC), but l0 can go all the way to zero because
        // [0, 1, 1, 1] still reconstructs [1, 0, 0, 0].
        {{3, 1, 1, 1}, 400, 1, {0, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        int16_t levels[4];
        std::memcpy(levels, c.levels, sizeof(levels));
        // Works in place and returns whether anything is left to code. A result of 0 can come with
        // non-zero levels, as in the first two cases, so a caller has to go by the result and not
        // by the levels.
        EXPECT_EQ(optimize_chroma_2x2_dc_c(levels, c.q), c.result) << "q " << c.q << " l0 " << c.levels[0];
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(levels[k], c.after[k]) << "q " << c.q << " l0 " << c.levels[0] << " k " << k;
        }
    }
}

// Reconstructed DCs of chroma DC levels: the property the trim keeps.
void ReconDcs(const int16_t l[4], int q, int out[4])
{
    // The 2x2 Hadamard sums: every level enters all four with a weight of 1 or -1. Changing one
    // level by a single step thus moves all four DCs' inputs at once, which is why the levels
    // cannot be trimmed independently.
    const int t[4] = {l[0] + l[1] + l[2] + l[3], (l[0] + l[1]) - (l[2] + l[3]), (l[0] - l[1]) + (l[2] - l[3]),
                      (l[0] - l[1]) - (l[2] - l[3])};
    for (int k = 0; k < 4; k++) {
        // A DC first becomes 1 at t * q = 1024, where (1024 >> 5) + 32 = 64. On the negative side
        // the shift rounds down, so -1024 still gives 0 and -1025 gives -1.
        out[k] = static_cast<int16_t>(((t[k] * q) >> 5) + 32) >> 6;
    }
}

TEST(QuantKernels, ChromaDcTrimNeverChangesTheReconstructionOrGrowsALevel)
{
    // The fixed seed makes a failing round repeatable under the round number it prints.
    Rng rng(31);
    for (int round = 0; round < 20000; round++) {
        int16_t levels[4];
        for (int16_t &l : levels) {
            // Zeros are mixed in on purpose, since the trim has to leave them at zero while it
            // moves their neighbours.
            l = static_cast<int16_t>(rng.Chance(40) ? 0 : rng.Int(-6, 6));
        }
        const int q = rng.Int(1, 2048);
        int16_t before[4];
        std::memcpy(before, levels, sizeof(levels));
        int entry[4];
        ReconDcs(levels, q, entry);
        const int result = optimize_chroma_2x2_dc_c(levels, q);
        int after[4];
        ReconDcs(levels, q, after);
        // When nothing reconstructs, the trim must report 0 and leave the levels as they were,
        // even non-zero ones. The checks further down would not fit this case, because they tie
        // the result to the levels that remain.
        if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0 && entry[3] == 0) {
            ASSERT_EQ(result, 0);
            ASSERT_EQ(0, std::memcmp(levels, before, sizeof(levels)));
            continue;
        }
        ASSERT_EQ(0, std::memcmp(entry, after, sizeof(entry))) << "round " << round;
        bool anyNonZero = false;
        for (int k = 0; k < 4; k++) {
            ASSERT_LE(std::abs(levels[k]), std::abs(before[k]));
            // A level may shrink to zero but must not cross it, so its sign has to match the one
            // it came in with.
            ASSERT_TRUE(levels[k] == 0 || (levels[k] > 0) == (before[k] > 0));
            anyNonZero = anyNonZero || levels[k] != 0;
        }
        // All-zero levels would reconstruct four zeros, and the comparison above has ruled that
        // out, so the result expected here comes down to 1.
        ASSERT_EQ(result, anyNonZero ? 1 : 0) << "round " << round;
    }
}

#if DODADA_H264_HAVE_SSE2

TEST(QuantKernelsSse2, QuantisersMatchThePortableOnes)
{
    Rng rng(404);
    for (int round = 0; round < 4000; round++) {
        // Realistic: transformed residuals with the tables of a random qp;
        // arbitrary: any 16-bit coefficients, multipliers and biases (the
        // carry of |c| + bias into bit 16 included).
        const bool realistic = round % 2 == 0;
        const int qp = rng.Int(0, 51);
        test::QuantTables4 q4 = test::FlatQuant4(qp, rng.Chance(50) ? 21 : 11);
        test::QuantTables8 q8 = test::FlatQuant8(qp, rng.Chance(50) ? 21 : 11);
        int16_t c4[4][16];
        int16_t c8[64];
        if (realistic) {
            test::MbBuffers mb{};
            test::FillRandom(mb.fenc, sizeof(mb.fenc), rng);
            // Source and prediction are both random, so their difference gives the transforms
            // residuals of either sign over the full sample range.
            test::FillRandom(mb.fdecArea, sizeof(mb.fdecArea), rng);
            VL264E_SubDct8x8K4(c4, mb.fenc, mb.fdec());
            VL264E_SubDct8x8K8(c8, mb.fenc, mb.fdec());
        } else {
            for (auto &block : c4) {
                for (int16_t &c : block) {
                    // The range includes -32768, whose magnitude 32768 fits in 16 bits only as an
                    // unsigned value, a corner that 16-bit vector code has to get right.
                    c = static_cast<int16_t>(rng.Int(-32768, 32767));
                }
            }
            for (int16_t &c : c8) {
                c = static_cast<int16_t>(rng.Int(-32768, 32767));
            }
            for (int i = 0; i < 16; i++) {
                // Replaces the tables of the chosen qp. The largest sum of magnitude and bias is
                // 32768 + 65535 = 98303, which no longer fits in 16 bits.
                q4.mf[i] = static_cast<uint16_t>(rng.Int(0, 65535));
                q4.bias[i] = static_cast<uint16_t>(rng.Int(0, 65535));
            }
            for (int i = 0; i < 64; i++) {
                q8.mf[i] = static_cast<uint16_t>(rng.Int(0, 65535));
                q8.bias[i] = static_cast<uint16_t>(rng.Int(0, 65535));
            }
        }
        {
            int16_t a[16];
            int16_t b[16];
            // Each form gets its own copy, because the quantisers write the levels over the
            // coefficients and c4 is needed again below.
            std::memcpy(a, c4[1], sizeof(a));
            std::memcpy(b, c4[1], sizeof(b));
            const int ra = VL264E_Quant4x4(a, q4.mf, q4.bias);
            const int rb = vlenc_quant_4x4_sse2(b, q4.mf, q4.bias);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "quant_4x4 round " << round;
            // The return values agree just in being zero or not; their exact non-zero values are
            // left free.
            ASSERT_EQ(ra != 0, rb != 0);
        }
        {
            int16_t a[64];
            int16_t b[64];
            std::memcpy(a, c8, sizeof(a));
            std::memcpy(b, c8, sizeof(b));
            const int ra = VL264E_Quant8x8(a, q8.mf, q8.bias);
            const int rb = vlenc_quant_8x8_sse2(b, q8.mf, q8.bias);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "quant_8x8 round " << round;
            ASSERT_EQ(ra != 0, rb != 0);
        }
        {
            int16_t a[4][16];
            int16_t b[4][16];
            std::memcpy(a, c4, sizeof(a));
            std::memcpy(b, c4, sizeof(b));
            const int ra = Quant4x4x4(a, q4.mf, q4.bias);
            const int rb = vlenc_quant_4x4x4_sse2(b, q4.mf, q4.bias);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "quant_4x4x4 round " << round;
            // Here the values must be equal, as each bit tells which block has levels.
            ASSERT_EQ(ra, rb);
            if (const Quant4x4x4Fn avx2 = Quant4x4x4Avx2(); avx2 != nullptr) {
                // Blocks left all zero in turn, so that every flag is
                // seen clear as well as set.
                int16_t c[4][16];
                int16_t d[4][16];
                std::memcpy(c, c4, sizeof(c));
                // Even rounds are the realistic ones, so blocks 0 and 2 are cleared among real
                // residuals and blocks 1 and 3 among arbitrary coefficients.
                std::memset(c[round % 4], 0, sizeof(c[0]));
                // Has to come before the portable call, which turns c into levels.
                std::memcpy(d, c, sizeof(d));
                const int rc = Quant4x4x4(c, q4.mf, q4.bias);
                // The SSE2 form has left levels in b, so the coefficients are loaded again for the
                // AVX2 form.
                std::memcpy(b, c4, sizeof(b));
                ASSERT_EQ(avx2(b, q4.mf, q4.bias), ra) << "quant_4x4x4 avx2 round " << round;
                ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "quant_4x4x4 avx2 round " << round;
                ASSERT_EQ(avx2(d, q4.mf, q4.bias), rc) << "quant_4x4x4 avx2, block " << round % 4 << " zero";
                ASSERT_EQ(0, std::memcmp(c, d, sizeof(c))) << "quant_4x4x4 avx2 round " << round;
            }
        }
        {
            const int mf = realistic ? q4.mf[0] : rng.Int(0, 65535);
            // The DC quantisers take one factor and one bias for all entries instead of tables.
            // The realistic rounds use the first entry of each table, with the bias doubled.
            const int bias = realistic ? q4.bias[0] * 2 : rng.Int(0, 65535);
            int16_t a[16];
            int16_t b[16];
            std::memcpy(a, c4[2], sizeof(a));
            std::memcpy(b, c4[2], sizeof(b));
            const int ra = VL264E_Quant4x4Dc(a, mf, bias);
            const int rb = vlenc_quant_4x4_dc_sse2(b, mf, bias);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "quant_4x4_dc round " << round;
            ASSERT_EQ(ra != 0, rb != 0);
            // Continues on entries 4 to 7 of the levels just produced, which are equal in both
            // arrays at this point. Comparing all 16 entries afterwards also shows a vector store
            // that spills over its four.
            const int ra2 = VL264E_Quant2x2Dc(a + 4, mf, bias);
            const int rb2 = vlenc_quant_2x2_dc_sse2(b + 4, mf, bias);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "quant_2x2_dc round " << round;
            ASSERT_EQ(ra2 != 0, rb2 != 0);
        }
    }
}

TEST(QuantKernelsSse2, DequantisersMatchThePortableOnes)
{
    Rng rng(505);
    const test::Dequant4 dq4 = test::FlatDequant4();
    const test::Dequant8 dq8 = test::FlatDequant8();
    for (int round = 0; round < 3000; round++) {
        // Runs through qp 0 to 51 in turn. As 3 and 52 share no factor, the full-range rounds,
        // which are every third one, also reach each qp.
        const int qp = round % 52;
        // Levels the quantiser gives (small), and any 16-bit value (whose
        // products the 32-bit vector arithmetic keeps exactly as well).
        const int range = round % 3 == 0 ? 32767 : rng.Int(1, 2000);
        int16_t a[64];
        for (int16_t &v : a) {
            v = static_cast<int16_t>(rng.Int(-range, range));
        }
        int16_t b[64];
        std::memcpy(b, a, sizeof(a));
        VL264E_Dequant4x4(a, dq4.m, qp);
        vlenc_dequant_4x4_sse2(b, dq4.m, qp);
        ASSERT_EQ(0, std::memcmp(a, b, 16 * sizeof(int16_t))) << "dequant_4x4 qp " << qp;
        // Uses the next 16 entries, so the 4x4 result in front of them stays in place and the
        // comparison of 32 entries checks it once more.
        VL264E_Dequant4x4Dc(a + 16, dq4.m, qp);
        vlenc_dequant_4x4_dc_sse2(b + 16, dq4.m, qp);
        ASSERT_EQ(0, std::memcmp(a, b, 32 * sizeof(int16_t))) << "dequant_4x4_dc qp " << qp;
        std::memcpy(b, a, sizeof(a));
        // The input is the whole buffer as the two calls above left it, so its first 32 entries
        // are already scaled values and the rest are still the random levels.
        VL264E_Dequant8x8(a, dq8.m, qp);
        vlenc_dequant_8x8_sse2(b, dq8.m, qp);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "dequant_8x8 qp " << qp;
    }
}

TEST(QuantKernelsSse2, DecimationScoresMatchThePortableOnes)
{
    Rng rng(606);
    for (int round = 0; round < 20000; round++) {
        int16_t level[16];
        // A new density for each round gives anything from empty blocks to crowded ones, and with
        // it both long and short runs of zeros.
        const int density = rng.Int(0, 60);
        for (int16_t &l : level) {
            if (!rng.Chance(density)) {
                l = 0;
            } else if (rng.Chance(90)) {
                l = rng.Chance(50) ? 1 : -1;
            } else {
                // 2 and -2 are the smallest magnitudes that force the score of 9. The 16-bit
                // limits are there because a vector form that narrows or negates the levels could
                // mistake them for small ones; -32768 has no positive counterpart in 16 bits.
                const int extremes[] = {2, -2, 32767, -32768, 3};
                l = static_cast<int16_t>(extremes[rng.Int(0, 4)]);
            }
        }
        ASSERT_EQ(DecimateScore16(level), vlenc_decimate_score16_sse2(level)) << "round " << round;
        ASSERT_EQ(DecimateScore15(level), vlenc_decimate_score15_sse2(level)) << "round " << round;
        // Tries the same levels with nothing at index 0, which the 15-level score must ignore, so
        // both forms are compared with that entry in use and empty.
        level[0] = 0;
        ASSERT_EQ(DecimateScore15(level), vlenc_decimate_score15_sse2(level)) << "round " << round;
    }
}

#endif

}  // namespace
}  // namespace dodada::h264
