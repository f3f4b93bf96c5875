// The slice data loop on writer-made pictures: slice segments must continue
// where the previous one ended; data running past the picture is tolerated
// (with a warning and the missing-reference result) while one SPS has been
// decoded and refused after a second one; a picture completes, with its
// planes, only after its last CTU; the CU statistics of the output record;
// pictures that need what is not built complete without planes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_host.h"
#include "h265/syntax/h265d_decoder.h"
#include "hevc_writer.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;

struct Sets {
    hw::Vps vps;
    hw::Sps sps;
    hw::Pps pps;
    Sets()
    {
        sps.log2_diff_max_min_cb = 1;  // 16x16 CTBs: 11 x 9 of them at 176x144
        sps.log2_diff_max_min_tb = 2;
        pps.deblocking_control = true;
        pps.deblocking_disabled = true;
    }
    hw::Unit Units() const { return hw::Concat({hw::WriteVps(vps), hw::WriteSps(sps), hw::WritePps(pps, sps)}); }
    hw::Unit Slice(const hw::Slice &s) const { return hw::WriteSlice(s, sps, pps); }
};

hw::Slice Idr(int64_t address = 0, int64_t count = -1)
{
    hw::Slice s;
    s.nal.type = 19;
    s.slice_type = 2;
    s.first_slice = address == 0;
    s.address = address;
    s.ctu_count = count;
    return s;
}

// The picture that left with the access unit, or else the one the drain
// hands out; eDecodeStatus 0 when there was one.
IVL265D_OUTARGS TakePicture(DecoderHost &host)
{
    if (host.out.eDecodeStatus != 0) {
        EXPECT_EQ(host.DecodeFrame(nullptr, 0, 1), kH265Ok);
    }
    return host.out;
}

TEST(H265SliceData, SegmentsCoverThePictureInOrder)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int64_t, int64_t>> segments;  // address, CTU count
        uint32_t code;
        int32_t done;  // CTUs decoded
        bool complete;
    };
    const Case cases[] = {
        {"one segment", {{0, -1}}, kH265Ok, 99, true},
        {"three segments", {{0, 20}, {20, 50}, {70, -1}}, kH265Ok, 99, true},
        {"a gap", {{0, 20}, {21, -1}}, kH265BadSliceData, 20, false},
        {"an overlap", {{0, 20}, {19, -1}}, kH265BadSliceData, 20, false},
        {"the last segment missing", {{0, 20}, {20, 50}}, kH265Ok, 70, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sets sets;
        std::vector<hw::Unit> units = {sets.Units()};
        for (const auto &[address, count] : c.segments) {
            units.push_back(sets.Slice(Idr(address, count)));
        }
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        EXPECT_EQ(host.DecodeAU(hw::Concat(units)), c.code) << host.AllLogs();
        EXPECT_EQ(host.Logged("the Curcent iCtbAddrTs is", kLogError), c.code != kH265Ok) << host.AllLogs();
        EXPECT_EQ(host.Dec()->iLcuCnt, c.done);
        // The picture leaves only when it is complete.
        const IVL265D_OUTARGS out = TakePicture(host);
        EXPECT_EQ(out.eDecodeStatus, c.complete ? 0u : 2u);
        if (c.complete) {
            ASSERT_NE(out.apucPlane[0], nullptr);
            // Intra CUs predicted from nothing available and from each other: 128.
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane == 0 ? 176 : 88;
                const int h = plane == 0 ? 144 : 72;
                const uint32_t stride = plane == 0 ? out.uiYStride : out.uiUVStride;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        ASSERT_EQ(out.apucPlane[plane][y * stride + x], 128) << plane << " " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(out.auiCuStat[2], 99u);  // intra 16x16
        }
    }
}

// A slice segment without data reads zeros: its CTUs never end. With one SPS
// decoded that is a warning and the access unit reports a missing
// reference; after a second SPS the slice fails.
TEST(H265SliceData, DataPastThePicture)
{
    for (int spsCount : {1, 2}) {
        SCOPED_TRACE(spsCount);
        Sets sets;
        std::vector<hw::Unit> units = {sets.Units()};
        if (spsCount == 2) {
            hw::Sps other = sets.sps;
            other.sps_id = 1;
            units.push_back(hw::WriteSps(other));
        }
        hw::Slice empty = Idr();
        empty.data = false;
        units.push_back(sets.Slice(empty));
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        const uint32_t result = host.DecodeAU(hw::Concat(units));
        EXPECT_EQ(result, spsCount == 1 ? kH265RefMissing : kH265BadSliceData) << host.AllLogs();
        EXPECT_TRUE(host.Logged("the iCtbAddrTs is 99,it should not be bigger than 99!", spsCount == 1 ? kLogWarning : kLogError))
            << host.AllLogs();
    }
}

// PCM CUs fill the statistics' PCM slots; deblocking or SAO enabled in a
// slice, or residual tools of the range extension (not built), let the
// picture complete without planes.
TEST(H265SliceData, StatisticsAndPicturesWithoutPlanes)
{
    struct Case {
        const char *name;
        bool pcm;
        bool deblocking;
        bool sao;
        uint32_t rangeFlags;  // the range extension's flags, the first in bit 8
        bool planes;
    };
    for (const Case &c : {Case{"pcm", true, false, false, 0, true}, Case{"deblocking", false, true, false, 0, false},
                          Case{"sao", false, false, true, 0, false},
                          Case{"intra smoothing disabled", false, false, false, 1u << 3, true},
                          Case{"persistent rice adaptation", false, false, false, 1u << 1, false},
                          Case{"implicit rdpcm", false, false, false, 1u << 6, false}}) {
        SCOPED_TRACE(c.name);
        Sets sets;
        sets.sps.pcm = true;  // PCM sizes 8 and 16
        sets.sps.sao = true;
        if (c.rangeFlags != 0) {
            sets.sps.extension = true;
            sets.sps.range = true;
            sets.sps.range_flags = c.rangeFlags;
        }
        sets.pps.deblocking_disabled = c.deblocking ? false : true;
        hw::Slice idr = Idr();
        idr.pcm_cus = c.pcm;
        idr.sao_luma = c.sao;
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        ASSERT_EQ(host.DecodeAU(hw::Concat({sets.Units(), sets.Slice(idr)})), kH265Ok) << host.AllLogs();
        const IVL265D_OUTARGS out = TakePicture(host);
        ASSERT_EQ(out.eDecodeStatus, 0u);
        EXPECT_EQ(out.apucPlane[0] != nullptr, c.planes);
        EXPECT_EQ(out.auiCuStat[7], c.pcm ? 99u : 0u);  // PCM 16x16
        EXPECT_EQ(out.auiCuStat[2], c.pcm ? 0u : 99u);
    }
}

}  // namespace
