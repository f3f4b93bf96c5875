// Motion search and luma motion compensation: the full-pel search from the
// best of a short candidate list with a small-diamond descent, the half-
// and quarter-pel steps, and the prediction of a partition at a quarter-pel
// vector from the full-pel plane and the three half-pel planes. Half-pel
// samples are interpolated on demand, only where a search or a prediction
// is about to read them, into the slice context's own half-pel planes.
#ifndef DODADA_H264_ENCODER_MOTION_SEARCH_H
#define DODADA_H264_ENCODER_MOTION_SEARCH_H

#include <cstdint>

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Vector limits of the macroblock at (mbX, mbY) of a picture of mbW x mbH
// macroblocks with the given search range in pixels; x limits only, or all.
void VL264E_SetMvLimits(MvLimits *limits, int32_t mbX, int32_t mbY, int32_t mbW, int32_t mbH, int32_t range,
                        bool withY);

// Cost of a vector through the block's centred cost pointers.
inline int32_t VL264E_MvCost(const InterBlock *b, int32_t mx, int32_t my)
{
    return static_cast<int32_t>(b->costX[mx]) + static_cast<int32_t>(b->costY[my]);
}

// Start point of the full-pel search: best of the candidates rounded down
// to full-pel and clipped to the full-pel limits, duplicates measured once.
// *result is always set to INT32_MAX.
void GetMeStartPointQPel(const EncoderContext *ctx, InterBlock *b, int32_t count, const int16_t (*cands)[2],
                         int32_t *result);
// Start point of the half-resolution search (rounded to the nearest
// full-pel; the first candidate other than (0, 0) taken at its bare SAD).
void GetMeStartPointFPel(const EncoderContext *ctx, InterBlock *b, int32_t count, const int16_t (*cands)[2]);
void DiamondSearch(const EncoderContext *ctx, InterBlock *b, int32_t iterations);
void VL264E_MeSearch(const EncoderContext *ctx, InterBlock *b, int32_t count, const int16_t (*cands)[2]);

void VL264E_SubPelRefine(EncoderContext *ctx, InterBlock *b);
void HPelDiamondSearch_FQMC(EncoderContext *ctx, InterBlock *b, int32_t iterations);
void QPelD4PointSearch(EncoderContext *ctx, InterBlock *b);

// Prediction of the partition at its vector from the planes as they stand
// (dst: stride of the reconstruction block).
void VL264E_McLuma(const EncoderContext *ctx, const InterBlock *b, uint8_t *dst);
// The same after interpolating the half-pel samples it reads.
void VL264E_McLuma_FQMC(const EncoderContext *ctx, const InterBlock *b, uint8_t *dst);
// Prediction of the whole macroblock (luma and chroma) into the
// reconstruction block, by partition code.
void VL264E_MbMcP(EncoderContext *ctx);
// Chroma prediction of a partition at a vector into the reconstruction
// block (a zero 16x16 vector copies the co-located samples).
void VL264E_McChroma(const EncoderContext *ctx, const InterBlock *b, int16_t mx, int16_t my, bool zeroShortcut);

}  // namespace dodada::h264

#endif
