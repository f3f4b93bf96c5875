// Intra prediction kernels: numeric cases of the portable forms and seeded
// equivalence of the SSE2 forms with them.
#include "h264/common/predict.h"
#include "h264/common/x86/predict_sse2.h"
#include "kernel_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dodada::h264 {
namespace {

using test::Rng;

constexpr int S = kFdecStride;

// An fdec area with a row above and columns left of a 16x16 block whose
// top-left sample is at dst(); the above-right samples of the block exist.
struct Area {
    alignas(16) uint8_t bytes[18 * S];
    uint8_t *dst() { return bytes + 2 * S + 8; }
};

void SetNeighbours(Area &a, int topLeft, const std::vector<int> &top, const std::vector<int> &left)
{
    uint8_t *d = a.dst();
    d[-S - 1] = static_cast<uint8_t>(topLeft);
    for (size_t x = 0; x < top.size(); x++) {
        d[static_cast<int>(x) - S] = static_cast<uint8_t>(top[x]);
    }
    for (size_t y = 0; y < left.size(); y++) {
        d[static_cast<int>(y) * S - 1] = static_cast<uint8_t>(left[y]);
    }
}

void ExpectBlock(uint8_t *dst, int width, int height, const std::vector<std::vector<int>> &rows, const std::string &what)
{
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            ASSERT_EQ(dst[y * S + x], rows[static_cast<size_t>(y)][static_cast<size_t>(x)])
                << what << " at (" << x << ", " << y << ")";
        }
    }
}

void ExpectFlat(const uint8_t *dst, int width, int height, int value, const std::string &what)
{
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            ASSERT_EQ(dst[y * S + x], value) << what << " at (" << x << ", " << y << ")";
        }
    }
}

TEST(IntraPredictKernels, FlatNeighboursPredictTheirValue)
{
    for (int v : {0, 1, 77, 128, 254, 255}) {
        Area a{};
        std::memset(a.bytes, v, sizeof(a.bytes));
        for (int mode = 0; mode < 7; mode++) {
            std::memset(a.dst(), 3, 16);  // only the neighbours hold v
            kPredict16x16C[mode](a.dst());
            ExpectFlat(a.dst(), 16, 16, mode == 6 ? 128 : v, "16x16 mode " + std::to_string(mode));
            std::memset(a.bytes, v, sizeof(a.bytes));
            kPredictChromaC[mode](a.dst());
            ExpectFlat(a.dst(), 8, 8, mode == 6 ? 128 : v, "chroma mode " + std::to_string(mode));
            std::memset(a.bytes, v, sizeof(a.bytes));
        }
        for (int mode = 0; mode < 12; mode++) {
            kPredict4x4C[mode](a.dst());
            ExpectFlat(a.dst(), 4, 4, mode == 11 ? 128 : v, "4x4 mode " + std::to_string(mode));
            std::memset(a.bytes, v, sizeof(a.bytes));
            uint8_t edge[33];
            predict_8x8_filter_c(a.dst(), edge, kNeighbourTopLeft | kNeighbourTopRight,
                                 kFilterLeft | kFilterTop | kFilterTopRight);
            kPredict8x8C[mode](a.dst(), edge);
            ExpectFlat(a.dst(), 8, 8, mode == 11 ? 128 : v, "8x8 mode " + std::to_string(mode));
            std::memset(a.bytes, v, sizeof(a.bytes));
        }
    }
}

// Top-left 255, above samples 0..6 at 0 and 7..15 at 255, the left column
// alike: H = V = 28 * 255 = 7140, b = c = (5 * 7140 + 32) >> 6 = 558,
// a = 16 * 510 = 8160; pred(15, 15) = (8160 + 16 * 558 + 16) >> 5 = 534,
// clipped to 255. The inverted neighbours give b = c = -558, a = 0 and
// pred(15, 15) = (-16 * 558 + 16) >> 5 = -279, clipped to 0.
TEST(IntraPredictKernels, PlanePredictionClips)
{
    for (int inverted = 0; inverted < 2; inverted++) {
        std::vector<int> edge(16);
        for (int i = 0; i < 16; i++) {
            edge[static_cast<size_t>(i)] = (i >= 7) != (inverted != 0) ? 255 : 0;
        }
        Area a{};
        SetNeighbours(a, inverted != 0 ? 0 : 255, edge, edge);
        PredI16x16P(a.dst());
        EXPECT_EQ(a.dst()[15 * S + 15], inverted != 0 ? 0 : 255);
        // (8160 - 14 * 558 + 16) >> 5 = 11 at (0, 0); (0 + 14 * 558 + 16) >> 5 = 244.
        EXPECT_EQ(a.dst()[0], inverted != 0 ? 244 : 11);
        // No wrap-around: the prediction moves one way along the diagonal.
        for (int i = 1; i < 16; i++) {
            const int prev = a.dst()[(i - 1) * S + i - 1];
            const int cur = a.dst()[i * S + i];
            EXPECT_TRUE(inverted != 0 ? cur <= prev : cur >= prev) << "diagonal " << i;
        }
    }
    // Chroma: top-left 255, above 0..2 at 0 and 3..7 at 255, the left alike:
    // H = V = 6 * 255 = 1530, b = c = (17 * 1530 + 16) >> 5 = 813,
    // a = 8160; pred(7, 7) = (8160 + 8 * 813 + 16) >> 5 = 458 -> 255.
    std::vector<int> edge8 = {0, 0, 0, 255, 255, 255, 255, 255};
    Area c{};
    SetNeighbours(c, 255, edge8, edge8);
    PredChromaP(c.dst());
    EXPECT_EQ(c.dst()[7 * S + 7], 255);
    // (8160 - 6 * 813 + 16) >> 5 = 103 at (0, 0).
    EXPECT_EQ(c.dst()[0], 103);
}

