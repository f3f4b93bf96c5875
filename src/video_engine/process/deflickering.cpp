// Removal of the brightness beat that lights on 100 Hz or 120 Hz mains give
// camera frames.
#include "video_engine/process/deflickering.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Quantile probabilities in Q11 (0.05, 0.1, 0.2 ... 0.9, 0.95, 0.97).
constexpr uint16_t kProbUW16[VPMDeflickering::kNumProbs] = {102,  205,  410,  614,  819,  1024,
                                                            1229, 1434, 1638, 1843, 1946, 1987};
// Blend weights of the target levels in Q15 (0.5 rising to 1.0).
constexpr uint16_t kWeightUW16[VPMDeflickering::kNumQuants - 5] = {16384, 18432, 20480, 22528, 24576,
                                                                   26624, 28672, 30720, 32768};
// Means differing from the buffer mean by less than 10 luma levels (Q4)
// count as no state.
constexpr int32_t kZeroCrossingDeadzone = 10 << 4;
// 100 Hz and 120 Hz in Q4, matched within 2.5 Hz; aliases above this stop
// the search.
constexpr int32_t kFlicker100Hz = 1600;
constexpr int32_t kFlicker120Hz = 1920;
// A match needs a distance below 40, so 1561 to 1639 passes as 100 Hz and 1881 to 1959 as 120 Hz.
// The two bands do not overlap.
constexpr int32_t kFlickerTolerance = 40;
// 1920 + 40 - 1, the largest alias that can still match.
constexpr int32_t kMaxAliasQ4 = 1959;
// Q4 rates: frames at 32 per second or more are never judged.
constexpr int32_t kMaxFrameRateQ4 = 512;

// Signed 32-bit division that gives 0 for a zero divisor.
int32_t DivideOrZero(int64_t numerator, int32_t denominator)
{
    return denominator == 0 ? 0 : static_cast<int32_t>(numerator / denominator);
}

}  // namespace

// A cleared record has numPixels 0, which ProcessFrame refuses, so fresh stats must be gathered
// before the next call.
void ClearFrameStats(FrameStats &stats)
{
    (void)memset_s(stats.hist, sizeof(stats.hist), 0, sizeof(stats.hist));
    stats.mean = 0;
    stats.sum = 0;
    stats.numPixels = 0;
    stats.subSamplWidth = 0;
    stats.subSamplHeight = 0;
}

VPMDeflickering::VPMDeflickering() : _id(0)
{
    Reset();
}

// Fills every history row with the quantiles of an evenly spread picture, for example (1024 * 255
// + 1024) >> 11 = 128 for the median. The minimum and maximum search of the first corrected frames
// therefore meets plausible levels instead of zeros.
void VPMDeflickering::Reset()
{
    _meanBufferLength = 0;
    _detectionState = 0;
    _frameRate = 0;
    (void)memset_s(_meanBuffer, sizeof(_meanBuffer), 0, sizeof(_meanBuffer));
    (void)memset_s(_timestampBuffer, sizeof(_timestampBuffer), 0, sizeof(_timestampBuffer));
    _quantHistUW8[0][0] = 0;
    for (int i = 0; i < kNumProbs; ++i) {
        _quantHistUW8[0][i + 1] = static_cast<uint8_t>((kProbUW16[i] * 255 + 1024) >> 11);
    }
    _quantHistUW8[0][kNumQuants - 1] = 255;
    for (int row = 1; row < kFrameHistorySize; ++row) {
        (void)memcpy_s(_quantHistUW8[row], kNumQuants, _quantHistUW8[0], kNumQuants);
    }
}

