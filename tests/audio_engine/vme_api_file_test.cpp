// Local file playout over the whole engine: a WAV tone played through the
// conference's play slots reaches the playout the application drains
// (external render), pauses and stops; the five slots run out; bad
// requests are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_engine/api/vme_api_file.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_vqe_device.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"
#include "vme_real_engine.h"
#include "vme_test_env.h"

namespace {

using vme_test::LastError;

constexpr int kFileRate = 16000;
constexpr int kOutRate = 48000;
constexpr int kOutFrame = kOutRate / 100;

class FilePlayTest : public vme_test::RealEngineTest {
protected:
    void SetUp() override
    {
        vme_test::RealEngineTest::SetUp();
        const VME_AUDIO_DEVICE_PARAMS_STRU render {2, 1, kOutRate, 1};
        ASSERT_EQ(VME_SetAudioDeviceParams(&render), 0);
        std::vector<int16_t> tone(static_cast<size_t>(kFileRate / 2));  // 500 ms at 1 kHz
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kFileRate));
        }
        path_ = dir_.Join("tone.wav");
        ASSERT_TRUE(dodada_fixture::WriteWavMono16(path_, tone, kFileRate));
        source_.enType = 2;
        source_.pData = const_cast<char *>(path_.c_str());
    }

    // RMS of the next 10 ms of playout.
    static double NextFrameRms()
    {
        int16_t out[kOutFrame];
        if (VME_External_GetPlayData(out, kOutRate, 0, kOutFrame) != 0) {
            return -1.0;
        }
        double sum = 0;
        for (int16_t v : out) {
            sum += static_cast<double>(v) * v;
        }
        return std::sqrt(sum / kOutFrame);
    }

    // Largest RMS over the next frames.
    static double LoudestOf(int frames)
    {
        double loudest = 0;
        for (int i = 0; i < frames; ++i) {
            loudest = std::max(loudest, NextFrameRms());
        }
        return loudest;
    }

    vme_test::LogFolder log_;
    dodada_test::TempDir dir_ {"file_play"};
    std::string path_;
    VME_AUDIO_FILE_STRU source_ {};
};

// Measured: the 1 kHz tone of amplitude 8000 plays at an RMS near 5600;
// silence is 0. The thresholds leave a wide margin either way.
constexpr double kToneRms = 2000.0;
constexpr double kSilenceRms = 50.0;

TEST_F(FilePlayTest, ToneIsPlayedPausedAndEndsByItself)
{
    uint32_t index = 99;
    ASSERT_EQ(VME_PlayPCM(&index, &source_, 0, 1, 1.0f), 0);
    ASSERT_LT(index, 5U);
    uint32_t state = 0;
    ASSERT_EQ(VME_IsPlayingFile(index, &state), 0);
    EXPECT_EQ(state, 1U);
    EXPECT_GT(LoudestOf(10), kToneRms);
    ASSERT_EQ(VME_PausePlayingFile(index, 3), 0);
    NextFrameRms();  // a frame may still hold the resampler's tail
    EXPECT_LT(LoudestOf(5), kSilenceRms) << "a paused file is not mixed";
    ASSERT_EQ(VME_PausePlayingFile(index, 0), 0);
    EXPECT_GT(LoudestOf(5), kToneRms);
    // 500 ms of file, 15 frames taken so far: the file ends well within 60.
    for (int i = 0; i < 60 && state != 0; ++i) {
        NextFrameRms();
        ASSERT_EQ(VME_IsPlayingFile(index, &state), 0);
    }
    EXPECT_EQ(state, 0U) << "the slot stops at the end of the file";
    EXPECT_LT(LoudestOf(5), kSilenceRms);
}