TEST(IntraPredictKernels, ChromaDcWorksPerQuadrant)
{
    std::vector<PredictFxn> forms = {PredChromaDC};
#if DODADA_H264_HAVE_SSE2
    forms.push_back(vlenc_predict_8x8c_dc_sse2);
#endif
    for (PredictFxn f : forms) {
        Area a{};
        SetNeighbours(a, 50, std::vector<int>(8, 200), std::vector<int>(8, 0));
        f(a.dst());
        // (800 + 0 + 4) >> 3 = 100; (800 + 2) >> 2 = 200; 0; (800 + 0 + 4) >> 3.
        ExpectFlat(a.dst(), 4, 4, 100, "top-left");
        ExpectFlat(a.dst() + 4, 4, 4, 200, "top-right");
        ExpectFlat(a.dst() + 4 * S, 4, 4, 0, "bottom-left");
        ExpectFlat(a.dst() + 4 * S + 4, 4, 4, 100, "bottom-right");
    }
    // Left only and top only split by halves.
    Area a{};
    SetNeighbours(a, 0, {10, 10, 10, 10, 90, 90, 90, 90}, {20, 20, 20, 21, 60, 60, 61, 61});
    PredChromaDCLeft(a.dst());
    ExpectFlat(a.dst(), 8, 4, (81 + 2) >> 2, "left only, upper");
    ExpectFlat(a.dst() + 4 * S, 8, 4, (242 + 2) >> 2, "left only, lower");
    PredChromaDCTop(a.dst());
    ExpectFlat(a.dst(), 4, 8, 10, "top only, left");
    ExpectFlat(a.dst() + 4, 4, 8, 90, "top only, right");
}

TEST(IntraPredictKernels, DirectionalFourByFourModes)
{
    // Left ramp 10..40 for horizontal-up.
    Area a{};
    SetNeighbours(a, 0, {0, 0, 0, 0, 0, 0, 0, 0}, {10, 20, 30, 40});
    PredI4x4HU(a.dst());
    ExpectBlock(a.dst(), 4, 4, {{15, 20, 25, 30}, {25, 30, 35, 38}, {35, 38, 40, 40}, {40, 40, 40, 40}}, "HU");
    // Above 10..40, top-left 0, left 50..80 for vertical-right.
    SetNeighbours(a, 0, {10, 20, 30, 40, 0, 0, 0, 0}, {50, 60, 70, 80});
    PredI4x4VR(a.dst());
    ExpectBlock(a.dst(), 4, 4, {{5, 15, 25, 35}, {15, 10, 20, 30}, {40, 5, 15, 25}, {60, 15, 10, 20}}, "VR");
    // Horizontal-down mirrors vertical-right with above and left swapped.
    SetNeighbours(a, 0, {50, 60, 70, 80, 0, 0, 0, 0}, {10, 20, 30, 40});
    PredI4x4HD(a.dst());
    ExpectBlock(a.dst(), 4, 4, {{5, 15, 40, 60}, {15, 10, 5, 15}, {25, 20, 15, 10}, {35, 30, 25, 20}}, "HD");
    // Vertical-left over a ramp: 2-tap averages in even rows, the middle
    // value of 3-tap averages in odd rows.
    SetNeighbours(a, 0, {10, 20, 30, 40, 50, 60, 70, 80}, {0, 0, 0, 0});
    PredI4x4VL(a.dst());
    ExpectBlock(a.dst(), 4, 4, {{15, 25, 35, 45}, {20, 30, 40, 50}, {25, 35, 45, 55}, {30, 40, 50, 60}}, "VL");
    // Diagonal-down-left's bottom-right sample comes from the above-right
    // samples: (T6 + 3 T7 + 2) >> 2 = (10 + 150 + 2) >> 2 = 40.
    SetNeighbours(a, 0, {0, 0, 0, 0, 0, 0, 10, 50}, {0, 0, 0, 0});
    PredI4x4DDL(a.dst());
    EXPECT_EQ(a.dst()[3 * S + 3], 40);
    // Diagonal-down-right on the main diagonal: (T0 + 2 TL + L0 + 2) >> 2.
    SetNeighbours(a, 100, {20, 0, 0, 0}, {40, 0, 0, 0});
    PredI4x4DDR(a.dst());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(a.dst()[i * S + i], (20 + 200 + 40 + 2) >> 2);
    }
}

