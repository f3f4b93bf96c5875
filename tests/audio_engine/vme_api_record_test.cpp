// Files played into what a channel sends and recordings of a channel's
// conversation on the real engine: a sending channel (a 1 kHz tone from
// the WAV device) reaches a listening channel through the test's wire.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_record.h"
#include "audio_engine/notify/vme_notify.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"
#include "vme_real_engine.h"
#include "vme_tone.h"
#include "vme_wire.h"

namespace {

using vme_test::LastError;
using vme_test::Wire;

std::vector<int16_t> Sine(double frequency, int rate, double seconds, double amplitude)
{
    std::vector<int16_t> samples(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    }
    return samples;
}

// Remote-play end notifications (id 8) with their channel.
std::mutex g_notifyLock;
std::condition_variable g_notified;
std::vector<int32_t> g_remoteEnds;

int32_t OnNotify(const VME_NOTIFY_STRU *notify)
{
    if (notify != nullptr && notify->iNotifyId == VME_REMOTE_PLAY_END_NOTIFY && notify->pData != nullptr) {
        std::lock_guard<std::mutex> guard(g_notifyLock);
        g_remoteEnds.push_back(*static_cast<const int32_t *>(notify->pData));
        g_notified.notify_all();
    }
    return 0;
}

class RecordTest : public vme_test::RealEngineTest {
protected:
    void SetUp() override
    {
        const std::string tone = dir_.Join("tone.wav");
        ASSERT_TRUE(dodada_fixture::WriteWavMono16(tone, Sine(1000, 44100, 20.0, 8000), 44100));
        setenv("DODADA_AUDIO_IN", tone.c_str(), 1);
        setenv("DODADA_AUDIO_RATE", "44100", 1);
        // The received side needs the device's real clock.
        pace_ = "realtime";
        RealEngineTest::SetUp();
        ASSERT_EQ(VME_NotifyCallBack_Register(&OnNotify), 0);
        std::lock_guard<std::mutex> guard(g_notifyLock);
        g_remoteEnds.clear();
    }
    void TearDown() override
    {
        RealEngineTest::TearDown();
        unsetenv("DODADA_AUDIO_IN");
        unsetenv("DODADA_AUDIO_RATE");
    }

    void StopCall()
    {
        EXPECT_EQ(VME_StopSend(channel_), 0);
        EXPECT_EQ(VME_StopPlayout(receiver_), 0);
        EXPECT_EQ(VME_StopListen(receiver_), 0);
    }

