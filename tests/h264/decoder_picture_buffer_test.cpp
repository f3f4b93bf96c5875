// The own decoder's picture order count, picture buffer, reference marking
// and reference list 0, driven through the interface with crafted
// single-slice pictures (the slice-data step completes each picture). List 0
// and the buffer are read from the instance's records. Also the picture
// geometry's macroblock rows and columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoder_host.h"
#include "h264/decoder/dec_context.h"
#include "h264/decoder/dec_dpb.h"
#include "h264_header_writer.h"

namespace {

using dodada::h264dec::dec_obj;
using dodada::h264dec::Dpb;
using dodada_fixture::MmcoCommand;
using dodada_fixture::PpsFields;
using dodada_fixture::ReorderCommand;
using dodada_fixture::SliceFields;
using dodada_fixture::SpsFields;
using dodada_fixture::WritePps;
using dodada_fixture::WriteSlice;
using dodada_fixture::WriteSps;
using h264_test::DecoderHost;

class Stream {
public:
    explicit Stream(SpsFields sps, PpsFields pps = PpsFields{}) : sps_(sps), pps_(pps)
    {
        EXPECT_EQ(host.Feed(WriteSps(sps_)), 0u) << host.LastLog();
        EXPECT_EQ(host.Feed(WritePps(pps_)), 0u) << host.LastLog();
    }

    uint32_t Idr(int pocLsb = 0, int longTerm = 0)
    {
        SliceFields s;
        s.idr = true;
        s.slice_type = 7;
        s.poc_lsb = pocLsb;
        s.long_term_reference = longTerm;
        return Slice(s);
    }
    uint32_t P(int frameNum, int pocLsb = 0, int nalRefIdc = 3)
    {
        SliceFields s;
        s.frame_num = frameNum;
        s.poc_lsb = pocLsb;
        s.nal_ref_idc = nalRefIdc;
        return Slice(s);
    }
    uint32_t Slice(const SliceFields &s) { return host.Feed(WriteSlice(s, sps_, pps_)); }

    dec_obj *Dec() { return static_cast<dec_obj *>(host.handle); }
    // frame_num of each list-0 entry in use.
    std::vector<int> List0()
    {
        std::vector<int> out;
        for (int i = 0; i < Dec()->refList0Len; ++i) {
            out.push_back(Dec()->refList0[i] == nullptr ? -1 : Dec()->refList0[i]->frameNum);
        }
        return out;
    }
    std::vector<int32_t> LongTermPocs()
    {
        int32_t values[32];
        int32_t sei = 0;
        EXPECT_EQ(IVL264D_GetLongIndex(host.handle, values, &sei), 0u);
        std::vector<int32_t> out;
        for (int32_t v : values) {
            if (v != -1) {
                out.push_back(v);
            }
        }
        return out;
    }