// L0 10, L1 30, T0 50, T1 70, T6 20, T7 60, T8 100, top-left 200.
TEST(IntraPredictKernels, EdgeFilterFollowsAvailability)
{
    Area a{};
    std::memset(a.bytes, 90, sizeof(a.bytes));
    SetNeighbours(a, 200, {50, 70, 90, 90, 90, 90, 20, 60, 100, 90, 90, 90, 90, 90, 40, 80}, {10, 30});
    struct Case {
        int neighbours;
        int e14, e15, e16, e23, e24, e31;
    };
    const Case cases[] = {
        // (200 + 20 + 30 + 2) >> 2 = 63; (50 + 400 + 10 + 2) >> 2 = 115;
        // (200 + 100 + 70 + 2) >> 2 = 93; (20 + 120 + 100 + 2) >> 2 = 60;
        // (60 + 200 + 90 + 2) >> 2 = 88; (40 + 240 + 2) >> 2 = 70.
        {kNeighbourTopLeft | kNeighbourTopRight, 63, 115, 93, 60, 88, 70},
        // Without the top-left: (10 + 20 + 30 + 2) >> 2 = 15, (50 + 100 + 70 + 2) >> 2 = 55;
        // edge[15] is built all the same.
        {kNeighbourTopRight, 15, 115, 55, 60, 88, 70},
        // Without the above-right: (20 + 120 + 60 + 2) >> 2 = 50 and T7 = 60 beyond.
        {kNeighbourTopLeft, 63, 115, 93, 50, 60, 60},
    };
    for (const Case &c : cases) {
        uint8_t edge[33];
        std::memset(edge, 0xEE, sizeof(edge));
        predict_8x8_filter_c(a.dst(), edge, c.neighbours, kFilterLeft | kFilterTop | kFilterTopRight);
        EXPECT_EQ(edge[14], c.e14) << c.neighbours;
        EXPECT_EQ(edge[15], c.e15) << c.neighbours;
        EXPECT_EQ(edge[16], c.e16) << c.neighbours;
        EXPECT_EQ(edge[23], c.e23) << c.neighbours;
        EXPECT_EQ(edge[24], c.e24) << c.neighbours;
        EXPECT_EQ(edge[31], c.e31) << c.neighbours;
        EXPECT_EQ(edge[32], edge[31]) << c.neighbours;
        EXPECT_EQ(edge[6], 0xEE) << "entries 0..6 are not written";
        // The last left sample: (L6 + 3 L7 + 2) >> 2 of 90s.
        EXPECT_EQ(edge[7], 90);
    }
    // Only what the filter bits ask for is built; the above-right part needs
    // the row above as well.
    uint8_t edge[33];
    std::memset(edge, 0xEE, sizeof(edge));
    predict_8x8_filter_c(a.dst(), edge, kNeighbourTopLeft | kNeighbourTopRight, kFilterLeft | kFilterTopRight);
    EXPECT_EQ(edge[14], 63);
    EXPECT_EQ(edge[16], 0xEE);
    EXPECT_EQ(edge[24], 0xEE);
    std::memset(edge, 0xEE, sizeof(edge));
    predict_8x8_filter_c(a.dst(), edge, kNeighbourTopLeft | kNeighbourTopRight, kFilterTop);
    EXPECT_EQ(edge[15], 0xEE);
    EXPECT_EQ(edge[16], 93);
    EXPECT_EQ(edge[24], 0xEE);
}

