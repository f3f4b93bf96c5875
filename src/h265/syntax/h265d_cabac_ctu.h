// The CABAC set-up around each CTU of the H.265 slice data: before a CTU
// the context states are initialised (independent slice segment start, tile
// start, a wavefront row start of a picture one CTB wide) or restored from
// the wavefront store (other row starts), and the arithmetic decoder is
// started (slice segment start) or restarted after the previous substream
// (tile change, wavefront row start); after a CTU the states are stored
// when it is the second of its row under wavefronts.
#ifndef DODADA_H265_SYNTAX_H265D_CABAC_CTU_H
#define DODADA_H265_SYNTAX_H265D_CABAC_CTU_H

#include <cstdint>

#include "h265/syntax/h265d_cabac_engine.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// Uses the active sets, the slice header, the slice data reader (stBs) and
// the instance's wavefront store.
void CabacInit(H265D_DECODER *dec, H265D_CABAC *cabac, int32_t ctbAddrTs);
void SaveStates(H265D_DECODER *dec, const H265D_CABAC *cabac, int32_t ctbAddrTs);

}  // namespace dodada::h265dec

#endif
