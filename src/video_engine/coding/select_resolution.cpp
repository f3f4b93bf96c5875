// Encoding-level selection of a sending channel.
#include "video_engine/coding/select_resolution.h"

#include <algorithm>

#include "video_engine/coding/resolution_class.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Maps a target bit rate to a level of a caller-supplied list and to a frame rate for that level.
// SetScope must come first: it stores the list and marks the current level as undecided.
// SetBitrate then lets UpdateCurListNO choose the level, asks FrameRate what the rate can sustain
// there, and clamps the results to the level's limits. FrameRate interpolates in the bit-rate
// lists once they are loaded, or otherwise derives a rate from the reference tables. Level and
// counters persist between calls, so a result depends on earlier rates. VCMQmResolutionNew only
// stores a list and a size.
constexpr int kPixelClasses = 9;
constexpr uint32_t kReferencePixels[kPixelClasses] = {56300,  130560, 225280,  307200, 405504,
                                                      691200, 921600, 1382400, 2073600};
// The bounds must stay ascending, because the class is the first bound above the pixel count.
// There is one fewer bound than classes, so a size beyond the last bound gets index 8, still
// inside the tables.
constexpr uint32_t kClassBounds[kPixelClasses - 1] = {90600, 175088, 260000, 356352, 548352, 806400, 1152000, 1920000};
constexpr uint32_t kReferenceRates[5][kPixelClasses] = {
    {420, 580, 735, 900, 1050, 1145, 1488, 2200, 3200},
    {293, 422, 592, 1020, 1360, 2100, 2040, 3000, 4300},
    {64, 128, 512, 600, 1000, 1300, 1500, 1900, 2700},
    {350, 480, 640, 700, 800, 985, 1180, 1635, 2250},
    {315, 435, 570, 670, 710, 835, 1024, 1365, 1536},
};
constexpr int64_t kSameRateHoldMs = 6000;
// Tested with >= while kUpSteps is tested with >, so both ordinary thresholds are met at a count
// of seven.
constexpr uint32_t kDownSteps = 7;
constexpr uint32_t kUpSteps = 6;
// Favourable evaluations a step up waits for when the rate also clears the
// level after the next one: a call that starts low on a wide link climbs
// the levels in a few seconds each instead of seven, while its estimate
// runs far ahead of what the small level sends.
constexpr uint32_t kFarUpSteps = 2;

uint32_t Truncate(double v)
{
    // Written as a negated comparison so that NaN also gives 0. Together with the upper clamp it
    // keeps the cast in range, since converting an out-of-range double to an unsigned integer is
    // undefined.
    if (!(v > 0.0)) {
        return 0;
    }
    return static_cast<uint32_t>(std::min(v, 4294967295.0));
}

}  // namespace

ResolutionLevelSelector::ResolutionLevelSelector()
    : listSize_(0),
      widthList_{},
      heigthList_{},
      minFrameRate_{},
      maxFrameRate_{},
      minBitRate_{},
      maxBitRate_{},
      curListNO_(0),
      upCount_(0),
      downCount_(0),
      inputHeight_(0),
      inputWidth_(0),
      holdEnabled_(0),
      useBitRateLists_(0),
      outWidth_(0),
      outHeight_(0),
      outFrameRate_(0),
      columnFlagA_(0),
      modeFlag_(0),
      columnFlagB_(0),
      forceUp_(0),
      lastChangeMs_(0),
      nowMs_(0),
      lastBitRate_(0),
      bitRate_(0)
{
}

void ResolutionLevelSelector::SetScope(const ResolutionLevelScope &scope, uint32_t inputWidth, uint32_t inputHeight)
{
    listSize_ = std::min(scope.listSize, kResolutionLevelMax);
    std::copy_n(scope.widthList, kResolutionLevelMax, widthList_);
    std::copy_n(scope.heigthList, kResolutionLevelMax, heigthList_);
    std::copy_n(scope.minFrameRate, kResolutionLevelMax, minFrameRate_);
    std::copy_n(scope.maxFrameRate, kResolutionLevelMax, maxFrameRate_);
    std::copy_n(scope.minBitRate, kResolutionLevelMax, minBitRate_);
    std::copy_n(scope.maxBitRate, kResolutionLevelMax, maxBitRate_);
    inputWidth_ = inputWidth;
    inputHeight_ = inputHeight;
    useBitRateLists_ = 1;
    // One past the last level means undecided; the next UpdateCurListNO then picks a starting
    // level from the rate alone, without waiting for the counters.
    curListNO_ = listSize_;
}

uint32_t ResolutionLevelSelector::ReferenceBitrate(uint32_t width, uint32_t height) const
{
    int cls = ResolutionPixelClass(width, height, kClassBounds, kPixelClasses - 1);
    int column = (modeFlag_ != 1) ? (columnFlagA_ == 1 ? 2 : 0) : (columnFlagB_ == 1 ? 4 : 3);
    // Example: 640 x 360 is 230400 pixels, class 2, so x is 230400 / 225280, about 1.02. The scale
    // is then 1.0, and row 0 gives 735 kbit/s.
    double x = static_cast<double>(width) * height / kReferencePixels[cls];
    return Truncate(kReferenceRates[column][cls] * ResolutionRateScale(x));
}

