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

}  // namespace dodada::h264

#endif
