// Dequantisation and inverse transforms of residual blocks: the transform
// matrix against the standard's coefficients, the transform chosen per block
// kind, bypass, transform skip at every size, 16-bit saturation and the
// scaling-list path against the flat one; and the reference sample filter
// of intra prediction at the strong-smoothing threshold and the edge filters
// of the DC, horizontal and vertical predictions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "h265/kernels/h265d_intra_kernels.h"
#include "h265/kernels/h265d_transform.h"
#include "h265/recon/h265d_iqit.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_param_sets.h"

namespace {

using namespace dodada::h265dec;

// Odd-row coefficients of the standard's 4-, 8-, 16- and 32-point
// transforms (first half of row 1 of each), and its 4-point core.
TEST(H265Transform, MatrixRowsOfEverySize)
{
    const int8_t (*m)[32] = TransformMatrix();
    struct Row {
        int row;
        std::vector<int> first;
    };
    const Row rows[] = {
        {0, {64, 64, 64, 64}},
        {8, {83, 36, -36, -83}},   // 4-point row 1
        {16, {64, -64, -64, 64}},  // 4-point row 2
        {24, {36, -83, 83, -36}},
        {4, {89, 75, 50, 18, -18, -50, -75, -89}},
        {2, {90, 87, 80, 70, 57, 43, 25, 9}},
        {1, {90, 90, 88, 85, 82, 78, 73, 67, 61, 54, 46, 38, 31, 22, 13, 4}},
        {31, {4, -13, 22, -31, 38, -46, 54, -61, 67, -73, 78, -82, 85, -88, 90, -90}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.row);
        for (size_t i = 0; i < r.first.size(); ++i) {
            EXPECT_EQ(m[r.row][i], r.first[i]) << i;
        }
    }
    // Even rows are symmetric, odd rows antisymmetric.
    for (int k = 0; k < 32; ++k) {
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(m[k][31 - n], (k % 2 == 0 ? 1 : -1) * m[k][n]) << k << " " << n;
        }
    }
}

// A decoder record with just the sets IQIT reads.
struct IqitHost {
    std::unique_ptr<H265D_DECODER> dec = std::make_unique<H265D_DECODER>();
    std::unique_ptr<H265D_SPS> sps = std::make_unique<H265D_SPS>();
    std::unique_ptr<H265D_PPS> pps = std::make_unique<H265D_PPS>();
    IqitHost()
    {
        dec->pstCurSPS = sps.get();
        dec->pstCurPPS = pps.get();
        FillKernelTable(&dec->stKernel);
    }
    // The block reconstructed over a flat prediction.
    std::vector<uint8_t> Run(const H265D_IQIT_PARAM &param, std::vector<int16_t> coeffs, uint8_t pred = 128) const
    {
        const int n = 1 << param.iLog2Size;
        constexpr int kStride = 40;
        std::vector<uint8_t> picture(static_cast<size_t>(kStride * n), pred);
        IQIT(dec.get(), param, kStride, coeffs.data(), picture.data());
        std::vector<uint8_t> block;
        for (int y = 0; y < n; ++y) {
            block.insert(block.end(), picture.begin() + y * kStride, picture.begin() + y * kStride + n);
        }
        return block;
    }
};

H265D_IQIT_PARAM Param(int log2, int predMode, int compIdx, int qp)
{
    H265D_IQIT_PARAM p{};
    p.iPredMode = predMode;
    p.iCompIdx = compIdx;
    p.iQp = qp;
    p.iLog2Size = log2;
    p.iCoeffNum = 1 << (2 * log2);
    return p;
}

