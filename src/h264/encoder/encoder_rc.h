// The encoder's side of the rate control and pre-analysis: their buffers,
// the settings taken from each control record, and the per-frame steps.
#ifndef DODADA_H264_ENCODER_ENCODER_RC_H
#define DODADA_H264_ENCODER_ENCODER_RC_H

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Per-row arrays, lowres planes and per-macroblock arrays for the maximum
// picture (first context; the others share them through the byte copy).
void VL264E_InitRcBuffers(EncoderContext *ctx);
// Settings of the applied record: a full reset, or a rate-only change.
void VL264E_ApplyRcSettings(EncoderContext *ctx, bool full);
// Pre-analysis of the working input and the rate control's frame start:
// sets the frame QP. headerBits: bits already written for the frame.
void VL264E_FrameRcStart(EncoderContext *ctx, bool idr);
// The rate-control copy of each used slice context, with its rows.
void VL264E_SliceRcStart(EncoderContext *master, EncoderContext *slice);
// Merges the slice contexts' QP sums and ends the frame.
void VL264E_FrameRcEnd(EncoderContext *ctx, int32_t used);

}  // namespace dodada::h264

#endif
