// End to end: a joined client plays an audio file into the call with the
// flat functions; the media layer (the recording fake) drives the capture
// and post-process hooks that media control registered, whose mixing passes
// hand the file's samples to the media layer's mix, and the application
// hears every state of the play.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/audio_file_fixture.h"
#include "common/speech_fixture.h"
#include "media_ctrl/player/media_player.h"
#include "media_ctrl/player/player_audio_frame.h"
#include "platform/media_framework.h"
#include "room_harness.h"
#include "service/rtc_service_lifecycle.h"

namespace {

using room_test::RoomHarness;

constexpr const char *kRoom = "mixing-room";

const dodada_test::AudioFiles &Files()
{
    return dodada_test::SharedAudioFiles();
}

std::vector<uint32_t> MixingStates()
{
    std::vector<uint32_t> states;
    for (const auto &n : RoomHarness::Of(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED)) {
        states.push_back(n.BodyAs<RtcNotifyAudioPlayerStateInfo>().state);
    }
    return states;
}

// The audio-mixing hooks media control gave the media layer: the last
// audio caps that set both the before-encode and the post-process hook.
struct MixingHooks {
    MediaSessionId session = 0;
    MediaFrameCallback capture = nullptr;
    MediaFrameCallback postProcess = nullptr;
};

MixingHooks RegisteredHooks(dodada_test::FakeMediaLayer &media)
{
    MixingHooks hooks;
    for (const dodada_test::MediaCall &c : media.Calls("MEDIA_SetAudioCaps")) {
        const auto caps = c.Record<MediaAudioCaps>();
        if (caps.stAudioCallbacks.pfnBeforeEncode != nullptr && caps.stAudioCallbacks.pfnPostProcess != nullptr) {
            hooks.session = caps.uiSessionID;
            hooks.capture = caps.stAudioCallbacks.pfnBeforeEncode;
            hooks.postProcess = caps.stAudioCallbacks.pfnPostProcess;
        }
    }
    return hooks;
}

// The capture and post-process hooks' buffers: 10 ms of 16 kHz mono each.
struct HookBuffers {
    HookBuffers()
        : captured(160, 0),
          played(160, 0),
          captureFrame(TenMsMonoFrame(reinterpret_cast<uint8_t *>(captured.data()), 320)),
          playFrame(TenMsMonoFrame(reinterpret_cast<uint8_t *>(played.data()), 320))
    {
    }
    std::vector<int16_t> captured;
    std::vector<int16_t> played;
    MediaAudioFrame captureFrame;
    MediaAudioFrame playFrame;
};

TEST(RoomAudioMixing, FilePlaysIntoTheCallAndEveryStateIsNotified)
{
    ASSERT_TRUE(Files().Made());
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    dodada_test::NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED,
                                                   sizeof(RtcNotifyAudioPlayerStateInfo));
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));

    ASSERT_EQ(VL_RTC_StartAudioMixing(Files().Stereo48k().c_str(), 1, 0, 1, 0), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED, 3));
    EXPECT_EQ(MixingStates(), (std::vector<uint32_t> {1, 0, 3}));
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED)[1].BodyAs<RtcNotifyAudioPlayerStateInfo>().value,
              3000);

    // The media layer runs the hooks once per 10 ms frame and direction
    // until the play ends.
    const MixingHooks registered = RegisteredHooks(h.Media());
    ASSERT_NE(registered.capture, nullptr) << "starting audio mixing installs the hooks";
    HookBuffers hooks;
    h.Media().ClearCalls();
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            std::fill(hooks.captured.begin(), hooks.captured.end(), 0);
            MediaRawFrame captured {};
            captured.enMediaType = 0;
            captured.param.stAudioFrame = hooks.captureFrame;
            registered.capture(registered.session, &captured);
            MediaRawFrame played {};
            played.enMediaType = 0;
            played.param.stAudioFrame = hooks.playFrame;
            registered.postProcess(registered.session, &played);
            const std::vector<uint32_t> states = MixingStates();
            return !states.empty() && states.back() == 4;
        },
        30000));
    // Opening, opened, playing, the position at 1 and 2 s, stopped and
    // finished (the resampler keeps back a few samples, so the last frame
    // of the 3 s is incomplete and never played: no position at 3 s).
    EXPECT_EQ(MixingStates(), (std::vector<uint32_t> {1, 0, 3, 8, 8, 6, 4}));

    // The file's samples reached the mix on the capture side: 3 s of the
    // 440 Hz sine, resampled to 16 kHz mono (70 dB measured, 40 dB asked).
    std::vector<int16_t> sent;
    size_t playedMixes = 0;
    for (const dodada_test::MediaCall &c : h.Media().Calls("MEDIA_AudioMix")) {
        const MediaAudioFrame destination = c.Branch<MediaAudioFrame>();
        if (destination.pBuffer == hooks.captureFrame.pBuffer) {
            const auto *samples = reinterpret_cast<const int16_t *>(c.bytes.data());
            sent.insert(sent.end(), samples, samples + c.bytes.size() / 2);
        } else {
            playedMixes += destination.pBuffer == hooks.playFrame.pBuffer ? 1 : 0;
        }
    }
    EXPECT_NEAR(static_cast<double>(sent.size()), 48000.0, 800.0);
    EXPECT_NEAR(static_cast<double>(playedMixes), 300.0, 5.0);
    EXPECT_GT(dodada_test::SineFitSnrDb(sent, 440.0, 16000, 160), 40.0);
}

const MediaFrameworkOps *NoFramework()
{
    return nullptr;
}

// Without the media framework the default player is not ready (it opens
// but has no framework to play through), and the same call plays the file
// through the media layer.
TEST(RoomAudioMixing, WithoutTheFrameworkTheMediaLayerPlaysTheFile)
{
    ASSERT_TRUE(Files().Made());
    MediaFrameworkSetGetter(NoFramework);
    {
        RoomHarness h;
        ASSERT_TRUE(h.Up());
        h.Join(kRoom, "alice");
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
        ASSERT_EQ(VL_RTC_StartAudioMixing(Files().Stereo48k().c_str(), 0, 0, 2, 0), 0U);
        ASSERT_TRUE(signal_server::SignalServer::WaitFor(
            [&] { return h.Media().Count("MEDIA_AudioFilePlay") >= 1; }, 5000));
        const auto play = h.Media().Calls("MEDIA_AudioFilePlay")[0].Record<MediaAudioFilePlayParam>();
        EXPECT_EQ(play.operType, MEDIA_FILE_PLAY_START);
        EXPECT_EQ(play.iLoop, 2);
        EXPECT_STREQ(play.fileName, Files().Stereo48k().c_str());
        EXPECT_EQ(RtcServiceIsMediaPlayerReady(), 0U);
    }
    MediaFrameworkSetGetter(nullptr);
}

}  // namespace
