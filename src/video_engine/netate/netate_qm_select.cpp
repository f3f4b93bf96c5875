// Resolution and frame-rate choice of the network adaptation send side.
#include "video_engine/netate/netate_qm_select.h"

#include "support/securec.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {
namespace {

// Turns an encoder bit rate into an entry of the size list and a frame rate. SetScope and
// SetResolution set the index to listSize, which makes the next SelectResolution pick a start
// entry through StartIndex. After that each report feeds a rise count and a reduce count, and the
// index moves when a count passes its limit, or upward when forced. Frame rates come through
// FrameRateFor, from the scope's rate ranges or from the pixel tables here. With motion on,
// UpdateMotion turns samples into a headroom factor, and a second index probes larger sizes
// without moving the first.
constexpr uint32_t kPixelClassLimit[8] = {90600, 175088, 260000, 356352, 548352, 806400, 1152000, 1920000};
constexpr uint32_t kReferencePixels[9] = {56300, 130560, 225280, 307200, 405504, 691200, 921600, 1382400, 2073600};
// Columns follow the pixel classes of PixelClass, so the limits, the reference pixels and these
// rates must change together.
constexpr int32_t kReferenceRate[4][9] = {
    {345, 495, 695, 810, 1600, 2100, 2400, 3000, 4300},
    {293, 422, 592, 1020, 1360, 2100, 2040, 3000, 4300},
    {64, 128, 512, 600, 1000, 1300, 1500, 1900, 2700},
    {240, 360, 480, 600, 885, 1200, 1440, 1800, 2400},
};

// The limits are exclusive: a picture of exactly 90600 pixels is class 1. Class 8 takes the rest
// and is the last column of the reference tables.
uint32_t PixelClass(uint32_t pixels)
{
    for (uint32_t k = 0; k < 8; ++k) {
        if (pixels < kPixelClassLimit[k]) {
            return k;
        }
    }
    return 8;
}

uint32_t RoundRate(double value)
{
    return value <= 0 ? 0 : static_cast<uint32_t>(value + 0.5);
}

}  // namespace

// Scales the class's reference rate by the picture's size against the reference size, then divides
// by 30 frames. 1280x720 is class 6 at a ratio of 1, so row 0 gives 2400 / 30 = 80. 800x600 is
// class 4 at a ratio of 1.18, damped to 1.065, so 1704 / 30 gives 56.
int32_t QmSelect_FrameBudget(uint32_t width, uint32_t height, uint32_t row)
{
    uint32_t pixels = width * height;
    uint32_t k = PixelClass(pixels);
    float x = static_cast<float>(pixels) / static_cast<float>(kReferencePixels[k]);
    if (x > 1.1f) {
        x = x * 0.9f < 1.5f ? x * 0.9f : 1.5f;
    } else if (x < 0.8f) {
        // The floor of 0.5 keeps tiny pictures from getting almost no budget: 160x120 would scale
        // to 0.41 and is held at 0.5.
        x = x * 1.2f > 0.5f ? x * 1.2f : 0.5f;
    } else {
        x = 1.0f;
    }
    int32_t rate = static_cast<int32_t>(static_cast<float>(kReferenceRate[row > 3 ? 0 : row][k]) * x);
    return rate / 30;
}

// The first threshold that the bit rate strictly exceeds picks the divisor. With a budget of 80,
// 2400 exceeds 25 * 80 and gives 30 fps; 1800 exceeds only 22 * 80 and gives 1800 / 84, rounded to
// 21; 1000 falls to the 7 * 80 step and gives 1000 / 108, rounded to 9.
uint32_t QmSelect_SizeFrameRate(uint32_t width, uint32_t height, uint32_t row, double c)
{
    if (width == 0 || height == 0) {
        return 0;
    }
    double a = QmSelect_FrameBudget(width, height, row);
    // Keeps the divisions below away from a zero budget.
    if (a <= 0) {
        return 0;
    }
    // Below 25 frames' worth each frame gets a larger share of the budget.
    if (25 * a < c) {
        return RoundRate(c / a);
    }
    if (22 * a < c) {
        return RoundRate(c / (1.05 * a));
    }
    if (18 * a < c) {
        return RoundRate(c / (1.15 * a));
    }
    if (13 * a < c) {
        return RoundRate(c / (1.25 * a));
    }
    if (7 * a < c) {
        return RoundRate(c / (1.35 * a));
    }
    return RoundRate(c / (1.4 * a));
}

