// The media layer's engine-wide switches and a down channel's jitter-buffer
// setting as the real audio engine holds them, read back from the engine
// after the media layer set them: voice detection off at set-up and then
// as the application switches it, interruptions handled by the engine
// itself, and the adaptive jitter buffer that a down stream's start sets on
// its channel (the test gives each channel fixed limits as it is made, so
// that only the media layer's setting can bring the adaptive mode back).
// The session has an up stream that sends nothing and a down stream, on
// the WAV device running as fast as it can without files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/device/vme_dev_events.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/signal/voice_detect.h"
#include "media_audio_test_util.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_audio_caps_records.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/engine/media_vme_ops.h"

namespace {

constexpr uint32_t kSsrcUp = 0x40003000U;
constexpr uint32_t kSsrcRemote = 0x50004000U;
constexpr MediaInitParam kAudioOnly{1, 0, "wav-device", 0};
// Fixed limits each new channel gets from the test; the engine's own
// adaptive buffer has an upper bound of 1000 ms.
constexpr int32_t kFixedLimits[3] = {100, 800, 5000};
constexpr int32_t kAdaptiveUpper = 1000;
// How long the media layer's audio thread may take to reach a marker: it
// starts and stops the engine's channels, and on two busy cores (a CI
// machine with a neighbour) that took more than 5 s once.
constexpr uint32_t kDrainMs = 30000;

std::mutex g_channelsLock;
std::vector<int32_t> g_channels;

int32_t CreateWithFixedLimits(int32_t *channel, uint32_t ssrc)
{
    const int32_t ret = MediaVmeDefault()->VME_CreateChannelEx(channel, ssrc);
    if (ret == 0) {
        int32_t limits[3] = {kFixedLimits[0], kFixedLimits[1], kFixedLimits[2]};
        (void)VME_SetJitterBufParams(*channel, 1, limits);
        std::lock_guard<std::mutex> lock(g_channelsLock);
        g_channels.push_back(*channel);
    }
    return ret;
}

bool WaitUntil(const std::function<bool()> &ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void SetVoiceDetect(uint32_t on)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_PARAMS_MASK;
    caps.stAudioParams.uiParamMask = MEDIA_AUDIO_PARAM_VOICE_DETECT_MASK;
    caps.stAudioParams.bVoiceDetectFlag = on;
    ASSERT_EQ(MEDIA_SetAudioCaps(&caps), 0U);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, kDrainMs), 0);
}

struct SettingCase {
    const char *name;
    std::function<void()> check;
};

class MediaEngineSettingTest : public ::testing::TestWithParam<SettingCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(setenv("DODADA_AUDIO_DEVICE", "wav", 1), 0);
        ASSERT_EQ(setenv("DODADA_AUDIO_PACE", "fast", 1), 0);
        for (const char *name : {"DODADA_AUDIO_IN", "DODADA_AUDIO_IN_CUE", "DODADA_AUDIO_OUT", "DODADA_AUDIO_TIMES"}) {
            ASSERT_EQ(unsetenv(name), 0);
        }
        {
            std::lock_guard<std::mutex> lock(g_channelsLock);
            g_channels.clear();
        }
        MediaVmeOps ops = *MediaVmeDefault();
        ops.VME_CreateChannelEx = &CreateWithFixedLimits;
        MediaVmeSetOps(&ops);
        ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
        events_ = std::make_unique<media_test::EventSink>();
        ASSERT_EQ(MEDIA_CreateSession(&session_), 0U);
        MediaChanParam chan = media_test::MakeAudioChan({.ssrcStart = kSsrcUp});
        chan.pfnSendPktCb = [](MediaSessionId, MediaPacketType, const uint8_t *, uint32_t) { return 0; };
        ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
        MediaAudioStreamParam up = media_test::MakeUp(kSsrcUp, 0, 10);
        MediaStreamUpdateParam upUpdate{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &up};
        ASSERT_EQ(MEDIA_UpdateStream(session_, &upUpdate), 0U);
        MediaAudioDownStreamParam down = media_test::MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{kSsrcRemote, 10}});
        MediaStreamUpdateParam downUpdate{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO, &down};
        ASSERT_EQ(MEDIA_UpdateStream(session_, &downUpdate), 0U);
        ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, kDrainMs), 0);
    }
    void TearDown() override
    {
        if (session_ != 0) {
            EXPECT_EQ(MEDIA_CloseStream(session_, MEDIA_STREAM_AUDIO), 0U);
            (void)MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, kDrainMs);
            EXPECT_EQ(MEDIA_DeleteSession(session_), 0U);
        }
        EXPECT_EQ(MEDIA_Uninit(), 0U);
        events_.reset();
        MediaVmeSetOps(MediaVmeDefault());
    }

    std::unique_ptr<media_test::EventSink> events_;
    MediaSessionId session_ = 0;
};

