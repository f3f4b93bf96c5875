// Motion vector prediction on a crafted state (a 176x144 sequence of 64x64
// CTBs, a P or B slice with hand-made reference lists, neighbour motion
// stored in the motion store and collocated motion in a reference's field):
// which merge candidate a unit gets from which neighbour, the single merge
// list of an 8x8 CU, the blocks a unit may not use, the temporal candidate's
// positions and long-term rule, the predictor list's scaling, and the
// vector arithmetic (scaling, the 16-bit wrap, the reference clamp).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "decoder_host.h"
#include "h265/recon/h265d_mv_pred.h"
#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_decoder.h"
#include "hevc_writer.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;

H265D_MV_INFO Uni(int16_t x, int16_t y, int8_t refIdx = 0)
{
    H265D_MV_INFO m{};
    m.mv[0][0] = x;
    m.mv[0][1] = y;
    m.predFlag[0] = 1;
    m.refIdx[0] = refIdx;
    m.refIdx[1] = -1;
    return m;
}

H265D_MV_INFO Bi(int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    H265D_MV_INFO m = Uni(x0, y0);
    m.mv[1][0] = x1;
    m.mv[1][1] = y1;
    m.predFlag[1] = 1;
    m.refIdx[1] = 0;
    return m;
}

class H265MvPred : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw::Slice idr;
        idr.nal.type = 19;
        idr.slice_type = 2;
        hw::Sps sps;
        sps.temporal_mvp = true;
        hw::Pps pps;
        ASSERT_EQ(host_.Create(), kH265Ok);
        ASSERT_EQ(host_.DecodeAU(hw::Concat({hw::WriteVps(hw::Vps{}), hw::WriteSps(sps), hw::WritePps(pps, sps),
                                             hw::WriteSlice(idr, sps, pps)})),
                  kH265Ok)
            << host_.AllLogs();
        dec_ = host_.Dec();
        ASSERT_NE(dec_->pstCurPic, nullptr);
        dec_->pstCurPic->iPoc = 16;
        const H265D_FRAME_PARAM &f = dec_->stFrame;
        const auto blocks = static_cast<size_t>(f.iPicWidthIn4x4 * f.iPicHeightIn4x4);
        std::memset(dec_->stWork.pucIntraModeMap, 255, blocks);
        std::memset(dec_->stWork.piRowMvNum, 0, sizeof(int32_t) * static_cast<size_t>(f.iPicHeightInCtbs));
        H265D_SLICE_HEADER &sh = dec_->stSliceHeader;
        sh.slice_type = SLICE_P;
        sh.MaxNumMergeCand = 5;
        sh.num_ref_idx_l0_active = 2;
        sh.num_ref_idx_l1_active = 1;
        sh.slice_temporal_mvp_enabled_flag = 0;
        sh.collocated_from_l0_flag = 1;
        sh.collocated_ref_idx = 0;
        // List 0: POC 12 in entry 1, POC 8 in entry 2; list 1: POC 20 in
        // entry 3.
        SetList(0, {{12, 0, 1}, {8, 0, 2}});
        SetList(1, {{20, 0, 3}});
        ctu_ = std::make_unique<H265D_CTU_INFO>();
        *ctu_ = {};
        ctu_->CtbLog2SizeY = 6;
        ctu_->CtbSizeY = 64;
    }

    void SetList(int x, std::initializer_list<H265D_RPS_ENTRY> entries)
    {
        H265D_RPS_LIST &list = dec_->astRefPicList[x];
        list.iNumPic = 0;
        for (const H265D_RPS_ENTRY &e : entries) {
            list.astPic[list.iNumPic++] = e;
        }
    }
    // The CTB at (cx, cy) with the given neighbours available.
    void AtCtb(int cx, int cy, bool left, bool above, bool aboveRight)
    {
        ctu_->iCtbX = cx;
        ctu_->iCtbY = cy;
        ctu_->x = cx * 64;
        ctu_->y = cy * 64;
        ctu_->bLeftAvail = left ? 1 : 0;
        ctu_->bAboveAvail = above ? 1 : 0;
        ctu_->bAboveLeftAvail = left && above ? 1 : 0;
        ctu_->bAboveRightAvail = aboveRight ? 1 : 0;
        ctu_->iBottomY = cy * 64 + 64 < 144 ? cy * 64 + 64 : 144;
    }
    void Store(int x, int y, int w, int h, const H265D_MV_INFO &m)
    {
        StoreMvInfo(dec_, y >> 6, H265D_PB{x, y, w, h, 0}, m);
    }
    void Intra(int x, int y)
    {
        dec_->stWork.pucIntraModeMap[(y >> 2) * dec_->stFrame.iPicWidthIn4x4 + (x >> 2)] = 1;
    }
    static H265D_CU_INFO Cu(int x, int y, int log2, int partMode)
    {
        H265D_CU_INFO cu{};
        cu.x0 = x;
        cu.y0 = y;
        cu.log2CbSize = static_cast<uint8_t>(log2);
        cu.PartMode = partMode;
        cu.CuPredMode = MODE_INTER;
        return cu;
    }
    H265D_MV_INFO Merge(const H265D_CU_INFO &cu, const H265D_PB &pb, int mergeIdx)
    {
        H265D_MV_INFO out{};
        GetMrgMv(dec_, *ctu_, cu, pb, mergeIdx, &out);
        return out;
    }
    H265D_COL_MV &Col(int entry, int x, int y)
    {
        return dec_->astDpb[entry].pstColMv[(y >> 4) * dec_->stFrame.iPicWidthIn16x16 + (x >> 4)];
    }

    DecoderHost host_;
    H265D_DECODER *dec_ = nullptr;
    std::unique_ptr<H265D_CTU_INFO> ctu_;
};