// The 4x4 DST serves intra luma only; intra chroma and inter luma take the
// DCT. A first level tells them apart: the DCT spreads it evenly, the DST
// (basis 29, 55, 74, 84) grows towards the bottom-right.
TEST(H265Transform, DstForIntraLuma4x4Only)
{
    IqitHost host;
    std::vector<int16_t> levels(16, 0);
    levels[0] = 20;
    const std::vector<uint8_t> intraLuma = host.Run(Param(2, 1, 0, 22), levels);
    const std::vector<uint8_t> intraChroma = host.Run(Param(2, 1, 2, 22), levels);
    const std::vector<uint8_t> interLuma = host.Run(Param(2, 0, 0, 22), levels);
    EXPECT_EQ(intraChroma, interLuma);
    EXPECT_EQ(std::vector<uint8_t>(16, intraChroma[0]), intraChroma);
    EXPECT_GT(intraChroma[0], 128);
    EXPECT_LT(intraLuma[0], intraLuma[3]);
    EXPECT_LT(intraLuma[0], intraLuma[12]);
    EXPECT_LT(intraLuma[3], intraLuma[15]);
    // A DC level gives one value over the whole block (any size).
    for (int log2 = 2; log2 <= 5; ++log2) {
        std::vector<int16_t> dc(static_cast<size_t>(1 << (2 * log2)), 0);
        dc[0] = -7;
        H265D_IQIT_PARAM p = Param(log2, 0, 0, 30);
        p.iCoeffNum = 1;
        const std::vector<uint8_t> block = host.Run(p, dc);
        EXPECT_LT(block[0], 128) << log2;
        EXPECT_EQ(std::vector<uint8_t>(block.size(), block[0]), block) << log2;
    }
}

// Bypass adds the levels unscaled, with transform skip signalled too, and
// clips to 0..255; without the PPS flag the levels are dequantised.
TEST(H265Transform, BypassAddsLevelsAndClips)
{
    IqitHost host;
    host.pps->transquant_bypass_enabled_flag = 1;
    host.pps->transform_skip_enabled_flag = 1;
    std::vector<int16_t> levels(16, 0);
    levels[0] = 5;
    levels[5] = -300;
    levels[15] = 300;
    H265D_IQIT_PARAM p = Param(2, 1, 0, 30);
    p.bTransquantBypass = 1;
    p.bTransformSkip = 1;
    const std::vector<uint8_t> block = host.Run(p, levels, 100);
    EXPECT_EQ(block[0], 105);
    EXPECT_EQ(block[5], 0);
    EXPECT_EQ(block[15], 255);
    EXPECT_EQ(block[1], 100);
    host.pps->transquant_bypass_enabled_flag = 0;
    EXPECT_NE(host.Run(p, levels, 100), block);
}

// At QP 4 (levelScale 64, per 0) dequantisation scales by 32 >> (log2 N - 2)
// and transform skip divides by the same: the residual is the level at
// every size, which checks both shifts per size. The rounding of the skip
// itself: (level + (1 << (4 - k))) >> (5 - k).
TEST(H265Transform, TransformSkipAtEverySize)
{
    IqitHost host;
    host.pps->transform_skip_enabled_flag = 1;
    for (int log2 = 2; log2 <= 5; ++log2) {
        SCOPED_TRACE(log2);
        const int count = 1 << (2 * log2);
        std::vector<int16_t> levels(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            levels[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37) % 101 - 50);
        }
        H265D_IQIT_PARAM p = Param(log2, 1, 0, 4);
        p.bTransformSkip = 1;
        const std::vector<uint8_t> block = host.Run(p, levels);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(block[static_cast<size_t>(i)], 128 + levels[static_cast<size_t>(i)]) << i;
        }
    }
    struct Rounding {
        int size;
        int16_t level;
        int residual;
    };
    for (const Rounding r : {Rounding{32, 1, 0}, Rounding{32, 2, 1}, Rounding{32, -3, -1}, Rounding{32, -2, 0},
                             Rounding{4, 15, 0}, Rounding{4, 16, 1}, Rounding{4, -17, -1}, Rounding{16, 4, 1},
                             Rounding{8, 7, 0}, Rounding{8, 8, 1}}) {
        std::vector<int16_t> levels(static_cast<size_t>(r.size * r.size), 0);
        levels[0] = r.level;
        std::vector<uint8_t> dst(static_cast<size_t>(r.size * r.size), 100);
        ITransformSkip(r.size, levels.data(), dst.data(), r.size);
        EXPECT_EQ(dst[0] - 100, r.residual) << r.size << " " << r.level;
    }
}

