// Audio fixtures made at run time with Debian tools (speech from espeak-ng,
// noise from sox, both resampled by sox), read back as 16-bit mono samples,
// and a synthetic echo path. Shared by tests and benchmarks.
#ifndef DODADA_TOOLS_SPEECH_FIXTURE_H
#define DODADA_TOOLS_SPEECH_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_fixture {


// Runs a program with its arguments (no shell); true when it exits with 0.
bool RunProgram(const std::vector<std::string> &argv);

// 16-bit mono PCM samples of a WAV file; empty when the file is not one.
// The file's sample rate goes to *sampleRate when asked for.
std::vector<int16_t> ReadWavMono16(const std::string &path, int *sampleRate = nullptr);
// Writes samples as a 16-bit mono PCM WAV; false when the file cannot be
// written.
bool WriteWavMono16(const std::string &path, const std::vector<int16_t> &samples, int sampleRate);

// Spoken text at the given rate (espeak-ng, then sox), written under dir.
// voice is an espeak-ng voice name such as "en" or "en-us+f3".
std::vector<int16_t> MakeSpeech(const std::string &dir, const std::string &text, int sampleRate,
                                const std::string &voice = "en");

// sox noise ("whitenoise", "pinknoise", "brownnoise") of the given length
// and amplitude (0..1 of full scale), seeded so runs repeat.
std::vector<int16_t> MakeNoise(const std::string &dir, const std::string &kind, int sampleRate, double seconds,
                               double amplitude);

// Room impulse response: seeded noise decaying exponentially with the given
// time constant, `length` taps, first tap 1, scaled by gain.
std::vector<float> MakeRoomResponse(int length, float decaySamples, float gain, uint32_t seed);

// far delayed by delaySamples and convolved with the response; same length
// as far.
std::vector<float> MakeEcho(const std::vector<int16_t> &far, const std::vector<float> &response, int delaySamples);

}  // namespace dodada_fixture

#endif
