// The slice loop of one slice context: its macroblock rows cut into slices
// (by the slice byte limit and the NAL buffer), the macroblock steps and the
// screen-content re-encode.
#ifndef DODADA_H264_ENCODER_SLICE_ENCODE_H
#define DODADA_H264_ENCODER_SLICE_ENCODE_H

#include <cstdint>

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Encodes rows [firstRow, lastRow) of the context; the job function of the
// thread pool. Returns 0, or the memory code when a unit was withheld.
int64_t VL264E_EncodeSlices(void *context);

// Analyses, encodes and writes the current macroblock; *bitPos: the slice's
// bit position just before the macroblock's syntax.
void VL264E_EncodeSlices_first(EncoderContext *ctx, uint32_t *bitPos);

// Bit position in the current slice unit (with CABAC the coder's, its held
// bits included).
int64_t VL264E_SliceBitPosition(const EncoderContext *ctx);

// The slice byte count that cuts a slice in front of the macroblock just
// written (macroblocks: those the slice held before it).
bool VL264E_SliceCutNeeded(const EncoderContext *ctx, uint32_t sliceBytes, int32_t macroblocks, int32_t sliceNum);

}  // namespace dodada::h264

#endif
