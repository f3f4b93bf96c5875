// Alignment by cross-correlation over real FFTs.
#include "audio_align.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace audio_align {

namespace {

constexpr int kTaps = 63;
// Segments below this RMS (of full scale 32768) count as silence.
constexpr double kActiveRms = 300.0;
// The lag each segment is also searched around is that of its window of
// this many segments.
constexpr size_t kSegmentsPerWindow = 16;

size_t FftSize(size_t n)
{
    size_t size = 2;
    while (size < n) {
        size *= 2;
    }
    return size;
}

// The loops below read through plain pointers: the test programs compile
// this file unoptimised, where every vector subscript is a call, and the
// segment search runs them hundreds of millions of times a recording.
double Energy(const std::vector<float> &x, size_t from, size_t count)
{
    const float *data = x.data();
    const size_t end = std::min(from + count, x.size());
    double sum = 0.0;
    for (size_t i = from; i < end; ++i) {
        sum += static_cast<double>(data[i]) * data[i];
    }
    return sum;
}

// NormalisedCorrelation with the reference segment's energy given: a segment
// searched over many lags computes it once. The test window's energy is
// summed in the same loop as the cross products, in the same order as
// Energy would sum it, so the result is the same to the last bit.
double CorrelationWithEnergy(const std::vector<float> &reference, const std::vector<float> &test, size_t from,
                             size_t count, int lag, double referenceEnergy)
{
    const int64_t start = static_cast<int64_t>(from) + lag;
    if (start < 0 || from + count > reference.size() || static_cast<size_t>(start) + count > test.size()) {
        return 0.0;
    }
    const float *r = reference.data() + from;
    const float *t = test.data() + start;
    double cross = 0.0;
    double testEnergy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        cross += static_cast<double>(r[i]) * t[i];
        testEnergy += static_cast<double>(t[i]) * t[i];
    }
    const double power = referenceEnergy * testEnergy;
    return power > 0.0 ? cross / std::sqrt(power) : 0.0;
}

}  // namespace

std::vector<float> Decimate(const std::vector<float> &samples, int factor)
{
    std::vector<float> out;
    if (factor < 1) {
        return out;
    }
    const size_t step = static_cast<size_t>(factor);
    out.reserve(samples.size() / step + 1);
    for (size_t i = 0; i < samples.size(); i += step) {
        out.push_back(samples[i]);
    }
    return out;
}

std::vector<float> BandLimit(const std::vector<int16_t> &samples, int sampleRate, double cutoffHz)
{
    std::vector<double> taps(kTaps);
    const double fc = cutoffHz / sampleRate;
    const int half = kTaps / 2;
    double sum = 0.0;
    for (int i = 0; i < kTaps; ++i) {
        const int n = i - half;
        const double sinc = n == 0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * n) / (std::numbers::pi * n);
        const double window = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (kTaps - 1));
        taps[static_cast<size_t>(i)] = sinc * window;
        sum += taps[static_cast<size_t>(i)];
    }
    std::vector<float> out(samples.size());
    for (size_t k = 0; k < samples.size(); ++k) {
        double acc = 0.0;
        for (int i = 0; i < kTaps; ++i) {
            const auto at = static_cast<int64_t>(k) + i - half;
            if (at >= 0 && at < static_cast<int64_t>(samples.size())) {
                acc += taps[static_cast<size_t>(i)] * samples[static_cast<size_t>(at)];
            }
        }
        out[k] = static_cast<float>(acc / sum);
    }
    return out;
}

int GlobalLag(const std::vector<float> &reference, const std::vector<float> &test, int maxLag)
{
    if (reference.empty() || test.empty() || maxLag < 0) {
        return 0;
    }
    const size_t n = FftSize(reference.size() + test.size());
    kiss_fftr_cfg forward = kiss_fftr_alloc(static_cast<int>(n), 0, nullptr, nullptr);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(static_cast<int>(n), 1, nullptr, nullptr);
    std::vector<float> a(n, 0.0F);
    std::vector<float> b(n, 0.0F);
    std::copy(reference.begin(), reference.end(), a.begin());
    std::copy(test.begin(), test.end(), b.begin());
    std::vector<kiss_fft_cpx> fa(n / 2 + 1);
    std::vector<kiss_fft_cpx> fb(n / 2 + 1);
    kiss_fftr(forward, a.data(), fa.data());
    kiss_fftr(forward, b.data(), fb.data());
    // test(t) ~ reference(t - lag): the correlation conj(A) * B peaks at lag.
    for (size_t i = 0; i < fa.size(); ++i) {
        const float re = fa[i].r * fb[i].r + fa[i].i * fb[i].i;
        const float im = fa[i].r * fb[i].i - fa[i].i * fb[i].r;
        fa[i].r = re;
        fa[i].i = im;
    }
    std::vector<float> corr(n);
    kiss_fftri(inverse, fa.data(), corr.data());
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
    int best = 0;
    const int last = std::min<int>(maxLag, static_cast<int>(n) - 1);
    for (int lag = 1; lag <= last; ++lag) {
        if (corr[static_cast<size_t>(lag)] > corr[static_cast<size_t>(best)]) {
            best = lag;
        }
    }
    return best;
}

