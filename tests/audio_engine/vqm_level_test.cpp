#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio_engine/signal/vqm_level.h"

namespace {

using Pcm = std::vector<int16_t>;

class Frames {
public:
    Pcm Noise(double amplitude)
    {
        Pcm f(160);
        std::normal_distribution<double> n(0.0, amplitude);
        for (auto &s : f) {
            s = static_cast<int16_t>(std::clamp(n(rng_), -32768.0, 32767.0));
        }
        return f;
    }

private:
    std::mt19937 rng_{7};
};

TEST(VqmLevel, ArgumentsAndInitialLevels)
{
    VME_VQM_LEVEL_STRU r;
    EXPECT_EQ(VME_VQMPCMLevel_Init(nullptr), 1);
    ASSERT_EQ(VME_VQMPCMLevel_Init(&r), 0);
    EXPECT_DOUBLE_EQ(r.longSpeechLevel, kVmeVqmSilenceDb);
    EXPECT_DOUBLE_EQ(r.shortNoiseHistory[4], kVmeVqmSilenceDb);
    Pcm f(480);
    EXPECT_EQ(VME_VQMPCMLevel_Process(&r, f.data(), 160, 44100), 2);
    EXPECT_EQ(VME_VQMPCMLevel_Process(&r, f.data(), 480, 16000), 3);
    EXPECT_EQ(VME_VQMPCMLevel_Process(&r, nullptr, 160, 16000), 1);
    EXPECT_EQ(r.frameCount, 0);
}

// One second of warm-up, then five seconds of quiet noise with loud bursts:
// the long window reports the burst level as speech and the room as noise.
TEST(VqmLevel, SpeechAndNoiseLevelsOverTheLongWindow)
{
    VME_VQM_LEVEL_STRU r;
    ASSERT_EQ(VME_VQMPCMLevel_Init(&r), 0);
    Frames frames;
    for (int i = 0; i < 100; ++i) {
        const Pcm f = frames.Noise(30);
        ASSERT_EQ(VME_VQMPCMLevel_Process(&r, f.data(), 160, 16000), 0);
    }
    EXPECT_EQ(r.warmingUp, 0);
    // Only the frame that ends the warm-up is classed.
    EXPECT_LE(r.longSpeechCount + r.longNoiseCount, 1);
    // 4 s more: alternating 1 s of noise and 1 s of loud audio.
    for (int second = 0; second < 4; ++second) {
        const double amplitude = second % 2 == 0 ? 30 : 6000;
        for (int i = 0; i < 100; ++i) {
            const Pcm f = frames.Noise(amplitude);
            ASSERT_EQ(VME_VQMPCMLevel_Process(&r, f.data(), 160, 16000), 0);
        }
    }
    // The long window closed after 5 s in all.
    EXPECT_EQ(r.longWindowMs, 0);
    const double noiseDb = 10 * std::log10(30.0 * 30.0) - 90.31;      // about -60.8
    const double loudDb = 10 * std::log10(6000.0 * 6000.0) - 90.31;   // about -14.7
    EXPECT_NEAR(r.longNoiseLevel, noiseDb, 1.5);
    EXPECT_NEAR(r.longSpeechLevel, loudDb, 1.5);
    EXPECT_GT(r.totalSpeechCount, 100);
    EXPECT_GT(r.totalNoiseCount, 100);
    EXPECT_GT(r.meanActivity, 0.0);
    // Short windows: the last one was loud.
    EXPECT_NEAR(r.shortSpeechHistory[(r.historyIndex + kVmeVqmHistory - 1) % kVmeVqmHistory], loudDb, 1.5);
}

}  // namespace