QmSelect::QmSelect()
{
    (void)memset_s(&scope_, sizeof(scope_), 0, sizeof(scope_));
    useQmRates_ = false;
    _curListNO = 0;
    riseCount = 0;
    reduceCount = 0;
    _width = 0;
    _heigth = 0;
    motionSum_ = 0;
    motionCount_ = 0;
    raiseFactor = 0;
    avemotion = 0;
    motionEnabled_ = false;
    probeCount = 0;
    probeListNO = 0;
    probeWidth_ = 0;
    probeHeight_ = 0;
    last_ = QmResolution{0, 0, 0};
    streamMode_ = 0;
    codecType_ = 1;
}

void QmSelect::SetScope(const QmScope &scope, bool useQmRates)
{
    scope_ = scope;
    // The per-entry arrays hold kQmScopeEntries values, so a larger count would make the loops
    // here read past them.
    if (scope_.listSize > kQmScopeEntries) {
        scope_.listSize = kQmScopeEntries;
    }
    useQmRates_ = useQmRates;
    // listSize is one past the last entry and marks the index as not chosen. CurrentIndex()
    // answers this value until the next SelectResolution.
    _curListNO = scope_.listSize;
    NETATE_TRACE(8, 1, 0, "scope.listSize:%d", static_cast<int>(scope_.listSize));
    for (uint32_t i = 0; i < scope_.listSize; ++i) {
        NETATE_TRACE(8, 1, 0,
                     "i:%d, widthList[i]:%d, heigthList[i]:%d, minFrameRate[i]:%d, maxFrameRate[i]:%d, "
                     "minQmRate[i]:%u, maxQmRate[i]:%u",
                     static_cast<int>(i), scope_.widthList[i], scope_.heigthList[i], scope_.minFrameRate[i],
                     scope_.maxFrameRate[i], static_cast<unsigned>(scope_.minQmRate[i]),
                     static_cast<unsigned>(scope_.maxQmRate[i]));
    }
}

// Leaves the chosen index and the rise and reduce counts alone; the codec takes effect through
// TableRow at the next rate lookup.
void QmSelect::SetCodecAndMotion(int32_t codecType, bool motionEnabled)
{
    codecType_ = codecType;
    motionEnabled_ = motionEnabled;
    motionSum_ = 0;
    motionCount_ = 0;
    raiseFactor = 0;
    probeCount = 0;
    probeListNO = 0;
    probeWidth_ = 0;
    probeHeight_ = 0;
}

void QmSelect::SetStreamMode(int32_t streamMode)
{
    streamMode_ = streamMode;
}

void QmSelect::SetResolution(uint16_t width, uint16_t height)
{
    _width = width;
    _heigth = height;
    _curListNO = scope_.listSize;
    NETATE_TRACE(8, 1, 0, "_width:%d, _heigth:%d", _width, _heigth);
}

void QmSelect::AddMotionSample(int32_t value)
{
    motionSum_ += value;
    motionCount_ += 1;
}

// Codec type 2 takes row 3 whatever the stream mode is; the mode matters for the other codec
// types.
uint32_t QmSelect::TableRow() const
{
    if (codecType_ == 2) {
        return 3;
    }
    return streamMode_ == 1 ? 2 : 0;
}

