// The slice data loop on hand-written I slices: prediction modes whose
// neighbours are missing give the picture back with the damage warning, and
// slices must continue the picture where the previous one ended.
#include <gtest/gtest.h>

#include <vector>

#include "decoder_host.h"
#include "h264_header_writer.h"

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

    // The next picture that starts at macroblock 0 decodes.
    ASSERT_EQ(host.Feed(WriteSlice(ISlice(0, -1, 2), sps, pps)), 0u) << host.LastLog() << host.logs.size();
    EXPECT_EQ(host.out.bPictureOut, 1);
    EXPECT_EQ(host.out.auiMbStat[2], 99u);
}

}  // namespace