    DecoderHost host;

private:
    SpsFields sps_;
    PpsFields pps_;
};

SpsFields Sps(int pocType, int refs)
{
    SpsFields sps;
    sps.profile_idc = 66;
    sps.poc_type = pocType;
    sps.log2_max_poc_lsb_minus4 = 0;  // MaxPicOrderCntLsb 16
    sps.log2_max_frame_num_minus4 = 0;  // MaxFrameNum 16
    sps.num_ref_frames = refs;
    return sps;
}

TEST(DecoderPictureBuffer, PocType0WrapsAtMaxLsb)
{
    Stream s(Sps(0, 1));
    struct Step {
        int frameNum;
        int lsb;
        int poc;
    };
    // 14 then 2: MSB +16; back to 14: MSB -16 again; a step of exactly
    // MaxPicOrderCntLsb / 2 counts forward when the LSB falls, not when it
    // rises.
    const Step steps[] = {{1, 6, 6},   {2, 12, 12}, {3, 14, 14}, {4, 2, 18},
                          {5, 14, 14}, {6, 4, 20},  {7, 12, 28}, {8, 4, 36}};
    ASSERT_EQ(s.Idr(0), 0u);
    EXPECT_EQ(s.host.out.iPoc, 0);
    for (const Step &step : steps) {
        ASSERT_EQ(s.P(step.frameNum, step.lsb), 0u) << s.host.LastLog();
        EXPECT_EQ(s.host.out.bPictureOut, 1);
        EXPECT_EQ(s.host.out.iPoc, step.poc) << "frame " << step.frameNum;
    }
    // An IDR restarts the count.
    ASSERT_EQ(s.Idr(4), 0u);
    EXPECT_EQ(s.host.out.iPoc, 4);
}

TEST(DecoderPictureBuffer, PocTypes1And2)
{
    {
        Stream s(Sps(2, 1));
        ASSERT_EQ(s.Idr(), 0u);
        EXPECT_EQ(s.host.out.iPoc, 0);
        for (int i = 1; i < 40; ++i) {
            const int frameNum = i % 16;
            const bool ref = i % 3 != 0;
            // A non-reference picture repeats the next frame_num.
            ASSERT_EQ(s.P(frameNum, 0, ref ? 2 : 0), 0u) << s.host.LastLog();
            EXPECT_EQ(s.host.out.iPoc, 2 * i - (ref ? 0 : 1)) << i;
            if (!ref) {
                ASSERT_EQ(s.P(frameNum, 0, 2), 0u);
                EXPECT_EQ(s.host.out.iPoc, 2 * i);
            }
        }
    }
    {
        SpsFields sps = Sps(1, 1);
        sps.offset_for_ref_frame = {3, 5};  // cycle of two: +3, +5
        sps.offset_for_non_ref_pic = -2;
        sps.offset_for_top_to_bottom_field = -1;  // bottom field first: PicOrderCnt is the smaller
        Stream s(sps);
        ASSERT_EQ(s.Idr(), 0u);
        EXPECT_EQ(s.host.out.iPoc, -1);
        const int expected[] = {3, 8, 11, 16, 19};
        for (int i = 1; i <= 5; ++i) {
            ASSERT_EQ(s.P(i), 0u);
            EXPECT_EQ(s.host.out.iPoc, expected[i - 1] - 1) << i;
        }
        // A non-reference picture with frame_num 6: absFrameNum 5, +offset_for_non_ref_pic.
        ASSERT_EQ(s.P(6, 0, 0), 0u);
        EXPECT_EQ(s.host.out.iPoc, 19 - 2 - 1);
    }
}

TEST(DecoderPictureBuffer, SlidingWindow)
{
    for (int refs : {1, 4, 16}) {
        SCOPED_TRACE(refs);
        SpsFields sps = Sps(2, refs);
        sps.log2_max_frame_num_minus4 = 1;  // MaxFrameNum 32: frame numbers wrap inside the window
        Stream s(sps);
        Dpb *dpb = s.Dec()->common->dpb;
        ASSERT_EQ(s.Idr(), 0u);
        EXPECT_EQ(dpb->numFrames, refs + 1);
        for (int i = 1; i <= 40; ++i) {
            ASSERT_EQ(s.P(i % 32), 0u) << i << " " << s.host.LastLog();
            const std::vector<int> list = s.List0();
            // One active reference: the previous picture.
            ASSERT_EQ(list.size(), 1u);  // num_ref_idx_l0_active is 1 in the picture parameter set
            EXPECT_EQ(list[0], (i - 1) % 32);
            int refFrames = 0;
            for (int f = 0; f < dpb->numFrames; ++f) {
                refFrames += dpb->pics[f]->refMarking == 3 ? 1 : 0;
            }
            EXPECT_EQ(refFrames, std::min(i + 1, refs));
        }
    }
}

TEST(DecoderPictureBuffer, ListInitialisationAndReordering)
{
    SpsFields sps = Sps(2, 4);
    PpsFields pps;
    pps.num_ref_idx_l0_minus1 = 3;
    Stream s(sps, pps);
    ASSERT_EQ(s.Idr(), 0u);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(s.P(i), 0u);
    }
    // frame_num 15 wraps to 0..: frames 1..4 and the newest first.
    struct Case {
        const char *name;
        std::vector<ReorderCommand> cmds;
        std::vector<int> list;  // empty: the slice fails
    };
    const Case cases[] = {
        {"initial order", {}, {4, 3, 2, 1}},
        {"idc 0, previous frame", {{0, 0}}, {4, 3, 2, 1}},
        {"idc 0 to the oldest", {{0, 3}}, {1, 4, 3, 2}},
        {"idc 0 then idc 1", {{0, 3}, {1, 1}}, {1, 3, 4, 2}},
        {"missing PicNum", {{0, 5}}, {}},
        {"long-term PicNum not there", {{2, 0}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SliceFields slice;
        slice.frame_num = 5;
        slice.nal_ref_idc = 0;  // nothing stored, so every case sees the same buffer
        slice.reorder = !c.cmds.empty();
        slice.reorder_cmds = c.cmds;
        const uint32_t code = s.Slice(slice);
        if (c.list.empty()) {
            EXPECT_EQ(code, 0xF020400Bu);
        } else {
            ASSERT_EQ(code, 0u) << s.host.LastLog();
            EXPECT_EQ(s.List0(), c.list);
        }
    }
}

TEST(DecoderPictureBuffer, LongTermReferences)
{
    // An IDR long-term picture survives short-term pictures and is reported.
    {
        Stream s(Sps(2, 2));
        ASSERT_EQ(s.Idr(0, 1), 0u);
        for (int i = 1; i <= 10; ++i) {
            ASSERT_EQ(s.P(i), 0u);
            EXPECT_EQ(s.LongTermPocs(), std::vector<int32_t>{0});
        }
        // Reordering to it with idc 2.
        SliceFields slice;
        slice.frame_num = 11;
        slice.reorder = true;
        slice.reorder_cmds = {{2, 0}};
        ASSERT_EQ(s.Slice(slice), 0u) << s.host.LastLog();
        EXPECT_EQ(s.List0(), std::vector<int>{0});
    }
    // With one reference frame, storing a short-term picture unmarks the
    // long-term frame (the window removes long-term frames when no
    // short-term frame is left).
    {
        Stream s(Sps(2, 1));
        ASSERT_EQ(s.Idr(0, 1), 0u);
        EXPECT_EQ(s.LongTermPocs(), std::vector<int32_t>{0});
        ASSERT_EQ(s.P(1), 0u);
        EXPECT_TRUE(s.LongTermPocs().empty());
    }
}

TEST(DecoderPictureBuffer, MemoryManagementOperations)
{
    struct Case {
        const char *name;
        std::vector<MmcoCommand> ops;  // on the picture with frame_num 3
        std::vector<int32_t> longTermPocs;  // after it
        std::vector<int> list;              // list 0 of the next P slice (4 entries asked)
    };
    // Before: IDR (poc 0), frame 1 (poc 2), frame 2 (poc 4); num_ref_frames 4.
    const Case cases[] = {
        {"none", {}, {}, {3, 2, 1, 0}},
        {"1: unmark frame 1", {{1, 1}}, {}, {3, 2, 0}},
        {"3: frame 1 to long-term 0", {{4, 1}, {3, 1, 0}}, {2}, {3, 2, 0, 1}},
        {"6: current to long-term 0", {{4, 1}, {6, 0, 0}}, {6}, {2, 1, 0, 3}},
        {"3 then 2: long-term made and dropped", {{4, 1}, {3, 1, 0}, {2, 0}}, {}, {3, 2, 0}},
        {"3 then 4 with 0", {{4, 1}, {3, 1, 0}, {4, 0}}, {}, {3, 2, 0}},
        {"6 replaces an index", {{4, 2}, {3, 1, 1}, {6, 0, 1}}, {6}, {2, 0, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields sps = Sps(2, 4);
        PpsFields pps;
        pps.num_ref_idx_l0_minus1 = 3;
        Stream s(sps, pps);
        ASSERT_EQ(s.Idr(), 0u);
        ASSERT_EQ(s.P(1), 0u);
        ASSERT_EQ(s.P(2), 0u);
        SliceFields slice;
        slice.frame_num = 3;
        slice.adaptive = !c.ops.empty();
        slice.mmcos = c.ops;
        ASSERT_EQ(s.Slice(slice), 0u) << s.host.LastLog();
        EXPECT_EQ(s.LongTermPocs(), c.longTermPocs);
        ASSERT_EQ(s.P(4, 0, 0), 0u) << s.host.LastLog();
        EXPECT_EQ(s.List0(), c.list);
    }
}

TEST(DecoderPictureBuffer, Operation5RestartsCounts)
{
    SpsFields sps = Sps(0, 2);
    Stream s(sps);
    ASSERT_EQ(s.Idr(0), 0u);
    ASSERT_EQ(s.P(1, 2), 0u);
    ASSERT_EQ(s.P(2, 4), 0u);
    SliceFields slice;
    slice.frame_num = 3;
    slice.poc_lsb = 6;
    slice.adaptive = true;
    slice.mmcos = {{5}};
    ASSERT_EQ(s.Slice(slice), 0u);
    EXPECT_EQ(s.host.out.bPictureOut, 1);
    EXPECT_EQ(s.host.out.iPoc, 0);
    dec_obj *dec = s.Dec();
    EXPECT_EQ(dec->common->curPic->frameNum, 0);
    // frame_num 1 follows without being taken for a loss; the count goes on
    // from the picture's zeroed count.
    ASSERT_EQ(s.P(1, 8), 0u) << s.host.LastLog();
    EXPECT_EQ(s.host.out.iPoc, 8);
    EXPECT_EQ(dec->waiting, 0);
    EXPECT_EQ(s.List0(), std::vector<int>{0});
    ASSERT_EQ(s.P(2, 10), 0u);
}

// A picture still to be handed out when its sequence parameter set is
// replaced (or refused and sent again) comes out with the set it was decoded
// with; the next picture carries the new one. The IDR picture completes while
// the template announces another set's size, so it is not handed out and the
// flush after it stays pending: the next slice unit is not parsed but drains
// the picture.
TEST(DecoderPictureBuffer, DrainedPictureKeepsItsSequenceFields)
{
    const SpsFields decodedWith = Sps(2, 2);
    SpsFields refused = decodedWith;
    refused.num_ref_frames = 17;
    SpsFields otherLevelAndCrop = decodedWith;
    otherLevelAndCrop.level_idc = 31;
    otherLevelAndCrop.crop = true;
    otherLevelAndCrop.crop_right = 4;
    otherLevelAndCrop.crop_bottom = 2;
    struct Case {
        const char *name;
        std::vector<SpsFields> resent;  // in this order between the IDR picture and the drain
        uint32_t levelAfter;
        int32_t widthAfter;
        int32_t heightAfter;
    };
    const Case cases[] = {
        {"refused, then the same set", {refused, decodedWith}, 30, 176, 144},
        {"another level and crop", {otherLevelAndCrop}, 31, 168, 140},
        {"refused, then another level and crop", {refused, otherLevelAndCrop}, 31, 168, 140},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(decodedWith);
        SpsFields announced = decodedWith;
        announced.sps_id = 1;
        announced.width_mbs_minus1 = 19;
        ASSERT_EQ(s.host.Feed(WriteSps(announced)), 0u);
        ASSERT_EQ(s.Idr(), 0xF020400Au);
        uint8_t *idrPlane = s.Dec()->common->curPic->planes[0];
        for (const SpsFields &sps : c.resent) {
            const uint32_t expected = sps.num_ref_frames > 16 ? 0xF0204005u : 0u;
            ASSERT_EQ(s.host.Feed(WriteSps(sps)), expected) << s.host.LastLog();
        }
        ASSERT_EQ(s.P(1), 0u) << s.host.LastLog();
        ASSERT_EQ(s.host.out.bPictureOut, 1);
        EXPECT_EQ(s.host.out.apucPlane[0], idrPlane);
        EXPECT_EQ(s.host.out.uiProfileIdc, 66u);
        EXPECT_EQ(s.host.out.uiLevelIdc, 30u);
        EXPECT_EQ(s.host.out.uiRefFrameNum, 2u);
        EXPECT_EQ(s.host.out.iWidth, 176);
        EXPECT_EQ(s.host.out.iHeight, 144);
        EXPECT_EQ(s.host.out.iStride, 176 + 64);

        // The drain is over: the next picture is decoded with the set now
        // stored and reports it.
        ASSERT_EQ(s.P(1), 0u) << s.host.LastLog();
        ASSERT_EQ(s.host.out.bPictureOut, 1);
        EXPECT_NE(s.host.out.apucPlane[0], idrPlane);
        EXPECT_EQ(s.host.out.uiLevelIdc, c.levelAfter);
        EXPECT_EQ(s.host.out.iWidth, c.widthAfter);
        EXPECT_EQ(s.host.out.iHeight, c.heightAfter);
    }
}

TEST(DecoderPictureBuffer, Reconfiguration)
{
    SpsFields sps = Sps(2, 2);
    Stream s(sps);
    ASSERT_EQ(s.Idr(), 0u);
    ASSERT_EQ(s.P(1), 0u);
    Dpb *dpb = s.Dec()->common->dpb;
    uint8_t *block = dpb->block;
    uint8_t *plane = s.host.out.apucPlane[0];
    EXPECT_EQ(plane, dpb->pics[1]->planes[0]);
    EXPECT_EQ(plane - dpb->pics[1]->base, 32 * (176 + 64) + 32);

    // The same set again: the buffer and its pictures stay.
    ASSERT_EQ(s.host.Feed(WriteSps(sps)), 0u);
    ASSERT_EQ(s.P(2), 0u);
    EXPECT_EQ(dpb->block, block);
    EXPECT_EQ(s.List0(), std::vector<int>{1});

    // Another size: rebuilt, the stream goes on at the new size.
    SpsFields bigger = sps;
    bigger.width_mbs_minus1 = 19;
    bigger.height_map_units_minus1 = 14;
    bigger.crop = true;
    bigger.crop_right = 4;
    bigger.crop_bottom = 2;
    ASSERT_EQ(s.host.Feed(WriteSps(bigger)), 0u);
    EXPECT_EQ(s.host.out.iWidth, 312);
    EXPECT_EQ(s.host.out.iHeight, 236);
    SliceFields idr;
    idr.idr = true;
    idr.slice_type = 7;
    ASSERT_EQ(s.host.Feed(WriteSlice(idr, bigger, PpsFields{})), 0u) << s.host.LastLog();
    EXPECT_EQ(s.host.out.iWidth, 312);
    EXPECT_EQ(s.host.out.iHeight, 236);
    EXPECT_EQ(s.host.out.iStride, 320 + 64);
    EXPECT_EQ(dpb->numFrames, 3);
    EXPECT_EQ(s.Dec()->width, 320);

    // Another reference count at the same size: rebuilt with 5 frames.
    SpsFields moreRefs = bigger;
    moreRefs.num_ref_frames = 4;
    ASSERT_EQ(s.host.Feed(WriteSps(moreRefs)), 0u);
    ASSERT_EQ(s.host.Feed(WriteSlice(idr, moreRefs, PpsFields{})), 0u);
    EXPECT_EQ(dpb->numFrames, 5);
    SliceFields p;
    p.frame_num = 1;
    ASSERT_EQ(s.host.Feed(WriteSlice(p, moreRefs, PpsFields{})), 0u);
    EXPECT_EQ(s.List0(), std::vector<int>{0});

    // A slice whose set no longer matches the announced size is refused.
    SpsFields other = moreRefs;
    other.sps_id = 1;
    ASSERT_EQ(s.host.Feed(WriteSps(other)), 0u);
    ASSERT_EQ(s.host.Feed(WriteSps(sps)), 0u);  // announces 176x144 last
    PpsFields pps1;
    pps1.pps_id = 1;
    pps1.sps_id = 1;
    ASSERT_EQ(s.host.Feed(WritePps(pps1)), 0u);
    idr.pps_id = 1;
    EXPECT_EQ(s.host.Feed(WriteSlice(idr, other, pps1)), 0xF020400Au);
}

// Every macroblock's row and column in every picture width the decoder
// takes, found by the geometry's multiplier as a division would.
TEST(DecoderPictureBuffer, GeometryFindsEveryMacroblocksRowAndColumn)
{
    using dodada::h264dec::kMaxMbs;
    auto dec = std::make_unique<dec_obj>();
    int wrong = 0;
    for (int32_t w = 1; w <= kMaxMbs; ++w) {
        const int32_t h = kMaxMbs / w;
        ASSERT_EQ(dodada::h264dec::frame_reset(dec.get(), w, h, 0), 0u) << w;  // the geometry only
        for (int32_t addr = 0; addr < w * h; ++addr) {
            const int32_t row = dodada::h264dec::MbRowOf(dec.get(), addr);
            const int32_t column = dodada::h264dec::MbColumnOf(dec.get(), addr);
            if (row != addr / w || column != addr % w) {
                if (++wrong <= 5) {
                    ADD_FAILURE() << "width " << w << " macroblock " << addr << ": row " << row << " column " << column;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
