// The decoder's deblocking pass on small hand-made pictures: boundary
// strengths from the pictures the quadrants reference (not from their list
// indices), the filter switch and slice-boundary rule, separate Cb and Cr
// QPs, a picture left unchanged at low QP, and the border padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "h264/decoder/dec_context.h"
#include "h264/decoder/dec_deblock.h"
#include "h264/decoder/dec_dpb.h"
#include "h264/decoder/dec_kernels.h"

namespace {

using namespace dodada::h264dec;

// A decoder object over a picture of widthMbs x heightMbs macroblocks with
// 32 (16) samples of border, every macroblock intra at QP 30 in slice 1.
class TinyPicture {
public:
    TinyPicture(int32_t widthMbs, int32_t heightMbs)
        : dec(std::make_unique<dec_obj>()), common(std::make_unique<DecCommon>()), mbs(widthMbs * heightMbs)
    {
        dec->common = common.get();
        EXPECT_EQ(frame_reset(dec.get(), widthMbs, heightMbs, 0), 0u);  // the geometry only
        dec->mbInfo = mbs.data();
        dec->activePps = &pps;
        init_arch(&dec->kernels, 1);
        luma.assign(static_cast<size_t>(dec->lumaStride) * (dec->height + 2 * kLumaBorder), 0);
        for (auto &c : chroma) {
            c.assign(static_cast<size_t>(dec->chromaStride) * (dec->chromaHeight + 2 * kChromaBorder), 0);
        }
        pic.planes[0] = luma.data() + kLumaBorder * dec->lumaStride + kLumaBorder;
        pic.planes[1] = chroma[0].data() + kChromaBorder * dec->chromaStride + kChromaBorder;
        pic.planes[2] = chroma[1].data() + kChromaBorder * dec->chromaStride + kChromaBorder;
        pic.stride = dec->lumaStride;
        common->curPic = &pic;
        for (mb_info &mb : mbs) {
            mb.sliceNum = 1;
            mb.mbType = kMbI4x4;
            mb.qp = 30;
            std::memset(mb.ref_idx, -1, sizeof(mb.ref_idx));
        }
    }

    // Completes every record as the macroblock layer does.
    void Record()
    {
        for (int32_t i = 0; i < dec->picSizeInMbs; ++i) {
            DeblockRecordMb(dec.get(), i);
        }
    }

    uint8_t &Y(int32_t x, int32_t y) { return pic.planes[0][y * dec->lumaStride + x]; }
    uint8_t &C(int c, int32_t x, int32_t y) { return pic.planes[1 + c][y * dec->chromaStride + x]; }