// Inside the range the rate is interpolated; outside it the cost per frame of the nearer end is
// used. With 10 to 30 fps over 200 to 1000 kbit/s, 600 gives 400 / 40 + 10 = 20 fps, 100 gives 5
// and 1500 gives 45. Results outside the entry's limits are left for Clamp.
uint32_t QmSelect::RangeFrameRate(uint32_t i, double c) const
{
    double minFR = scope_.minFrameRate[i];
    double maxFR = scope_.maxFrameRate[i];
    double minQm = scope_.minQmRate[i];
    double maxQm = scope_.maxQmRate[i];
    double perFrame = 0;
    double fps = 0;
    if (c < minQm) {
        perFrame = minFR > 0 ? minQm / minFR : 0;
        fps = perFrame > 0 ? c / perFrame : 0;
    } else if (c > maxQm) {
        perFrame = maxFR > 0 ? maxQm / maxFR : 0;
        fps = perFrame > 0 ? c / perFrame : 0;
    } else if (minFR != maxFR) {
        perFrame = (maxQm - minQm) / (maxFR - minFR);
        double l = perFrame > 0 ? (c - minQm) / perFrame + minFR : maxFR;
        double whole = static_cast<double>(static_cast<int64_t>(l));
        // At least one above the minimum, because StartIndex and the step up demand a rate
        // strictly above minFrameRate. Without it a bit rate of exactly minQm could not reach the
        // entry.
        double chosen = whole > minFR ? whole : minFR + 1;
        fps = chosen < maxFR ? chosen : maxFR;
    } else {
        perFrame = minFR > 0 ? minQm / minFR : 0;
        fps = perFrame > 0 ? c / perFrame : 0;
    }
    // A byte: a rate beyond 255 frames per second stays at 255.
    uint32_t result = fps <= 0 ? 0 : (fps >= 255 ? 255u : static_cast<uint32_t>(fps));
    NETATE_TRACE(7, 3, 0, "index:%u, fPerFrameSize:%f,minFR:%u,maxFR:%u,nFrameRate:%u", i, perFrame,
                 static_cast<unsigned>(minFR), static_cast<unsigned>(maxFR), result);
    return result;
}

uint32_t QmSelect::FrameRateFor(uint32_t i, double c, bool sizeRuleOnly) const
{
    if (useQmRates_ && !sizeRuleOnly) {
        return RangeFrameRate(i, c);
    }
    return QmSelect_SizeFrameRate(scope_.widthList[i], scope_.heigthList[i], TableRow(), c);
}

// Climbs from the smallest entry while the next one gets more than its minimum rate, and stops at
// the first that does not, so later entries are not tried. An unset capture size gives entry 0.
uint32_t QmSelect::StartIndex(double c, bool sizeRuleOnly) const
{
    uint32_t index = 0;
    if (_width == 0 || _heigth == 0) {
        return 0;
    }
    for (uint32_t i = 0; i + 1 < scope_.listSize; ++i) {
        if (scope_.minFrameRate[i + 1] >= FrameRateFor(i + 1, c, sizeRuleOnly)) {
            break;
        }
        index = i + 1;
    }
    return index;
}

// The maximum is applied last and wins if an entry's minimum is above it.
uint32_t QmSelect::Clamp(uint32_t i, uint32_t fps) const
{
    uint32_t value = fps > scope_.minFrameRate[i] ? fps : scope_.minFrameRate[i];
    return value < scope_.maxFrameRate[i] ? value : scope_.maxFrameRate[i];
}

void QmSelect::UpdateMotion(int32_t encBitrate, bool *evaluated)
{
    *evaluated = false;
    // An evaluation needs at least 16 samples; until then the sum and the factor stand.
    if (!motionEnabled_ || motionCount_ <= 15) {
        return;
    }
    avemotion = static_cast<float>(motionSum_) / static_cast<float>(motionCount_);
    motionSum_ = 0;
    motionCount_ = 0;
    *evaluated = true;
    // Still pictures earn headroom for a larger size; busy ones lose it.
    if (avemotion < 0.5f) {
        // Each band has its own bound, and the bound can also pull the factor over: an average of
        // 0.7 takes a factor of 3.8 down to 3.0, while an average of 1.2 takes 0.2 up to 1.0.
        raiseFactor = raiseFactor + 0.4f < 4.0f ? raiseFactor + 0.4f : 4.0f;
    } else if (avemotion < 1.0f) {
        raiseFactor = raiseFactor + 0.3f < 3.0f ? raiseFactor + 0.3f : 3.0f;
    } else if (avemotion < 1.5f) {
        raiseFactor = raiseFactor - 0.5f > 1.0f ? raiseFactor - 0.5f : 1.0f;
    } else if (avemotion <= 2.0f) {
        raiseFactor = raiseFactor - 1.0f > 0.5f ? raiseFactor - 1.0f : 0.5f;
    } else {
        raiseFactor = raiseFactor - 2.0f > 0.0f ? raiseFactor - 2.0f : 0.0f;
    }
    NETATE_TRACE(7, 1, 0, "encBitrate %d,avemotion %f,raisecnt %f", encBitrate, static_cast<double>(avemotion),
                 static_cast<double>(raiseFactor));
}

