// Reconstruction of inter and skipped coding units of a parsed CTU: the
// prediction units by partition mode, each with its motion (merge or coded
// vectors over the predictor list) stored in the motion store, the
// prediction written into the current picture (default uni- and
// bi-prediction or explicit weighting of 16-bit predictions, the vectors
// clamped to the extended border of the reference), then the residual of
// every transform unit added on top.
#ifndef DODADA_H265_RECON_H265D_INTER_PRED_H
#define DODADA_H265_RECON_H265D_INTER_PRED_H

#include <cstdint>

#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// firstTu: the CU's first TU record (each record holds its coefficient
// offset).
void InterPred(H265D_DECODER *dec, H265D_CTU_INFO *ctu, int16_t (*buf)[kInterPredBlock], const H265D_CU_INFO &cu,
               int32_t firstTu);

// The prediction units of a CU in decoding order: (x, y, width, height)
// per unit; returns their count.
int32_t PredictionUnits(const H265D_CU_INFO &cu, int32_t units[4][4]);

// Whether every weight of the slice that the unit's lists use is the
// default one (weight 1 at its denominator, offset 0, for luma and both
// chroma components). Explicit weighting with such weights gives the bytes
// of the default weighting: ((p << d) + (1 << (d + 5))) >> (d + 6) is
// (p + 32) >> 6 for one list, and the two-list sums agree likewise. Such
// units take the default path, without the 16-bit blocks and the separate
// weighting pass.
bool DefaultWeights(const H265D_SLICE_HEADER &sh, const H265D_MV_INFO &info);

}  // namespace dodada::h265dec

#endif
