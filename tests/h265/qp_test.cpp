// Luma QP prediction on a crafted sequence (64x64 CTBs, 8x8 minimum coding
// blocks, 16x16 quantisation groups, slice QP 30): the slice QP for the
// first group, the left and above groups inside the CTB, the block before
// the group in z-scan when coding blocks are smaller than the group, the
// previous CTB's bottom-right block at a CTB corner (clamped to the
// picture), and the wrap of a coded delta.
#include <gtest/gtest.h>

#include "decoder_host.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_qp.h"
#include "hevc_writer.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;

void Fill(H265D_DECODER *dec, int x, int y, int size, int qp)
{
    const int stride = dec->stFrame.iPicWidthInMinCbs;
    for (int j = y / 8; j < (y + size) / 8; ++j) {
        for (int i = x / 8; i < (x + size) / 8; ++i) {
            dec->stWork.pucQpMap[j * stride + i] = static_cast<uint8_t>(qp);
        }
    }
}

TEST(H265QpPrediction, GroupsBlocksAndCtbs)
{
    hw::Vps vps;
    hw::Sps sps;
    hw::Pps pps;
    pps.cu_qp_delta = true;
    pps.diff_cu_qp_delta_depth = 2;
    hw::Slice idr;
    idr.nal.type = 19;
    idr.slice_type = 2;
    idr.slice_qp_delta = 4;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    ASSERT_EQ(host.DecodeAU(hw::Concat({hw::WriteVps(vps), hw::WriteSps(sps), hw::WritePps(pps, sps),
                                        hw::WriteSlice(idr, sps, pps)})),
              kH265Ok);
    H265D_DECODER *dec = host.Dec();
    H265D_CABAC cabac{};
    cabac.bFirstQg = 1;
    // First group of the slice: the slice QP predicts; the delta clears the
    // first-group state.
    EXPECT_EQ(SetQpY(dec, &cabac, 0, 0, 4, 3, 1), 33);
    EXPECT_EQ(cabac.bFirstQg, 0);
    Fill(dec, 0, 0, 16, 33);
    // Left group inside the CTB and the previous QP at the top edge.
    Fill(dec, 16, 0, 16, 20);
    cabac.QpY = 24;
    EXPECT_EQ(SetQpY(dec, &cabac, 32, 0, 4, 0, 0), (20 + 24 + 1) >> 1);
    // 8x8 blocks in the group at (0, 16): the block before it in z-scan is
    // (24, 8); above is (0, 15).
    Fill(dec, 24, 8, 8, 40);
    cabac.QpY = 7;  // not used: the group's previous block decides
    EXPECT_EQ(SetQpY(dec, &cabac, 8, 16, 3, 0, 0), (40 + 33 + 1) >> 1);
    // A CTB's corner: the previous CTB's bottom-right block.
    Fill(dec, 56, 56, 8, 45);
    EXPECT_EQ(SetQpY(dec, &cabac, 64, 0, 3, 0, 0), 45);
    // The second CTB row starts after CTB 2, whose bottom-right corner lies
    // outside the 176-wide picture: clamped to (175, 63).
    Fill(dec, 168, 56, 8, 12);
    EXPECT_EQ(SetQpY(dec, &cabac, 0, 64, 3, 0, 0), 12);
    // A coded delta wraps within 0..51.
    cabac.QpY = 51;
    EXPECT_EQ(SetQpY(dec, &cabac, 128, 64, 4, 1, 1), 0);
}

}  // namespace