int32_t QmSelect::SelectResolution(int32_t encBitrate, uint32_t *width, uint32_t *height, uint32_t *frameRate,
                                   bool bForceAdjust)
{
    if (width == nullptr || height == nullptr || frameRate == nullptr || scope_.listSize == 0) {
        return 1;
    }
    double d = encBitrate;
    // The size rule judges a step down with 10 percent more bit rate and a step up with 10 percent
    // less, so a rate near a border does not flip the size. The rate ranges are used without this
    // margin.
    double down = useQmRates_ ? d : 1.1 * d;
    double up = useQmRates_ ? d : 0.9 * d;
    if (_curListNO >= scope_.listSize) {
        _curListNO = StartIndex(d, false);
        NETATE_TRACE(8, 1, 0, "_curListNO:%d", static_cast<int>(_curListNO));
    }
    bool evaluated = false;
    UpdateMotion(encBitrate, &evaluated);

    uint32_t last = scope_.listSize - 1;
    uint32_t c = _curListNO;
    // A report that meets neither this test nor the next leaves both counts as they are, so the
    // seven reports for a step need not be consecutive.
    if (FrameRateFor(c, down, false) < scope_.minFrameRate[c]) {
        riseCount = 0;
        reduceCount = static_cast<uint8_t>(reduceCount + 1);
    }
    if (c < last && FrameRateFor(c + 1, up, false) > scope_.minFrameRate[c + 1]) {
        riseCount = static_cast<uint8_t>(riseCount + 1);
        reduceCount = 0;
    }
    uint32_t n = c;
    if (reduceCount > 6) {
        // May drop several entries at once, down to the first that holds its minimum rate or to
        // entry 0.
        while (n > 0 && FrameRateFor(n, down, false) < scope_.minFrameRate[n]) {
            --n;
        }
    }
    // Moves up by one entry at most. bForceAdjust skips the count but not the rate test, so a
    // forced call still keeps the size if the next one cannot be carried.
    if (n < last && (riseCount > 6 || bForceAdjust) && FrameRateFor(n + 1, up, false) > scope_.minFrameRate[n + 1]) {
        riseCount = 0;
        ++n;
    }
    _curListNO = n;

    last_.width = scope_.widthList[n];
    last_.height = scope_.heigthList[n];
    // Uses the plain bit rate; the margins serve the step decisions alone.
    last_.frameRate = Clamp(n, FrameRateFor(n, d, false));
    NETATE_TRACE(7, 1, 0,
                 "bForceAdjust:%d, encBitrate:%5d, curListNO:%d, width:%d, height:%d, frameRate:%2d, "
                 "riseCount:%d, reduceCount:%d",
                 bForceAdjust ? 1 : 0, encBitrate, static_cast<int>(n), static_cast<int>(last_.width),
                 static_cast<int>(last_.height), static_cast<int>(last_.frameRate), riseCount, reduceCount);
    if (!motionEnabled_) {
        *width = last_.width;
        *height = last_.height;
        *frameRate = last_.frameRate;
        return 0;
    }

    // The probe: with the motion headroom a larger size may still reach the
    // basic frame rate; it is proposed after five evaluations in a row.
    if (probeListNO < _curListNO) {
        probeListNO = _curListNO;
    }
    double boosted = (static_cast<double>(raiseFactor) + 1.0) * d;
    uint32_t candidate = last_.frameRate;
    // Walks from the largest entry down to the current one and stops at the first that reaches the
    // basic frame rate with the boosted bit rate. A factor of 0.4 turns 1000 kbit/s into 1400.
    for (uint32_t i = last + 1; i-- > _curListNO;) {
        uint32_t v = FrameRateFor(i, boosted, false);
        if (v >= last_.frameRate) {
            // Moving down to what is reachable is immediate. Moving up takes five evaluated
            // reports and goes one entry, even if entry i is further away.
            if (probeListNO >= i) {
                probeListNO = i;
                probeCount = 0;
            } else if (evaluated) {
                probeCount = static_cast<uint8_t>(probeCount + 1);
                if (probeCount >= 5) {
                    probeListNO += 1;
                    probeCount = 0;
                }
            }
            probeWidth_ = scope_.widthList[probeListNO];
            probeHeight_ = scope_.heigthList[probeListNO];
            candidate = v;
            break;
        }
        // Even the current entry can miss the target, since Clamp may have lifted last_.frameRate
        // to the entry's minimum. The basic choice is then answered and the probe starts over.
        if (i == _curListNO) {
            probeCount = 0;
            probeListNO = _curListNO;
            probeWidth_ = static_cast<uint16_t>(last_.width);
            probeHeight_ = static_cast<uint16_t>(last_.height);
            candidate = last_.frameRate;
        }
    }
    *width = probeWidth_;
    *height = probeHeight_;
    *frameRate = Clamp(probeListNO, candidate);
    NETATE_TRACE(7, 1, 0,
                 "bForceAdjust:%d, encBitrate:%5d, curListNO:%d, width:%d, height:%d, frameRate:%2d, riseCount:%d",
                 bForceAdjust ? 1 : 0, static_cast<int>(boosted), static_cast<int>(probeListNO), probeWidth_,
                 probeHeight_, static_cast<int>(*frameRate), probeCount);
    return 0;
}

