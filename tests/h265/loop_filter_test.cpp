// The loop filter kernels on small sample lines: the strong and weak luma
// filters and the chroma filter across vertical and horizontal edges with
// either side kept (PCM and bypass blocks), the decisions that leave a real
// edge alone; band offset bands wrapping past band 31 and the five edge
// offset categories with clipping; the motion-based boundary strength.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "h265/recon/h265d_deblock.h"
#include "h265/recon/h265d_sao.h"

namespace {

using dodada::h265dec::DeblockChromaSegment;
using dodada::h265dec::DeblockLumaSegment;
using dodada::h265dec::H265D_MV_INFO;
using dodada::h265dec::MotionStrength;
using dodada::h265dec::SaoBandSample;
using dodada::h265dec::SaoEdgeSample;

using Line = std::array<int, 8>;  // p3 p2 p1 p0 | q0 q1 q2 q3

// Four equal lines across an edge, filtered across a vertical edge (lines
// are rows) and across a horizontal one (lines are columns); both must give
// the same line.
std::vector<Line> FilterBothWays(const Line &line, bool chroma, int beta, int tc, bool protectP, bool protectQ)
{
    std::vector<Line> results;
    for (const bool vertical : {true, false}) {
        constexpr int kStride = 16;
        std::vector<uint8_t> block(kStride * kStride, 0);
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 8; ++i) {
                const int pos = vertical ? k * kStride + i : i * kStride + k;
                block[static_cast<size_t>(pos)] = static_cast<uint8_t>(line[static_cast<size_t>(i)]);
            }
        }
        const intptr_t step = vertical ? 1 : kStride;
        const intptr_t lines = vertical ? kStride : 1;
        uint8_t *q0 = block.data() + 4 * step;
        if (chroma) {
            DeblockChromaSegment(q0, step, lines, tc, protectP, protectQ);
        } else {
            DeblockLumaSegment(q0, step, lines, beta, tc, protectP, protectQ);
        }
        for (int k = 0; k < 4; ++k) {
            Line out{};
            for (int i = 0; i < 8; ++i) {
                out[static_cast<size_t>(i)] = block[static_cast<size_t>(k * lines + i * step)];
            }
            results.push_back(out);
        }
    }
    return results;
}

