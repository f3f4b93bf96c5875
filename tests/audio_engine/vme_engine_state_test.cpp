// Engine-wide states the run and the shutdown read, on the real engine
// (the WAV device capturing a 1 kHz tone at its real pace): the microphone
// recording keeps capture and processing running while no channel sends,
// and the SEI callbacks go with the engine that VME_Terminate takes down, so
// a later engine's packets never reach them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api_record.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"
#include "vme_real_engine.h"

namespace {

using vme_test::LastError;

// The device's rate; the recording is made at the conference's 16 kHz.
constexpr int kDeviceRate = 44100;
constexpr int kRate = 16000;

// Waits (bounded) until ready() holds.
bool WaitUntil(const std::function<bool()> &ready, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class EngineStateTest;

struct StateCase {
    const char *name;
    std::function<void(EngineStateTest &)> run;
};

class EngineStateTest : public vme_test::RealEngineTest, public ::testing::WithParamInterface<StateCase> {
protected:
    void SetUp() override
    {
        std::vector<int16_t> tone(static_cast<size_t>(kDeviceRate) * 20);
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] =
                static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kDeviceRate));
        }
        const std::string in = dir_.Join("tone.wav");
        ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, tone, kDeviceRate));
        setenv("DODADA_AUDIO_IN", in.c_str(), 1);
        setenv("DODADA_AUDIO_RATE", std::to_string(kDeviceRate).c_str(), 1);
        pace_ = "realtime";
        RealEngineTest::SetUp();
    }
    void TearDown() override
    {
        RealEngineTest::TearDown();
        unsetenv("DODADA_AUDIO_IN");
        unsetenv("DODADA_AUDIO_RATE");
    }

public:
    using vme_test::RealEngineTest::channel_;
    using vme_test::RealEngineTest::codecField_;
    using vme_test::RealEngineTest::sink_;
    dodada_test::TempDir dir_{"vme_engine_state"};
};

std::atomic<uint32_t> g_seiBuilds{0};
int32_t CountSeiBuild(uint8_t *, uint32_t, uint32_t *length)
{
    g_seiBuilds.fetch_add(1);
    *length = 0;
    return 0;
}
int32_t IgnoreSei(const uint8_t *, uint32_t, uint64_t)
{
    return 0;
}

// No channel exists: only the recording asks for the capture. Once the
// device has captured a second and a half, what the recording file holds
// is the processed tone of about that long (processing stopped for want
// of a sending channel would leave it empty).
void MicrophoneRecordingWithoutAChannel(EngineStateTest &t)
{
    const std::string path = t.dir_.Join("mic.wav");
    VME_AUDIO_FILE_STRU sink{VME_FILE_TYPE_PATH, const_cast<char *>(path.c_str()), 0};
    VME_CODEC_PARAMS_STRU linear{};
    std::snprintf(linear.cCodecName, sizeof(linear.cCodecName), "%s", "L16");
    linear.iSampleFreq = kRate;
    linear.iRate = kRate * 16;
    ASSERT_EQ(VME_StartRecordingMicrophone(&sink, &linear), 0) << LastError();
    uint64_t startBuffers = 0;
    uint64_t rendered = 0;
    VME_LinuxDev_BufferCounts(&startBuffers, &rendered);
    // The device's buffers arrive at its real pace: 150 frames of 10 ms
    // have been handed over once the count of captured buffers covers them.
    const bool captured = WaitUntil([&] {
        uint64_t buffers = 0;
        uint64_t played = 0;
        VME_LinuxDev_BufferCounts(&buffers, &played);
        return buffers >= startBuffers + 150;
    });
    ASSERT_EQ(VME_StopRecordingMicrophone(), 0);
    ASSERT_TRUE(captured) << "the device kept capturing";
    const std::vector<int16_t> recorded = dodada_fixture::ReadWavMono16(path);
    double energy = 0.0;
    for (int16_t s : recorded) {
        energy += static_cast<double>(s) * s;
    }
    const double rms = recorded.empty() ? 0.0 : std::sqrt(energy / static_cast<double>(recorded.size()));
    std::printf("[ state ] microphone recording: %zu samples, rms %.0f\n", recorded.size(), rms);
    // A device buffer may hold more than 10 ms, and the last frames may still
    // be in the pool at the stop: a second of the tone at least.
    EXPECT_GE(recorded.size(), static_cast<size_t>(kRate));
    EXPECT_GT(rms, 1000.0) << "the tone, not silence";
}

// The callbacks registered with one engine: after VME_Terminate and a new
// VME_Init, a sending channel's packets never ask the old build callback.
void SeiCallbacksGoWithTheEngine(EngineStateTest &t)
{
    g_seiBuilds.store(0);
    ASSERT_EQ(VME_RegSeiCallBack(&CountSeiBuild, &IgnoreSei), 0);
    ASSERT_EQ(VME_Terminate(), 0);
    VME_INIT_PARAMS_STRU params{};
    params.iParaNum = 6;
    params.pfnRegCodec = &t.codecField_;
    ASSERT_EQ(VME_Init(&params), 0);
    ASSERT_EQ(VME_CreateChannel(&t.channel_), 0);
    ASSERT_EQ(VME_SetSendTransport(t.channel_, &vme_test::PacketSink::Send, &t.sink_), 0);
    VME_CODEC_PARAMS_STRU codec = vme_test::OpusCodec(96);
    ASSERT_EQ(VME_SetSendCodec(t.channel_, &codec, nullptr), 0);
    ASSERT_EQ(VME_SetChannelDataType(t.channel_, 0), 0);
    // The text rides in the header extension.
    ASSERT_EQ(VME_EnableRtpExtension(t.channel_, 1), 0);
    ASSERT_EQ(VME_StartSend(t.channel_), 0);
    // Fifty packets: the sequence number of one is 50 past the first's.
    bool first = true;
    uint16_t firstSeq = 0;
    const bool sent = t.sink_.WaitFor([&](const std::vector<uint8_t> &packet) {
        const auto seq = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
        if (first) {
            first = false;
            firstSeq = seq;
        }
        return static_cast<uint16_t>(seq - firstSeq) >= 50;
    });
    ASSERT_EQ(VME_StopSend(t.channel_), 0);
    ASSERT_TRUE(sent) << "the new engine's channel sent";
    EXPECT_EQ(g_seiBuilds.load(), 0U) << "the old engine's SEI callback was asked for a packet's text";
}

TEST_P(EngineStateTest, HoldsAcrossTheEngineRunAndItsEnd)
{
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(States, EngineStateTest,
                         ::testing::Values(StateCase{"MicrophoneRecordingWithoutAChannel",
                                                     &MicrophoneRecordingWithoutAChannel},
                                           StateCase{"SeiCallbacksGoWithTheEngine", &SeiCallbacksGoWithTheEngine}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