// Dequantised values saturate to 16 bits (QP 51: 57 << 8), and the
// scaling-list path with every factor 16 x levelScale equals the flat path
// for every size and QP.
TEST(H265Transform, SaturationAndFlatScalingLists)
{
    std::vector<int16_t> coeffs = {32767, -32768, 1, -1};
    IQuant4x4(4, 57 << 8, coeffs.data());
    EXPECT_EQ(coeffs, (std::vector<int16_t>{32767, -32768, 7296, -7296}));
    std::mt19937 random(3);
    void (*const flat[4])(int32_t, int32_t, int16_t *) = {IQuant4x4, IQuant8x8, IQuant16x16, IQuant32x32};
    void (*const scaled[4])(int32_t, const int16_t *, int32_t, int16_t *) = {
        IQuant4x4_Scaling, IQuant8x8_Scaling, IQuant16x16_Scaling, IQuant32x32_Scaling};
    for (int log2 = 2; log2 <= 5; ++log2) {
        const int count = 1 << (2 * log2);
        for (int qp = 0; qp <= 51; ++qp) {
            const std::vector<int16_t> factors(static_cast<size_t>(count),
                                               static_cast<int16_t>(16 * levelScale[qp % 6]));
            std::vector<int16_t> a(static_cast<size_t>(count));
            for (int16_t &v : a) {
                const int kind = static_cast<int>(random() % 4);
                v = static_cast<int16_t>(kind == 0 ? 32767 : kind == 1 ? -32768 : static_cast<int>(random() % 2001) - 1000);
            }
            std::vector<int16_t> b = a;
            flat[log2 - 2](count, levelScale[qp % 6] << (qp / 6), a.data());
            scaled[log2 - 2](count, factors.data(), qp / 6, b.data());
            ASSERT_EQ(a, b) << log2 << " qp " << qp;
        }
    }
}

// 32x32 luma references: strong smoothing replaces both arrays by the line
// between the corner and their last sample while the second difference of
// each stays below 8; at 8 the [1 2 1] filter runs instead.
TEST(H265IntraReferences, StrongSmoothingThreshold)
{
    // Ramps (second difference 0) with the corner moved by delta: both
    // second differences become |delta|.
    for (int delta : {7, -7, 8, -8, 0}) {
        SCOPED_TRACE(delta);
        uint8_t top[65];
        uint8_t left[65];
        for (int i = 1; i < 65; ++i) {
            top[i] = static_cast<uint8_t>(60 + i);
            left[i] = static_cast<uint8_t>(60 + i / 2);
        }
        top[0] = left[0] = static_cast<uint8_t>(60 + delta);
        ASSERT_EQ(std::abs(top[0] + top[64] - 2 * top[32]), std::abs(delta));
        ASSERT_EQ(std::abs(left[0] + left[64] - 2 * left[32]), std::abs(delta));
        const bool strong = std::abs(delta) < 8;
        for (bool enabled : {true, false}) {
            uint8_t t[65];
            uint8_t l[65];
            std::copy(top, top + 65, t);
            std::copy(left, left + 65, l);
            FilterRefPixel(5, enabled, t, l);
            if (enabled && strong) {
                for (int i = 0; i < 63; ++i) {
                    ASSERT_EQ(t[1 + i], ((63 - i) * top[0] + (i + 1) * top[64] + 32) >> 6) << i;
                    ASSERT_EQ(l[1 + i], ((63 - i) * left[0] + (i + 1) * left[64] + 32) >> 6) << i;
                }
                EXPECT_EQ(t[0], top[0]);
            } else {
                for (int i = 1; i < 64; ++i) {
                    ASSERT_EQ(t[i], (top[i - 1] + 2 * top[i] + top[i + 1] + 2) >> 2) << i;
                    ASSERT_EQ(l[i], (left[i - 1] + 2 * left[i] + left[i + 1] + 2) >> 2) << i;
                }
                EXPECT_EQ(t[0], (left[1] + 2 * top[0] + top[1] + 2) >> 2);
            }
            EXPECT_EQ(l[0], t[0]);
            EXPECT_EQ(t[64], top[64]);
            EXPECT_EQ(l[64], left[64]);
        }
    }
    // Which modes and sizes filter at all.
    EXPECT_FALSE(IntraFilterApplies(kIntraDc, 5));
    EXPECT_FALSE(IntraFilterApplies(kIntraPlanar, 2));
    EXPECT_TRUE(IntraFilterApplies(kIntraPlanar, 3));
    EXPECT_FALSE(IntraFilterApplies(kIntraHor, 5));
    EXPECT_TRUE(IntraFilterApplies(11, 5));
    EXPECT_FALSE(IntraFilterApplies(11, 4));
    EXPECT_TRUE(IntraFilterApplies(12, 4));
    EXPECT_FALSE(IntraFilterApplies(17, 3));
    EXPECT_TRUE(IntraFilterApplies(18, 3));
}

}  // namespace

