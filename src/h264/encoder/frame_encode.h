// The body of IVL264E_Encode once its checks have passed: one frame through
// the encoder.
#ifndef DODADA_H264_ENCODER_FRAME_ENCODE_H
#define DODADA_H264_ENCODER_FRAME_ENCODE_H

#include <cstdint>

#include "dodada/vl264_encoder.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// 0 with the output record filled, or a failure code (0xF0102000).
uint32_t VL264E_EncodeFrame(EncoderContext *ctx, const IVL264E_INARGS *in, IVL264E_OUTARGS *out);

// The frame QP while no rate control runs: iMinQP when it equals iMaxQP,
// else 26.

// Macroblock rows [first, last) of slice context i of n over R rows.
void VL264E_SliceRows(int32_t rows, int32_t contexts, int32_t i, int32_t *first, int32_t *last);

// Re-initialisation of the frame state at every full re-initialisation.
void VL264E_SetFrame(EncoderContext *ctx);

}  // namespace dodada::h264

#endif
