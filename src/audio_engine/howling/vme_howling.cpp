// The howling detector: each frame is brought to 16 kHz, a 256-sample
// window is analysed (spectrum, energy, peak-to-harmonic ratio, flatness),
// compared with the spectra of the last 1.5 s, and the strength of a
// periodic repetition decides together with the shape of the spectrum.
#include "audio_engine/howling/vme_howling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio_engine/howling/vme_howling_fft.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os.h"

namespace {

// Turns 10 ms or 8 ms frames into a yes or no per frame, and a run of yes answers into one
// notification. howling_process resamples the frame, stores its spectrum, energy and raw window in
// ring slots that share one index, fills a row of similarities to earlier frames, and lets Decide
// judge them. Above that, Detect keeps the last 100 answers per direction and sends the event. A
// detector must be configured before it is fed. The detectors and decision rings are used under
// one mutex, while the enable switches and the clock are atomics set without it.
constexpr int32_t kProcRate = 16000;
constexpr int32_t kNewPerFrame = 160;  // 10 ms at 16 kHz
// Counted in frames: 24 x 10 ms is 240 ms, but with 8 ms frames it is 192 ms.
constexpr int32_t kMinLag = 24;
constexpr int32_t kRecent = 32;
// Relative to kEnergyRef, so a frame counts as sound once its summed bin power exceeds a
// thousandth of that value.
constexpr float kSilenceDb = -30.0F;
constexpr double kEnergyRef = 3.4359738e12;
constexpr int32_t kDecisions = 100;
constexpr int32_t kHits = 80;
constexpr uint32_t kRearmMs = 5000;
constexpr int32_t kMaxIn = 480;  // 10 ms at 48 kHz

}  // namespace

// Created by VME_malloc and cleared with memset, so its fields must stay plain data without
// constructors. The arrays with VME_HOWLING_HISTORY slots are parallel: slot head describes the
// newest frame in all of them.
struct VME_HOWLING_DETECTOR_STRU {
    int32_t rate;
    int32_t frameMs;
    int32_t peakChecks;
    int32_t factor;  // decimation (2, 3) or interpolation (8 kHz) step
    int32_t frames;  // frames stored so far (up to the history)
    int32_t head;    // ring index of the newest frame
    float mag[VME_HOWLING_HISTORY][VME_HOWLING_BINS];
    float energyDb[VME_HOWLING_HISTORY];
    float energySum[VME_HOWLING_HISTORY];
    // corr[s][lag] compares the frame in slot s with the one lag frames before it. The row is
    // filled when that frame arrives and stays valid after the older frame has been overwritten.
    float corr[VME_HOWLING_HISTORY][VME_HOWLING_HISTORY];
    float windows[VME_HOWLING_HISTORY][VME_HOWLING_WINDOW];
    float window[VME_HOWLING_WINDOW];
    // Window weights in Q15.
    int16_t hann[VME_HOWLING_WINDOW];
    int32_t taps[VME_HOWLING_TAPS];
    // The first VME_HOWLING_TAPS - 1 entries are the tail of the previous input, and the new
    // samples follow them.
    float filterIn[VME_HOWLING_TAPS - 1 + 2 * kMaxIn];
    VME_HOWLING_FFT_STRU fft;
    VME_HOWLING_FIGURES_STRU figures;
};

namespace {

// A windowed-sinc low-pass in Q16 for the filter's input rate.
void DesignTaps(int32_t *taps, double cutoff, double gain)
{
    const int32_t n = VME_HOWLING_TAPS;
    // With 128 taps the middle is 63.5, so x is never zero here. The x == 0 case matters only for
    // an odd tap count.
    const double mid = (n - 1) / 2.0;
    double h[VME_HOWLING_TAPS];
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = i - mid;
        const double sinc = 2 * cutoff * (x == 0 ? 1.0 : std::sin(2 * M_PI * cutoff * x) / (2 * M_PI * cutoff * x));
        const double hamming = 0.54 - 0.46 * std::cos(2 * M_PI * i / (n - 1));
        h[i] = sinc * hamming;
        sum += h[i];
    }
    for (int32_t i = 0; i < n; ++i) {
        // Dividing by the sum fixes the gain for a constant signal at gain, whatever the window
        // took away.
        taps[i] = static_cast<int32_t>(std::lround(h[i] / sum * gain * 65536.0));
    }
}

