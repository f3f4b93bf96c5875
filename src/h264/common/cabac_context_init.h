// Initialisation values (m, n) of the 460 CABAC contexts of 4:2:0 frame and
// field coding with the 8x8 transform (ctxIdx 0..459), as the standard gives
// them in its tables 9-12 to 9-33: one set for I slices and one per
// cabac_init_idc for P slices. A context's initial state at slice QP q is
// clamp(((m * q) >> 4) + n, 1, 126). Contexts a slice type never uses hold
// {0, 0}. The encoder and the decoder share these.
#ifndef DODADA_H264_CABAC_CONTEXT_INIT_H
#define DODADA_H264_CABAC_CONTEXT_INIT_H

#include <cstdint>

namespace dodada::h264 {

constexpr int kCabacInitContexts = 460;

extern const int8_t CABAC_CONTEXT_INIT_I[kCabacInitContexts][2];
extern const int8_t CABAC_CONTEXT_INIT_PB[3][kCabacInitContexts][2];

}  // namespace dodada::h264

#endif
