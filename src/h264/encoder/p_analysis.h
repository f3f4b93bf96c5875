// The P-macroblock decision: vector prediction, the P-skip vector and
// probe, the candidate list of the motion search (spatial and temporal),
// the search over the active references with their costs, the comparison
// with intra, the sub-pel refinement and the choice of the 8x8 transform;
// and the step that stores the decision into the macroblock state and the
// neighbour cache.
#ifndef DODADA_H264_ENCODER_P_ANALYSIS_H
#define DODADA_H264_ENCODER_P_ANALYSIS_H

#include <cstdint>

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Squared lambda by QP, scaled by 64.
int32_t VL264E_Lambda2(int32_t qp);

// Bits a reference index costs with the given number of active
// references: none for one, one for two, else those of ue(ref).
int32_t VL264E_RefCostBits(int32_t active, int32_t ref);

// Fixed fields of the nine partition records.
void VL264E_InitInterBlock(EncoderContext *ctx);

// Predictor of a 16x16 partition on reference ref from the cache.
void VL264E_Get16x16MVP(const MbCache *cache, int32_t ref, int16_t out[2]);
// Predictor of any partition record; stored in the record.
void VL264E_GetMVP(const EncoderContext *ctx, int32_t ref, InterBlock *b);
// Candidates of the search on reference ref (at most ten); returns the count.
int32_t GetCandidateMvs(const EncoderContext *ctx, const int16_t mvp[2], int32_t ref, int16_t (*list)[2]);

// 1 when the macroblock may be coded as P skip.
int32_t VL264E_ProbeSkipMbP(EncoderContext *ctx);
// The skip prediction (luma and chroma) in the reconstruction block.
void VL264E_CopySkipRecData(EncoderContext *ctx);
// 1: inter (skip or 16x16); 0: intra won.
int32_t VL264E_AnalysePMB(EncoderContext *ctx);
// Stores the decided mode of a P-slice macroblock in the state and cache.
void VL264E_PMBSaveCache(EncoderContext *ctx, int32_t isInter);

// Points the 16x16 record at reference ref of the frame.
void VL264E_PointBlockAtRef(EncoderContext *ctx, InterBlock *b, int32_t ref);

}  // namespace dodada::h264

#endif