// Slot of the frame back steps before the newest. Adding the history length keeps the operand from
// going negative: head 3, back 10 gives 143. back must not exceed VME_HOWLING_HISTORY.
int32_t Ring(const VME_HOWLING_DETECTOR_STRU &d, int32_t back)
{
    return (d.head - back + VME_HOWLING_HISTORY) % VME_HOWLING_HISTORY;
}

// The frame's new samples at 16 kHz.
void ToProcRate(VME_HOWLING_DETECTOR_STRU &d, const int16_t *frame, float *out)
{
    const int32_t keep = VME_HOWLING_TAPS - 1;
    const int32_t in = d.rate * d.frameMs / 1000;
    if (d.rate == kProcRate) {
        for (int32_t i = 0; i < in; ++i) {
            out[i] = frame[i];
        }
        return;
    }
    // Filter input: the last keep samples, then this frame (zero-stuffed
    // at 8 kHz).
    const int32_t fresh = d.rate == 8000 ? 2 * in : in;
    // At 8 kHz the 80 samples of a 10 ms frame become 160 filter inputs, each sample followed by a
    // zero.
    for (int32_t i = 0; i < fresh; ++i) {
        d.filterIn[keep + i] = d.rate == 8000 ? (i % 2 == 0 ? frame[i / 2] : 0.0F) : frame[i];
    }
    // Filtering is done only for the outputs that are kept: 480 inputs at 48 kHz with step 3 give
    // 160.
    const int32_t step = d.rate == 8000 ? 1 : d.factor;
    const int32_t outCount = fresh / step;
    for (int32_t o = 0; o < outCount; ++o) {
        // The first output ends at index keep and reads back to index 0, so exactly the kept tail
        // is needed.
        const int32_t end = keep + o * step;  // newest input of this output
        int64_t acc = 0;
        for (int32_t t = 0; t < VME_HOWLING_TAPS; ++t) {
            acc += static_cast<int64_t>(d.taps[t]) * static_cast<int64_t>(d.filterIn[end - t]);
        }
        out[o] = static_cast<float>(static_cast<double>(acc) / 65536.0);
    }
    // The last keep inputs move to the front, so the next frame is filtered without a break at its
    // start.
    std::memmove(d.filterIn, d.filterIn + fresh, sizeof(float) * keep);
}

// Geometric mean over arithmetic mean of the magnitudes: close to 1 for an even spectrum, close to
// 0 for a single peak. Two bins of 4 give 4 / ((1 + 8) / 2), about 0.89.
float Flatness(const float *mag, int32_t count)
{
    double logSum = 0;
    // Starting at 1 keeps the divisor above zero for an all-zero spectrum.
    double sum = 1;
    int32_t positives = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += mag[i];
        // Zero bins are left out of the logarithm, which would be minus infinity, but still count
        // in the arithmetic mean.
        if (mag[i] > 0) {
            logSum += std::log(mag[i]);
            ++positives;
        }
    }
    const double geometric = positives > 0 ? std::exp(logSum / positives) : 0.0;
    return static_cast<float>(geometric / (sum / count));
}

