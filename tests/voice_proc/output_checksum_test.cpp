// The pipeline's output samples, bit for bit, on a synthetic echo fixture
// (noise bursts through a room response, near-end bursts over it, low
// background noise) with several settings at 16 and 48 kHz. The checksums
// were taken with the one-bin-at-a-time form of the cancellers; the
// four-lane form must give the same samples, so any change of arithmetic
// order in a stage shows here.
#include "voice_proc/voice_processor.h"

#include "speech_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace dodada::voice_proc {
namespace {

// Noise in [-1, 1) from the raw generator output (the same on every
// standard library), in bursts of 200 ms with 100 ms gaps.
std::vector<float> Bursts(size_t samples, int rate, uint32_t seed, float amplitude)
{
    std::mt19937 rng(seed);
    std::vector<float> x(samples, 0.0f);
    const size_t period = static_cast<size_t>(rate) * 3 / 10;
    const size_t on = static_cast<size_t>(rate) / 5;
    for (size_t i = 0; i < samples; ++i) {
        const float v = static_cast<float>(static_cast<int32_t>(rng() >> 16) - 32768) / 32768.0f;
        x[i] = (i % period) < on ? amplitude * v : 0.0f;
    }
    return x;
}

int16_t Clip(float v)
{
    return static_cast<int16_t>(std::lround(std::max(-32768.0f, std::min(32767.0f, v))));
}

struct Fixture {
    std::vector<int16_t> far;
    std::vector<int16_t> mic;
};

Fixture MakeFixture(int rate)
{
    const size_t samples = static_cast<size_t>(rate) * 4;
    const std::vector<float> farBursts = Bursts(samples, rate, 11, 8000.0f);
    const std::vector<float> nearBursts = Bursts(samples, rate, 23, 5000.0f);
    std::mt19937 rng(41);
    Fixture f;
    f.far.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        f.far[i] = Clip(farBursts[i]);
    }
    const std::vector<float> room = dodada_fixture::MakeRoomResponse(rate / 50, rate / 250.0f, 0.4f, 5);
    const std::vector<float> echo = dodada_fixture::MakeEcho(f.far, room, 8 * rate / 100);
    f.mic.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        const float hiss = static_cast<float>(static_cast<int32_t>(rng() >> 24) - 128);
        // Near-end talk over the echo in the second half only.
        const float talk = i >= samples / 2 ? nearBursts[i] : 0.0f;
        f.mic[i] = Clip(echo[i] + hiss + talk);
    }
    return f;
}

uint64_t Checksum(const std::vector<int16_t> &samples)
{
    uint64_t h = 1469598103934665603ULL;
    for (const int16_t s : samples) {
        h ^= static_cast<uint16_t>(s);
        h *= 1099511628211ULL;
    }
    return h;
}

struct ChecksumCase {
    const char *name;
    int rate;
    int params[10];
    uint64_t checksum;
};

class PipelineChecksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(PipelineChecksum, OutputSamplesAreUnchanged)
{
    const ChecksumCase &c = GetParam();
    const Fixture f = MakeFixture(c.rate);
    const VPFrameGeometry g = VP_GeometryForRate(c.rate);
    VoiceProcessor vp(g.sampleRate, g.fftSize, g.frameLen);
    vp.Initialize(c.params);
    const size_t l = static_cast<size_t>(g.frameLen);
    std::vector<int16_t> out(f.mic.size(), 0);
    for (size_t at = 0; at + l <= f.mic.size(); at += l) {
        vp.Process(&f.mic[at], &f.far[at], &out[at]);
    }
    vp.Release();
    // The output is not trivially silent or a copy of the input.
    EXPECT_NE(out, f.mic);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; }));
    EXPECT_EQ(Checksum(out), c.checksum) << std::hex << Checksum(out);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PipelineChecksum,
    ::testing::Values(
        ChecksumCase{"Capture16k", 16000, {16000, 1, 1, 1, 0, 0, 50, 1, 0, 0}, 0xa426a17e1b4bd78aULL},
        ChecksumCase{"CapturePlusEq16k", 16000, {16000, 1, 1, 1, 1, 0, 30, 2, 1, 0}, 0xc482056fc89e1cd0ULL},
        ChecksumCase{"EchoAndGain48k", 48000, {48000, 1, 0, 1, 0, 0, 50, 1, 0, 0}, 0xd60d9d90d2988702ULL},
        ChecksumCase{"EchoOnlyPlus48k", 48000, {48000, 1, 0, 0, 0, 0, 100, 1, 1, 0}, 0x8510b7c3a848f097ULL}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dodada::voice_proc
