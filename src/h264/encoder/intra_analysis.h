// Analysis settings of the quality levels and the intra mode decision:
// luma 16x16, 8x8 and 4x4 prediction with early exits against a cost bound, and
// chroma prediction. Costs are SADs plus lambda times the bits of the mode
// signalling.
#ifndef DODADA_H264_ENCODER_INTRA_ANALYSIS_H
#define DODADA_H264_ENCODER_INTRA_ANALYSIS_H

#include <cstdint>

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {


// The settings of the context's current control record; also selects the
// SAD-based comparison kernels of the multi-candidate slots.
void VL264E_InitAnalysis(EncoderContext *ctx);

// The analysis entry of the slice loop: lambda, forced intra refresh, and
// the decision for the slice type.
void VL264E_AnalyseMB(EncoderContext *ctx);
// Analysis of one macroblock of an I slice: chooses the type, the luma and
// chroma modes; the intra 8x8 and 4x4 candidates are kept in their backups.
void VL264E_AnalyseIMB(EncoderContext *ctx);
// Best luma intra cost under the bound, or INT32_MAX when the decision
// stopped early; sets the chosen type.
int32_t VL264E_FastILumaAnalyse(EncoderContext *ctx, int32_t bound);
int32_t VL264E_FastIChromaAnalyse(EncoderContext *ctx);
// Sets the macroblock type and its cached intra modes after the decision
// (an intra 8x8 macroblock's four modes come back from its backup).
void VL264E_IMBSaveCache(EncoderContext *ctx);
// Writes the mode of 8x8 block (0..3) into the four intra-mode cache
// positions of its 4x4 blocks, where neighbours and the writers read it.
void VL264E_SetI8x8ModeCache(MbCache *cache, int block, int mode);

// Bits of ue(v) for value v.
int32_t UeBits(uint32_t v);

}  // namespace dodada::h264

#endif
