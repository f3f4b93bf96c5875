// Aligns a recording that went through a call path to the signal that was
// sent: both are band limited, the global lag is found by cross-correlation
// and then refined per segment (the receive side's buffer drifts), and each
// segment's normalised correlation at its own lag is reported.
#ifndef DODADA_TOOLS_AUDIO_ALIGN_H
#define DODADA_TOOLS_AUDIO_ALIGN_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio_align {

// Low-pass at cutoffHz (windowed sinc, zero phase): the same filter for
// both signals, so the lag is not moved.
std::vector<float> BandLimit(const std::vector<int16_t> &samples, int sampleRate, double cutoffHz);

// Every factor-th sample (after BandLimit has removed what would alias).
std::vector<float> Decimate(const std::vector<float> &samples, int factor);

// Cross-correlation of test against reference for lags 0..maxLag (test
// behind reference); the lag with the highest value.
int GlobalLag(const std::vector<float> &reference, const std::vector<float> &test, int maxLag);

// Normalised correlation of reference[from, from + count) and the test at
// the same place plus lag; 0 where either side is silent or out of range.
double NormalisedCorrelation(const std::vector<float> &reference, const std::vector<float> &test, size_t from,
                             size_t count, int lag);

struct Segment {
    size_t from = 0;     // first reference sample
    int lag = 0;         // test behind reference, samples
    double correlation = 0.0;
    bool active = false; // the reference segment holds speech
};

struct Result {
    int globalLag = 0;
    std::vector<Segment> segments;
    // Mean correlation over the active segments.
    double meanCorrelation = 0.0;
};

// Global lag within 0..maxLag, then per segment of segmentSamples the lag
// that fits best within globalLag +- searchSamples or within the same
// distance of the lag of the window of 16 segments it is in (found the way
// the global lag is: a delay that wandered further than the search from
// the whole recording's is still followed).
Result Align(const std::vector<float> &reference, const std::vector<float> &test, int maxLag, size_t segmentSamples,
             int searchSamples);

// Speech sent and played at one device rate, as the call tests compare it:
// both band limited to 8 kHz and compared at half the rate; global lag up
// to 1 s, segments of 250 ms each searched +-150 ms.
struct SpeechAlignment {
    Result result;
    int compareRate = 0;
    double delayMs = 0.0;
};
SpeechAlignment AlignSpeech(const std::vector<int16_t> &sent, const std::vector<int16_t> &played, int rate);

// One line per segment, each starting with the label.
void PrintSegments(const char *label, const SpeechAlignment &alignment);

}  // namespace audio_align

#endif