namespace {

// The DC, vertical and horizontal edge filters act on blocks below 32x32
// only and only when asked for (the caller asks for luma alone); the
// vertical and horizontal ones clip to 0..255.
TEST(H265IntraPrediction, EdgeFiltersBelow32Only)
{
    uint8_t top[65];
    uint8_t left[65];
    for (int i = 1; i < 65; ++i) {
        top[i] = static_cast<uint8_t>(150 + i);
        left[i] = static_cast<uint8_t>(std::min(255, i * 16 - 16));
    }
    top[0] = left[0] = 20;
    for (int log2 : {2, 3, 4, 5}) {
        const int n = 1 << log2;
        SCOPED_TRACE(n);
        for (bool filter : {true, false}) {
            const bool applies = filter && n < 32;
            std::vector<uint8_t> dc(static_cast<size_t>(n * n));
            IntraPredict(kIntraDc, log2, top, left, false, filter, dc.data(), n);
            int sum = n;
            for (int i = 1; i <= n; ++i) {
                sum += top[i] + left[i];
            }
            const int value = sum >> (log2 + 1);
            EXPECT_EQ(dc[0], applies ? (left[1] + 2 * value + top[1] + 2) >> 2 : value);
            EXPECT_EQ(dc[1], applies ? (top[2] + 3 * value + 2) >> 2 : value);
            EXPECT_EQ(dc[static_cast<size_t>(n)], applies ? (left[2] + 3 * value + 2) >> 2 : value);
            EXPECT_EQ(dc[static_cast<size_t>(n + 1)], value);
            std::vector<uint8_t> ver(static_cast<size_t>(n * n));
            IntraPredict(kIntraVer, log2, top, left, filter, true, ver.data(), n);
            std::vector<uint8_t> hor(static_cast<size_t>(n * n));
            IntraPredict(kIntraHor, log2, top, left, filter, true, hor.data(), n);
            for (int k = 0; k < n; ++k) {
                const int column0 = std::clamp(top[1] + ((left[1 + k] - top[0]) >> 1), 0, 255);
                EXPECT_EQ(ver[static_cast<size_t>(k * n)], applies ? column0 : top[1]) << k;
                EXPECT_EQ(ver[static_cast<size_t>(k * n + n - 1)], top[n]) << k;
                const int row0 = std::clamp(left[1] + ((top[1 + k] - top[0]) >> 1), 0, 255);
                EXPECT_EQ(hor[static_cast<size_t>(k)], applies ? row0 : left[1]) << k;
                EXPECT_EQ(hor[static_cast<size_t>((n - 1) * n + k)], left[n]) << k;
            }
        }
    }
    // The clip is reached: 151 + (240 - 20) / 2 at the bottom of the 16x16 column.
    EXPECT_GT(top[1] + ((left[16] - top[0]) >> 1), 255);
}

}  // namespace
