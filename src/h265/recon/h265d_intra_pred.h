// Reconstruction of intra and PCM coding units of a parsed CTU: for every
// transform block in parse order the reference samples (availability by
// slice, tile and decoding order, constrained intra prediction, the
// substitution of missing samples; the row above a CTB from the line buffer
// of the CTB row above), their filter, the prediction written
// into the current picture and the residual added on top; PCM samples are
// copied from the coefficient buffer.
#ifndef DODADA_H265_RECON_H265D_INTRA_PRED_H
#define DODADA_H265_RECON_H265D_INTRA_PRED_H

#include <cstdint>

#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_zscan.h"

namespace dodada::h265dec {

// The line buffer of a CTB row for component cIdx: entry x + 1 holds the
// unfiltered sample x of the row's last sample row, for the intra
// prediction of the CTB row below.
uint8_t *LineBuffer(const H265D_DECODER *dec, int32_t cIdx, int32_t ctbRow);
// z-scan address of the minimum transform block covering luma (x, y).
int32_t CalMinTbAddr(const H265D_DECODER *dec, int32_t x, int32_t y);
// The same inside the CTB only: it orders two positions of one CTB as
// CalMinTbAddr does, without the CTB's own address (the availability
// tests ask it for every neighbour inside the current CTB).
inline int32_t CalMinTbAddrInCtb(const H265D_DECODER *dec, int32_t x, int32_t y)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const int32_t mask = (1 << sps->CtbLog2SizeY) - 1;
    const int32_t minTb = sps->Log2MinTrafoSize;
    return static_cast<int32_t>(
        ZScanInterleave(static_cast<uint32_t>((x & mask) >> minTb), static_cast<uint32_t>((y & mask) >> minTb)));
}

// The CU's first TU record and its luma coefficient offset.
void IntraPred(const H265D_DECODER *dec, H265D_CTU_INFO *ctu, const H265D_CU_INFO &cu, int32_t firstTu,
               int32_t coeffOffset);

}  // namespace dodada::h265dec

#endif