// Before the first successful selection this answers 0 with an all-zero result.
int32_t QmSelect::GetSelectResolution(QmResolution *out) const
{
    if (out == nullptr) {
        NETATE_TRACE(2, 0, 0, "NULL ==pResolution");
        return 1;
    }
    *out = last_;
    return 0;
}

uint32_t QmSelect::PredictFrameSize(int32_t bitrate) const
{
    if (scope_.listSize == 0) {
        return 0;
    }
    double g = bitrate;
    uint32_t c = _curListNO >= scope_.listSize ? StartIndex(g, true) : _curListNO;
    uint32_t last = scope_.listSize - 1;
    bool k = FrameRateFor(c, 1.1 * g, true) < scope_.minFrameRate[c];
    bool q = c < last && FrameRateFor(c + 1, 0.9 * g, true) > scope_.minFrameRate[c + 1];
    // Works out on local values what this report would do to the two counts: a possible rise
    // clears the reduce count, and a rate that is too low clears the rise count.
    uint32_t downCount = q ? 0u : static_cast<uint32_t>(reduceCount) + (k ? 1u : 0u);
    uint32_t upCount = (q ? 1u : 0u) + (k ? 0u : static_cast<uint32_t>(riseCount));
    if (downCount > 6 && c > 0) {
        while (c > 0 && FrameRateFor(c, 1.1 * g, true) < scope_.minFrameRate[c]) {
            --c;
        }
    }
    if (upCount > 12) {
        while (c < last && FrameRateFor(c + 1, 0.9 * g, true) > scope_.minFrameRate[c + 1]) {
            ++c;
        }
    }
    uint32_t f = Clamp(c, FrameRateFor(c, g, true)) & 0xFFu;
    // Guards the division; the rate has been cut to its low byte and can be zero.
    if (f == 0) {
        return 0;
    }
    // 1 kbit/s is 125 bytes per second, so 2400 kbit/s at 30 fps gives 10000 bytes per frame.
    return static_cast<uint32_t>(g * 125 / f);
}

}  // namespace vme_v_netate