// merge_idx 0 takes A1 when it is available, whatever the other neighbours
// hold; index 1 then is B1 (pruned when equal to A1), then the zero
// candidates count through the references.
TEST_F(H265MvPred, MergeCandidatesInOrder)
{
    AtCtb(0, 0, false, false, false);
    // A 16x16 unit in the top-right 32x32 quarter of the CTB: A1 (31, 31),
    // B1 (47, 15), B0 (48, 15) and B2 (31, 15) were decoded before it, A0
    // (31, 32) was not.
    const H265D_CU_INFO cu = Cu(32, 16, 4, PART_2Nx2N);
    const H265D_PB pb{32, 16, 16, 16, 0};
    Store(16, 16, 16, 16, Uni(5, -3));    // A1
    Store(32, 0, 16, 16, Uni(-7, 2, 1));  // B1
    Store(48, 0, 16, 16, Uni(5, -3));     // B0: equal to A1, but pruned only against B1
    Store(16, 0, 16, 16, Uni(5, -3));     // B2: equal to A1, pruned
    Store(16, 32, 16, 16, Uni(30, 30));   // A0: decoded after the unit
    EXPECT_EQ(Merge(cu, pb, 0).mv[0][0], 5);
    const H265D_MV_INFO b1 = Merge(cu, pb, 1);
    EXPECT_EQ(b1.mv[0][0], -7);
    EXPECT_EQ(b1.refIdx[0], 1);
    EXPECT_EQ(Merge(cu, pb, 2).mv[0][0], 5);  // B0 kept
    // Zero candidates count through the references (P: list 0 only).
    const H265D_MV_INFO zero0 = Merge(cu, pb, 3);
    EXPECT_EQ(zero0.mv[0][0], 0);
    EXPECT_EQ(zero0.refIdx[0], 0);
    EXPECT_EQ(zero0.predFlag[1], 0);
    EXPECT_EQ(Merge(cu, pb, 4).refIdx[0], 1);
    // An intra A1: B1 moves to index 0, and B2 is no longer pruned.
    Intra(31, 31);
    EXPECT_EQ(Merge(cu, pb, 0).mv[0][0], -7);
    EXPECT_EQ(Merge(cu, pb, 2).mv[0][0], 5);
    EXPECT_EQ(Merge(cu, pb, 3).mv[0][0], 0);
}