// Normalised dot product from -1 to 1, independent of the loudness of either window. An all-zero
// window gives 0 instead of a division by zero.
float WindowCorrelation(const float *a, const float *b)
{
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (int32_t i = 0; i < VME_HOWLING_WINDOW; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? static_cast<float>(ab / std::sqrt(aa * bb)) : 0.0F;
}

// First finds the lag at which recent spectra repeat best, then applies the rules for that score.
// It reads the energy figure and the ring slots, so howling_process must have stored the current
// frame first. The periodicity figures are written even when the answer is 0.
int32_t Decide(VME_HOWLING_DETECTOR_STRU &d, int32_t g, float sum, float flat, float flatLow, float phr,
               bool lowBlocked)
{
    VME_HOWLING_FIGURES_STRU &f = d.figures;
    // Periodicity over lags of 240 ms to 1.5 s.
    float best = 0;
    int32_t bestLag = 0;
    int32_t bestCount = 0;
    const int32_t recent = std::min(kRecent, d.frames);
    for (int32_t lag = kMinLag; lag < VME_HOWLING_HISTORY; ++lag) {
        int32_t n = 0;
        double total = 0;
        for (int32_t i = 0; i < recent; ++i) {
            // Row i compares frame i with frame i + lag, so one lag is judged over up to 32
            // successive frames.
            const float c = d.corr[Ring(d, i)][lag];
            if (c > 0.1F) {
                ++n;
                total += c;
            }
        }
        if (n == 0) {
            continue;
        }
        // The mean similarity is lowered gently when few rows support it. With all 32 rows the
        // factor is 1, with 16 about 0.87 and with one row 0.5, so a lone match of 0.9 scores
        // 0.45.
        const float score = static_cast<float>(total / n * std::pow(n / static_cast<double>(kRecent), 0.2));
        // The strict comparison keeps the shortest lag among equal scores.
        if (score > best) {
            best = score;
            bestLag = lag;
            bestCount = n;
        }
    }
    f.fPeriodicity = best;
    f.iBestLag = bestLag;
    float v = 0;
    // Checks the raw samples around the best lag, two frames to either side, because a repetition
    // need not fall on a frame boundary. Lags outside the stored history are skipped.
    for (int32_t lag = bestLag - 2; bestLag > 0 && lag <= bestLag + 2; ++lag) {
        if (lag >= 1 && lag < d.frames && lag < VME_HOWLING_HISTORY) {
            v = std::max(v, WindowCorrelation(d.windows[d.head], d.windows[Ring(d, lag)]));
        }
    }
    f.fTemporalCorr = v;
    if (lowBlocked || f.fEnergyDb <= kSilenceDb) {
        return 0;
    }
    // A middling score needs further evidence: most of the frames since the last repetition must
    // have been much quieter than this one.
    if (best > 0.55F && best < 0.78F) {
        int32_t quiet = 0;
        for (int32_t i = 1; i <= bestLag && i < d.frames; ++i) {
            // A factor of 90 in power is about 19.5 dB.
            quiet += d.energySum[Ring(d, i)] < sum / 90.0F ? 1 : 0;
        }
        // Share of quiet frames within one period: 30 of 50 gives 0.6 and just passes.
        const float x = bestLag > 0 ? static_cast<float>(quiet) / bestLag : 0.0F;
        if (g <= 11 && x >= 0.6F) {
            // This frame's own similarity with the same support factor as the score, so 32.0 has
            // to follow kRecent.
            const float own = d.corr[d.head][bestLag] * static_cast<float>(std::pow(bestCount / 32.0, 0.2));
            return v > 0.6F && own > 0.55F && flatLow < 0.2F && flat < 0.11F ? 1 : 0;
        }
        return g >= 12 && v >= 0.6F && x >= 0.6F ? 1 : 0;
    }
    // A strong score needs no quiet gap. Peaks above bin 12 must stand more than 34 dB over their
    // harmonic, those below it need an uneven low spectrum, and bin 12 itself gives 0.
    if (best >= 0.78F) {
        if (g == 12) {
            return 0;
        }
        return g > 12 ? (phr > 34.0F ? 1 : 0) : (flatLow < 0.2F ? 1 : 0);
    }
    return 0;
}

}  // namespace

// The cleared rate of 0 marks the detector as not configured, and howling_process refuses it until
// howling_config has succeeded.
VME_HOWLING_DETECTOR_STRU *howling_create(void)
{
    auto *d = static_cast<VME_HOWLING_DETECTOR_STRU *>(VME_malloc(sizeof(VME_HOWLING_DETECTOR_STRU)));
    if (d != nullptr) {
        (void)std::memset(d, 0, sizeof(*d));
    }
    return d;
}

void howling_free(VME_HOWLING_DETECTOR_STRU *detector)
{
    VME_free(detector);
}

int32_t howling_init(VME_HOWLING_DETECTOR_STRU *detector, int32_t rate, int32_t frameMs)
{
    return howling_config(detector, rate, frameMs, 0);
}

