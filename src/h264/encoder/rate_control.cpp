// Rate control (see rate_control.h).
#include "h264/encoder/rate_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dodada::h264 {

namespace {

// Chooses a QP for each frame and adjusts it row by row so that the output follows a bit rate.
// VL264E_InitRc attaches the row storage and VL264E_ResetRc sets the starting state. For a frame,
// VL264E_RcFrameStart turns cost and bit history into a qscale, VL264E_RcContextShare gives a
// range of rows its part of the bits, and VL264E_RcMBStart and VL264E_RcMBEnd serve the
// macroblocks. VL264E_RcFrameEnd then feeds the real size back into the windows, predictors and
// buffer level that the next frame start reads. The type field (0, 1 or other) selects different
// windows and constraints throughout.
constexpr double kFourQpRatio = 1.5874010519681994;
// Equals 6 * log2(1.4), the QP distance that matches the qscale factor 1.4 applied between IDR and
// P frames below.
constexpr double kIdrQpOffset = 2.9125609630214515;
// Has to match the number of arrays laid out by PointRowArrays, since VL264E_RcRowBytes sizes the
// block from it.
constexpr int32_t kRowArrays = 6;

// The upper bound is applied last, so hi wins if lo is above it. A NaN passes through unchanged.
double Clamp(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

// The coefficient and offset are decayed sums and count is their weight, so the usable value is
// coeff / count. With decay 0.5 each update halves the influence of older frames.
void SetPredictor(RcPredictor *p, double coeff, double coeffMin)
{
    p->coeff = coeff;
    p->count = 1.0;
    p->decay = 0.5;
    p->offset = 0.0;
    p->coeffMin = coeffMin;
}

bool IsIdr(const RateControl *rc)
{
    return rc->curClass == kRcClassIdr;
}

// Type 0 planned bits of a P frame, h/5 of the usual share for a layer.
double ClampPlan(double budget, double scale, double b)
{
    return Clamp(budget * scale, 0.5 * scale * b, 1.5 * scale * b);
}

void PlanFrameBits(RateControl *rc, const RcFrameInfo *info)
{
    if (rc->type != 0) {
        return;
    }
    const double b = rc->bitsPerFrame;
    const double f = rc->fps;
    if (info->idr != 0) {
        rc->plannedBits = b * rc->peakRatio;
    } else {
        // Bits still free in the window. After a rate change the sum starts at rate and the target
        // at 2 * rate, so d / f begins at exactly one average frame.
        const double d = rc->windowTarget - rc->windowSum;
        const bool ref = info->nalRefIdc != 0;
        const int32_t mode = rc->ppDiffRatioMode;
        if (info->layers == 3 && mode == 1) {
            rc->plannedBits = ClampPlan(d / f, (ref ? 6.0 : 4.0) / 5.0, b);
        } else if (info->layers == 3 && mode == 2) {
            // Shares by layer are 8/5, 6/5 and 3/5. One frame of the first two kinds and two of
            // the last add up to four average frames, so such a group keeps the rate.
            const double h = info->nalRefIdc == 2 ? 8.0 : (ref ? 6.0 : 3.0);
            rc->plannedBits = ClampPlan(d / f, h / 5.0, b);
        } else if (info->layers == 3 && mode == 3) {
            if (info->nalRefIdc == 2) {
                rc->plannedBits = Clamp(2.0 * d / f, b, 3.0 * b);
            } else if (ref) {
                rc->plannedBits = Clamp(d / f, 0.5 * b, 1.5 * b);
            } else {
                rc->plannedBits = Clamp(d / (2.0 * f), 0.25 * b, 0.75 * b);
            }
        } else {
            rc->plannedBits = Clamp(d / f, 0.5 * b, 1.5 * b);
        }
    }
    // Type 0 advances this window here with the planned size; the other types do it at frame end
    // with the average size.
    rc->wantedWindow = (rc->wantedWindow + rc->plannedBits) * rc->decay;
}

double MaxFrameSize(const RateControl *rc, const RcFrameInfo *info)
{
    const double p = std::floor(rc->maxRate / rc->fps * rc->peakRatio);
    const double a = 4.0 * rc->pixels;
    if (rc->type != 0) {
        return std::min(p, a);
    }
    // Type 0 without three layers uses the plan as its limit, so PlanFrameBits has to run before
    // this method.
    if (info->layers != 3) {
        return rc->plannedBits;
    }
    const bool ref = info->nalRefIdc != 0;
    switch (rc->ppDiffRatioMode) {
    case 1:
        return p < a ? std::floor((ref ? 6.0 * p : 4.0 * p) / 5.0) : a;
    case 2:
        return p < a ? std::floor((info->nalRefIdc == 2 ? 8.0 * p : (ref ? 6.0 * p : 3.0 * p)) / 5.0) : a;
    case 3:
        if (info->nalRefIdc == 2) {
            return p < a ? 2.0 * p : a;
        }
        if (ref) {
            return std::min(p, a);
        }
        return p < a ? std::floor(p / 2.0) : a;
    default:
        return std::min(p, a);
    }
}

// Step 4: the qscale from the blurred complexity and the windows.
double BaseQscale(RateControl *rc, double cost)
{
    const int32_t cls = rc->curClass;
    const bool fromRate = !IsIdr(rc) || rc->keyInterval == 1 || rc->prevClass == kRcClassIdr;
    if (!fromRate) {
        // An IDR after a P frame follows the average QP of recent frames instead of the rate.
        // Dividing by 1.4 puts it about 2.9 QP lower, so an average of 30 gives roughly 27.1. This
        // path leaves lastRateEq at its earlier value.
        return RcQscale(rc->accumPQp / rc->accumPNorm) / 1.4;
    }
    const double power = std::pow(rc->shortCplxSum / rc->shortCplxCount, 0.4);
    double qw = rc->lastQscaleClass[cls];
    double qp = rc->lastQscaleClass[cls];
    // A zero cost or a non-finite quotient, such as from an empty window, falls back to the last
    // qscale of this class.
    if (std::isfinite(power) && cost != 0.0) {
        // Equals power * cplxrSum / wantedWindow: more complexity raises the qscale, more wanted
        // bits lower it. The peak variant differs only in its window.
        const double w = power / (rc->wantedWindow / rc->cplxrSum);
        const double pk = power / (rc->peakWindow / rc->cplxrSum);
        if (std::isfinite(w)) {
            qw = w;
        }
        if (std::isfinite(pk)) {
            qp = pk;
        }
        rc->lastRateEq = power;
        rc->lastQscale = qw;
    }
    double q = qw;
    if (rc->refBaseLtr != 0) {
        q *= 1.2;
    }
    if (rc->type == 1) {
        // Motion blends the two estimates: 0 keeps the average-rate one, 2 takes a quarter of the
        // peak-rate one, and 8 or more uses the peak-rate one alone.
        const double m = std::min(rc->motion, 8.0);
        q = (qp * m + (8.0 - m) * q) / 8.0;
    }
    if (rc->frameCounter > 0) {
        // The ratio is 2^(4/6), so the QP moves at most 4 from the last frame of the same class.
        q = Clamp(q, rc->lastQscaleClass[cls] / kFourQpRatio, rc->lastQscaleClass[cls] * kFourQpRatio);
    }
    return q;
}

// Step 6, types 0 and 2.
double BufferConstraint(const RateControl *rc, double q, double cost)
{
    const RcPredictor *p = &rc->pred[rc->curClass];
    const double v = rc->bufferSize;
    const double fill = rc->fillAvailable;
    const bool type0 = rc->type == 0;
    const double base = type0 ? rc->plannedBits : rc->bitsPerFrame;
    double n = 2.0;
    if (rc->singleFrame != 0) {
        n = 1.0;
    } else if (type0) {
        n = rc->fps < 10.0 ? 1.5 : 1.2;
    }
    double q1 = q;
    // Below half full the qscale is raised in proportion: a quarter-full buffer gives the divisor
    // 0.5, which doubles the qscale, or 6 QP. An IDR that follows a P frame skips this.
    if ((!IsIdr(rc) || rc->prevClass == kRcClassIdr) && fill < v / 2.0) {
        q1 = q / Clamp(2.0 * fill / v, type0 ? 0.3 : 0.5, 1.0);
    }
    double s = VL264E_RcPredict(p, q1, cost);
    const double k = v >= 5.0 * rc->rate / rc->fps ? 2.0 : 1.0;
    if (s > fill / k) {
        // Predicted bits are inversely proportional to qscale, so dividing one and multiplying the
        // other by the same factor keeps them in step without a new prediction. The 0.2 bound
        // limits the rise to five times.
        const double factor = Clamp(fill / (s * k), 0.2, 1.0);
        q1 /= factor;
        s *= factor;
    }
    // Gives back quality when the raised qscale would leave the frame well under its base size.
    // The following max with q means this can only undo the increases made above.
    if (s < base / n) {
        q1 = q1 * s * n / base;
    }
    double t = std::max(q1, q);
    const double pt = VL264E_RcPredict(p, t, cost);
    if (pt > rc->maxFrameSize && rc->maxFrameSize > 0.0) {
        t = t * pt / rc->maxFrameSize;
    }
    if (IsIdr(rc) || rc->singleFrame != 0) {
        return std::max(t, q);
    }
    // Looks one frame ahead: if the buffer would pass its size and the frame is too small to
    // absorb the surplus, t is lowered so that more bits are spent. The return still keeps the
    // result at or above q.
    const double u = fill + rc->bitsPerFrame;
    const double pt2 = VL264E_RcPredict(p, t, cost);
    if (u - v > 0.0 && pt2 < u - v) {
        t = t * std::max(pt2 / (u - v), pt2 / (0.5 * v));
    }
    return std::max(q, std::max(t, q / 2.0));
}

// Step 6, type 1: against the peak-rate window.
double PeakConstraint(const RateControl *rc, double q, double cost)
{
    const RcPredictor *p = &rc->pred[rc->curClass];
    // Peak bits for a whole number of frames near one second; y - sum is what the window can still
    // take. When the sum has already passed y, the factor clamps to 0.2 and the qscale rises
    // fivefold.
    const double y = rc->maxRate * std::floor(rc->fps) / rc->fps;
    const double sum = rc->windowSum;
    const double n = rc->singleFrame != 0 ? 1.0 : 2.0;
    double q1 = q;
    if ((!IsIdr(rc) || rc->prevClass == kRcClassIdr) && sum / y > 0.5) {
        // Starts to brake once the window is over half used: at three quarters the qscale grows by
        // 1.5.
        q1 = q * Clamp(2.0 * sum / y, 1.0, 2.0);
    }
    double s = VL264E_RcPredict(p, q1, cost);
    const double k = 5.0 * rc->rate / rc->fps <= y ? 2.0 : 1.0;
    if (s > (y - sum) / k) {
        const double factor = Clamp((y - sum) / (s * k), 0.2, 1.0);
        q1 /= factor;
        s *= factor;
    }
    if (rc->bitsPerFrame / n > s) {
        q1 = q1 * s * n / rc->bitsPerFrame;
    }
    double t = std::max(q1, q);
    const double pt = VL264E_RcPredict(p, t, cost);
    if (pt > rc->maxFrameSize && rc->maxFrameSize > 0.0) {
        t = t * pt / rc->maxFrameSize;
    }
    return std::max(t, q);
}

double RowPrediction(const RateControl *rc, double qscale, int32_t row)
{
    const double cost = rc->rowCost[row];
    const double ps = VL264E_RcPredict(&rc->curRowPred[0], qscale, cost);
    if (IsIdr(rc)) {
        return ps;
    }
    const double held = rc->rowQp[row];
    if (RcQp(qscale) < held) {
        return ps + VL264E_RcPredict(&rc->curRowPred[1], qscale, cost);
    }
    const double pi = rc->prevRowCost[row];
    // The previous frame's row counts only if it has the same class and a similar cost. For a cost
    // of 1000 the old cost must lie between 500 and 1500. The result is then the mean of the
    // predictor's estimate and the old bits scaled by cost and qscale.
    if (rc->prevRowClass == rc->curClass && pi > 0.0 && std::fabs(pi - cost) < cost / 2.0) {
        const double pt = rc->prevRowBits[row] * cost / pi * RcQscale(held) / qscale;
        return (ps + pt) / 2.0;
    }
    return ps;
}

// Type 2 row correction after row `row` of this context.
void Type2RowCorrection(RateControl *rc, int32_t row)
{
    const double g = rc->rowQp[row];
    const double b = rc->contextPlanned;
    double sofar = 0.0;
    for (int32_t i = rc->firstRow; i <= row; i++) {
        sofar += rc->rowBits[i];
    }
    // With under 5 percent of the planned bits spent, there is too little evidence to correct the
    // QP.
    if (sofar < 0.05 * b) {
        return;
    }
    const double n = rc->threads > 0 ? rc->threads : 1;
    const double fill = rc->fillAvailable / n;
    const double top = rc->ceilQp + 18.0;
    // For an IDR frame b + tol equals the whole fill, while other frames may use half of the
    // slack. With a fill of 400 and a plan of 100 the limits are 400 and 250.
    const double tol = IsIdr(rc) ? fill - b : (fill - b) / 2.0;
    const double tol2 = (fill - b) / 2.0;
    auto total = [&]() { return sofar + VL264E_RcRowPredictTotal(rc, rc->qpFloat, row + 1); };
    double t = total();
    // Raises the QP in half steps, at most 4 above the finished row, while the projected total
    // overshoots the plan or drains the buffer too far. Each step predicts the remaining rows
    // again.
    while (rc->qpFloat < std::min(g + 4.0, top) &&
           (t > b + tol || fill - t < tol2 || (t > b && rc->qpFloat < rc->unconstrainedQp))) {
        rc->qpFloat += 0.5;
        t = total();
    }
    const double v = rc->bufferSize;
    // Lowers the QP if the projection is well under plan or the buffer would run over. Unless a
    // single frame fills the buffer, it does not start a step at or below the QP of the first row.
    while (rc->qpFloat > std::max(g - 4.0, rc->floorQp) &&
           (rc->qpFloat > rc->rowQp[rc->firstRow] || rc->singleFrame != 0) &&
           ((t < 0.8 * b && g >= rc->qpFloat) || t < 1.1 * (rc->bitsPerFrame / n + fill - v / n))) {
        rc->qpFloat -= 0.5;
        t = total();
    }
    const double e = std::max(1.0 / rc->mbHeight, 0.05) / n;
    const double a = rc->maxFrameSize / n;
    // The last pass may go past the 4 QP limit, up to the extended ceiling, because running out of
    // buffer or exceeding the maximum frame size weighs more than smooth quality.
    while (rc->qpFloat < top && (fill - t < rc->bitsPerFrame * e / n || a - t < a * e)) {
        rc->qpFloat += 0.5;
        t = total();
    }
}

// Points the two sets of per-row arrays into the block, the current set
// first.
void PointRowArrays(RateControl *rc)
{
    double *base = rc->rowBlock;
    const int32_t maxRows = rc->rowCapacity;
    rc->rowCost = base;
    rc->rowBits = base + maxRows;
    rc->rowQp = base + 2 * maxRows;
    rc->prevRowCost = base + 3 * maxRows;
    rc->prevRowBits = base + 4 * maxRows;
    rc->prevRowQp = base + 5 * maxRows;
}

}  // namespace

// Doubles every 6 QP: 0.85 at QP 12, 1.7 at 18, 3.4 at 24. RcQp is the inverse and needs a
// positive argument.
double RcQscale(double qp)
{
    return 0.85 * std::pow(2.0, (qp - 12.0) / 6.0);
}

double RcQp(double qscale)
{
    return 12.0 + 6.0 * std::log2(qscale / 0.85);
}

size_t VL264E_RcRowBytes(int32_t maxRows)
{
    return static_cast<size_t>(kRowArrays) * static_cast<size_t>(maxRows) * sizeof(double);
}

// Keeps the caller's pointer, so the block must hold VL264E_RcRowBytes(maxRows) bytes and outlive
// the controller. It is not cleared here; VL264E_ResetRc does that.
void VL264E_InitRc(RateControl *rc, void *rows, int32_t maxRows)
{
    rc->rowBlock = static_cast<double *>(rows);
    rc->rowCapacity = maxRows;
    PointRowArrays(rc);
    rc->qpSum = 12.0;
}

// Reads rc->type, so that must be set first, and divides by the frame rate, which must not be
// zero. A change without reset keeps the buffer level and the learned predictors but restarts the
// bit window.
void VL264E_SetBitRate(RateControl *rc, int32_t reset, const RcSettings *s)
{
    rc->fps = s->frameRate;
    rc->rate = s->bitRate;
    rc->maxRate = s->maxBitRate;
    rc->peakRatio = s->peakRatio;
    rc->ppDiffRatioMode = s->ppDiffRatioMode;
    rc->bitsPerFrame = rc->rate / rc->fps;
    rc->bufferSize = 5.0 * rc->rate;
    const double b = rc->bitsPerFrame;
    const double v = rc->bufferSize;
    // The buffer holds five seconds, so at 30 fps the second term is far below 0.15 and the decay
    // is 0.85.
    rc->decay = 1.0 - std::max(0.15, (b / v) * 0.5 * std::max(0.05, 1.5 - rc->fps * b / rc->rate));
    rc->singleFrame = v < 1.1 * b ? 1 : 0;
    const bool type0 = rc->type == 0;
    rc->windowLen = static_cast<int32_t>(type0 ? rc->fps : rc->fps * 0.5);
    // Keeps the length inside the ring and at least 1, even for frame rates below 2 that would
    // truncate to 0.
    rc->windowLen = std::clamp(rc->windowLen, 1, kRcRingSize);
    rc->windowTarget = type0 ? 2.0 * rc->rate : rc->rate;
    rc->windowSum = type0 ? rc->rate : 0.0;
    std::memset(rc->ring, 0, sizeof(rc->ring));
    rc->windowCounter = 0;
    rc->lastBits = static_cast<int64_t>(b);
    rc->lastIBits = static_cast<int64_t>(b);
    rc->lastPBits = static_cast<int64_t>(b);
    rc->skipMode = s->skipMode;
    if (reset != 0) {
        rc->fill = static_cast<int64_t>(v / 2.0);
    }
}

void VL264E_RcSetLimits(RateControl *rc, const RcSettings *s)
{
    // One non-zero value is enough to count as caller limits, and both are then stored. A range of
    // 0 to 40 is thus accepted, while 0 and 0 selects the defaults for the type.
    if (s->minQp != 0 || s->maxQp != 0) {
        rc->floorQp = s->minQp;
        rc->ceilQp = s->maxQp;
        rc->callerLimits = 1;
        rc->callerMin = s->minQp;
        rc->callerMax = s->maxQp;
        return;
    }
    rc->callerLimits = 0;
    switch (s->type) {
    case 0:
        rc->floorQp = 13.0;
        rc->ceilQp = 48.0;
        break;
    case 1:
        rc->floorQp = 0.0;
        rc->ceilQp = 51.0;
        break;
    default:
        rc->floorQp = s->pixels < 405504 ? 22.0 : 24.0;
        rc->ceilQp = 51.0;
        break;
    }
}

void VL264E_ResetRc(RateControl *rc, const RcSettings *s)
{
    rc->type = s->type;
    rc->mbWidth = s->mbWidth;
    rc->mbHeight = s->mbHeight;
    rc->mbCount = s->mbWidth * s->mbHeight;
    rc->pixels = s->pixels;
    rc->keyInterval = s->keyInterval;
    if (rc->threads < 1) {
        rc->threads = 1;
    }
    VL264E_SetBitRate(rc, 1, s);
    const bool type0 = rc->type == 0;
    // The starting complexity grows with the square root of the macroblock count, so larger
    // pictures begin at a higher qscale for the same rate.
    rc->cplxrSum = 32.140958497160376 * std::sqrt(static_cast<double>(rc->mbCount));
    rc->wantedWindow = type0 ? 0.0 : rc->bitsPerFrame;
    rc->peakWindow = type0 ? 0.0 : rc->maxRate / rc->fps;
    rc->lastRateEq = 0.0;
    rc->shortCplxSum = 0.0;
    rc->shortCplxCount = 0.0;
    rc->lastQscale = RcQscale(26.0);
    for (double &q : rc->lastQscaleClass) {
        q = RcQscale(24.0);
    }
    // Seeds the average QP at 0.24 / 0.01 = 24 with very little weight. A first entry of 30
    // already gives 30.228 / 1.0095, about 29.9.
    rc->accumPQp = 0.24;
    rc->accumPNorm = 0.01;
    // Marking the previous frame as IDR sends the first IDR through the rate formula, since there
    // is no P history to average yet.
    rc->prevClass = kRcClassIdr;
    rc->curClass = kRcClassIdr;
    rc->prevRowClass = kRcClassIdr;
    rc->frameCounter = 0;
    rc->firstFrameDone = 0;
    rc->frameCost = 0.0;
    rc->motion = 0.0;
    rc->refBaseLtr = 0;
    const double mins[3] = {0.5, 0.5, 0.75};
    for (int32_t c = 0; c < 3; c++) {
        SetPredictor(&rc->pred[c], 2.0, mins[c]);
        SetPredictor(&rc->rowPred[c][0], 0.25, 0.0625);
        SetPredictor(&rc->rowPred[c][1], 0.25, 0.0625);
    }
    rc->curRowPred = rc->rowPred[kRcClassIdr];
    // The sets swap at every frame's end, so after an odd number of frames
    // the current one is the block's second half: the whole block is cleared
    // from its start and the current set points to the first half again.
    if (rc->rowBlock != nullptr) {
        PointRowArrays(rc);
        std::memset(rc->rowBlock, 0, VL264E_RcRowBytes(rc->rowCapacity));
    }
    VL264E_RcSetLimits(rc, s);
    rc->lastFrameCost = 0;
    rc->stillness = 0.0;
    rc->plannedBits = rc->bitsPerFrame;
    rc->predictedBits = rc->bitsPerFrame;
    rc->maxFrameSize = rc->bitsPerFrame;
    rc->qpFloat = 26.0;
    rc->qpInt = 26;
    rc->unconstrainedQp = 26.0;
    rc->firstRow = 0;
    rc->lastRow = rc->mbHeight;
    rc->lastClass = kRcClassIdr;
}

void VL264E_RcType0Ceiling(RateControl *rc, int64_t cost)
{
    if (rc->type != 0) {
        return;
    }
    rc->ceilQp = rc->callerLimits != 0 ? rc->callerMax : 48.0;
    // A cost more than 1.8 times the last one lifts the default ceiling from 48 to 51 for this
    // frame. Caller limits are kept, and a stored cost of 0 after a reset disables the test.
    if (rc->lastFrameCost > 0 && static_cast<double>(cost) > 1.8 * static_cast<double>(rc->lastFrameCost)) {
        rc->ceilQp = rc->callerLimits != 0 ? rc->callerMax : std::min(rc->ceilQp + 5.0, 51.0);
    }
    rc->lastFrameCost = cost;
}

void VL264E_RcType1Limits(RateControl *rc, const RcSettings *s, int32_t firstFrame, int64_t cost, double intraShare,
                          int32_t motionFlag)
{
    if (rc->type != 1 || rc->callerLimits != 0) {
        return;
    }
    if (s->desktopShare == 0) {
        rc->floorQp = intraShare > 0.95 ? 22.0 : 26.0;
        rc->ceilQp = intraShare > 0.95 ? 44.0 : 45.0;
        return;
    }
    // Each low-cost frame adds half a QP to stillness, and one busier frame clears it. Four still
    // frames in a row lower the ceiling by 2, though never under the floor.
    if (static_cast<double>(cost) < 1.5 * rc->mbCount) {
        rc->stillness += 0.5;
    } else {
        rc->stillness = 0.0;
    }
    const int64_t interior = static_cast<int64_t>(s->mbWidth - 2) * (s->mbHeight - 2);
    const int64_t c = interior > 0 ? cost / interior : cost;
    int64_t a = 0;
    if (s->adaptQpMax == 1 && c > 200) {
        // Extra ceiling for costly content: c of 400 gives 6 - 3 = 3, and the limit of 10 is
        // reached at 867.
        a = std::min<int64_t>(c * 3 / 200 - 3, 10);
    }
    if (firstFrame != 0) {
        rc->ceilQp = 38.0 + a;
        rc->floorQp = 26.0;
    } else if (intraShare > 0.8 || c > 100) {
        rc->ceilQp = 39.0 + a;
        rc->floorQp = 31.0;
    } else if (motionFlag == 0) {
        rc->ceilQp = 39.0 + a;
        rc->floorQp = 13.0;
    } else {
        rc->floorQp = 26.0;
        rc->ceilQp = 45.0;
    }
    rc->ceilQp = std::max(rc->ceilQp - rc->stillness, rc->floorQp);
}

int32_t VL264E_RcFrameStart(RateControl *rc, const RcFrameInfo *info)
{
    // Step 1.
    rc->frameCounter = info->frameCounter;
    rc->curClass = info->idr != 0 ? kRcClassIdr : kRcClassP;
    const double cost = static_cast<double>(info->cost);
    rc->frameCost = cost;
    rc->motion = info->motion;
    rc->refBaseLtr = info->refBaseLtr;
    PlanFrameBits(rc, info);
    // Without macroblock costs each row gets 0, and VL264E_RcContextShare then divides the bits by
    // row count.
    for (int32_t r = 0; r < rc->mbHeight && r < rc->rowCapacity; r++) {
        double sum = 0.0;
        if (info->mbCosts != nullptr) {
            for (int32_t x = 0; x < rc->mbWidth; x++) {
                sum += info->mbCosts[r * rc->mbWidth + x];
            }
        }
        rc->rowCost[r] = sum;
        rc->rowBits[r] = 0.0;
    }
    rc->curRowPred = rc->rowPred[rc->curClass];
    // Step 2.
    rc->fillAvailable =
        static_cast<double>(std::min<int64_t>(rc->fill, static_cast<int64_t>(rc->bufferSize)) - info->headerBits);
    rc->maxFrameSize = MaxFrameSize(rc, info);
    // Step 3.
    const double blurred = rc->type == 0 ? cost : cost * rc->fps / 25.0;
    rc->shortCplxSum = rc->shortCplxSum * 0.5 + blurred;
    rc->shortCplxCount = rc->shortCplxCount * 0.5 + 1.0;
    // Steps 4 and 5.
    double q = BaseQscale(rc, cost);
    rc->unconstrainedQp = RcQp(q);
    // The internal QP may go 18 above the ceiling, which reaches 69 for a ceiling of 51. The
    // returned QP is limited to the ceiling itself.
    const double ceil18 = rc->ceilQp + 18.0;
    const double qmin = RcQscale(rc->floorQp);
    const double qmax = RcQscale(ceil18);
    // Step 6.
    if (cost > 0.0) {
        q = rc->type == 1 ? PeakConstraint(rc, q, cost) : BufferConstraint(rc, q, cost);
    }
    // Step 7.
    q = Clamp(q, qmin, qmax);
    rc->lastQscale = q;
    rc->lastQscaleClass[rc->curClass] = q;
    if (rc->firstFrameDone == 0) {
        // Gives later P frames a starting point 1.4 times above the first frame, so their 4 QP
        // clamp does not work from the reset value.
        rc->lastQscaleClass[kRcClassP] = q * 1.4;
        rc->firstFrameDone = 1;
    }
    rc->predictedBits = rc->singleFrame != 0 ? rc->bitsPerFrame : VL264E_RcPredict(&rc->pred[rc->curClass], q, cost);
    // Step 8.
    rc->qpFloat = Clamp(RcQp(q), rc->floorQp, ceil18);
    rc->qpInt = static_cast<int32_t>(Clamp(std::round(rc->qpFloat), 0.0, ceil18));
    rc->qpSum = 0.0;
    // Step 9.
    rc->accumPQp = rc->accumPQp * 0.95 + rc->qpFloat + (IsIdr(rc) ? kIdrQpOffset : 0.0);
    rc->accumPNorm = rc->accumPNorm * 0.95 + 1.0;
    // Comes after the constraints, which compare the previous class with the current one.
    rc->prevClass = rc->curClass;
    // Step 10.
    return static_cast<int32_t>(Clamp(rc->qpFloat + 0.5, rc->floorQp, rc->ceilQp));
}

// Call after VL264E_RcFrameStart, which fills the row costs, and with mbHeight within the row
// capacity. Bits follow cost: rows holding a third of the cost get 30000 of 90000 planned bits.
void VL264E_RcContextShare(RateControl *rc, int32_t firstRow, int32_t lastRow)
{
    rc->firstRow = firstRow;
    rc->lastRow = lastRow;
    double total = 0.0;
    double share = 0.0;
    for (int32_t r = 0; r < rc->mbHeight; r++) {
        total += rc->rowCost[r];
        if (r >= firstRow && r < lastRow) {
            share += rc->rowCost[r];
        }
    }
    const double planned = rc->type == 0 ? rc->plannedBits : rc->predictedBits;
    if (total > 0.0) {
        rc->contextPlanned = planned * share / total;
    } else {
        rc->contextPlanned = planned * (lastRow - firstRow) / std::max(rc->mbHeight, 1);
    }
    rc->contextRemaining = rc->contextPlanned;
    rc->curRowPred = rc->rowPred[rc->curClass];
}

int32_t VL264E_RcMBStart(const RateControl *rc, int32_t isRef, double offset)
{
    const double top = rc->ceilQp + 18.0;
    double o = offset;
    if (rc->qpFloat > rc->ceilQp) {
        // Above the ceiling the offset fades linearly to zero at 18 beyond it. With a ceiling of
        // 51 and a QP of 60 half of it remains.
        o = o * (top - rc->qpFloat) / 18.0;
    }
    const double q = rc->qpFloat + o - (isRef != 0 ? 0.5 : 0.0) + 0.5;
    return static_cast<int32_t>(Clamp(q, rc->floorQp, rc->ceilQp));
}

// Collects bits and QP per macroblock, and corrects the QP only at the last macroblock of a row.
// Type 1 gets no row correction, so its frame keeps one base QP.
void VL264E_RcMBEnd(RateControl *rc, int64_t bits, int32_t mbX, int32_t mbY)
{
    if (rc->skipMode == 1 || mbY < 0 || mbY >= rc->rowCapacity) {
        return;
    }
    rc->rowBits[mbY] += static_cast<double>(bits);
    rc->qpSum += rc->qpFloat;
    if (mbX != rc->mbWidth - 1 || rc->type == 1) {
        return;
    }
    rc->rowQp[mbY] = rc->qpFloat;
    if (rc->type == 0) {
        const int64_t rowsLeft = rc->lastRow - mbY;
        // An even split of the remaining bits, with this row still included because its bits are
        // subtracted afterwards. For 30000 bits and 10 rows it is 3000: under 2400 the QP drops by
        // 0.7, over 3300 it rises by 0.7.
        const double fair =
            rowsLeft > 0 ? static_cast<double>(static_cast<int64_t>(rc->contextRemaining) / rowsLeft) : 0.0;
        if (0.8 * fair > rc->rowBits[mbY]) {
            rc->qpFloat -= 0.7;
        }
        if (rc->rowBits[mbY] > 1.1 * fair) {
            rc->qpFloat += 0.7;
        }
        rc->qpFloat = Clamp(rc->qpFloat, rc->qpInt - 2.5, rc->qpInt + 4.0);
        rc->contextRemaining -= rc->rowBits[mbY];
        return;
    }
    // Updated before the correction so that the projection for the remaining rows already knows
    // this row. On the last row there is nothing left to steer.
    VL264E_RcPredictorUpdate(&rc->curRowPred[0], rc->type, RcQscale(rc->qpFloat), rc->rowCost[mbY], rc->rowBits[mbY]);
    if (mbY != rc->lastRow - 1) {
        Type2RowCorrection(rc, mbY);
    }
}

void VL264E_RcFrameEnd(RateControl *rc, int64_t bits)
{
    if (rc->skipMode == 1) {
        return;
    }
    const double b = static_cast<double>(bits);
    const double avgQp = rc->qpSum / std::max(rc->mbCount, 1);
    if (rc->lastRateEq > 0.0) {
        // Turns the real size back into a rate factor for BaseQscale. The guard avoids dividing by
        // a rate equation that has not been set.
        rc->cplxrSum = rc->decay * (rc->cplxrSum + RcQscale(avgQp) * b / rc->lastRateEq);
    }
    const double perFrame = rc->rate / rc->fps;
    const uint64_t len = static_cast<uint64_t>(rc->windowLen);
    if (rc->type != 0) {
        rc->wantedWindow = rc->decay * (rc->wantedWindow + perFrame);
        rc->peakWindow = rc->decay * (rc->peakWindow + rc->maxRate / rc->fps);
        rc->ring[rc->frameCounter % kRcRingSize] = b;
        rc->windowSum += b;
        if (rc->frameCounter >= len) {
            rc->windowSum -= rc->ring[(rc->frameCounter - len) % kRcRingSize];
        }
    } else {
        rc->peakWindow = rc->decay * (rc->peakWindow + rc->maxRate / rc->fps);
        rc->ring[rc->windowCounter % kRcRingSize] = b;
        rc->windowSum += b;
        if (rc->windowCounter >= len) {
            rc->windowSum -= rc->ring[(rc->windowCounter - len) % kRcRingSize];
        } else {
            // Until the window is full, one average frame of the starting sum is removed per real
            // frame, so the seeded amount is gradually replaced by measured sizes.
            rc->windowSum -= rc->bitsPerFrame;
        }
        rc->windowCounter++;
    }
    rc->lastBits = bits;
    rc->lastClass = rc->curClass;
    if (IsIdr(rc)) {
        rc->lastIBits = bits;
    } else {
        rc->lastPBits = bits;
    }
    // Types other than 0 skip learning from frames with less than one unit of cost per macroblock.
    if (rc->type == 0 || rc->frameCost >= rc->mbCount) {
        VL264E_RcPredictorUpdate(&rc->pred[rc->curClass], rc->type, RcQscale(avgQp), rc->frameCost, b);
    }
    // The level changes only above a minimum average QP. It loses the frame's bits, stops at 0,
    // gains one average frame and is capped at the buffer size.
    if (avgQp > (rc->type == 0 ? rc->floorQp : 20.0)) {
        const int64_t left = std::max<int64_t>(rc->fill - bits, 0) + static_cast<int64_t>(rc->bitsPerFrame);
        rc->fill = std::min<int64_t>(left, static_cast<int64_t>(rc->bufferSize));
    }
    // Swapping pointers makes this frame's rows the previous set for RowPrediction without copying
    // them.
    std::swap(rc->rowCost, rc->prevRowCost);
    std::swap(rc->rowBits, rc->prevRowBits);
    std::swap(rc->rowQp, rc->prevRowQp);
    rc->prevRowClass = rc->curClass;
}

int32_t VL264E_SetRoiParam()
{
    return 0;
}

// Dividing by count turns the decayed sums into means. A coefficient of 2 with count 1, cost 1000
// and qscale 3.4 predicts about 588 bits.
double VL264E_RcPredict(const RcPredictor *p, double qscale, double cost)
{
    return (p->coeff * cost + p->offset) / (qscale * p->count);
}

void VL264E_RcPredictorUpdate(RcPredictor *p, uint32_t type, double qscale, double cost, double bits)
{
    // Very small costs are ignored, which also keeps the divisions below away from zero.
    if (cost < 10.0) {
        return;
    }
    const double c = p->coeff / p->count;
    const double o = p->offset / p->count;
    double n = qscale * bits / cost;
    if (type == 0) {
        n = std::max((qscale * bits - o) / cost, p->coeffMin);
    }
    // A new coefficient may differ from the mean by a factor of 1.5 at most, and the rest goes
    // into the offset. With mean 2, cost 1000 and qscale * bits 4000, n is 4, clamped to 3, and
    // the offset takes 1000. If that rest is negative, the unclamped n is used with no offset.
    const double clamped = Clamp(n, c / 1.5, c * 1.5);
    const double newOffset = qscale * bits - clamped * cost;
    double addCoeff = n;
    double addOffset = 0.0;
    if (newOffset >= 0.0) {
        addCoeff = clamped;
        addOffset = newOffset;
    }
    p->coeff = p->coeff * p->decay + addCoeff;
    p->offset = p->offset * p->decay + addOffset;
    p->count = p->count * p->decay + 1.0;
}

// Sums the estimates from fromRow up to but excluding lastRow, and gives 0 if no rows are left.
double VL264E_RcRowPredictTotal(const RateControl *rc, double qp, int32_t fromRow)
{
    const double x = RcQscale(qp);
    double sum = 0.0;
    for (int32_t r = fromRow; r < rc->lastRow; r++) {
        sum += RowPrediction(rc, x, r);
    }
    return sum;
}

}  // namespace dodada::h264
