// Test helper: speech made at test time with espeak-ng and converted by sox
// to 16-bit mono samples at the rate asked for, plus small signal measures
// shared by the audio tests.
#ifndef DODADA_TESTS_COMMON_SPEECH_FIXTURE_H
#define DODADA_TESTS_COMMON_SPEECH_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_test {

// Speaks text and returns the samples at sampleRate; empty on failure.
std::vector<int16_t> MakeSpeech(const std::string &text, int sampleRate);

// Signal-to-noise ratio in dB of test against reference over the common
// length (reference power over difference power).
double SnrDb(const std::vector<int16_t> &reference, const std::vector<int16_t> &test, size_t skip = 0);

// Lag (test behind reference, 0..maxLag) where the two match best.
int BestLag(const std::vector<int16_t> &reference, const std::vector<int16_t> &test, int maxLag);

// SNR in dB of out against the sine of the given frequency that fits it best
// (least squares over amplitude and phase), from sample skip on.
double SineFitSnrDb(const std::vector<int16_t> &out, double frequency, int sampleRate, size_t skip);

// 16-bit sine of count samples.
std::vector<int16_t> MakeSine(double frequency, double amplitude, int sampleRate, int count);

}  // namespace dodada_test

#endif
