// Motion vector prediction of the H.265 decoder: the motion store of the
// current picture (one record per prediction unit in the region of its CTB
// row, found through a per-4x4 index map), the merge candidate list with
// its spatial, temporal, combined bi-predictive and zero candidates, the
// predictor list of coded vectors (AMVP), the temporal candidate from the
// collocated picture's compressed motion, and the vector wrap and clamp.
#ifndef DODADA_H265_RECON_H265D_MV_PRED_H
#define DODADA_H265_RECON_H265D_MV_PRED_H

#include <cstdint>

#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// One prediction block of a coding unit, positions in luma samples.
struct H265D_PB {
    int32_t xPb;
    int32_t yPb;
    int32_t nPbW;
    int32_t nPbH;
    int32_t partIdx;
};

// The record of the inter block covering luma (x, y) of the current picture
// (inline: the deblocking's strengths and the merge candidates read it for
// most block edges and candidates).
inline const H265D_MV_INFO *MvInfoAt(const H265D_DECODER *dec, int32_t x, int32_t y)
{
    const auto *records = reinterpret_cast<const H265D_MV_INFO *>(dec->stWork.pstMvInfo);
    int32_t index = dec->stWork.piMvIndexMap[(y >> 2) * dec->stFrame.iPicWidthIn4x4 + (x >> 2)];
    // Every block read was written in this picture; an index left by an
    // earlier sequence's geometry still stays inside the region.
    const int32_t ctbLog2 = dec->pstCurSPS->CtbLog2SizeY;
    const int32_t capacity = dec->stFrame.iPicWidthIn4x4 * ((1 << ctbLog2) >> 2);
    if (index < 0 || index >= capacity) {
        index = 0;
    }
    return &records[(y >> ctbLog2) * capacity + index];
}
// Stores the unit's record in its CTB row's region and points every 4x4
// block of the unit at it.
void StoreMvInfo(H265D_DECODER *dec, int32_t ctbRow, const H265D_PB &pb, const H265D_MV_INFO &info);

// Merge candidate merge_idx of the unit, with the bi-prediction
// restrictions of small blocks applied.
void GetMrgMv(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, const H265D_CU_INFO &cu, const H265D_PB &pb,
              int32_t mergeIdx, H265D_MV_INFO *out);
// The predictor mvp_lX_flag of list X for the unit whose refIdx[X] is set,
// written into info->mv[X].
void GetAmvpList(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, const H265D_CU_INFO &cu, const H265D_PB &pb,
                 H265D_MV_INFO *info, int32_t listX, int32_t mvpFlag);

// 1 when the record uses both lists with references of the same order
// count and equal vectors.
int32_t IdenticalMv(const H265D_DECODER *dec, const H265D_MV_INFO &info);
// The entry of the current slice's reference list X at refIdx (the first
// entry for an index outside the list).
const H265D_RPS_ENTRY &RefEntry(const H265D_DECODER *dec, int32_t listX, int32_t refIdx);

// The temporal candidate of list X for reference refIdx: 1 and the vector,
// or 0.
int32_t TemporalMv(const H265D_DECODER *dec, const H265D_PB &pb, int32_t refIdx, int16_t mv[2], int32_t listX);
// Scales one vector component by the order-count distances tb / td (both
// clipped to 8 bits; a td of 0 counts as 1).
int32_t ScaleMvComponent(int32_t mv, int32_t td, int32_t tb);

// The motion of the CTU's 16x16 blocks into the current picture's
// collocated field (the slice's reference lists give order counts).
void CompressColMv(H265D_DECODER *dec, const H265D_CTU_INFO &ctu);

// The wrap of a coded vector into signed 16 bits.
int16_t MvRange(int32_t v);
// A vector component clamped so that the reference block starts at most 71
// samples before and 7 samples after the picture (pos: the block position,
// size: the picture size, both in luma samples).
int32_t ClipMvZ(int32_t mv, int32_t pos, int32_t size);

}  // namespace dodada::h265dec

#endif