double NormalisedCorrelation(const std::vector<float> &reference, const std::vector<float> &test, size_t from,
                             size_t count, int lag)
{
    return CorrelationWithEnergy(reference, test, from, count, lag, Energy(reference, from, count));
}

namespace {

// The lag within 0..maxLag of the stretch of the recording that holds the
// reference's samples [from, from + count), or -1 when the reference is
// silent there.
int WindowLag(const std::vector<float> &reference, const std::vector<float> &test, size_t from, size_t count,
              int maxLag)
{
    const size_t end = std::min(from + count, reference.size());
    if (from >= end || from >= test.size() ||
        std::sqrt(Energy(reference, from, end - from) / static_cast<double>(end - from)) < kActiveRms) {
        return -1;
    }
    const std::vector<float> part(reference.begin() + static_cast<std::ptrdiff_t>(from),
                                  reference.begin() + static_cast<std::ptrdiff_t>(end));
    const size_t testEnd = std::min(test.size(), end + static_cast<size_t>(maxLag));
    const std::vector<float> heard(test.begin() + static_cast<std::ptrdiff_t>(from),
                                   test.begin() + static_cast<std::ptrdiff_t>(testEnd));
    return GlobalLag(part, heard, maxLag);
}

}  // namespace

Result Align(const std::vector<float> &reference, const std::vector<float> &test, int maxLag, size_t segmentSamples,
             int searchSamples)
{
    Result result;
    result.globalLag = GlobalLag(reference, test, maxLag);
    double sum = 0.0;
    int active = 0;
    // The play-out delay of a call wanders (a queue fills and drains, the
    // buffer stretches and compresses): a stretch that held one delay for
    // seconds can make the whole recording's lag, hundreds of milliseconds
    // off the rest, whose segments then lie outside the search around it.
    // Each segment is also searched around the lag of the few seconds it
    // belongs to.
    const size_t windowSamples = segmentSamples * kSegmentsPerWindow;
    int windowLag = -1;
    for (size_t from = 0; segmentSamples > 0 && from + segmentSamples <= reference.size(); from += segmentSamples) {
        if (from % windowSamples == 0) {
            windowLag = WindowLag(reference, test, from, windowSamples, maxLag);
        }
        Segment segment;
        segment.from = from;
        segment.lag = result.globalLag;
        const double energy = Energy(reference, from, segmentSamples);
        const double rms = std::sqrt(energy / static_cast<double>(segmentSamples));
        segment.active = rms >= kActiveRms;
        const auto search = [&](int low, int high) {
            for (int lag = low; lag <= high; ++lag) {
                const double c = CorrelationWithEnergy(reference, test, from, segmentSamples, lag, energy);
                if (c > segment.correlation) {
                    segment.correlation = c;
                    segment.lag = lag;
                }
            }
        };
        const int low = result.globalLag - searchSamples;
        const int high = result.globalLag + searchSamples;
        search(low, high);
        if (windowLag >= 0 && windowLag - searchSamples < low) {
            search(windowLag - searchSamples, std::min(windowLag + searchSamples, low - 1));
        }
        if (windowLag >= 0 && windowLag + searchSamples > high) {
            search(std::max(windowLag - searchSamples, high + 1), windowLag + searchSamples);
        }
        if (segment.active) {
            sum += segment.correlation;
            ++active;
        }
        result.segments.push_back(segment);
    }
    result.meanCorrelation = active > 0 ? sum / active : 0.0;
    return result;
}

SpeechAlignment AlignSpeech(const std::vector<int16_t> &sent, const std::vector<int16_t> &played, int rate)
{
    constexpr int kDecimation = 2;
    constexpr double kCutoffHz = 8000.0;
    SpeechAlignment alignment;
    alignment.compareRate = rate / kDecimation;
    const std::vector<float> reference = Decimate(BandLimit(sent, rate, kCutoffHz), kDecimation);
    const std::vector<float> test = Decimate(BandLimit(played, rate, kCutoffHz), kDecimation);
    const int second = alignment.compareRate;
    // A quarter of a second per segment: a jitter buffer moves its play-out
    // in steps of a frame (a concealed frame added, a stretch compressed),
    // and a step inside a segment leaves only part of it aligned at any one
    // lag. Short segments keep a step to the edge of one of them, while
    // still holding enough speech for a lag that fits by chance to
    // correlate poorly. Each is searched 150 ms either side of the whole
    // recording's lag: after a stall the buffer plays that much later for a
    // while before it catches up.
    alignment.result = Align(reference, test, second, static_cast<size_t>(second / 4), second * 150 / 1000);
    alignment.delayMs = 1000.0 * alignment.result.globalLag / second;
    return alignment;
}

void PrintSegments(const char *label, const SpeechAlignment &alignment)
{
    const double rate = alignment.compareRate;
    for (const Segment &segment : alignment.result.segments) {
        std::printf("%s   segment at %.2f s: lag %.1f ms, correlation %.3f%s\n", label,
                    static_cast<double>(segment.from) / rate, 1000.0 * segment.lag / rate, segment.correlation,
                    segment.active ? "" : " (silent)");
    }
}

}  // namespace audio_align
