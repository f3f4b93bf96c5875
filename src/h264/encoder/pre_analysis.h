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

namespace dodada::h264 {

constexpr int32_t kLowresBorder = 32;
constexpr int32_t kPreAHistory = 5;

struct PreAnalysisState {
    int32_t width;   // lowres
    int32_t height;
    int32_t stride;
    int32_t planeRows;
    int32_t blocksX;
    int32_t blocksY;
    uint8_t *cur;    // first visible pixel of the current lowres plane
    uint8_t *prev;   // and of the previous one
    int16_t (*mvs)[2];  // one per block, kept for the next frame's predictors
    int32_t *mbCost;    // optional
    uint8_t *mbFlag;    // optional
    int32_t longTermRef;  // the frame predicts from a long-term reference
    int64_t cost;
    double intraShare;
    double motion;
    double shareHistory[kPreAHistory];
    double motionHistory[kPreAHistory];
    double shareSum;   // last four frames
    double motionSum;
    int32_t historyCount;
    int32_t motionFlag;
    int32_t highIntra;
};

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
