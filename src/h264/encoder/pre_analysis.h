// Pre-analysis: a half-resolution ("lowres") copy of the luma, and for each
// 8x8 lowres block (one per macroblock) a full-pel motion search against the
// previous lowres picture and an intra cost. From these come the frame cost
// that drives the rate control, per-macroblock costs, the share of blocks
// cheaper as intra and the mean vector length normalised to 352x288.
#ifndef DODADA_H264_ENCODER_PRE_ANALYSIS_H
#define DODADA_H264_ENCODER_PRE_ANALYSIS_H

#include <cstddef>
#include <cstdint>

#include "h264/encoder/encoder_context.h"
#include "h264/encoder/pre_analysis_state.h"

namespace dodada::h264 {


// Lowres geometry of a working picture; bytes of one lowres plane.
void VL264E_PreALayout(PreAnalysisState *s, int32_t width, int32_t height, int32_t alignment);
size_t VL264E_PreAPlaneBytes(const PreAnalysisState *s);
// Repeats the outermost pixels 32 times around the plane.
void PlaneBorderExpand(uint8_t *first, int32_t stride, int32_t width, int32_t height);
// The current lowres plane from the working luma.
void GetLowreFrame(const KernelTable *k, const uint8_t *luma, int32_t lumaStride, PreAnalysisState *s);
// The block loop: frame cost, intra share, motion, and the per-macroblock
// costs and flags when the state has them.
void FrameCost(const EncoderContext *ctx, PreAnalysisState *s, bool intraOnly);
// Five-entry histories, the motion flag and the high-intra flag.
void VL264E_PreAHistory(PreAnalysisState *s);

}  // namespace dodada::h264

#endif