    std::unique_ptr<dec_obj> dec;
    std::unique_ptr<DecCommon> common;
    std::vector<mb_info> mbs;
    PicParamSet pps{};
    DpbPic pic{};
    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma[2];
};

// Two P_L0_16x16 macroblocks side by side with equal vectors and no
// coefficients: the left edge of the right one is filtered only when they
// reference different pictures, whatever the indices.
TEST(DecoderDeblock, StrengthComparesReferencedPicturesNotIndices)
{
    DpbPic a{};
    DpbPic b{};
    struct Row {
        const char *name;
        DpbPic *leftList[2];  // the list while the left macroblock is decoded
        int8_t leftIdx;
        DpbPic *rightList[2];
        int8_t rightIdx;
        uint8_t want;
    };
    const Row rows[] = {
        {"one picture twice in the list", {&a, &a}, 0, {&a, &a}, 1, 0},
        {"one picture, list order changed by the slice", {&a, &b}, 0, {&b, &a}, 1, 0},
        {"equal indices naming different pictures", {&a, &b}, 0, {&b, &a}, 0, 1},
        {"equal indices, one picture", {&a, &b}, 1, {&a, &b}, 1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TinyPicture t(2, 2);
        for (int32_t i = 0; i < 4; ++i) {
            mb_info &mb = t.mbs[static_cast<size_t>(i)];
            mb.mbType = kMbP16x16;
            const bool left = i % 2 == 0;
            std::memset(mb.ref_idx, left ? r.leftIdx : r.rightIdx, sizeof(mb.ref_idx));
            for (auto &v : mb.mv) {
                v[0] = 5;
                v[1] = -3;
            }
            t.dec->refList0[0] = left ? r.leftList[0] : r.rightList[0];
            t.dec->refList0[1] = left ? r.leftList[1] : r.rightList[1];
            t.dec->refList0Len = 2;
            DeblockRecordMb(t.dec.get(), i);
        }
        uint8_t bs[16];
        deblock_calc_bs_vertical(t.dec.get(), 1, 1, bs);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(bs[s], r.want) << "segment " << s;
        }
        for (int s = 4; s < 16; ++s) {
            EXPECT_EQ(bs[s], 0) << "internal " << s;  // one vector, no coefficients
        }
    }
}

// The other strength rules on one edge table: intra 4 and 3, coefficients
// 2 (8x8 blocks with the 8x8 transform), vectors 4 quarter samples apart 1.
TEST(DecoderDeblock, StrengthRules)
{
    DpbPic a{};
    TinyPicture t(2, 1);
    t.dec->refList0[0] = &a;
    t.dec->refList0Len = 1;
    mb_info &left = t.mbs[0];
    mb_info &right = t.mbs[1];
    left.mbType = kMbP8x8;
    right.mbType = kMbP8x8;
    std::memset(left.ref_idx, 0, 4);
    std::memset(right.ref_idx, 0, 4);
    right.mv[4][0] = 4;   // row 1, column 0: differs from the left's block 7 by 4
    right.mv[8][1] = -3;  // row 2: 3 apart, not filtered
    right.transform_size_8x8_flag = 1;
    right.total_coeff[15] = 1;  // bottom-right 8x8 block coded
    t.Record();
    uint8_t bs[16];
    deblock_calc_bs_vertical(t.dec.get(), 1, 1, bs);
    const uint8_t want[16] = {0, 1, 0, 0, /* edge 1 */ 0, 1, 0, 0, /* edge 2 */ 0, 0, 2, 2, /* edge 3 */ 0, 0, 2, 2};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bs[i], want[i]) << "edge " << i / 4 << " segment " << i % 4;
    }
    right.mbType = kMbI4x4;
    t.Record();
    deblock_calc_bs_vertical(t.dec.get(), 1, 1, bs);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bs[i], i < 4 ? 4 : 3) << i;
    }
    deblock_calc_bs_vertical(t.dec.get(), 0, 0, bs);  // column 0: no left edge
    EXPECT_EQ(bs[0] | bs[1] | bs[2] | bs[3], 0);
}