// Arguments are checked before anything is written, so a refused call leaves the detector as it
// was. An accepted call wipes the whole history.
int32_t howling_config(VME_HOWLING_DETECTOR_STRU *detector, int32_t rate, int32_t frameMs, int32_t mode)
{
    if (detector == nullptr) {
        return -3;
    }
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000) {
        return -1;
    }
    if (frameMs != 8 && frameMs != 10) {
        return -2;
    }
    if (mode != 0 && mode != 1) {
        return -4;
    }
    VME_HOWLING_DETECTOR_STRU &d = *detector;
    (void)std::memset(&d, 0, sizeof(d));
    d.rate = rate;
    d.frameMs = frameMs;
    // howling_process tests the bins below this number: 1 to 11 in mode 0, 1 to 3 in mode 1.
    d.peakChecks = mode == 0 ? 12 : 4;
    d.factor = rate == 8000 ? 2 : rate / kProcRate;
    if (rate == 8000) {
        // The cutoff relates to the 16 kHz rate after zero-stuffing and removes the mirror image
        // above 4 kHz. Gain 2 makes up for the inserted zeros.
        DesignTaps(d.taps, 3800.0 / 16000.0, 2.0);
    } else if (rate != kProcRate) {
        // 7600 Hz lies below half the output rate, so content that would fold back is filtered out
        // before samples are dropped.
        DesignTaps(d.taps, 7600.0 / rate, 1.0);
    }
    for (int32_t i = 0; i < VME_HOWLING_WINDOW; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / VME_HOWLING_WINDOW);
        // The weight at i = 128 is exactly 1, and 32768 does not fit an int16_t, hence the cap.
        d.hann[i] = static_cast<int16_t>(std::min(32767L, std::lround(w * 32768.0)));
    }
    (void)VME_HowlingFft_Init(&d.fft, VME_HOWLING_WINDOW);
    // The first frame advances the index before storing and so lands in slot 0.
    d.head = VME_HOWLING_HISTORY - 1;
    return 1;
}

