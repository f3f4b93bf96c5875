// Building and tearing down an encoder instance: the first context with its
// buffers, the further slice contexts and the thread pool.
#ifndef DODADA_H264_ENCODER_ENCODER_INSTANCE_H
#define DODADA_H264_ENCODER_ENCODER_INSTANCE_H

#include <cstdint>

#include "dodada/vl264_encoder.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// After the creation checks: the whole instance, or null with *result set
// (0xF0102000) and everything released.
EncoderContext *VL264E_BuildInstance(const IVL264E_INIT_PARAM *param, uint32_t *result);
// Stops the pool and releases every slice context and all their blocks.
void VL264E_DestroyInstance(EncoderContext *ctx);

// The reference store records of both stores (the frame pipeline sizes
// their planes).
void VL264E_InitFrame(EncoderContext *ctx);

}  // namespace dodada::h264

#endif