TEST_F(FilePlayTest, SixthFileIsRefusedAndIndexFiveStopsAll)
{
    uint32_t indexes[5] = {};
    for (uint32_t &index : indexes) {
        ASSERT_EQ(VME_PlayPCM(&index, &source_, -1, 1, 1.0f), 0);
    }
    uint32_t sixth = 99;
    EXPECT_EQ(VME_PlayPCM(&sixth, &source_, -1, 1, 1.0f), -1);
    EXPECT_EQ(LastError(), 7U);
    EXPECT_EQ(sixth, 99U);
    int32_t reserved = -1;
    EXPECT_EQ(VME_PlayPCM_CreateIndex(&reserved), -1);
    EXPECT_EQ(LastError(), 7U);
    EXPECT_EQ(VME_StopPlayingFile(6), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    ASSERT_EQ(VME_StopPlayingFile(5), 0);
    for (uint32_t index : indexes) {
        uint32_t state = 1;
        ASSERT_EQ(VME_IsPlayingFile(index, &state), 0);
        EXPECT_EQ(state, 0U) << "slot " << index;
    }
    EXPECT_LT(LoudestOf(5), kSilenceRms);
}

TEST_F(FilePlayTest, ReservedIndexStartsOnceAndABusySlotIsRefused)
{
    int32_t reserved = -1;
    ASSERT_EQ(VME_PlayPCM_CreateIndex(&reserved), 0);
    ASSERT_GE(reserved, 0);
    ASSERT_EQ(VME_PlayPCM_StartDevice(static_cast<uint32_t>(reserved), &source_, -1, 1, 2.0f), 0);
    EXPECT_EQ(VME_PlayPCM_StartDevice(static_cast<uint32_t>(reserved), &source_, -1, 1, 2.0f), -1);
    EXPECT_EQ(LastError(), 0x3001U);
    EXPECT_GT(LoudestOf(10), kToneRms);
    EXPECT_EQ(VME_SetFilePlayoutScaling(static_cast<uint32_t>(reserved), 0.0f), 0);
    NextFrameRms();
    EXPECT_LT(LoudestOf(5), kSilenceRms) << "scaling 0 silences the file";
    // A file that cannot be opened frees the index again.
    VME_AUDIO_FILE_STRU missing {};
    const std::string nowhere = dir_.Join("missing.wav");
    missing.enType = 2;
    missing.pData = const_cast<char *>(nowhere.c_str());
    uint32_t index = 99;
    EXPECT_EQ(VME_PlayPCM(&index, &missing, 0, 1, 1.0f), -1);
    EXPECT_EQ(LastError(), 0x7003U);
    EXPECT_EQ(VME_StopPlayingFile(5), 0);
}

struct RequestCase {
    const char *name;
    bool nullSource;
    int32_t loop;
    uint32_t format;
    float scaling;
    int32_t result;
};

class PlayRequestTest : public FilePlayTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PlayRequestTest, RequestsOutsideTheirRangesAreRefused)
{
    const RequestCase &c = GetParam();
    uint32_t index = 99;
    EXPECT_EQ(VME_PlayPCM(&index, c.nullSource ? nullptr : &source_, c.loop, c.format, c.scaling), c.result);
    EXPECT_EQ(LastError(), c.result == 0 ? VME_ERR_OK : VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_StopPlayingFile(5), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, PlayRequestTest,
                         ::testing::Values(RequestCase {"LoopForEver", false, -1, 1, 1.0f, 0},
                                           RequestCase {"LoopMinusTwo", false, -2, 1, 1.0f, -1},
                                           RequestCase {"ScalingTen", false, 0, 1, 10.0f, 0},
                                           RequestCase {"ScalingTenAndAHalf", false, 0, 1, 10.5f, -1},
                                           RequestCase {"FormatFour", false, 0, 4, 1.0f, -1},
                                           RequestCase {"NoSource", true, 0, 1, 1.0f, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FilePlayStateTest, MicCheckBeforeInitialisationTouchesNothing)
{
    vme_test::LogFolder log;
    EXPECT_EQ(VME_EnableMicCheck(1), 0);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    uint32_t index = 0;
    VME_AUDIO_FILE_STRU source {};
    EXPECT_EQ(VME_PlayPCM(&index, &source, 0, 1, 1.0f), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
}

}  // namespace
