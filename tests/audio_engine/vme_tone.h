// Test helper: sine frames and the amplitude of one frequency in a block
// (Goertzel), for checking which tones a mixed or converted frame carries.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_TONE_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_TONE_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace vme_test {

// Relative power of one frequency in a block.
inline double GoertzelPower(const int16_t *x, int n, double frequency, double rate)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / n / n;
}

// Amplitude of a sine of that frequency in the block.
inline double ToneAmplitude(const int16_t *x, int n, double frequency, double rate)
{
    return 2.0 * std::sqrt(GoertzelPower(x, n, frequency, rate));
}

// count samples of a sine starting at sample index first.
inline std::vector<int16_t> Tone(double frequency, double rate, double amplitude, int count, int64_t first = 0)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(first + i) / rate)));
    }
    return out;
}

}  // namespace vme_test

#endif