int32_t howling_process(VME_HOWLING_DETECTOR_STRU *detector, const int16_t *frame, int16_t *out)
{
    if (detector == nullptr || frame == nullptr) {
        return -3;
    }
    VME_HOWLING_DETECTOR_STRU &d = *detector;
    if (d.rate == 0) {
        return -3;
    }
    const int32_t in = d.rate * d.frameMs / 1000;
    if (out != nullptr && out != frame) {
        std::memcpy(out, frame, sizeof(int16_t) * in);
    }
    const int32_t fresh = kProcRate * d.frameMs / 1000;
    float samples[kNewPerFrame];
    ToProcRate(d, frame, samples);
    // The analysis window slides: a 10 ms frame keeps the latest 96 old samples and appends 160.
    std::memmove(d.window, d.window + fresh, sizeof(float) * (VME_HOWLING_WINDOW - fresh));
    std::memcpy(d.window + VME_HOWLING_WINDOW - fresh, samples, sizeof(float) * fresh);

    float re[VME_HOWLING_WINDOW];
    float im[VME_HOWLING_WINDOW] = {0};
    for (int32_t i = 0; i < VME_HOWLING_WINDOW; ++i) {
        // Weights go into re only. d.window stays raw for the next slide and for the copy in
        // d.windows.
        re[i] = d.window[i] * (d.hann[i] / 32768.0F);
    }
    VME_HowlingFft_Run(&d.fft, re, im, 0);

    // Advancing comes before any store, so from here on Ring(d, 0) is the current frame.
    d.head = (d.head + 1) % VME_HOWLING_HISTORY;
    d.frames = std::min(d.frames + 1, VME_HOWLING_HISTORY);
    float *mag = d.mag[d.head];
    float power[VME_HOWLING_WINDOW / 2 + 1];
    // Starting at 1 keeps the logarithm finite, with digital silence near -125 dB, and the
    // correlation's divisor above zero. Bin 0, the constant part, is left out.
    double sum = 1;
    int32_t g = 1;
    for (int32_t k = 1; k <= VME_HOWLING_BINS; ++k) {
        power[k] = re[k] * re[k] + im[k] * im[k];
        mag[k - 1] = std::sqrt(power[k]);
        sum += power[k];
        if (mag[k - 1] > mag[g - 1]) {
            g = k;
        }
    }
    // The harmonic lookup reads power[128] when the peak is bin 64.
    for (int32_t k = VME_HOWLING_BINS + 1; k <= VME_HOWLING_WINDOW / 2; ++k) {
        power[k] = re[k] * re[k] + im[k] * im[k];
    }
    const float h = mag[g - 1];
    VME_HOWLING_FIGURES_STRU &f = d.figures;
    f.fEnergyDb = static_cast<float>(10.0 * std::log10(sum / kEnergyRef));
    f.iPeakBin = g;
    // Twice a high peak frequency folds back at half the rate: peak 100 would have its double at
    // 200, which appears in bin 56.
    const float harmonic = 2 * g < VME_HOWLING_WINDOW / 2 ? power[2 * g] : power[VME_HOWLING_WINDOW - 2 * g];
    f.fPeakToHarmonic = static_cast<float>(10.0 * std::log10((power[g] + 1e-6) / (harmonic + 1e-6)));
    f.fFlatness = Flatness(mag, VME_HOWLING_BINS);
    f.fFlatnessLow = Flatness(mag, 15);
    d.energyDb[d.head] = f.fEnergyDb;
    d.energySum[d.head] = static_cast<float>(sum);
    std::memcpy(d.windows[d.head], d.window, sizeof(d.window));

    // Correlation with every earlier frame that carried sound.
    float *row = d.corr[d.head];
    row[0] = 1;
    for (int32_t lag = 1; lag < VME_HOWLING_HISTORY; ++lag) {
        // The slot still holds the row of the frame 150 steps ago, so each entry is cleared before
        // a pair is skipped.
        row[lag] = 0;
        if (lag >= d.frames || f.fEnergyDb <= kSilenceDb) {
            continue;
        }
        const int32_t j = Ring(d, lag);
        if (d.energyDb[j] <= kSilenceDb) {
            continue;
        }
        double dot = 0;
        for (int32_t k = 0; k < VME_HOWLING_BINS; ++k) {
            dot += static_cast<double>(mag[k]) * d.mag[j][k];
        }
        // Compares shapes, not levels: the same spectrum at twice the amplitude still gives about
        // 1.
        row[lag] = static_cast<float>(dot / std::sqrt(sum * static_cast<double>(d.energySum[j])));
    }
    bool lowBlocked = false;
    for (int32_t k = 1; k < d.peakChecks; ++k) {
        // Any tested bin within 20 dB of the peak blocks the frame. A peak inside the tested range
        // blocks itself, so in mode 0 peaks up to bin 11 give 0.
        lowBlocked = lowBlocked || mag[k - 1] > h / 10.0F;
    }
    return Decide(d, g, static_cast<float>(sum), f.fFlatness, f.fFlatnessLow, f.fPeakToHarmonic, lowBlocked);
}

void howling_figures(const VME_HOWLING_DETECTOR_STRU *detector, VME_HOWLING_FIGURES_STRU *figures)
{
    if (detector != nullptr && figures != nullptr) {
        *figures = detector->figures;
    }
}

