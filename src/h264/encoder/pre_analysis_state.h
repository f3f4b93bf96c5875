// The pre-analysis state of one encoder context (see pre_analysis.h).
#ifndef DODADA_H264_ENCODER_PRE_ANALYSIS_STATE_H
#define DODADA_H264_ENCODER_PRE_ANALYSIS_STATE_H

#include <cstdint>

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

}  // namespace dodada::h264

#endif
