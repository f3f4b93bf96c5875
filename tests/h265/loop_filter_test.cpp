// The loop filter kernels on small sample lines: the strong and weak luma
// filters and the chroma filter across vertical and horizontal edges with
// either side kept (PCM and bypass blocks), the decisions that leave a real
// edge alone; band offset bands wrapping past band 31 and the five edge
// offset categories with clipping; the motion-based boundary strength.
// Deblocking of whole CTBs on a decoder state set up by hand after a
// writer-made picture: which sides of a CTB boundary PCM, bypass and palette
// blocks keep, chroma left alone at strength 1, slice boundaries that forbid
// filtering, and the 8 columns whose horizontal edges wait for the next CTB.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder_host.h"
#include "h265/recon/h265d_deblock.h"
#include "h265/recon/h265d_sao.h"
#include "hevc_writer.h"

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

// A 176x144 picture of 64x64 CTBs (3 columns, 2 rows) decoded from the
// writer, then the maps the deblocking reads filled by each case: every
// block intra or inter, QP 40, one slice, and a step from 100 to 108 across
// the chosen edge in the filter picture's planes.
class H265DeblockCtu : public ::testing::Test {
protected:
    using H265D_DECODER = dodada::h265dec::H265D_DECODER;
    using H265D_PLANES = dodada::h265dec::H265D_PLANES;

    void SetUp() override
    {
        namespace hw = dodada_hevc;
        hw::Slice idr;
        idr.nal.type = 19;
        idr.slice_type = 2;
        const hw::Sps sps;
        const hw::Pps pps;
        ASSERT_EQ(host_.Create(), 0u);
        ASSERT_EQ(host_.DecodeAU(hw::Concat({hw::WriteVps(hw::Vps{}), hw::WriteSps(sps), hw::WritePps(pps, sps),
                                             hw::WriteSlice(idr, sps, pps)})),
                  0u)
            << host_.AllLogs();
        dec_ = host_.Dec();
        ASSERT_EQ(dec_->pstCurSPS->CtbLog2SizeY, 6);
        planes_ = dec_->astDpb[dec_->iDpbSize - 1].stPlanes;
    }

    // Maps and samples for one case; vertical: the step runs across x = at
    // (a vertical edge), else across y = at.
    void Prepare(bool intra, bool vertical, int at)
    {
        auto &w = dec_->stWork;
        const auto &f = dec_->stFrame;
        const auto blocks4 = static_cast<size_t>(f.iPicWidthIn4x4) * static_cast<size_t>(f.iPicHeightIn4x4);
        const auto blocks8 = static_cast<size_t>(f.iPicWidthIn8x8) * static_cast<size_t>(f.iPicHeightIn8x8);
        const auto ctbs = static_cast<size_t>(f.iPicWidthInCtbs) * static_cast<size_t>(f.iPicHeightInCtbs);
        std::memset(w.pucIntraModeMap, intra ? 1 : 255, blocks4);
        std::memset(w.pucCbfMap, 1, blocks4);  // inter blocks with coefficients: strength 1
        std::memset(w.pucQpMap, 40, blocks4);
        std::memset(w.pucEdgeVer, 0, blocks4);
        std::memset(w.pucEdgeHor, 0, blocks4);
        std::memset(w.pucDbfMap0, 0, blocks8);
        std::memset(w.pucDbfMap1, 0, blocks8);
        std::memset(w.pusCtbMap16, 0, ctbs * sizeof(uint16_t));
        std::memset(w.piCtbMap32, 0, ctbs * sizeof(int32_t));
        std::memset(w.pucCtbMap8, 1, ctbs);
        dec_->pstCurSPS->pcm_enabled_flag = 0;
        dec_->pstCurSPS->pcm_loop_filter_disabled_flag = 0;
        dec_->pstCurSPS->palette_mode_enabled_flag = 0;
        dec_->pstCurPPS->transquant_bypass_enabled_flag = 0;
        for (int c = 0; c < 3; ++c) {
            const int shift = c == 0 ? 0 : 1;
            const int stride = c == 0 ? f.iLumaStride : f.iChromaStride;
            for (int y = 0; y < (f.iPicHeight >> shift); ++y) {
                for (int x = 0; x < (f.iPicWidth >> shift); ++x) {
                    const int across = vertical ? x : y;
                    planes_.apucOrigin[c][y * stride + x] = across < (at >> shift) ? 100 : 108;
                }
            }
        }
    }
    void MarkVerticalEdge(int x)
    {
        const auto &f = dec_->stFrame;
        for (int y = 0; y < f.iPicHeight; y += 4) {
            dec_->stWork.pucEdgeVer[(y >> 2) * f.iPicWidthIn4x4 + (x >> 2)] = dodada::h265dec::kEdgeTransform;
        }
    }
    // Marks the horizontal edge at y over the columns [x0, x1).
    void MarkHorizontalEdge(int y, int x0, int x1)
    {
        const auto &f = dec_->stFrame;
        for (int x = x0; x < x1; x += 4) {
            dec_->stWork.pucEdgeHor[(y >> 2) * f.iPicWidthIn4x4 + (x >> 2)] = dodada::h265dec::kEdgeTransform;
        }
    }
    // Sets a map byte for every 8x8 block of the column of blocks at x.
    void MarkColumn(uint8_t *map, int x, uint8_t value)
    {
        const auto &f = dec_->stFrame;
        for (int y = 0; y < f.iPicHeight; y += 8) {
            map[(y >> 3) * f.iPicWidthIn8x8 + (x >> 3)] = value;
        }
    }
    // Whether any sample of component c in the column x (rows [y0, y1))
    // differs from the prepared step.
    bool ColumnChanged(int c, int x, int y0, int y1, bool vertical, int at) const
    {
        const auto &f = dec_->stFrame;
        const int shift = c == 0 ? 0 : 1;
        const int stride = c == 0 ? f.iLumaStride : f.iChromaStride;
        for (int y = y0; y < y1; ++y) {
            const int across = vertical ? x : y;
            const uint8_t prepared = across < (at >> shift) ? 100 : 108;
            if (planes_.apucOrigin[c][y * stride + x] != prepared) {
                return true;
            }
        }
        return false;
    }