// Pushes the frame's mean and time stamp to the front of the buffers and sets the window
// DetectFlicker looks at to about one second of frames. The caller must have ruled out numPixels
// 0, which is a divisor here.
int32_t VPMDeflickering::PreDetection(uint32_t timeStamp, const FrameStats &stats)
{
    const uint32_t mean = (stats.sum * 16U) / stats.numPixels;
    for (int i = kMeanBufferLength - 1; i > 0; --i) {
        _meanBuffer[i] = _meanBuffer[i - 1];
        _timestampBuffer[i] = _timestampBuffer[i - 1];
    }
    _meanBuffer[0] = mean;
    _timestampBuffer[0] = timeStamp;

    // 31 intervals of 90 kHz ticks, x 16.
    int32_t rate = 0;
    // A time stamp of 0 marks an unused slot. At 30 frames per second the full buffer spans 31 *
    // 3000 = 93000 ticks, and 44640000 / 93000 = 480, which is 30 in Q4. Until the buffer is full,
    // the last two frames give the rate.
    if (_timestampBuffer[kMeanBufferLength - 1] != 0) {
        rate = DivideOrZero(44640000,
                            static_cast<int32_t>(_timestampBuffer[0] - _timestampBuffer[kMeanBufferLength - 1]));
    } else if (_timestampBuffer[1] != 0) {
        rate = DivideOrZero(1440000, static_cast<int32_t>(_timestampBuffer[0] - _timestampBuffer[1]));
    }
    if (rate >= kMaxFrameRateQ4) {
        _meanBufferLength = 0;
        return -1;
    }
    // A rate of 0 (or one from time stamps running backwards) judges nothing.
    _meanBufferLength = rate <= 0 ? 1 : static_cast<uint32_t>(rate / 16);

    const uint32_t length = _meanBufferLength;
    // The rate is measured again over just the window. The limit above keeps length at 31 or less,
    // so the index stays inside the buffers.
    if (length >= 2 && _timestampBuffer[length - 1] != 0) {
        _frameRate = DivideOrZero(static_cast<int64_t>(length - 1) * 1440000,
                                  static_cast<int32_t>(_timestampBuffer[0] - _timestampBuffer[length - 1]));
    } else if (_timestampBuffer[1] != 0) {
        _frameRate = DivideOrZero(1440000, static_cast<int32_t>(_timestampBuffer[0] - _timestampBuffer[1]));
    } else {
        _frameRate = rate;
    }
    return 0;
}

// Counts how often the mean luma swings across its average, turns that into a beat frequency, and
// tests whether a 100 Hz or 120 Hz light sampled at the frame rate could give this beat.
int32_t VPMDeflickering::DetectFlicker()
{
    const uint32_t length = _meanBufferLength;
    if (length < 2) {
        return 0;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < length; ++i) {
        total += _meanBuffer[i];
    }
    const int64_t meanOfBuffer = static_cast<int64_t>((total + length / 2) / length);
    // 1 above the average, -1 below it, 0 inside the dead zone, so that small changes of
    // brightness are not taken for swings.
    auto stateOf = [meanOfBuffer](uint32_t value) {
        const int64_t v = value;
        if (v >= meanOfBuffer + kZeroCrossingDeadzone) {
            return 1;
        }
        if (v <= meanOfBuffer - kZeroCrossingDeadzone) {
            return -1;
        }
        return 0;
    };
    int32_t previous = stateOf(_meanBuffer[0]);
    int32_t crossings = 0;
    for (uint32_t i = 1; i < length; ++i) {
        const int32_t state = stateOf(_meanBuffer[i]);
        // Leaving the dead zone counts as a crossing: the states 1, 0, -1 give one, although no
        // two neighbours have opposite signs.
        if (previous == 0) {
            previous = -state;
        }
        if (state != 0 && state == -previous) {
            ++crossings;
        }
        previous = state;
    }
    // Two crossings make one cycle, hence 720000, half of 90000 * 16. With 20 crossings over 87000
    // ticks the beat is 165, about 10 Hz in Q4. Beats below 33, about 2 Hz, are taken as ordinary
    // changes of light.
    const int32_t beat = DivideOrZero(static_cast<int64_t>(crossings) * 720000,
                                      static_cast<int32_t>(_timestampBuffer[0] - _timestampBuffer[length - 1]));
    if (beat < 33) {
        return 0;
    }
    const int32_t frameRate = _frameRate;
    if (frameRate < 1) {
        // No progress through the aliases is possible.
        return 0;
    }
    int32_t alias = beat;
    int32_t matches = 0;
    bool subtract = true;
    // Walks the frequencies that fold onto the beat: frame rate minus beat, plus beat, twice the
    // rate minus beat, and so on. For beat 165 and rate 480 these are 315, 645, 795, 1125, 1275
    // and 1605, and the last matches 100 Hz. Every two steps add one frame rate, so the loop ends.
    while (matches == 0 && alias <= kMaxAliasQ4) {
        alias = subtract ? alias - 2 * beat + frameRate : alias + 2 * beat;
        subtract = !subtract;
        matches = 0;
        if (alias - kFlicker100Hz < kFlickerTolerance && kFlicker100Hz - alias < kFlickerTolerance) {
            ++matches;
        }
        if (alias - kFlicker120Hz < kFlickerTolerance && kFlicker120Hz - alias < kFlickerTolerance) {
            ++matches;
        }
    }
    return (matches == 1 && alias <= kMaxAliasQ4) ? 1 : 0;
}

