// The slice data loop on hand-written I slices: prediction modes whose
// neighbours are missing give the picture back with the damage warning, and
// slices must continue the picture where the previous one ended.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "decoded_frames.h"
#include "decoder_host.h"
#include "h264_header_writer.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::PpsFields;
using dodada_fixture::SliceFields;
using dodada_fixture::SpsFields;
using dodada_fixture::WritePps;
using dodada_fixture::WriteSlice;
using dodada_fixture::WriteSps;
using h264_test::DecoderHost;

constexpr uint32_t kDamaged = 0xE0204000u;
constexpr uint32_t kSliceError = 0xF020400Bu;

SpsFields BaseSps()
{
    SpsFields sps;
    sps.profile_idc = 66;
    sps.num_ref_frames = 1;
    return sps;  // 11 x 9 macroblocks
}

SliceFields IdrSlice(int firstMb, int count, int idrPicId = 0)
{
    SliceFields s;
    s.idr = true;
    s.slice_type = 7;
    s.first_mb = firstMb;
    s.mb_count = count;
    s.idr_pic_id = idrPicId;
    return s;
}

SliceFields ISlice(int firstMb, int count, int frameNum)
{
    SliceFields s = IdrSlice(firstMb, count);
    s.idr = false;
    s.frame_num = frameNum;
    return s;
}

void Prime(DecoderHost &host, const SpsFields &sps, const PpsFields &pps)
{
    ASSERT_EQ(host.Feed(WriteSps(sps)), 0u) << host.LastLog();
    ASSERT_EQ(host.Feed(WritePps(pps)), 0u) << host.LastLog();
}

bool LumaIsFlat128(const IVL264D_OUTARGS &out)
{
    for (int y = 0; y < out.iHeight; ++y) {
        for (int x = 0; x < out.iWidth; ++x) {
            if (out.apucPlane[0][y * out.iStride + x] != 128) {
                return false;
            }
        }
    }
    return true;
}

TEST(DecoderSliceData, FirstMacroblockModeWithoutNeighbours)
{
    struct Case {
        int mode;
        uint32_t code;
    };
    // Vertical, horizontal and plane need neighbours the first macroblock
    // lacks; DC falls back to the 128 level by rule.
    const Case cases[] = {{0, kDamaged}, {1, kDamaged}, {2, 0u}, {3, kDamaged}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        DecoderHost host;
        const SpsFields sps = BaseSps();
        const PpsFields pps;
        Prime(host, sps, pps);
        SliceFields s = IdrSlice(0, -1);
        s.first_i16_mode = c.mode;
        EXPECT_EQ(host.Feed(WriteSlice(s, sps, pps)), c.code) << host.LastLog();
        ASSERT_EQ(host.out.bPictureOut, 1);
        EXPECT_EQ(host.out.auiMbStat[2], 99u);
        EXPECT_TRUE(LumaIsFlat128(host.out));
        // The flag belongs to one picture: the next clean one is a success.
        EXPECT_EQ(host.Feed(WriteSlice(IdrSlice(0, -1, 1), sps, pps)), 0u) << host.LastLog();
        EXPECT_EQ(host.out.bPictureOut, 1);
    }
}