    h265_test::DecoderHost host_;
    H265D_DECODER *dec_ = nullptr;
    H265D_PLANES planes_{};
};

// The vertical CTB boundary at x = 64, filtered by the CTB on its right.
TEST_F(H265DeblockCtu, KeptSidesAndStrengthsAtACtbBoundary)
{
    struct Case {
        const char *name;
        bool intra;           // strength 2; else inter with coefficients: 1
        bool pcm;             // pcm_enabled_flag and pcm_loop_filter_disabled_flag
        bool bypass;          // transquant_bypass_enabled_flag
        bool palette;         // palette_mode_enabled_flag
        uint8_t dbf0P, dbf0Q;  // PCM (1) / bypass (2, 3) map of each side
        uint8_t dbf1P, dbf1Q;  // palette map of each side
        bool otherSlice;      // the right CTB in another slice ...
        bool acrossSlices;    // ... whose flag allows filtering across
        bool lumaP, lumaQ, chromaP, chromaQ;  // sides changed
    };
    const Case cases[] = {
        {"intra edge", true, false, false, false, 0, 0, 0, 0, false, false, true, true, true, true},
        {"PCM kept when out of the loop filters", true, true, false, false, 1, 0, 0, 0, false, false, false, true,
         false, true},
        {"PCM filtered when in the loop filters", true, false, false, false, 1, 0, 0, 0, false, false, true, true,
         true, true},
        {"bypass kept", true, false, true, false, 0, 2, 0, 0, false, false, true, false, true, false},
        {"bypass PCM kept without the PCM rule", true, false, true, false, 0, 3, 0, 0, false, false, true, false,
         true, false},
        {"PCM without the PCM rule under bypass filtered", true, false, true, false, 1, 0, 0, 0, false, false, true,
         true, true, true},
        {"palette kept", true, false, false, true, 0, 0, 0, 1, false, false, true, false, true, false},
        {"palette on both sides", true, false, false, true, 0, 0, 1, 1, false, false, false, false, false, false},
        {"strength 1 leaves chroma", false, false, false, false, 0, 0, 0, 0, false, false, true, true, false,
         false},
        {"later slice forbids crossing", true, false, false, false, 0, 0, 0, 0, true, false, false, false, false,
         false},
        {"later slice allows crossing", true, false, false, false, 0, 0, 0, 0, true, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.intra, true, 64);
        dec_->pstCurSPS->pcm_enabled_flag = c.pcm ? 1 : 0;
        dec_->pstCurSPS->pcm_loop_filter_disabled_flag = c.pcm ? 1 : 0;
        dec_->pstCurSPS->palette_mode_enabled_flag = c.palette ? 1 : 0;
        dec_->pstCurPPS->transquant_bypass_enabled_flag = c.bypass ? 1 : 0;
        auto &w = dec_->stWork;
        MarkColumn(w.pucDbfMap0, 56, c.dbf0P);
        MarkColumn(w.pucDbfMap0, 64, c.dbf0Q);
        MarkColumn(w.pucDbfMap1, 56, c.dbf1P);
        MarkColumn(w.pucDbfMap1, 64, c.dbf1Q);
        if (c.otherSlice) {
            w.piCtbMap32[1] = 1;  // CTBs 1 and 2 of the first row
            w.piCtbMap32[2] = 1;
            w.pucCtbMap8[1] = c.acrossSlices ? 1 : 0;
        }
        MarkVerticalEdge(64);
        dodada::h265dec::DeblockCtu(dec_, planes_, 0, 0);
        EXPECT_FALSE(ColumnChanged(0, 63, 0, 64, true, 64)) << "filtered before the CTB on its right";
        dodada::h265dec::DeblockCtu(dec_, planes_, 1, 0);
        bool lumaP = false;
        bool lumaQ = false;
        for (int k = 0; k < 3; ++k) {
            lumaP = lumaP || ColumnChanged(0, 63 - k, 0, 64, true, 64);
            lumaQ = lumaQ || ColumnChanged(0, 64 + k, 0, 64, true, 64);
        }
        EXPECT_EQ(lumaP, c.lumaP);
        EXPECT_EQ(lumaQ, c.lumaQ);
        EXPECT_EQ(ColumnChanged(1, 31, 0, 32, true, 64), c.chromaP);
        EXPECT_EQ(ColumnChanged(1, 32, 0, 32, true, 64), c.chromaQ);
        EXPECT_EQ(ColumnChanged(2, 31, 0, 32, true, 64), c.chromaP);
        // Only the three samples on each side of the edge may change.
        EXPECT_FALSE(ColumnChanged(0, 60, 0, 64, true, 64));
        EXPECT_FALSE(ColumnChanged(0, 67, 0, 64, true, 64));
        // The edge's lower part lies in the second CTB row, not filtered yet.
        EXPECT_FALSE(ColumnChanged(0, 63, 64, 144, true, 64));
    }
}