TEST(H265LoopFilter, EdgeFilters)
{
    const Line step = {100, 100, 100, 100, 110, 110, 110, 110};
    struct Case {
        const char *name;
        Line input;
        bool chroma;
        int beta;
        int tc;
        bool protectP;
        bool protectQ;
        Line expected;
    };
    const Case cases[] = {
        {"strong", step, false, 64, 6, false, false, {100, 101, 103, 104, 106, 108, 109, 110}},
        {"strong_p_kept", step, false, 64, 6, true, false, {100, 100, 100, 100, 106, 108, 109, 110}},
        {"strong_q_kept", step, false, 64, 6, false, true, {100, 101, 103, 104, 110, 110, 110, 110}},
        // |p0 - q0| reaches (5 tC + 1) >> 1: weak, with p1 and q1 changed.
        {"weak", step, false, 64, 4, false, false, {100, 100, 102, 104, 106, 108, 110, 110}},
        {"weak_p_kept", step, false, 64, 4, true, false, {100, 100, 100, 100, 106, 108, 110, 110}},
        // Textured sides: p1 and q1 stay (dp and dq above the side threshold).
        {"weak_p0_q0_only", {100, 106, 100, 100, 110, 110, 116, 110}, false, 64, 4, false, false,
         {100, 106, 100, 104, 106, 110, 116, 110}},
        {"activity_reaches_beta", step, false, 0, 6, false, false, step},
        {"real_edge", {0, 0, 0, 0, 200, 200, 200, 200}, false, 64, 1, false, false, {0, 0, 0, 0, 200, 200, 200, 200}},
        {"strength_zero", step, false, 64, 0, false, false, step},
        {"chroma", step, true, 0, 2, false, false, {100, 100, 100, 102, 108, 110, 110, 110}},
        {"chroma_q_kept", step, true, 0, 2, false, true, {100, 100, 100, 102, 110, 110, 110, 110}},
        {"chroma_clipped", {0, 0, 0, 0, 255, 255, 255, 255}, true, 0, 24, false, false,
         {0, 0, 0, 24, 231, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Line &out : FilterBothWays(c.input, c.chroma, c.beta, c.tc, c.protectP, c.protectQ)) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST(H265LoopFilter, SampleOffsets)
{
    // Bands 30, 31, 0 and 1 take offsets 1 to 4; band 2 and band 29 none.
    const int8_t band[5] = {0, 1, 2, 3, 4};
    const std::array<std::array<int, 2>, 8> bandCases = {{
        {240, 241}, {247, 248}, {248, 250}, {255, 255}, {0, 3}, {15, 19}, {16, 16}, {239, 239},
    }};
    for (const auto &[in, out] : bandCases) {
        EXPECT_EQ(SaoBandSample(static_cast<uint8_t>(in), 30, band), out) << in;
    }
    const int8_t negative[5] = {0, -7, -7, -7, -7};
    EXPECT_EQ(SaoBandSample(3, 0, negative), 0);

    // Local minimum, lower than one, flat, higher than one, local maximum.
    const int8_t edge[5] = {0, 5, 3, -2, -6};
    struct EdgeCase {
        int sample, n0, n1, expected;
    };
    const EdgeCase edgeCases[] = {
        {100, 110, 120, 105}, {100, 100, 110, 103}, {100, 110, 100, 103}, {100, 100, 100, 100},
        {100, 90, 100, 98},   {100, 100, 90, 98},   {100, 90, 95, 94},    {2, 0, 1, 0},
        {254, 255, 255, 255},
    };
    for (const EdgeCase &c : edgeCases) {
        EXPECT_EQ(SaoEdgeSample(static_cast<uint8_t>(c.sample), static_cast<uint8_t>(c.n0),
                                static_cast<uint8_t>(c.n1), edge),
                  c.expected)
            << c.sample << " " << c.n0 << " " << c.n1;
    }
}

}  // namespace

namespace {

// A block's motion: per list the frame-store index of the reference (-1:
// list unused) and the vector. Reference indices do not matter.
H265D_MV_INFO Motion(int ref0, int x0, int y0, int ref1 = -1, int x1 = 0, int y1 = 0)
{
    H265D_MV_INFO m{};
    const int refs[2] = {ref0, ref1};
    const int mv[2][2] = {{x0, y0}, {x1, y1}};
    for (int l = 0; l < 2; ++l) {
        m.predFlag[l] = refs[l] >= 0 ? 1 : 0;
        m.refPicIdx[l] = static_cast<int8_t>(refs[l]);
        m.refIdx[l] = static_cast<int8_t>(refs[l] >= 0 ? 7 * l : -1);  // unrelated to the picture
        m.mv[l][0] = static_cast<int16_t>(mv[l][0]);
        m.mv[l][1] = static_cast<int16_t>(mv[l][1]);
    }
    return m;
}

TEST(H265LoopFilter, MotionStrength)
{
    struct Case {
        const char *name;
        H265D_MV_INFO p, q;
        int strength;
    };
    const Case cases[] = {
        {"same picture, 3 quarters apart", Motion(2, 0, 0), Motion(2, 3, -3), 0},
        {"same picture, a sample apart", Motion(2, 0, 0), Motion(2, 0, 4), 1},
        {"same picture through the other list", Motion(2, 5, 5), Motion(-1, 0, 0, 2, 6, 4), 0},
        {"different pictures", Motion(2, 0, 0), Motion(3, 0, 0), 1},
        {"one vector against two", Motion(2, 0, 0), Motion(2, 0, 0, 3, 0, 0), 1},
        {"two pictures, same order", Motion(2, 0, 0, 3, 8, 8), Motion(2, 1, 1, 3, 9, 7), 0},
        {"two pictures, lists swapped", Motion(2, 0, 0, 3, 8, 8), Motion(3, 8, 9, 2, -1, 0), 0},
        {"two pictures, the second vector far", Motion(2, 0, 0, 3, 8, 8), Motion(3, 12, 8, 2, 0, 0), 1},
        {"two pictures against other two", Motion(2, 0, 0, 3, 0, 0), Motion(2, 0, 0, 4, 0, 0), 1},
        // Both lists of both blocks on one picture: either pairing may match.
        {"one picture twice, crossed match", Motion(2, 0, 0, 2, 20, 0), Motion(2, 20, 1, 2, 1, 0), 0},
        {"one picture twice, straight match", Motion(2, 0, 0, 2, 20, 0), Motion(2, 2, 0, 2, 18, 0), 0},
        {"one picture twice, neither", Motion(2, 0, 0, 2, 20, 0), Motion(2, 8, 0, 2, 28, 0), 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MotionStrength(c.p, c.q), c.strength) << c.name;
        EXPECT_EQ(MotionStrength(c.q, c.p), c.strength) << c.name;
    }
}

}  // namespace