// With a parallel merge level of 8 an 8x8 CU's two 8x4 units share the
// list of the whole CU (the second unit's own A1 would be the first unit);
// each drops list 1 of a bi-predictive candidate.
TEST_F(H265MvPred, SingleMergeListOfAn8x8Cu)
{
    AtCtb(0, 0, false, false, false);
    dec_->pstCurPPS->Log2ParMrgLevel = 3;
    dec_->stSliceHeader.slice_type = SLICE_B;
    const H265D_CU_INFO cu = Cu(8, 8, 3, PART_2NxN);
    Store(0, 8, 8, 8, Bi(4, 4, -4, -4));  // A1 of the CU
    const H265D_MV_INFO top = Merge(cu, {8, 8, 8, 4, 0}, 0);
    const H265D_MV_INFO bottom = Merge(cu, {8, 12, 8, 4, 1}, 0);
    for (const H265D_MV_INFO &m : {top, bottom}) {
        EXPECT_EQ(m.predFlag[0], 1);
        EXPECT_EQ(m.predFlag[1], 0);
        EXPECT_EQ(m.refIdx[1], -1);
        EXPECT_EQ(m.mv[0][0], 4);
    }
    // Without the shared list the second unit's B1 is the first unit, which
    // PART_2NxN excludes: after A1 (B2 equals it) come zero candidates.
    dec_->pstCurPPS->Log2ParMrgLevel = 2;
    Store(8, 8, 8, 4, Uni(9, 9));  // the first unit
    const H265D_MV_INFO second = Merge(cu, {8, 12, 8, 4, 1}, 1);
    EXPECT_EQ(second.mv[0][0], 0);
    EXPECT_EQ(second.refIdx[0], 0);
}

// The second of four NxN units never takes A0 from the third; B0 of a unit
// at the CTB's right edge below the CTB's top row lies in the CTB to the
// right and is never available.
TEST_F(H265MvPred, BlocksAUnitMayNotUse)
{
    AtCtb(0, 0, false, false, true);
    const H265D_CU_INFO nxn = Cu(16, 16, 4, PART_NxN);
    Store(16, 16, 8, 8, Uni(1, 1));    // unit 0: A1 of unit 1
    Store(16, 24, 8, 8, Uni(40, 40));  // unit 2, where unit 1's A0 lies
    Intra(31, 15);                     // B1
    Intra(23, 15);                     // B2
    const H265D_MV_INFO second = Merge(nxn, {24, 16, 8, 8, 1}, 1);
    EXPECT_EQ(second.mv[0][0], 0);  // a zero candidate, not unit 2's (40, 40)
    // B0 at (64, 15) beside a unit at (48, 16): its record is not used.
    const H265D_CU_INFO edge = Cu(48, 16, 4, PART_2Nx2N);
    Store(64, 0, 16, 16, Uni(-50, 6));
    Intra(47, 31);  // A1
    Intra(47, 32);  // A0
    Intra(63, 15);  // B1
    Intra(47, 15);  // B2
    EXPECT_EQ(Merge(edge, {48, 16, 16, 16, 0}, 0).mv[0][0], 0);
    // On the CTB's top row the same position (the CTB above right) is used.
    AtCtb(0, 1, false, true, true);
    Store(64, 56, 16, 8, Uni(-50, 6));
    for (const auto &[x, y] : {std::pair{47, 79}, std::pair{47, 80}, std::pair{63, 63}, std::pair{47, 63}}) {
        Intra(x, y);  // A1, A0, B1, B2
    }
    EXPECT_EQ(Merge(Cu(48, 64, 4, PART_2Nx2N), {48, 64, 16, 16, 0}, 0).mv[0][0], -50);
}

// The temporal candidate: the bottom-right block when it is in the same CTB
// row, else the centre; scaled by the order-count distances; unusable
// when the collocated reference is long-term and the target short-term.
TEST_F(H265MvPred, TemporalCandidate)
{
    dec_->stSliceHeader.slice_temporal_mvp_enabled_flag = 1;
    H265D_DPB_PIC &col = dec_->astDpb[1];  // list 0 entry 0, POC 12
    ASSERT_NE(&col, dec_->pstCurPic);
    col.iPoc = 12;
    auto setCol = [&](int x, int y, int16_t mvx, int32_t refPoc, uint8_t longTerm) {
        H265D_COL_MV &c = Col(1, x, y);
        c = {};
        c.predFlag[0] = 1;
        c.mv[0][0] = mvx;
        c.poc[0] = refPoc;
        c.longTerm[0] = longTerm;
    };
    setCol(16, 64, 100, 8, 0);  // bottom-right of a unit at (0, 48) 16x16: the next CTB row
    setCol(0, 48, 64, 8, 0);    // its centre block
    setCol(48, 32, 80, 8, 0);   // bottom-right of a unit at (32, 16) 16x16
    int16_t mv[2] = {};
    // Centre: colPic 12 -> 8 (td 4), target POC 12 from POC 16 (tb 4).
    ASSERT_EQ(TemporalMv(dec_, {0, 48, 16, 16, 0}, 0, mv, 0), 1);
    EXPECT_EQ(mv[0], 64);
    // Bottom-right in the same row, target POC 8 (tb 8): doubled.
    ASSERT_EQ(TemporalMv(dec_, {32, 16, 16, 16, 0}, 1, mv, 0), 1);
    EXPECT_EQ(mv[0], 160);
    // A long-term collocated reference against a short-term target.
    setCol(0, 48, 64, 8, 1);
    EXPECT_EQ(TemporalMv(dec_, {0, 48, 16, 16, 0}, 0, mv, 0), 0);
    // Both long-term: taken unscaled.
    SetList(0, {{12, 1, 1}, {8, 0, 2}});
    ASSERT_EQ(TemporalMv(dec_, {0, 48, 16, 16, 0}, 0, mv, 0), 1);
    EXPECT_EQ(mv[0], 64);
    // An intra collocated block gives nothing.
    Col(1, 0, 48) = {};
    EXPECT_EQ(TemporalMv(dec_, {0, 48, 16, 16, 0}, 0, mv, 0), 0);
}

