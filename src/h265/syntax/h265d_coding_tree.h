// Coding tree parsing of the H.265 slice data: the CTU set-up (position,
// neighbour availability by slice and tile, the per-CTB slice arrays), and
// the parse of one whole CTU into its records (SAO parameters, the coding
// quadtree, coding units with their prediction units and intra modes, the
// transform tree with every coefficient block, the CU QPs and the
// picture-wide maps), ending with end_of_slice_segment_flag and
// end_of_subset_one_bit.
#ifndef DODADA_H265_SYNTAX_H265D_CODING_TREE_H
#define DODADA_H265_SYNTAX_H265D_CODING_TREE_H

#include <cstdint>

#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// CU statistics slots (the order of the output record).
enum H265D_CU_STAT {
    CU_STAT_INTRA_NXN = 0,
    CU_STAT_INTRA_8 = 1,  // then 16, 32, 64
    CU_STAT_PCM_NXN = 5,
    CU_STAT_PCM_8 = 6,
    CU_STAT_INTER_8 = 10,
    CU_STAT_SKIP_8 = 14,
};

void UpdateCTU(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrRs, int32_t ctbAddrTs);
// 0 or kH265BadSliceData (logged).
uint32_t ParseCTU(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ctbAddrTs);
// The luma intra mode of the prediction block of the CU covering (x, y).
int32_t CuLumaModeAt(const H265D_CU_INFO &cu, int32_t x, int32_t y);
// Qp'Y, Qp'Cb and Qp'Cr of a CU from the engine's QpY.
void CalCuQp(const H265D_DECODER *dec, int32_t qpY, H265D_CU_INFO *cu);

}  // namespace dodada::h265dec

#endif
