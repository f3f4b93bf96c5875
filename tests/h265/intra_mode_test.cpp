// Luma intra modes over the mode map of a crafted sequence (64x64 CTBs):
// candidates from the left and above blocks, DC for unavailable, unknown
// (255) or CTB-row-crossing neighbours, and the map written over the block.
#include <gtest/gtest.h>

#include <cstring>

#include "decoder_host.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_intra_mode.h"
#include "hevc_writer.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;

TEST(H265IntraMode, CandidatesFromTheMap)
{
    hw::Slice idr;
    idr.nal.type = 19;
    idr.slice_type = 2;
    hw::Sps sps;
    hw::Pps pps;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    ASSERT_EQ(host.DecodeAU(hw::Concat({hw::WriteVps(hw::Vps{}), hw::WriteSps(sps), hw::WritePps(pps, sps),
                                        hw::WriteSlice(idr, sps, pps)})),
              kH265Ok);
    H265D_DECODER *dec = host.Dec();
    const int stride = dec->stFrame.iPicWidthIn4x4;
    std::memset(dec->stWork.pucIntraModeMap, 255, static_cast<size_t>(stride * dec->stFrame.iPicHeightIn4x4));
    // Nothing known: {PLANAR, DC, 26}; mpm_idx 2 gives 26, written over 8x8.
    EXPECT_EQ(luma_intra_pred_mode(dec, 8, 8, 3, 1, 1, 2, 0, 1), 26);
    EXPECT_EQ(dec->stWork.pucIntraModeMap[3 * stride + 3], 26);
    EXPECT_EQ(dec->stWork.pucIntraModeMap[4 * stride + 4], 255);
    const auto set = [&](int x, int y, int mode) {
        dec->stWork.pucIntraModeMap[(y >> 2) * stride + (x >> 2)] = static_cast<uint8_t>(mode);
    };
    // Left 26, above unknown: {26, DC, PLANAR}.
    set(31, 16, 26);
    EXPECT_EQ(luma_intra_pred_mode(dec, 32, 16, 2, 1, 1, 2, 0, 1), 0);
    // An unavailable left neighbour reads as DC: {DC, 26 above, PLANAR}.
    set(96, 19, 26);
    set(95, 20, 5);
    EXPECT_EQ(luma_intra_pred_mode(dec, 96, 20, 2, 0, 1, 1, 0, 1), 26);
    // The above neighbour across the CTB row reads as DC even when known.
    set(8, 63, 10);
    EXPECT_EQ(luma_intra_pred_mode(dec, 8, 64, 2, 0, 1, 0, 0, 1), 0);  // {PLANAR, DC, 26}
    set(40, 59, 10);
    EXPECT_EQ(luma_intra_pred_mode(dec, 40, 60, 2, 0, 1, 1, 0, 1), 10);  // {DC, 10, PLANAR}
    // Without the flag: rem 0 past the sorted {DC, 10, 26} of equal
    // candidates 10 ({10, 9, 11}) gives 0; rem 9 gives 12.
    set(64, 100, 10);
    set(68, 99, 10);
    EXPECT_EQ(luma_intra_pred_mode(dec, 68, 100, 2, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(luma_intra_pred_mode(dec, 68, 100, 2, 1, 1, 0, 9, 0), 12);
}

}  // namespace