TEST(DecoderSliceData, SlicesMustContinueThePicture)
{
    DecoderHost host;
    const SpsFields sps = BaseSps();
    const PpsFields pps;
    Prime(host, sps, pps);
    // Two slices that meet: the picture comes with the second.
    ASSERT_EQ(host.Feed(WriteSlice(IdrSlice(0, 50), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 0);
    ASSERT_EQ(host.Feed(WriteSlice(IdrSlice(50, -1), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
    EXPECT_EQ(host.out.auiMbStat[2], 99u);

    // In a non-IDR I picture a gap (macroblocks 50..59 lost) is refused, and
    // so is a repeat.
    ASSERT_EQ(host.Feed(WriteSlice(ISlice(0, 50, 1), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.Feed(WriteSlice(ISlice(60, -1, 1), sps, pps)), kSliceError);
    EXPECT_EQ(host.out.bPictureOut, 0);
    EXPECT_EQ(host.Feed(WriteSlice(ISlice(40, -1, 1), sps, pps)), kSliceError);

    // The lost slices keep the expected start: later pictures fail too until
    // an IDR picture.
    EXPECT_EQ(host.Feed(WriteSlice(ISlice(0, -1, 2), sps, pps)), kSliceError);
    EXPECT_EQ(host.out.bPictureOut, 0);
    ASSERT_EQ(host.Feed(WriteSlice(IdrSlice(0, -1, 1), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
    EXPECT_EQ(host.out.auiMbStat[2], 99u);
}

using dodada_fixture::SyntaxElement;

SyntaxElement Ue(int64_t v)
{
    return {'e', v};
}
SyntaxElement Se(int64_t v)
{
    return {'s', v};
}
SyntaxElement Bit(int v)
{
    return {'u', v, 1};
}

SliceFields PSlice(int frameNum, std::vector<SyntaxElement> data, int firstMb = 0)
{
    SliceFields s;
    s.slice_type = 5;
    s.frame_num = frameNum;
    s.first_mb = firstMb;
    s.mb_data = std::move(data);
    return s;
}

// P slices after an IDR picture of the 128 level: 11 x 9 macroblocks.
class DecoderPSlice : public ::testing::Test {
protected:
    void SetUp() override
    {
        sps.num_ref_frames = 3;
        Prime(host, sps, pps);
        ASSERT_EQ(host.Feed(WriteSlice(IdrSlice(0, -1), sps, pps)), 0u) << host.LastLog();
    }
    uint32_t Feed(const SliceFields &s) { return host.Feed(WriteSlice(s, sps, pps)); }
    DecoderHost host;
    SpsFields sps = BaseSps();
    PpsFields pps;
};

// A P_L0_16x16 macroblock: mb_type 0, (ref_idx), zero mvd, no residual.
std::vector<SyntaxElement> P16x16(std::vector<SyntaxElement> ref = {})
{
    std::vector<SyntaxElement> mb = {Ue(0)};
    mb.insert(mb.end(), ref.begin(), ref.end());
    mb.insert(mb.end(), {Se(0), Se(0), Ue(0)});
    return mb;
}

std::vector<SyntaxElement> Join(std::initializer_list<std::vector<SyntaxElement>> parts)
{
    std::vector<SyntaxElement> all;
    for (const auto &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST_F(DecoderPSlice, SkipRuns)
{
    struct Case {
        const char *what;
        std::vector<SyntaxElement> data;
        uint32_t code;
        uint32_t coded;
        uint32_t skipped;
    };
    const Case cases[] = {
        {"one run over the picture", {Ue(99)}, 0u, 0, 99},
        {"run 0, a coded macroblock, a run to the end", Join({{Ue(0)}, P16x16(), {Ue(98)}}), 0u, 1, 98},
        // After a run of 5 the next macroblock is coded without a new run.
        {"run k then mb_type directly", Join({{Ue(5)}, P16x16(), {Ue(93)}}), 0u, 1, 98},
        {"trailing run without data after it", Join({{Ue(0)}, P16x16(), {Ue(0)}, P16x16(), {Ue(97)}}), 0u, 2, 97},
        {"data after the picture's last macroblock is ignored", Join({{Ue(99)}, P16x16()}), 0u, 0, 99},
        {"run past the picture end", {Ue(100)}, kSliceError, 0, 0},
        {"run past the end after coded ones", Join({{Ue(0)}, P16x16(), {Ue(99)}}), kSliceError, 0, 0},
    };
    int frame = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Feed(PSlice(frame, c.data)), c.code) << host.LastLog();
        if (c.code == 0u) {
            ASSERT_EQ(host.out.bPictureOut, 1);
            EXPECT_EQ(host.out.auiMbStat[3], c.coded);
            EXPECT_EQ(host.out.auiMbStat[7], c.skipped);
            EXPECT_TRUE(LumaIsFlat128(host.out));
            ++frame;
        } else {
            EXPECT_EQ(host.out.bPictureOut, 0);
            ++frame;  // the failed picture took its frame_num
        }
    }
}

TEST_F(DecoderPSlice, SyntaxErrorsAndReferenceBounds)
{
    struct Case {
        const char *what;
        int refsMinus1;  // -1: the picture parameter set's count
        std::vector<SyntaxElement> data;
        uint32_t code;
    };
    const std::vector<SyntaxElement> rest = {Ue(98)};
    const Case cases[] = {
        {"mb_type 31", -1, {Ue(0), Ue(31)}, kSliceError},
        {"sub_mb_type 4", -1, {Ue(0), Ue(3), Ue(4), Ue(0), Ue(0), Ue(0)}, kSliceError},
        {"coded_block_pattern 48", -1, {Ue(0), Ue(0), Se(0), Se(0), Ue(48)}, kSliceError},
        {"intra chroma mode 4", -1, {Ue(0), Ue(7), Ue(4)}, kSliceError},
        // Two active references: ref_idx is one inverted bit; the list holds
        // one picture, so ref_idx 1 is refused.
        {"te(v) bit 1 is ref 0", 1, Join({{Ue(0)}, P16x16({Bit(1)}), rest}), 0u},
        {"te(v) bit 0 is ref 1, beyond the list", 1, Join({{Ue(0)}, P16x16({Bit(0)}), rest}), kSliceError},
        {"three active: ue(v) 0", 2, Join({{Ue(0)}, P16x16({Ue(0)}), rest}), 0u},
        {"three active: ue(v) 2 beyond the list", 2, Join({{Ue(0)}, P16x16({Ue(2)}), rest}), kSliceError},
        {"P_8x8ref0 reads no ref_idx", 2,
         Join({{Ue(0), Ue(4), Ue(0), Ue(0), Ue(0), Ue(0)}, {Se(0), Se(0), Se(0), Se(0), Se(0), Se(0), Se(0), Se(0)},
               {Ue(0)}, rest}),
         0u},
        {"P_8x8 with sub-partitions", 2,
         Join({{Ue(0), Ue(3), Ue(1), Ue(2), Ue(3), Ue(0), Ue(0), Ue(0), Ue(0), Ue(0)},
               std::vector<SyntaxElement>(2 * (2 + 2 + 4 + 1), Se(1)), {Ue(0)}, rest}),
         0u},
    };
    // Non-reference pictures: the list keeps the IDR picture alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SliceFields s = PSlice(1, c.data);
        s.nal_ref_idc = 0;
        if (c.refsMinus1 >= 0) {
            s.override_refs = true;
            s.num_ref_idx_l0_minus1 = c.refsMinus1;
        }
        EXPECT_EQ(Feed(s), c.code) << host.LastLog();
        EXPECT_EQ(host.out.bPictureOut, c.code == 0u ? 1 : 0);
    }
}

TEST_F(DecoderPSlice, LostAndFailedSlices)
{
    // A failed first slice leaves the expected start at the picture end: the
    // next picture starting at macroblock 0 decodes.
    EXPECT_EQ(Feed(PSlice(1, {Ue(0), Ue(31)})), kSliceError);
    EXPECT_EQ(Feed(PSlice(1, {Ue(49)}, 50)), kSliceError);
    ASSERT_EQ(Feed(PSlice(2, {Ue(99)})), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
    // A slice failing inside the picture: the rest of it and later pictures
    // fail until an IDR picture.
    ASSERT_EQ(Feed(PSlice(3, {Ue(50)})), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 0);
    EXPECT_EQ(Feed(PSlice(3, {Ue(0), Ue(31)}, 50)), kSliceError);
    EXPECT_EQ(Feed(PSlice(3, {Ue(29)}, 70)), kSliceError);
    EXPECT_EQ(Feed(PSlice(4, {Ue(99)})), kSliceError);
    EXPECT_EQ(host.out.bPictureOut, 0);
    ASSERT_EQ(host.Feed(WriteSlice(IdrSlice(0, -1, 1), sps, pps)), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
    ASSERT_EQ(Feed(PSlice(1, {Ue(99)})), 0u) << host.LastLog();
    EXPECT_EQ(host.out.bPictureOut, 1);
}

// mb_qp_delta wraps QP_Y around 0..51: 25 at 51 gives 24, -26 at 0 gives
// 26. The first macroblock (Intra 16x16 DC) carries one DC level whose
// scaling shows the QP; the picture must equal the ffmpeg program's.
TEST(DecoderQpDelta, WrapsAroundLikeTheReferenceDecoder)
{
    struct Case {
        int sliceQpDelta;
        int mbQpDelta;
    };
    const Case cases[] = {{25, 25}, {-26, -26}, {0, 25}};
    dodada_scratch::ScratchDir dir("h264dec_qp_delta");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sliceQpDelta << " " << c.mbQpDelta);
        const SpsFields sps = BaseSps();
        const PpsFields pps;
        SliceFields s = IdrSlice(0, -1);
        s.slice_qp_delta = c.sliceQpDelta;
        // I_16x16 DC without AC (mb_type 3), chroma DC, the delta, then a DC
        // block with one trailing one (+1) and no zeros: 01 0 1.
        s.mb_data = {Ue(3), Ue(0), Se(c.mbQpDelta), {'u', 0b0101, 4}};
        for (int i = 1; i < 99; ++i) {
            s.mb_data.insert(s.mb_data.end(), {Ue(3), Ue(0), Se(0), Bit(1)});
        }
        std::vector<uint8_t> stream = WriteSps(sps);
        const std::vector<uint8_t> ppsUnit = WritePps(pps);
        const std::vector<uint8_t> slice = WriteSlice(s, sps, pps);
        stream.insert(stream.end(), ppsUnit.begin(), ppsUnit.end());
        stream.insert(stream.end(), slice.begin(), slice.end());
        const dodada_fixture::DecodedFrames expected = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, 176, 144);
        ASSERT_TRUE(expected.ok) << expected.error;
        ASSERT_EQ(expected.frames, 1);

        DecoderHost host;
        Prime(host, sps, pps);
        ASSERT_EQ(host.Feed(slice), 0u) << host.LastLog();
        ASSERT_EQ(host.out.bPictureOut, 1);
        EXPECT_FALSE(LumaIsFlat128(host.out));
        std::vector<uint8_t> ours;
        const IVL264D_OUTARGS &o = host.out;
        dodada_fixture::AppendCroppedI420(&ours, o.apucPlane[0], o.iStride, o.apucPlane[1], o.apucPlane[2],
                                          o.iStride / 2, 176, 144, false);
        EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, expected.i420, 176, 144), -1);
    }
}

}  // namespace