// The predictor list: a left neighbour with another reference is scaled by
// the distances; without left neighbours the above one moves into the
// first place and the second is its scaled form.
TEST_F(H265MvPred, PredictorList)
{
    AtCtb(0, 0, false, false, false);
    const H265D_CU_INFO cu = Cu(16, 16, 4, PART_2Nx2N);
    const H265D_PB pb{16, 16, 16, 16, 0};
    Store(8, 16, 8, 16, Uni(40, -20, 1));  // A1 with POC 8 (distance 8)
    H265D_MV_INFO info{};
    info.predFlag[0] = 1;
    info.refIdx[0] = 0;  // POC 12 (distance 4)
    GetAmvpList(dec_, *ctu_, cu, pb, &info, 0, 0);
    EXPECT_EQ(info.mv[0][0], 20);
    EXPECT_EQ(info.mv[0][1], -10);
    // The above neighbour with the target's own reference: the second
    // entry when it differs from the left one.
    Store(16, 8, 16, 8, Uni(12, 4, 0));
    GetAmvpList(dec_, *ctu_, cu, pb, &info, 0, 1);
    EXPECT_EQ(info.mv[0][0], 12);
    // No left neighbours: B (same reference) first; then the scaled search
    // finds the same block again, equal, so the second entry is zero.
    Intra(15, 31);
    Intra(15, 32);
    GetAmvpList(dec_, *ctu_, cu, pb, &info, 0, 0);
    EXPECT_EQ(info.mv[0][0], 12);
    GetAmvpList(dec_, *ctu_, cu, pb, &info, 0, 1);
    EXPECT_EQ(info.mv[0][0], 0);
}

TEST(H265MvArithmetic, ScalingWrapAndClamp)
{
    struct Scale {
        int32_t mv, td, tb, out;
    };
    const Scale scales[] = {
        {8, 2, 1, 4},
        {-8, 2, 1, -4},
        {40, 8, 4, 20},
        {3, 1, 1, 3},
        {100, 0, 1, 100},        // a distance of 0 counts as 1
        {3000, 1, 127, 32767},   // the factor stops at 4095, the result at 16 bits
        {-3000, 1, 127, -32768},
        {100, 1, -300, -1600},   // tb clipped to -128, the factor to -4096
    };
    for (const Scale &s : scales) {
        EXPECT_EQ(ScaleMvComponent(s.mv, s.td, s.tb), s.out) << s.mv << " " << s.td << " " << s.tb;
    }
    EXPECT_EQ(MvRange(32767 + 1), -32768);
    EXPECT_EQ(MvRange(-32768 - 1), 32767);
    EXPECT_EQ(MvRange(70000), 70000 - 65536);
    // A block 200 samples left of the picture reads what one 71 left does.
    EXPECT_EQ(ClipMvZ(-4 * 200, 0, 176), -4 * 71);
    EXPECT_EQ(ClipMvZ(-4 * 200 + 3, 10, 176), -4 * 81);
    EXPECT_EQ(ClipMvZ(4 * 300, 100, 176), 4 * 83);
    EXPECT_EQ(ClipMvZ(-7, 0, 176), -7);
}

}  // namespace