uint32_t ResolutionLevelSelector::FrameRateForResolution(uint32_t width, uint32_t height, uint32_t kbps) const
{
    // Kilobits per frame at 30 frames per second, kept at 1 or more because it is a divisor below.
    // The branches charge more per frame as the rate falls, from 1.0 up to 1.4 times this cost.
    // With 735 kbit/s as reference it is 24: a rate of 735 gives 31 frames, while 500 lands in the
    // third branch and gives 500 / 27.6, rounded to 18.
    uint32_t per = std::max<uint32_t>(ReferenceBitrate(width, height) / 30, 1);
    double rate = kbps;
    double quotient;
    if (per * 25.0 < rate) {
        quotient = rate / per;
    } else if (per * 1.1 * 20 < rate) {
        quotient = rate / (per * 2.1 / 2);
    } else if (per * 1.2 * 15 < rate) {
        quotient = rate / (per * 2.3 / 2);
    } else if (per * 1.3 * 10 < rate) {
        quotient = rate / (per * 2.5 / 2);
    } else if (per * 1.4 * 5 < rate) {
        quotient = rate / (per * 2.7 / 2);
    } else {
        quotient = rate / (per * 1.4);
    }
    return Truncate(quotient + 0.5);
}

uint32_t ResolutionLevelSelector::FrameRateFromBitRateList(uint32_t level, uint32_t kbps) const
{
    double fMin = minFrameRate_[level];
    double fMax = maxFrameRate_[level];
    double bMin = minBitRate_[level];
    double bMax = maxBitRate_[level];
    double rate = kbps;
    // A level with a zero or empty bit-rate range answers its highest rate
    // instead of dividing by zero.
    if (rate < bMin) {
        return Truncate(rate * fMin / bMin);
    }
    // Above the range the result grows past fMax in proportion; SetBitrate clamps it later.
    if (rate > bMax) {
        return bMax > 0.0 ? Truncate(rate * fMax / bMax) : Truncate(fMax);
    }
    // A fixed-rate level has no slope to interpolate. Scaling from bMin lets the result exceed
    // fMin, which the strict comparisons in UpdateCurListNO need before they accept the level.
    if (fMin == fMax) {
        return bMin > 0.0 ? Truncate(rate * fMax / bMin) : Truncate(fMax);
    }
    // Kilobits per extra frame. For 15 to 30 frames over 600 to 1200 kbit/s it is 40, so 720
    // kbit/s gives 15 + 120 / 40 = 18.
    double step = (bMax - bMin) / (fMax - fMin);
    if (!(step > 0.0)) {
        return Truncate(fMax);
    }
    double f = fMin + (rate - bMin) / step;
    if (!(f > fMin)) {
        f = fMin + 1.0;
    }
    return Truncate(std::min(f, fMax));
}

uint32_t ResolutionLevelSelector::FrameRate(uint32_t level, uint32_t kbps) const
{
    if (useBitRateLists_ != 0) {
        return FrameRateFromBitRateList(level, kbps);
    }
    return FrameRateForResolution(widthList_[level], heigthList_[level], kbps);
}

uint32_t ResolutionLevelSelector::Scaled(uint32_t kbps, uint32_t num, uint32_t den) const
{
    if (useBitRateLists_ != 0) {
        return kbps;
    }
    // The product is formed in 64 bits so that a large rate cannot wrap before the division.
    return static_cast<uint32_t>(static_cast<uint64_t>(kbps) * num / den);
}

uint32_t ResolutionLevelSelector::UpRate(uint32_t kbps)
{
    // A larger level starts with a key frame of the larger picture, several
    // frames' worth of bits at once: stepping up at the very rate its list
    // begins at sends that burst into a link the rate just about fills, and
    // the queue it leaves brings the rate down again. A step up wants a
    // tenth more than the next level's rate, with or without the lists.
    return static_cast<uint32_t>(static_cast<uint64_t>(kbps) * 9 / 10);
}