// Edges between two macroblocks of one motion each (P_Skip left, P_L0_16x16
// right) take one vector test for their four segments, unless a segment's
// blocks are coded: vectors 4 quarter samples apart in either component,
// also at the ends of the 16-bit range, give 1, 3 apart 0.
TEST(DecoderDeblock, SingleMotionPairs)
{
    DpbPic a{};
    struct Row {
        const char *name;
        int16_t left[2];
        int16_t right[2];
        bool rightRow1Coded;  // block 4 (row 1, column 0) of the right one
        uint8_t want[4];
    };
    const Row rows[] = {
        {"equal", {5, -3}, {5, -3}, false, {0, 0, 0, 0}},
        {"3 apart", {5, -3}, {8, 0}, false, {0, 0, 0, 0}},
        {"4 apart horizontally", {5, -3}, {1, -3}, false, {1, 1, 1, 1}},
        {"4 apart horizontally, the other way", {1, -3}, {5, -3}, false, {1, 1, 1, 1}},
        {"4 apart vertically", {5, -3}, {5, 1}, false, {1, 1, 1, 1}},
        {"4 apart vertically, the other way", {5, 1}, {5, -3}, false, {1, 1, 1, 1}},
        {"range ends", {32767, 0}, {-32768, 0}, false, {1, 1, 1, 1}},
        {"a coded segment among equal vectors", {5, -3}, {5, -3}, true, {0, 2, 0, 0}},
        {"a coded segment among distant vectors", {5, -3}, {5, 9}, true, {1, 2, 1, 1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TinyPicture t(2, 1);
        t.dec->refList0[0] = &a;
        t.dec->refList0Len = 1;
        for (int32_t i = 0; i < 2; ++i) {
            mb_info &mb = t.mbs[static_cast<size_t>(i)];
            mb.mbType = i == 0 ? kMbPSkip : kMbP16x16;
            std::memset(mb.ref_idx, 0, sizeof(mb.ref_idx));
            for (auto &v : mb.mv) {
                v[0] = i == 0 ? r.left[0] : r.right[0];
                v[1] = i == 0 ? r.left[1] : r.right[1];
            }
        }
        t.mbs[1].total_coeff[4] = r.rightRow1Coded ? 1 : 0;
        t.Record();
        uint8_t bs[16];
        deblock_calc_bs_vertical(t.dec.get(), 1, 1, bs);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(bs[s], r.want[s]) << "segment " << s;
        }
        // Inside: only the coded block's right edge (edge 1, row 1) carries
        // a strength; the vectors are the same throughout.
        for (int s = 4; s < 16; ++s) {
            EXPECT_EQ(bs[s], r.rightRow1Coded && s == 5 ? 2 : 0) << "internal " << s;
        }
        deblock_calc_bs_horizontal(t.dec.get(), 0, 0, bs);
        for (int s = 0; s < 16; ++s) {
            EXPECT_EQ(bs[s], 0) << "left macroblock, horizontal " << s;  // uncoded skip: nothing inside
        }
    }
}

void FillRandom(TinyPicture &t, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < t.dec->height; ++y) {
        for (int32_t x = 0; x < t.dec->width; ++x) {
            t.Y(x, y) = static_cast<uint8_t>(100 + rng() % 24);
        }
    }
    for (int c = 0; c < 2; ++c) {
        for (int32_t y = 0; y < t.dec->chromaHeight; ++y) {
            for (int32_t x = 0; x < t.dec->chromaWidth; ++x) {
                t.C(c, x, y) = static_cast<uint8_t>(100 + rng() % 24);
            }
        }
    }
}

std::vector<uint8_t> Inner(TinyPicture &t)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < t.dec->height; ++y) {
        out.insert(out.end(), &t.Y(0, y), &t.Y(0, y) + t.dec->width);
    }
    for (int c = 0; c < 2; ++c) {
        for (int32_t y = 0; y < t.dec->chromaHeight; ++y) {
            out.insert(out.end(), &t.C(c, 0, y), &t.C(c, 0, y) + t.dec->chromaWidth);
        }
    }
    return out;
}

// Intra macroblocks at QP 15 with zero offsets: indexA below 16, nothing
// filtered; at QP 30 the same samples change; with the filter switched off
// (idc 1) they stay, but the borders are padded all the same.
TEST(DecoderDeblock, LowQpAndSwitchedOffLeaveSamplesBordersStillPadded)
{
    struct Row {
        int32_t qp;
        int8_t idc;
        bool changes;
    };
    for (const Row &r : {Row{15, 0, false}, Row{30, 0, true}, Row{30, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "qp " << r.qp << " idc " << int{r.idc});
        TinyPicture t(3, 2);
        for (mb_info &mb : t.mbs) {
            mb.qp = r.qp;
            mb.filter_idc = r.idc;
        }
        t.Record();
        FillRandom(t, 7);
        const std::vector<uint8_t> before = Inner(t);
        ASSERT_EQ(deblock_pictrure(t.dec.get()), 0u);
        EXPECT_EQ(Inner(t) != before, r.changes);
        // Border: the 32 lines above repeat the first line (its side
        // borders included); left of each line its first sample.
        const int32_t ls = t.dec->lumaStride;
        const uint8_t *first = t.pic.planes[0] - kLumaBorder;
        for (int32_t y = 1; y <= kLumaBorder; ++y) {
            ASSERT_EQ(std::memcmp(first - y * ls, first, static_cast<size_t>(ls)), 0) << "line " << -y;
        }
        for (int32_t y = 0; y < t.dec->height; ++y) {
            for (int32_t x = 1; x <= kLumaBorder; ++x) {
                ASSERT_EQ(t.Y(-x, y), t.Y(0, y));
                ASSERT_EQ(t.Y(t.dec->width - 1 + x, y), t.Y(t.dec->width - 1, y));
            }
        }
        const uint8_t *last = t.pic.planes[2] + (t.dec->chromaHeight - 1) * t.dec->chromaStride - kChromaBorder;
        for (int32_t y = 1; y <= kChromaBorder; ++y) {
            ASSERT_EQ(std::memcmp(last + y * t.dec->chromaStride, last, static_cast<size_t>(t.dec->chromaStride)), 0);
        }
    }
}

// Two slices, one per macroblock row, a step of 6 between the rows: idc 2
// leaves the slice boundary alone, idc 0 filters it.
TEST(DecoderDeblock, Idc2LeavesTheSliceBoundary)
{
    for (int8_t idc : {int8_t{2}, int8_t{0}}) {
        SCOPED_TRACE(int{idc});
        TinyPicture t(2, 2);
        for (int32_t i = 0; i < 4; ++i) {
            t.mbs[static_cast<size_t>(i)].sliceNum = 1 + i / 2;
            t.mbs[static_cast<size_t>(i)].filter_idc = idc;
        }
        t.Record();
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                t.Y(x, y) = y < 16 ? 100 : 106;
            }
        }
        ASSERT_EQ(deblock_pictrure(t.dec.get()), 0u);
        EXPECT_EQ(t.Y(5, 15) == 100 && t.Y(5, 16) == 106, idc == 2);
        EXPECT_EQ(t.Y(5, 10), 100);  // flat inside the slice
    }
}

