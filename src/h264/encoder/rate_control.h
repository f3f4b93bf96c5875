// Rate control: turns the bit-rate, frame-rate and peak settings into a QP
// for every frame and macroblock. Frame sizes are predicted from the
// pre-analysis cost with self-correcting linear predictors, the long-term
// average follows a complexity-to-bits ratio, and a virtual buffer of five
// seconds of the target rate bounds each frame. Type 0 plans each frame from
// a one-second sliding window and nudges the QP row by row against the plan;
// type 1 blends target and peak rates by motion; type 2 corrects the QP row
// by row against the buffer with per-row predictors.
//
// The state is plain data (it is copied byte for byte into every slice
// context); the per-row arrays live in one block the caller provides.
#ifndef DODADA_H264_ENCODER_RATE_CONTROL_H
#define DODADA_H264_ENCODER_RATE_CONTROL_H

#include <cstddef>
#include <cstdint>

namespace dodada::h264 {

constexpr int kRcRingSize = 60;
constexpr int kRcClassP = 0;
constexpr int kRcClassIdr = 2;

// Linear size predictor: bits at qscale x for cost v are
// (coeff x v + offset) / (x x count).
struct RcPredictor {
    double coeff;
    double count;
    double decay;
    double offset;
    double coeffMin;
};

// The settings the rate control takes from the control record.
struct RcSettings {
    uint32_t type;        // 0, 1 or 2
    int32_t mbWidth;
    int32_t mbHeight;
    int32_t pixels;       // of the working picture
    int32_t keyInterval;
    double frameRate;
    double bitRate;       // bit/s
    double maxBitRate;    // bit/s
    double peakRatio;
    int32_t ppDiffRatioMode;
    uint32_t skipMode;
    uint32_t desktopShare;
    uint32_t adaptQpMax;
    uint32_t minQp;       // both 0: the type's own limits
    uint32_t maxQp;
};

// One frame as the frame start sees it.
struct RcFrameInfo {
    int32_t idr;
    int32_t layers;
    int32_t nalRefIdc;
    int64_t headerBits;
    double motion;
    int64_t cost;
    uint64_t frameCounter;
    int32_t refBaseLtr;   // predicts from a long-term reference
    const int32_t *mbCosts;  // one per macroblock, raster order (may be null)
};

struct RateControl {
    uint32_t type;
    int32_t mbCount;
    int32_t mbWidth;
    int32_t mbHeight;
    int32_t pixels;
    int32_t keyInterval;
    uint32_t skipMode;
    int32_t ppDiffRatioMode;
    int32_t threads;  // slice contexts sharing the frame

    double fps;
    double rate;
    double maxRate;
    double peakRatio;
    double bitsPerFrame;
    double bufferSize;
    int64_t fill;
    double fillAvailable;
    int32_t singleFrame;
    double decay;

    int32_t windowLen;
    double windowTarget;
    double windowSum;
    double ring[kRcRingSize];
    uint64_t windowCounter;

    double cplxrSum;
    double wantedWindow;
    double peakWindow;
    double lastRateEq;
    double shortCplxSum;
    double shortCplxCount;
    double lastQscale;
    double lastQscaleClass[3];
    double accumPQp;
    double accumPNorm;
    int32_t prevClass;
    int32_t curClass;
    uint64_t frameCounter;
    int32_t firstFrameDone;
    double frameCost;
    double motion;
    int32_t refBaseLtr;

    RcPredictor pred[3];
    RcPredictor rowPred[3][2];
    RcPredictor *curRowPred;  // the class's pair, in this context's copy

    // Per-row arrays: two sets of (cost, bits, QP) that swap at frame end,
    // all six in one block of rowCapacity entries each.
    double *rowBlock;
    double *rowCost;
    double *rowBits;
    double *rowQp;
    double *prevRowCost;
    double *prevRowBits;
    double *prevRowQp;
    int32_t prevRowClass;
    int32_t rowCapacity;

    // QP limits.
    double floorQp;
    double ceilQp;
    int32_t callerLimits;
    uint32_t callerMin;
    uint32_t callerMax;
    int64_t lastFrameCost;  // type 0 ceiling rule
    double stillness;       // type 1 screen content

    double plannedBits;
    double predictedBits;
    double maxFrameSize;
    double qpFloat;
    int32_t qpInt;
    double qpSum;
    double unconstrainedQp;

    // This slice context's rows [firstRow, lastRow) and their bit plan.
    int32_t firstRow;
    int32_t lastRow;
    double contextPlanned;
    double contextRemaining;

    int64_t lastBits;
    int64_t lastIBits;
    int64_t lastPBits;
    int32_t lastClass;
};

double RcQscale(double qp);
double RcQp(double qscale);

// Bytes of the per-row block for pictures up to maxRows rows or columns.
size_t VL264E_RcRowBytes(int32_t maxRows);
// Points the per-row arrays into rows (VL264E_RcRowBytes(maxRows) bytes,
// zeroed) and sets the macroblock QP sum to 12.
void VL264E_InitRc(RateControl *rc, void *rows, int32_t maxRows);
// Full reset: every initial value, the rates with a full buffer reset and
// the QP limits of the type or the caller.
void VL264E_ResetRc(RateControl *rc, const RcSettings *s);
// Rates, buffer size, window and skip mode; with reset the buffer fill
// restarts at half the buffer. Alone it is the rate-only change, which keeps
// predictors, complexity sums and fill.
void VL264E_SetBitRate(RateControl *rc, int32_t reset, const RcSettings *s);
// The QP limits of the type, or the caller's.
void VL264E_RcSetLimits(RateControl *rc, const RcSettings *s);

// Per-frame limits after the pre-analysis. Type 0: the ceiling, raised for
// one frame after a cost jump. Type 1 (GetQpLimit): floor and ceiling from
// the intra share, motion flag and, for screen content, stillness.
void VL264E_RcType0Ceiling(RateControl *rc, int64_t cost);
void VL264E_RcType1Limits(RateControl *rc, const RcSettings *s, int32_t firstFrame, int64_t cost, double intraShare,
                          int32_t motionFlag);

// Frame start: the frame QP (steps 1 to 10); then the caller copies the
// state into the other slice contexts and calls VL264E_RcContextShare on
// each with its rows.
int32_t VL264E_RcFrameStart(RateControl *rc, const RcFrameInfo *info);
void VL264E_RcContextShare(RateControl *rc, int32_t firstRow, int32_t lastRow);
int32_t VL264E_RcMBStart(const RateControl *rc, int32_t isRef, double offset);
void VL264E_RcMBEnd(RateControl *rc, int64_t bits, int32_t mbX, int32_t mbY);
void VL264E_RcFrameEnd(RateControl *rc, int64_t bits);
int32_t VL264E_SetRoiParam();

// Exposed for the unit tests.
double VL264E_RcPredict(const RcPredictor *p, double qscale, double cost);
void VL264E_RcPredictorUpdate(RcPredictor *p, uint32_t type, double qscale, double cost, double bits);
double VL264E_RcRowPredictTotal(const RateControl *rc, double qp, int32_t fromRow);

}  // namespace dodada::h264

#endif