    dodada_test::TempDir dir_ {"vme_record"};
    int32_t receiver_ = -1;
};

// Mode 3 with A-law on a two-way call: channel_ sends the microphone's
// 1 kHz tone, the other channel sends a 440 Hz file in place of its
// microphone. channel_'s recording keeps what it sent on the left and what
// it received on the right, at 8 kHz, in a file sox reads back.
TEST_F(RecordTest, StereoALawRecordingKeepsBothSidesOfTheCall)
{
    ASSERT_EQ(VME_CreateChannel(&receiver_), 0);
    const std::string clip = dir_.Join("other.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(clip, Sine(440, 16000, 1.0, 8000), 16000));
    const std::string path = dir_.Join("call.wav");
    {
        Wire toReceiver(receiver_);
        Wire back(channel_);
        VME_CODEC_PARAMS_STRU codec = vme_test::OpusCodec(96);
        ASSERT_EQ(VME_SetSendCodec(receiver_, &codec, nullptr), 0);
        for (int32_t c : {channel_, receiver_}) {
            ASSERT_EQ(VME_SetSendTransport(c, &Wire::Send, c == channel_ ? &toReceiver : &back), 0);
            ASSERT_EQ(VME_SetRecvPayloadType(c, &codec), 0);
        }
        VME_AUDIO_FILE_STRU other {VME_FILE_TYPE_PATH, const_cast<char *>(clip.c_str()), 0};
        ASSERT_EQ(VME_PlayPCMToRemote(receiver_, &other, 0, -1, 1, 1.0f), 0) << LastError();
        VME_AUDIO_FILE_STRU sink {VME_FILE_TYPE_PATH, const_cast<char *>(path.c_str()), 0};
        VME_CODEC_PARAMS_STRU alaw {};
        std::snprintf(alaw.cCodecName, sizeof(alaw.cCodecName), "%s", "PCMA");
        alaw.iSampleFreq = 8000;
        alaw.iRate = 64000;
        ASSERT_EQ(VME_StartRecording(channel_, &sink, &alaw, 3), 0) << LastError();
        for (int32_t c : {channel_, receiver_}) {
            ASSERT_EQ(VME_StartListen(c), 0);
            ASSERT_EQ(VME_StartPlayout(c), 0);
            ASSERT_EQ(VME_StartSend(c), 0);
        }
        ASSERT_TRUE(toReceiver.WaitDelivered(150) && back.WaitDelivered(150)) << "three seconds each way";
        EXPECT_EQ(VME_StopRecording(channel_), 0);
        for (int32_t c : {channel_, receiver_}) {
            EXPECT_EQ(VME_StopSend(c), 0);
            EXPECT_EQ(VME_StopPlayout(c), 0);
            EXPECT_EQ(VME_StopListen(c), 0);
            // The channels still send reports: off the wires before they go.
            EXPECT_EQ(VME_SetSendTransport(c, &Wire::Drop, nullptr), 0);
        }
    }
    EXPECT_EQ(VME_DeleteChannel(receiver_), 0);

    std::string described;
    for (const char *item : {"-c", "-r", "-e"}) {
        const std::string info = dir_.Join("info.txt");
        ASSERT_EQ(std::system(("soxi " + std::string(item) + " " + path + " > " + info + " 2>&1").c_str()), 0);
        char text[64] = {};
        FILE *file = std::fopen(info.c_str(), "r");
        ASSERT_NE(file, nullptr);
        described.append(text, std::fread(text, 1, sizeof(text) - 1, file));
        std::fclose(file);
    }
    EXPECT_EQ(described, "2\n8000\nA-law\n");
    const std::string raw = dir_.Join("call.raw");
    ASSERT_EQ(std::system(("sox " + path + " -t raw -e signed -b 16 " + raw).c_str()), 0);
    FILE *file = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    int16_t pair[2];
    while (std::fread(pair, sizeof(pair), 1, file) == 1) {
        left.push_back(pair[0]);
        right.push_back(pair[1]);
    }
    std::fclose(file);
    ASSERT_GT(left.size(), 8000U) << "more than a second was recorded";
    const int n = 4000;
    const size_t from = left.size() - n;
    const double sentTone = vme_test::ToneAmplitude(left.data() + from, n, 1000, 8000);
    const double sentOther = vme_test::ToneAmplitude(left.data() + from, n, 440, 8000);
    // What was heard is taken from the half second (after the first second)
    // where the other side's tone is strongest: on a loaded machine the
    // receiver may conceal a late stretch, which is not what this test is
    // about.
    size_t heardFrom = from;
    double heardOther = vme_test::ToneAmplitude(right.data() + from, n, 440, 8000);
    for (size_t at = 8000; at + n <= right.size(); at += n / 2) {
        const double level = vme_test::ToneAmplitude(right.data() + at, n, 440, 8000);
        if (level > heardOther) {
            heardOther = level;
            heardFrom = at;
        }
    }
    const double heardTone = vme_test::ToneAmplitude(right.data() + heardFrom, n, 1000, 8000);
    std::printf("[ record ] left 1 kHz %.0f, 440 Hz %.0f; right 1 kHz %.0f, 440 Hz %.0f\n", sentTone, sentOther,
                heardTone, heardOther);
    // Both tones have amplitude 8000: measured 8005 sent and 7816 heard,
    // the other side's tone below 10; the bounds keep half the amplitude
    // and a tenth for the other tone.
    EXPECT_GT(sentTone, 4000.0);
    EXPECT_LT(sentOther, sentTone / 10);
    EXPECT_GT(heardOther, 4000.0);
    EXPECT_LT(heardTone, heardOther / 10);
}

// A short file played into what channel_ sends ends once, with notification
// 8 naming the channel; the slot reads playing until then.
TEST_F(RecordTest, RemotePlayEndsOnceWithTheChannelsNotification)
{
    ASSERT_EQ(VME_CreateChannel(&receiver_), 0);
    const std::string clip = dir_.Join("clip.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(clip, Sine(440, 16000, 0.3, 6000), 16000));
    {
        Wire wire(receiver_);
        VME_AUDIO_FILE_STRU source {VME_FILE_TYPE_PATH, const_cast<char *>(clip.c_str()), 0};
        ASSERT_EQ(VME_PlayPCMToRemote(channel_, &source, 2, 0, 1, 1.0f), 0) << LastError();
        uint32_t state = 0;
        ASSERT_EQ(VME_IsPlayingFileToRemote(channel_, &state), 0);
        EXPECT_EQ(state, 1U);
        ASSERT_NO_FATAL_FAILURE(vme_test::StartOneWayCall(channel_, receiver_, wire));
        bool ended = false;
        {
            std::unique_lock<std::mutex> guard(g_notifyLock);
            ended = g_notified.wait_for(guard, std::chrono::seconds(10), [] { return !g_remoteEnds.empty(); });
        }
        ASSERT_TRUE(wire.WaitDelivered(60));
        StopCall();
        // channel_ still sends reports: off the wire before it goes.
        EXPECT_EQ(VME_SetSendTransport(channel_, &Wire::Drop, nullptr), 0);
        EXPECT_TRUE(ended);
        ASSERT_EQ(VME_IsPlayingFileToRemote(channel_, &state), 0);
        EXPECT_EQ(state, 0U);
    }
    {
        // The notification callback takes the lock on an engine thread that
        // holds engine locks: the engine is called without it.
        std::lock_guard<std::mutex> guard(g_notifyLock);
        EXPECT_EQ(g_remoteEnds, std::vector<int32_t> {channel_});
    }
    EXPECT_EQ(VME_DeleteChannel(receiver_), 0);
}

struct RefusalCase {
    const char *name;
    int32_t (*call)(int32_t channel);
    uint32_t code;
};

class RecordRefusalTest : public RecordTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RecordRefusalTest, ArgumentsAndChannelsAreChecked)
{
    EXPECT_EQ(GetParam().call(channel_), -1);
    EXPECT_EQ(LastError(), GetParam().code);
}

VME_AUDIO_FILE_STRU g_memory {VME_FILE_TYPE_MEMORY, nullptr, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRefusalTest,
    ::testing::Values(
        RefusalCase {"RemoteScalingAboveTen",
                     [](int32_t c) { return VME_PlayPCMToRemote(c, &g_memory, 0, 0, 1, 10.5f); }, VME_ERR_INVALPARAM},
        RefusalCase {"RemoteLoopBelowMinusOne",
                     [](int32_t c) { return VME_PlayPCMToRemote(c, &g_memory, 0, -2, 1, 1.0f); }, VME_ERR_INVALPARAM},
        RefusalCase {"RemoteWithoutSource",
                     [](int32_t c) { return VME_PlayPCMToRemote(c, nullptr, 0, 0, 1, 1.0f); }, VME_ERR_INVALPARAM},
        RefusalCase {"RemoteOnUnusedChannel",
                     [](int32_t) { return VME_PlayPCMToRemote(9, &g_memory, 0, 0, 1, 1.0f); }, VME_ERR_INVALCHANNELID},
        RefusalCase {"StateWithoutRecordBeforeTheChannel",
                     [](int32_t) { return VME_IsPlayingFileToRemote(40, nullptr); }, VME_ERR_INVALPARAM},
        RefusalCase {"RemoteScaleBelowZero", [](int32_t c) { return VME_SetFilePlayoutScalingToRemote(c, -0.1f); },
                     VME_ERR_INVALPARAM},
        RefusalCase {"RecordingWithoutCodecOnUnusedChannel",
                     [](int32_t) { return VME_StartRecording(9, &g_memory, nullptr, 0); }, VME_ERR_INVALCHANNELID},
        RefusalCase {"RecordingWithoutCodec", [](int32_t c) { return VME_StartRecording(c, &g_memory, nullptr, 0); },
                     7U},
        RefusalCase {"MicrophoneRecordingWithoutCodec",
                     [](int32_t) { return VME_StartRecordingMicrophone(&g_memory, nullptr); }, VME_ERR_INVALPARAM}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

}  // namespace