// Two slices, one per macroblock row, with their own filter offsets at QP
// 20: -12 puts indexA and indexB below 16 (nothing filtered), +12 well above
// (a step of 4 across each macroblock's inner edge is filtered). Each row
// follows its own slice whichever comes first.
TEST(DecoderDeblock, EachSliceItsOwnOffsets)
{
    for (const int8_t topOffset : {int8_t{-12}, int8_t{12}}) {
        SCOPED_TRACE(int{topOffset});
        TinyPicture t(2, 2);
        for (int32_t i = 0; i < 4; ++i) {
            mb_info &mb = t.mbs[static_cast<size_t>(i)];
            mb.sliceNum = 1 + i / 2;
            mb.qp = 20;
            const int8_t offset = i < 2 ? topOffset : static_cast<int8_t>(-topOffset);
            mb.filter_offset_a = offset;
            mb.filter_offset_b = offset;
        }
        t.Record();
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                t.Y(x, y) = x % 16 < 8 ? 100 : 104;
            }
        }
        ASSERT_EQ(deblock_pictrure(t.dec.get()), 0u);
        const bool topFiltered = topOffset > 0;
        EXPECT_EQ(t.Y(7, 5) != 100 || t.Y(8, 5) != 104, topFiltered);
        EXPECT_EQ(t.Y(23, 5) != 100 || t.Y(24, 5) != 104, topFiltered);
        EXPECT_EQ(t.Y(7, 21) != 100 || t.Y(8, 21) != 104, !topFiltered);
        EXPECT_EQ(t.Y(23, 21) != 100 || t.Y(24, 21) != 104, !topFiltered);
    }
}

// Cb QP offset -12, Cr +12 at QP 30: a step of 10 across the macroblock
// column edge passes the Cr thresholds only. With equal offsets both
// components are filtered alike.
TEST(DecoderDeblock, SeparateChromaQps)
{
    struct Row {
        int32_t cb;
        int32_t cr;
        bool cbFiltered;
        bool crFiltered;
    };
    for (const Row &r : {Row{-12, 12, false, true}, Row{12, 12, true, true}, Row{-12, -12, false, false}}) {
        SCOPED_TRACE(testing::Message() << r.cb << " " << r.cr);
        TinyPicture t(2, 2);
        t.pps.chroma_qp_index_offset = r.cb;
        t.pps.second_chroma_qp_index_offset = r.cr;
        t.Record();
        for (int c = 0; c < 2; ++c) {
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    t.C(c, x, y) = x < 8 ? 100 : 110;
                }
            }
        }
        ASSERT_EQ(deblock_pictrure(t.dec.get()), 0u);
        EXPECT_EQ(t.C(0, 8, 3) != 110, r.cbFiltered);
        EXPECT_EQ(t.C(1, 8, 3) != 110, r.crFiltered);
    }
}

}  // namespace