// The argument checks come first, then the frame enters the mean history, even if it is later
// refused for its size. Rows are read without padding, so the stride must equal the width.
int32_t VPMDeflickering::ProcessFrame(uint8_t *frame, uint32_t width, uint32_t height, uint32_t timeStamp,
                                      FrameStats &stats)
{
    if (frame == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "Null frame pointer");
        return -1;
    }
    if (width == 0 || height < 2) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "Invalid frame size");
        return -1;
    }
    if (stats.numPixels == 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "Invalid frame stats");
        return -1;
    }
    if (PreDetection(timeStamp, stats) != 0 || DetectFlicker() == 0) {
        return 0;
    }

    // Every 8th row; the size is checked before anything is gathered.
    const uint32_t rows = ((height - 1) >> 3) + 1;
    const uint64_t sampled = static_cast<uint64_t>(width) * rows;
    if (sampled >= kMaxSubsampledPixels) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "Subsampled number of pixels too large");
        return -1;
    }
    // The sorted sample is read only at the quantile positions: a histogram
    // gives the same order statistics.
    uint32_t histogram[256] = {};
    for (uint32_t row = 0; row < height; row += 8) {
        const uint8_t *line = frame + static_cast<size_t>(row) * width;
        for (uint32_t x = 0; x < width; ++x) {
            ++histogram[line[x]];
        }
    }
    uint8_t quant[kNumQuants];
    quant[0] = 0;
    quant[kNumQuants - 1] = 255;
    {
        uint32_t value = 0;
        uint64_t below = histogram[0];  // samples with a value <= value
        // Finds the value at each position of the sorted sample. The probabilities rise, so value
        // and below carry on from one quantile to the next and one pass is enough.
        for (int i = 0; i < kNumProbs; ++i) {
            const uint64_t position = (sampled * kProbUW16[i]) >> 11;
            while (below <= position && value < 255) {
                ++value;
                below += histogram[value];
            }
            quant[i + 1] = static_cast<uint8_t>(value);
        }
    }

    // Runs from the oldest row up, so each row is copied before it is overwritten.
    for (int row = kFrameHistorySize - 1; row > 0; --row) {
        if (memcpy_s(_quantHistUW8[row], kNumQuants, _quantHistUW8[row - 1], kNumQuants) != 0) {
            VME_TRACE(kTraceModule, kTraceError, static_cast<int>(_id), "memmove_s error");
        }
    }
    (void)memcpy_s(_quantHistUW8[0], kNumQuants, quant, kNumQuants);

    // About half a second of rows: 25 frames per second (400) give 13, and 30 give 16, cut to 15.
    // Detection requires a rate of at least 1, so the current row is included.
    int32_t history = (_frameRate + 32) >> 5;
    if (history > kFrameHistorySize) {
        history = kFrameHistorySize;
    }
    uint8_t maxQuant[kNumQuants];
    uint8_t minQuant[kNumQuants];
    for (int i = 0; i < kNumQuants; ++i) {
        maxQuant[i] = 0;
        minQuant[i] = 255;
        for (int row = 0; row < history; ++row) {
            if (_quantHistUW8[row][i] > maxQuant[i]) {
                maxQuant[i] = _quantHistUW8[row][i];
            }
            if (_quantHistUW8[row][i] < minQuant[i]) {
                minQuant[i] = _quantHistUW8[row][i];
            }
        }
    }
    int32_t target[kNumQuants];  // Q7
    // Q15 weights shifted by 8 leave Q7. With maximum 200, minimum 100 and weight 16384 the target
    // is 19200, which is 150. Brighter quantiles lean more towards the maximum.
    for (int i = 0; i < kNumQuants - 5; ++i) {
        target[i] = static_cast<int32_t>(
            (static_cast<uint32_t>(maxQuant[i]) * kWeightUW16[i] + static_cast<uint32_t>(minQuant[i]) * (32768U - kWeightUW16[i])) >>
            8);
    }
    for (int i = kNumQuants - 5; i < kNumQuants; ++i) {
        target[i] = static_cast<int32_t>(maxQuant[i]) << 7;
    }

    uint8_t map[256] = {};
    // Joins the quantile points with straight lines. From 100 to 110 with targets 12800 and 15360
    // the step is 256, so luma 105 maps to 110. The outer quantiles 0 and 255 make the segments
    // cover the whole table.
    for (int i = 1; i < kNumQuants; ++i) {
        const int32_t span = static_cast<int32_t>(quant[i]) - static_cast<int32_t>(quant[i - 1]);
        const int32_t step = span != 0 ? (target[i] - target[i - 1]) / span : 0;
        int32_t accumulator = target[i - 1];
        // Both ends are written, and the next segment rewrites the shared one with its exact
        // target, which removes the rounding left by the truncated step.
        for (int32_t v = quant[i - 1]; v <= quant[i]; ++v) {
            int32_t mapped = (accumulator + 64) >> 7;
            mapped = mapped < 0 ? 0 : (mapped > 255 ? 255 : mapped);
            map[v] = static_cast<uint8_t>(mapped);
            accumulator += step;
        }
    }
    const size_t pixels = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < pixels; ++i) {
        frame[i] = map[frame[i]];
    }
    // The counts describe the picture before the mapping and no longer fit it.
    ClearFrameStats(stats);
    return 0;
}

}  // namespace vme_engine