namespace {

// Apart from enabled, the fields are guarded by Module::lock. sum equals the total of ring at all
// times, so both must change together.
struct Direction {
    std::atomic<int32_t> enabled{0};
    VME_HOWLING_DETECTOR_STRU *detector = nullptr;
    int8_t ring[kDecisions] = {0};
    int32_t sum = 0;
    int32_t index = 0;
    int32_t notified = 0;
    uint32_t last = 0;
};

struct Module {
    std::mutex lock;
    Direction up;
    Direction down;
    std::atomic<uint32_t (*)(void)> clock{nullptr};
};

Module g_howling;

uint32_t Now()
{
    uint32_t (*clock)(void) = g_howling.clock.load();
    return clock != nullptr ? clock() : VME_OS_GetTickCount();
}

// Leaves enabled alone, so a switch set before HowlingInit survives it.
void Reset(Direction &d)
{
    std::fill(std::begin(d.ring), std::end(d.ring), 0);
    d.sum = 0;
    d.index = 0;
    d.notified = 0;
    d.last = 0;
}

int32_t Detect(Direction &d, const int16_t *frame, int32_t bytes, int32_t notifyId, const char *line)
{
    std::lock_guard<std::mutex> guard(g_howling.lock);
    // Needs at least 10 ms of 16-bit samples: 320 bytes at 16 kHz.
    if (d.enabled.load() == 0 || d.detector == nullptr || frame == nullptr ||
        bytes < static_cast<int32_t>(sizeof(int16_t)) * d.detector->rate / 100) {
        return 0;
    }
    // Error codes count as a miss.
    const int32_t r = howling_process(d.detector, frame, nullptr) == 1 ? 1 : 0;
    // The oldest decision leaves the sum as the new one enters, before its slot is overwritten.
    d.sum += r - d.ring[d.index];
    d.ring[d.index] = static_cast<int8_t>(r);
    d.index = (d.index + 1) % kDecisions;
    uint32_t t = Now();
    if (d.sum >= kHits) {
        if (d.notified == 0) {
            d.notified = 1;
            d.last = t;
            // Sent with the lock held, so a handler running inside this call must not enter
            // HowlingInit, HowlingUninit or a detect function.
            VME_Notify_SendEvent(notifyId, &t);
            VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "%s", line);
        }
    } else if (t - d.last > kRearmMs) {
        // Re-arms once the count is below 80 and more than 5 s have passed since the event was
        // sent. The unsigned difference stays right when the tick counter wraps.
        d.notified = 0;
    }
    return 0;
}

}  // namespace

// Replaces both detectors under the lock, or on failure leaves both null, which makes Detect
// ignore frames.
int32_t HowlingInit(int32_t rate)
{
    std::lock_guard<std::mutex> guard(g_howling.lock);
    for (Direction *d : {&g_howling.up, &g_howling.down}) {
        howling_free(d->detector);
        d->detector = nullptr;
        Reset(*d);
    }
    VME_HOWLING_DETECTOR_STRU *up = howling_create();
    VME_HOWLING_DETECTOR_STRU *down = howling_create();
    if (up == nullptr || down == nullptr) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "HowlingInit howling_create failed.");
        howling_free(up);
        howling_free(down);
        return 1;
    }
    if (howling_init(up, rate, 10) != 1 || howling_init(down, rate, 10) != 1) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "HowlingInit howling_init failed, sampling rate: %d",
                static_cast<int>(rate));
        howling_free(up);
        howling_free(down);
        return 1;
    }
    if (howling_config(up, rate, 10, 0) != 1 || howling_config(down, rate, 10, 0) != 1) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "HowlingInit howling_config failed, sampling rate: %d",
                static_cast<int>(rate));
        howling_free(up);
        howling_free(down);
        return 1;
    }
    g_howling.up.detector = up;
    g_howling.down.detector = down;
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "HowlingInit success howling detect strategy:%d/%d", kHits,
            kDecisions);
    return 0;
}

void HowlingUninit(void)
{
    std::lock_guard<std::mutex> guard(g_howling.lock);
    for (Direction *d : {&g_howling.up, &g_howling.down}) {
        howling_free(d->detector);
        d->detector = nullptr;
        Reset(*d);
    }
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "HowlingUninit uninit.");
}

int32_t HowlingUpDetect(const int16_t *frame, int32_t bytes)
{
    return Detect(g_howling.up, frame, bytes, VME_VQE_HOWL_UP_FLAG_NOTIFY, "notify howling up flag 0 to 1");
}

int32_t HowlingDownDetect(const int16_t *frame, int32_t bytes)
{
    return Detect(g_howling.down, frame, bytes, VME_VQE_HOWL_DOWN_FLAG_NOTIFY, "notify howling down flag 0 to 1");
}

// Takes effect at the next frame. Earlier decisions stay in the ring while a direction is off.
void VME_Howling_Enable(int32_t direction, int32_t enable)
{
    (direction != 0 ? g_howling.up : g_howling.down).enabled.store(enable != 0 ? 1 : 0);
}

void VME_Howling_SetClock(uint32_t (*clock)(void))
{
    g_howling.clock.store(clock);
}