// A horizontal edge at y = 32 over the whole width: each CTB leaves the
// edge's last 8 columns to the next CTB of the row (whose vertical edge
// changes them first), also when that CTB marks no edge of its own (a slice
// with deblocking off); the row's last CTB filters up to the picture's
// right end.
TEST_F(H265DeblockCtu, HeldBackColumnsAreFilteredByTheNextCtb)
{
    Prepare(true, false, 32);
    MarkHorizontalEdge(32, 0, 64);
    MarkHorizontalEdge(32, 128, 176);
    auto changed = [&](int x) { return ColumnChanged(0, x, 28, 36, false, 32); };
    dodada::h265dec::DeblockCtu(dec_, planes_, 0, 0);
    EXPECT_TRUE(changed(0));
    EXPECT_TRUE(changed(55));
    EXPECT_FALSE(changed(56));
    EXPECT_FALSE(changed(63));
    EXPECT_FALSE(ColumnChanged(1, 28, 12, 20, false, 32));
    EXPECT_TRUE(ColumnChanged(1, 27, 12, 20, false, 32));
    dodada::h265dec::DeblockCtu(dec_, planes_, 1, 0);  // no edges of its own
    EXPECT_TRUE(changed(56));
    EXPECT_TRUE(changed(63));
    EXPECT_TRUE(ColumnChanged(1, 31, 12, 20, false, 32));
    EXPECT_FALSE(changed(64));
    EXPECT_FALSE(changed(127));
    dodada::h265dec::DeblockCtu(dec_, planes_, 2, 0);
    EXPECT_TRUE(changed(128));
    EXPECT_TRUE(changed(175));
    EXPECT_TRUE(ColumnChanged(2, 87, 12, 20, false, 32));
}

}  // namespace

