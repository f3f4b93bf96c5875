// Residual coding and reconstruction of a macroblock: transform, quantise,
// scan into the coefficient store, dequantise and add back, and the coded
// block patterns and nonzero counts the writers read.
#ifndef DODADA_H264_ENCODER_MB_ENCODE_H
#define DODADA_H264_ENCODER_MB_ENCODE_H

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Encodes the macroblock according to its type .
void VL264E_EncodeMB(EncoderContext *ctx);
void VL264E_EncodeIntra(EncoderContext *ctx);
// One intra 4x4 block (coding order) whose prediction is already in the
// reconstruction block.
void VL264E_EncodeI4x4(EncoderContext *ctx, int block, int qp);
// One intra 8x8 block (0..3, raster order) whose prediction is already in
// the reconstruction block: 8x8 transform, quantisation, scan into the
// store, reconstruction, the block's four nonzero-count positions (1 when
// coded) and its coded block pattern bit.
void VL264E_EncodeI8x8(EncoderContext *ctx, int block, int qp);
// The parts of the filtered 8x8 edge (predict_8x8_filter's filter bits)
// each 8x8 prediction mode 0..11 reads.
extern const uint8_t VL264E_PredI8x8Neighbors[12];
// Chroma residual of both planes (inter: small residuals dropped by
// decimation, or DC only); the prediction is already in the
// reconstruction block.
void VL264E_EncodeChroma(EncoderContext *ctx, bool inter);
// Inter luma residual with the 4x4 or the 8x8 transform; the prediction is
// already in the reconstruction block.
void VL264E_EncodePBLumaDct4x4(EncoderContext *ctx);
void VL264E_EncodePBLumaDct8x8(EncoderContext *ctx);
// Number of nonzero values among n levels.
int VL264E_GetNonZeroCount(const int16_t *levels, int n);
// Limits levels to what the stream's profile can carry (see
// kCavlcMaxLevelPrefix15); nothing for profile 100.
void VL264E_LimitLevels(const EncoderContext *ctx, int16_t *levels, int n);

}  // namespace dodada::h264

#endif