TEST(IntraPredictKernels, EightByEightModesReadTheEdgeArray)
{
    uint8_t edge[33];
    for (int i = 0; i < 33; i++) {
        edge[i] = static_cast<uint8_t>(10 * i % 251);
    }
    alignas(16) uint8_t block[8 * S];
    VL264E_predict_8x8_v_c(block, edge);
    VL264E_predict_8x8_h_c(block + 8, edge);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(block[y * S + x], edge[16 + x]);
            ASSERT_EQ(block[y * S + 8 + x], edge[14 - y]);
        }
    }
    int left = 0;
    int top = 0;
    for (int i = 0; i < 8; i++) {
        left += edge[7 + i];
        top += edge[16 + i];
    }
    VL264E_predict_8x8_dc_c(block, edge);
    ExpectFlat(block, 8, 8, (left + top + 8) >> 4, "dc");
    predict_8x8_dc_left_c(block, edge);
    ExpectFlat(block, 8, 8, (left + 4) >> 3, "dc left");
    predict_8x8_dc_top_c(block, edge);
    ExpectFlat(block, 8, 8, (top + 4) >> 3, "dc top");
    // Diagonal-down-left's last sample: (edge[30] + 3 edge[31] + 2) >> 2.
    predict_8x8_ddl_c(block, edge);
    EXPECT_EQ(block[7 * S + 7], (edge[30] + 3 * edge[31] + 2) >> 2);
    // Horizontal-up's far corner is the last left sample, edge[7].
    predict_8x8_hu_c(block, edge);
    EXPECT_EQ(block[7 * S + 7], edge[7]);
}

#if DODADA_H264_HAVE_SSE2

struct VecPredictor {
    const char *name;
    PredictFxn plain;
    PredictFxn vec;
};

TEST(IntraPredictKernelsSse2, PredictorsMatchThePortableOnes)
{
    const VecPredictor predictors[] = {
        {"16x16 V", PredI16x16V, vlenc_predict_16x16_v_sse2},
        {"16x16 H", PredI16x16H, vlenc_predict_16x16_h_sse2},
        {"16x16 DC", PredI16x16DC, vlenc_predict_16x16_dc_sse2},
        {"16x16 DC left", PredI16x16DCLeft, vlenc_predict_16x16_dc_left_sse2},
        {"16x16 DC top", PredI16x16DCTop, vlenc_predict_16x16_dc_top_sse2},
        {"16x16 plane", PredI16x16P, vlenc_predict_16x16_p_sse2},
        {"chroma plane", PredChromaP, vlenc_predict_8x8c_p_sse2},
        {"chroma DC", PredChromaDC, vlenc_predict_8x8c_dc_sse2},
        {"chroma H", PredChromaH, vlenc_predict_8x8c_h_sse2},
        {"chroma V", PredChromaV, vlenc_predict_8x8c_v_sse2},
        {"chroma DC left", PredChromaDCLeft, vlenc_predict_8x8c_dc_left_sse2},
        {"chroma DC top", PredChromaDCTop, vlenc_predict_8x8c_dc_top_sse2},
        {"4x4 V", PredI4x4V, vlenc_predict_4x4_v_sse2},
        {"4x4 H", PredI4x4H, vlenc_predict_4x4_h_sse2},
        {"4x4 DC", PredI4x4DC, vlenc_predict_4x4_dc_sse2},
        {"4x4 DC top", PredI4x4DCTop, vlenc_predict_4x4_dc_top_sse2},
    };
    Rng rng(8);
    for (int round = 0; round < 2000; round++) {
        Area a{};
        // Uniform content, the extremes 0 and 255 only, and edges that
        // step from one extreme to the other at the block's middle (the
        // steepest planes, both signs, with either corner sum).
        if (round % 4 == 3) {
            const int low = rng.Chance(50) ? 0 : 255;
            const int topStep = rng.Int(4, 8);  // chroma steps at 4, luma at 8
            const int leftStep = rng.Int(4, 8);
            const bool flip = rng.Chance(50);
            std::vector<int> top(16);
            std::vector<int> left(16);
            for (int i = 0; i < 16; i++) {
                top[i] = i < topStep ? low : 255 - low;
                left[i] = (i < leftStep) != flip ? low : 255 - low;
            }
            SetNeighbours(a, rng.Int(0, 255), top, left);
        } else if (round % 2 == 0) {
            test::FillRandom(a.bytes, sizeof(a.bytes), rng);
        } else {
            for (uint8_t &b : a.bytes) {
                b = rng.Chance(50) ? 255 : 0;
            }
        }
        for (const VecPredictor &p : predictors) {
            Area x = a;
            Area y = a;
            p.plain(x.dst());
            p.vec(y.dst());
            // The whole area: the same block, nothing written beside it.
            ASSERT_EQ(0, std::memcmp(x.bytes, y.bytes, sizeof(x.bytes))) << p.name << " round " << round;
        }
    }
}

#endif

}  // namespace
}  // namespace dodada::h264