void VoiceDetectionFollowsTheApplication()
{
    ASSERT_NE(VoiceDetectRecord(), nullptr);
    EXPECT_EQ(VoiceDetectRecord()->started, 0U) << "off after the set-up";
    ASSERT_NO_FATAL_FAILURE(SetVoiceDetect(1));
    EXPECT_EQ(VoiceDetectRecord()->started, 1U);
    ASSERT_NO_FATAL_FAILURE(SetVoiceDetect(0));
    EXPECT_EQ(VoiceDetectRecord()->started, 0U);
}

// An interruption of the audio session stops the running device; its end
// starts it again. An engine told not to handle interruptions ignores both.
void InterruptionsHandledByTheEngine()
{
    ASSERT_TRUE(WaitUntil([] { return VME_LinuxDev_IsRunning() == 1; })) << "the down stream's playout runs";
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_BEGAN);
    EXPECT_EQ(VME_LinuxDev_GetInterruptFlag(), 1);
    VME_DevEvent_Interruption(VME_DEV_INTERRUPTION_ENDED);
    EXPECT_EQ(VME_LinuxDev_GetInterruptFlag(), 0);
    EXPECT_TRUE(WaitUntil([] { return VME_LinuxDev_IsRunning() == 1; })) << "running again";
}

// Every channel that listens (the down stream's, and the up stream's for
// its reports) was set back to the adaptive buffer by the media layer's
// start before it listened.
void DownChannelJitterBufferIsAdaptive()
{
    std::vector<int32_t> channels;
    {
        std::lock_guard<std::mutex> lock(g_channelsLock);
        channels = g_channels;
    }
    int32_t downListening = 0;
    for (int32_t channel : channels) {
        VME_CHANNEL_STRU *record = nullptr;
        if (VME_EngineRun_GetChannel(&record, channel) != 0 || record == nullptr || record->iListening != 1) {
            continue;
        }
        downListening += record->uiDataType == 1 ? 1 : 0;
        int32_t mode = -1;
        int32_t params[3] = {0, 0, 0};
        ASSERT_EQ(VME_GetJitterBufParams(channel, &mode, params), 0);
        EXPECT_EQ(mode, 0) << "channel " << channel;
        EXPECT_EQ(params[1], kAdaptiveUpper) << "channel " << channel;
    }
    EXPECT_EQ(downListening, 1) << "the down stream's channel";
}

TEST_P(MediaEngineSettingTest, TheEngineHoldsWhatTheMediaLayerSet)
{
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MediaEngineSettingTest,
    ::testing::Values(SettingCase{"VoiceDetectionFollowsTheApplication", &VoiceDetectionFollowsTheApplication},
                      SettingCase{"InterruptionsHandledByTheEngine", &InterruptionsHandledByTheEngine},
                      SettingCase{"DownChannelJitterBufferIsAdaptive", &DownChannelJitterBufferIsAdaptive}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
