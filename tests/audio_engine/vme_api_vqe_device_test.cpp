// Voice-quality switches, volumes, the sample trace, routes, complexity and
// the application acting as audio device, over the whole engine. The last
// test is a call through the engine fed and drained by the application at
// 48 kHz in 10 ms frames.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_align.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_vqe_device.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"
#include "vme_real_engine.h"
#include "vme_test_env.h"
#include "vme_wire.h"

namespace {

using vme_test::LastError;

constexpr uint32_t kComplexityInvalid = 0x100A;

class VqeDeviceTest : public vme_test::RealEngineTest {
protected:
    static VME_AUDIO_DEVICE_PARAMS_STRU External(uint32_t direction, uint32_t enable)
    {
        return VME_AUDIO_DEVICE_PARAMS_STRU {direction, enable, 48000, 1};
    }
    vme_test::LogFolder log_;
};

struct SpeakerCase {
    const char *name;
    uint32_t level;
    bool reachesDevice;
};

class SpeakerVolumeTest : public VqeDeviceTest, public ::testing::WithParamInterface<SpeakerCase> {};

// Levels above 100 are refused before the device; the others reach it
// (the file device of this test keeps the system volume and answers with
// its own refusal, passed on).
TEST_P(SpeakerVolumeTest, LevelsAboveHundredAreRefusedOthersReachTheDevice)
{
    const SpeakerCase &c = GetParam();
    EXPECT_EQ(VME_SetSpeakerVolume(c.level), -1);
    if (c.reachesDevice) {
        EXPECT_NE(LastError(), VME_ERR_INVALPARAM);
    } else {
        EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SpeakerVolumeTest,
                         ::testing::Values(SpeakerCase {"Hundred", 100, true}, SpeakerCase {"Zero", 0, true},
                                           SpeakerCase {"HundredAndOne", 101, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VqeDeviceTest, ExternalRenderLeavesTheOutParametersUntouched)
{
    const VME_AUDIO_DEVICE_PARAMS_STRU render = External(2, 1);
    ASSERT_EQ(VME_SetAudioDeviceParams(&render), 0);
    uint8_t volume = 77;
    uint32_t route = 77;
    EXPECT_EQ(VME_GetSpeakerVolume(&volume), 0);
    EXPECT_EQ(VME_GetAudioRoute(&route), 0);
    EXPECT_EQ(volume, 77);
    EXPECT_EQ(route, 77U);
    EXPECT_EQ(VME_SetSpeakerVolume(50), 0);
    EXPECT_EQ(VME_SetAudioRoute(1), 0);
    EXPECT_EQ(VME_SetAudioRoute(6), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

// A refused noise-reduction mode does not make the up-link switch fail;
// the getter writes only the noise-reduction field.
TEST_F(VqeDeviceTest, UpLinkSwitchSucceedsDespiteARefusedModeAndTheGetterWritesOnlyTnr)
{
    EXPECT_EQ(VME_SetTNRStatus(2), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    const VME_UP_VQE_PARAMS_STRU wanted {1, 1, 2, 1, 1, 1};
    EXPECT_EQ(VME_SetUpVqeStatus(1, &wanted), 0);
    EXPECT_EQ(LastError(), VME_ERR_OK);
    ASSERT_EQ(VME_SetTNRStatus(1), 0);
    uint8_t enable = 0;
    VME_UP_VQE_PARAMS_STRU read {11, 12, 13, 14, 15, 16};
    ASSERT_EQ(VME_GetUpVqeStatus(&enable, &read), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(read.tnr, 1);
    EXPECT_EQ(read.aec, 11);
    EXPECT_EQ(read.anr, 12);
    EXPECT_EQ(read.agc, 14);
    EXPECT_EQ(read.avc, 15);
    EXPECT_EQ(read.aiVad, 16);
    EXPECT_EQ(VME_GetUpVqeStatus(nullptr, &read), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

struct ScaleCase {
    const char *name;
    float level;
    int32_t result;
};

class EngineScaleTest : public VqeDeviceTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(EngineScaleTest, MicAndSpeakerScalesTakeZeroToTen)
{
    const ScaleCase &c = GetParam();
    ASSERT_EQ(VME_SetMicVolumeScale(4.0f), 0);
    ASSERT_EQ(VME_SetSpeakerVolumeScale(5.0f), 0);
    EXPECT_EQ(VME_SetMicVolumeScale(c.level), c.result);
    EXPECT_EQ(VME_SetSpeakerVolumeScale(c.level), c.result);
    float mic = -1;
    float speaker = -1;
    ASSERT_EQ(VME_GetMicVolumeScale(&mic), 0);
    ASSERT_EQ(VME_GetSpeakerVolumeScale(&speaker), 0);
    EXPECT_FLOAT_EQ(mic, c.result == 0 ? c.level : 4.0f);
    EXPECT_FLOAT_EQ(speaker, c.result == 0 ? c.level : 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Scales, EngineScaleTest,
                         ::testing::Values(ScaleCase {"Ten", 10.0f, 0}, ScaleCase {"TenAndAHalf", 10.5f, -1},
                                           ScaleCase {"MinusOneTenth", -0.1f, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VqeDeviceTest, ComplexityTakesOneOrTwo)
{
    int32_t complexity = 0;
    ASSERT_EQ(VME_GetRunComplexity(&complexity), 0);
    EXPECT_EQ(complexity, 1);
    EXPECT_EQ(VME_SetRunComplexity(3), -1);
    EXPECT_EQ(LastError(), kComplexityInvalid);
    ASSERT_EQ(VME_SetRunComplexity(2), 0);
    ASSERT_EQ(VME_GetRunComplexity(&complexity), 0);
    EXPECT_EQ(complexity, 2);
}

TEST_F(VqeDeviceTest, BluetoothStatusAfterInitialisationIsRefused)
{
    EXPECT_EQ(VME_SetBluetoothStatus(1), -1);
    EXPECT_EQ(LastError(), VME_ERR_STATUS);
}

TEST(VqeDeviceStateTest, BeforeInitialisation)
{
    vme_test::LogFolder log;
    // The status is checked before the initialisation.
    EXPECT_EQ(VME_SetSampleTraceStatus(3), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_SetSampleTraceStatus(1), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    EXPECT_EQ(VME_SetBluetoothStatus(1), 0);
    EXPECT_EQ(VME_External_RecordPoolIsFull(), 1);
    int16_t frame[480] = {0};
    EXPECT_EQ(VME_External_Recording_SendData(frame, 48000, 0, 480), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
}

TEST_F(VqeDeviceTest, SampleTraceModeCannotMoveBetweenRealTimeAndPreStore)
{
    ASSERT_EQ(VME_SetSampleTraceStatus(1), 0);
    uint32_t status = 9;
    ASSERT_EQ(VME_GetSampleTraceStatus(&status), 0);
    EXPECT_EQ(status, 1U);
    EXPECT_EQ(VME_SetSampleTraceStatus(2), -1);
    EXPECT_EQ(LastError(), VME_HOOK_ERR_STATUS);
    EXPECT_EQ(VME_SetSampleTraceStatus(0), 0);
}

TEST_F(VqeDeviceTest, ExternalDataNeedsTheDirectionExternalAndCaptureRunning)
{
    int16_t frame[480] = {0};
    EXPECT_EQ(VME_External_Recording_SendData(frame, 48000, 0, 480), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    EXPECT_EQ(VME_External_GetPlayData(frame, 48000, 0, 480), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    const VME_AUDIO_DEVICE_PARAMS_STRU capture = External(1, 1);
    ASSERT_EQ(VME_SetAudioDeviceParams(&capture), 0);
    EXPECT_EQ(VME_External_Recording_SendData(frame, 48000, 0, 480), -1) << "capture is not running yet";
    ASSERT_EQ(VME_StartSend(channel_), 0);
    EXPECT_EQ(VME_External_Recording_SendData(frame, 48000, 0, 480), 0);
    // 20 ms in one call is not a frame the up-link takes.
    int16_t twice[960] = {0};
    EXPECT_EQ(VME_External_Recording_SendData(twice, 48000, 0, 960), -1);
    EXPECT_EQ(VME_SetAudioDeviceParams(nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
}

using vme_test::Wire;

// Speech made at test time is pushed in 10 ms frames at 48 kHz through
// VME_External_Recording_SendData into channel A (Opus 16 kHz), crosses to
// channel B and is drained with VME_External_GetPlayData; the frames keep
// the rhythm of a device clock (one every 10 ms). The played signal is
// aligned to the speech as in the WAV-to-WAV loopback and must correlate.
TEST_F(VqeDeviceTest, CallFedAndDrainedByTheApplicationCarriesSpeech)
{
    constexpr int kRate = 48000;
    constexpr int kFrame = kRate / 100;
    dodada_test::TempDir dir("external_call");
    std::vector<int16_t> speech =
        dodada_fixture::MakeSpeech(dir.Path(), "Seven green boats sail past the old harbour wall at noon.", kRate);
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "espeak-ng and sox make the fixture";
    const VME_AUDIO_DEVICE_PARAMS_STRU capture = External(1, 1);
    const VME_AUDIO_DEVICE_PARAMS_STRU render = External(2, 1);
    ASSERT_EQ(VME_SetAudioDeviceParams(&capture), 0);
    ASSERT_EQ(VME_SetAudioDeviceParams(&render), 0);

    int32_t receiver = -1;
    // The creation that leaves the application's directions alone.
    ASSERT_EQ(VME_CreateChannelEx(&receiver, -1), 0);
    {
        Wire wire(receiver);
        ASSERT_EQ(VME_SetChannelDataType(channel_, 0), 0);
        ASSERT_NO_FATAL_FAILURE(vme_test::StartOneWayCall(channel_, receiver, wire));

        // Whole frames, and one second of silence after the speech.
        const size_t speechLength = speech.size();
        speech.resize((speechLength / kFrame + 1) * kFrame + static_cast<size_t>(kRate), 0);
        std::vector<int16_t> played;
        played.reserve(speech.size());
        int16_t out[kFrame];
        size_t refused = 0;
        size_t empty = 0;
        auto next = std::chrono::steady_clock::now();
        for (size_t at = 0; at + kFrame <= speech.size(); at += kFrame) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);  // the device clock
            if (VME_External_Recording_SendData(&speech[at], kRate, 0, kFrame) != 0) {
                ++refused;
            }
            if (VME_External_GetPlayData(out, kRate, 0, kFrame) != 0) {
                std::fill(out, out + kFrame, 0);
                ++empty;
            }
            played.insert(played.end(), out, out + kFrame);
        }
        EXPECT_EQ(refused, 0U) << "the up-link took every frame";
        std::printf("[ external ] %zu of %zu playout frames missing\n", empty, speech.size() / kFrame);
        ASSERT_EQ(VME_StopSend(channel_), 0);
        ASSERT_EQ(VME_StopPlayout(receiver), 0);
        ASSERT_EQ(VME_StopListen(receiver), 0);
        speech.resize(speechLength);
        const audio_align::SpeechAlignment alignment = audio_align::AlignSpeech(speech, played, kRate);
        std::printf("[ external ] delay %.1f ms, mean correlation %.3f\n", alignment.delayMs,
                    alignment.result.meanCorrelation);
        audio_align::PrintSegments("[ external ]", alignment);
        // Measured 0.955 (delay 31.8 ms); 0.46 while the render side ran at
        // the built-in device's rate. The threshold keeps a margin of 0.1.
        EXPECT_GT(alignment.result.meanCorrelation, 0.85);
        EXPECT_EQ(empty, 0U) << "every 10 ms the playout had a frame";
        EXPECT_GT(alignment.delayMs, 0.0);
    }
    EXPECT_EQ(VME_DeleteChannel(receiver), 0);
}

}  // namespace