uint32_t ResolutionLevelSelector::UpdateCurListNO(uint32_t kbps)
{
    // Needs a non-empty list, or the subtraction wraps; SetBitrate returns early for that case.
    uint32_t top = listSize_ - 1;
    if (curListNO_ >= listSize_) {
        uint32_t level = 0;
        if (inputWidth_ != 0 && inputHeight_ != 0 && listSize_ > 1) {
            // The starting level is judged at the full rate, without the UpRate margin, and the
            // climb stops at the first level that fails.
            while (level < top && FrameRate(level + 1, kbps) > minFrameRate_[level + 1]) {
                ++level;
            }
        }
        curListNO_ = level;
    }
    uint32_t cur = curListNO_;
    // An evaluation that meets neither this test nor the next leaves both counters alone, so the
    // counted evaluations need not be consecutive.
    if (FrameRate(cur, Scaled(kbps, 11, 10)) < minFrameRate_[cur]) {
        upCount_ = 0;
        downCount_ += 1;
    }
    // With a next level of 15 to 30 frames over 600 to 1200 kbit/s, a rate of 800 is judged at
    // 720, gives 18 and counts; 650 is judged at 585, gives 14 and does not.
    if (cur < top && FrameRate(cur + 1, UpRate(kbps)) > minFrameRate_[cur + 1]) {
        upCount_ += 1;
        downCount_ = 0;
    }
    if (cur > 0 && downCount_ >= kDownSteps) {
        // A drop can cross several levels in one call, ending at the first that sustains its
        // minimum or at level 0.
        while (curListNO_ > 0 && FrameRate(curListNO_, Scaled(kbps, 11, 10)) < minFrameRate_[curListNO_]) {
            curListNO_ -= 1;
        }
    }
    bitRate_ = kbps;
    nowMs_ = VcmNowMs();
    // This return sits after the step down and before the step up, so a repeated rate can still
    // lower the level but cannot raise it during the hold. The counters above have already
    // advanced.
    if (kbps == lastBitRate_ && nowMs_ - lastChangeMs_ < kSameRateHoldMs) {
        VME_TRACE(kTraceModule, kTraceWarning, 0, "m_curListNO: %d", static_cast<int>(curListNO_));
        return curListNO_;
    }
    lastBitRate_ = kbps;
    lastChangeMs_ = nowMs_;
    // The bound is checked first, because it keeps the index two levels up inside the list.
    const bool far = curListNO_ + 1 < top && FrameRate(curListNO_ + 2, UpRate(kbps)) > minFrameRate_[curListNO_ + 2];
    // forceUp_ replaces the wait but not the rate test. That test is repeated here because the
    // level may just have dropped and the count reflects earlier rates. A call climbs one level at
    // most.
    if (curListNO_ < top && (upCount_ > (far ? kFarUpSteps : kUpSteps) || forceUp_ != 0) &&
        FrameRate(curListNO_ + 1, UpRate(kbps)) > minFrameRate_[curListNO_ + 1]) {
        curListNO_ += 1;
        upCount_ = 0;
    }
    VME_TRACE(kTraceModule, kTraceWarning, 0, "m_curListNO: %d", static_cast<int>(curListNO_));
    return curListNO_;
}

void ResolutionLevelSelector::SetBitrate(uint32_t &bitRate, uint32_t &outWidth, uint32_t &outHeight,
                                         uint32_t &outFrameRate, uint32_t forceUp)
{
    if (listSize_ == 0) {
        return;
    }
    forceUp_ = forceUp;
    // Must precede the list accesses: until it has run, curListNO_ may equal listSize_, which is
    // no valid level.
    uint32_t level = UpdateCurListNO(bitRate);
    uint32_t f = FrameRate(level, bitRate);
    outWidth = widthList_[level];
    outHeight = heigthList_[level];
    // The frame rate comes from the uncapped bit rate. The maximum is applied last, so it wins if
    // a level's limits are reversed.
    outFrameRate = std::min(std::max(f, minFrameRate_[level]), maxFrameRate_[level]);
    // A level without a maximum (the quality-mode rates were never given)
    // leaves the rate alone: capping at 0 would stop the encoder.
    if (maxBitRate_[level] != 0) {
        bitRate = std::min(bitRate, maxBitRate_[level]);
    }
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    outFrameRate_ = outFrameRate;
}

VCMQmResolutionNew::VCMQmResolutionNew()
    : scope_{}, curListNO_(0), stepCount_(0), heigth_(0), width_(0), outWidth_(0), outHeight_(0)
{
}

void VCMQmResolutionNew::SetResolution(uint16_t width, uint16_t height)
{
    width_ = width;
    heigth_ = height;
    curListNO_ = static_cast<uint8_t>(scope_.listSize);
    VME_TRACE(kTraceModule, kTraceWarning, 0, "_heigth:%d, _width:%d", static_cast<int>(height),
              static_cast<int>(width));
}

void VCMQmResolutionNew::SetScope(const VCMQmScope &scope)
{
    scope_ = scope;
    // Clamped before the trace loop below uses it as its bound, which also keeps the narrowing to
    // uint8_t lossless.
    scope_.listSize = std::min<uint16_t>(scope.listSize, kResolutionLevelMax);
    curListNO_ = static_cast<uint8_t>(scope_.listSize);
    VME_TRACE(kTraceResolution, kTraceWarning, 0, "scope.listSize:%d,", static_cast<int>(scope_.listSize));
    for (uint16_t i = 0; i < scope_.listSize; ++i) {
        VME_TRACE(kTraceResolution, kTraceWarning, 0,
                  "i:%d, widthList[i]:%d, heigthList[i]:%d, minFrameRate[i]:%d, maxFrameRate[i]:%d", static_cast<int>(i),
                  static_cast<int>(scope_.widthList[i]), static_cast<int>(scope_.heigthList[i]),
                  static_cast<int>(scope_.minFrameRate[i]), static_cast<int>(scope_.maxFrameRate[i]));
    }
}

}  // namespace vme_engine
