// Tests of audio mixing: the switch of the joined room, the player -1 and
// its state notifies, volumes and an application's state handler, and the
// media layer's own file player used when the default player is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "common/log_capture.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "dodada/vl_rtc_api.h"
#include "joined_room_fixture.h"
#include "media_feature/rtc_audio_mixing_volume.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "platform/media_framework.h"
#include "service/rtc_config.h"
#include "service/rtc_service_dispatch.h"
#include "media_ctrl/device/media_ctrl_audio_file.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "service/rtc_service_lifecycle.h"

namespace {

using namespace std::chrono_literals;
using media_feature_test::DriveHooks;
using media_feature_test::Files;
using media_feature_test::PathPayload;

// These tests call the service functions directly or through their message rows, on a fixture
// prepared with or without a joined room. A start travels as a byte payload built by StartPayload,
// and its effect is read back from the room block's audioMixing switch, the player's state, the
// notifies on the bus or the calls the fake media layer recorded. The last group takes the media
// framework away or uses the media layer's file player directly, and follows its state and play
// index in the global configuration, which that fixture has to initialise first.
constexpr int32_t kMixing = MEDIA_PLAYER_ID_AUDIO_MIXING;

// Fields not set here stay zero through the value initialisation; PathPayload joins the fixed part
// and the path into one buffer, which the caller must keep alive during the call.
std::vector<uint8_t> StartPayload(const std::string &path, int32_t publish, int32_t replace, uint32_t cycle)
{
    RtcStartAudioMixingParam fixed {};
    fixed.publish = publish;
    fixed.replace = replace;
    fixed.cycle = cycle;
    return PathPayload(fixed, path);
}

class AudioMixingTest : public media_feature_test::MixingFeatureTest {
protected:
    void SetUp() override { Prepare(true); }

    // Keeps the order of the notifies, so tests can compare whole sequences and an unexpected
    // extra state fails them too.
    std::vector<uint32_t> NotifiedStates()
    {
        std::vector<uint32_t> states;
        for (const auto &n : Notifies<RtcNotifyAudioPlayerStateInfo>(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED)) {
            states.push_back(n.state);
        }
        return states;
    }
};

TEST_F(AudioMixingTest, StartSwitchesMixingOnAndNotifiesTheStates)
{
    const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 1, 0, 1);
    ASSERT_EQ(RtcServiceStartAudioMixing(start.data()), 0U);
    EXPECT_EQ(Block()->audioMixing, 1U);
    // Waits until three notifies are on the bus before reading them, so the comparison does not
    // depend on when they arrive.
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 3));
    EXPECT_EQ(NotifiedStates(), (std::vector<uint32_t> {1, 0, 3}));
    // The second notify, state 0, is the one that carries the file's length: 5000 ms, the same
    // number the player itself reports below.
    const auto opened = Notifies<RtcNotifyAudioPlayerStateInfo>(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED)[1];
    EXPECT_EQ(opened.soundId, static_cast<uint32_t>(kMixing));
    EXPECT_EQ(opened.value, 5000);
    EXPECT_EQ(MediaPlayerGetAudioDuration(kMixing), 5000);
}

TEST_F(AudioMixingTest, PauseAndStopSwitchMixingOffResumeOn)
{
    const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 1, 0, 1);
    ASSERT_EQ(RtcServiceStartAudioMixing(start.data()), 0U);
    // Each step starts from the state the previous one left: pause clears the switch, resume sets
    // it, stop clears it again, and a refused second stop must not turn it back on.
    ASSERT_EQ(RtcServicePauseAudioMixing(), 0U);
    EXPECT_EQ(Block()->audioMixing, 0U);
    EXPECT_EQ(GetPlayerCurrentState(kMixing), MEDIA_PLAYER_PAUSE);
    ASSERT_EQ(RtcServiceResumeAudioMixing(), 0U);
    EXPECT_EQ(Block()->audioMixing, 1U);
    ASSERT_EQ(RtcServiceStopAudioMixing(), 0U);
    EXPECT_EQ(Block()->audioMixing, 0U);
    EXPECT_EQ(GetPlayerCurrentState(kMixing), MEDIA_PLAYER_STOP);
    EXPECT_EQ(RtcServiceStopAudioMixing(), 1U) << "nothing plays: the player refuses the stop";
    EXPECT_EQ(Block()->audioMixing, 0U);
}

TEST_F(AudioMixingTest, FlagsSwitchMixingOn)
{
    // The player is opened without a start, so the switch can only have been set by the flag
    // calls.
    ASSERT_EQ(MediaPlayerOpen(kMixing), 0);
    EXPECT_EQ(RtcServicePlayMixingMyself(1), 0U);
    EXPECT_EQ(Block()->audioMixing, 1U);
    // Cleared by hand so that the second call has to set the switch itself rather than find it set
    // by the first.
    Block()->audioMixing = 0;
    EXPECT_EQ(RtcServiceMixingWithMicrophone(1), 0U);
    EXPECT_EQ(Block()->audioMixing, 1U);
}

TEST_F(AudioMixingTest, VolumesAreReadOnTheCallersThread)
{
    // A value no successful read is expected to give, so the check after the failed read shows
    // that the output was left untouched.
    int32_t volume = -5;
    EXPECT_EQ(RtcServiceGetAudioMixingVolume(&volume), RTC_ERR_CODE_SYSTEM_ERROR) << "no player yet";
    EXPECT_EQ(volume, -5);
    EXPECT_EQ(RtcServiceAdjustAudioMixingVolume(30), static_cast<uint32_t>(-1));
    ASSERT_EQ(MediaPlayerOpen(kMixing), 0);
    EXPECT_EQ(RtcServiceAdjustAudioMixingVolume(30), 0U);
    // Set to a different value than the mixing volume, so the reads below show that the two are
    // kept apart: 30 is still returned after 60 was set.
    EXPECT_EQ(RtcServiceAdjustAudioMixingPublishVolume(60), 0U);
    EXPECT_EQ(RtcServiceGetAudioMixingVolume(&volume), 0U);
    EXPECT_EQ(volume, 30);
    EXPECT_EQ(RtcServiceGetAudioMixingPublishVolume(&volume), 0U);
    EXPECT_EQ(volume, 60);
    EXPECT_EQ(RtcServiceAdjustAudioMixingPlayoutVolume(80), 0U);
    EXPECT_EQ(RtcServiceGetAudioMixingPlayoutVolume(&volume), 0U);
    EXPECT_EQ(volume, 80);
}

// An application handler registered by message 210 gets the events in
// place of the notifies, and may read the mixing volume from the events of
// a mixing pass (position and finished) without hanging the audio thread.
std::atomic<int> g_appEvents {0};
// Counts only reads that succeed and return 100, the volume expected of a player whose volume the
// test never changed. The counters are atomic because the handler runs on the test thread during
// the start and on the driving thread afterwards.
std::atomic<int> g_volumeReads {0};
std::atomic<bool> g_finished {false};

// Reads the volume through the public API from inside the event, which would hang if the mixing
// pass still held a lock that the read needs.
void AppHandler(const MediaPlayerEvent *event)
{
    ++g_appEvents;
    if (event->state == MEDIA_PLAYER_EVENT_POSITION || event->state == MEDIA_PLAYER_EVENT_FINISHED) {
        int32_t volume = 0;
        if (VL_RTC_GetAudioMixingVolume(&volume) == 0 && volume == 100) {
            ++g_volumeReads;
        }
    }
    // Set last, after the volume read of the same event, so a thread that sees g_finished also
    // sees the final count.
    if (event->state == MEDIA_PLAYER_EVENT_FINISHED) {
        g_finished = true;
    }
}

TEST_F(AudioMixingTest, ApplicationHandlerReplacesTheNotifiesAndMayCallBack)
{
    // The handler is a plain function and can only report through globals, so they are reset in
    // case the test is repeated in one process.
    g_appEvents = 0;
    g_volumeReads = 0;
    g_finished = false;
    // The message body is the pointer value itself, which is why the address and size of this
    // variable are passed rather than the function's address.
    void *handler = reinterpret_cast<void *>(&AppHandler);
    dodada_test::TestMessage reg(RTC_SERVICE_MSG_REGISTER_AUDIO_MIXING_STATE_HANDLER, RTC_ROOM_HANDLE_NONE, 0, 0, 0,
                                 &handler, sizeof(handler));
    ASSERT_EQ(MediaPlayerOpen(kMixing), 0);
    const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(reg.Recv());
    ASSERT_EQ(RtcServiceFindMsgRow(RTC_SERVICE_MSG_REGISTER_AUDIO_MIXING_STATE_HANDLER)(reg.Recv(), head), 0U);

    const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 1, 0, 1);
    ASSERT_EQ(RtcServiceStartAudioMixing(start.data()), 0U);
    // Read right after the start returns, so the three events must have been delivered within that
    // call.
    EXPECT_EQ(g_appEvents.load(), 3) << "opening, opened, playing";
    // The hooks are driven on a second thread so that this one stays free to notice a hang.
    auto audio = std::async(std::launch::async, [] { return DriveHooks([] { return g_finished.load(); }); });
    if (audio.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "a mixing pass hung on the application's handler";
        // Leaving the test normally would block: the destructor of a future from std::async waits
        // for its thread, which is the one that hangs. _Exit ends the process without running
        // destructors.
        std::_Exit(1);
    }
    EXPECT_TRUE(audio.get());
    // The file lasts 5000 ms and is played once: five position events, at 1, 2, 3, 4 and 5 s, plus
    // the finished event make 6.
    EXPECT_EQ(g_volumeReads.load(), 6) << "positions 1 to 5 s and the finish";
    EXPECT_TRUE(NotifiedStates().empty()) << "the default handler never came back";
}

class NoRoomMixingTest : public media_feature_test::MixingFeatureTest {
protected:
    void SetUp() override { Prepare(false); }
};

TEST_F(NoRoomMixingTest, StartOutsideAJoinedRoomLeavesThePlayerUntouched)
{
    // Has to exist before the start is called, in order to catch the lines it logs.
    dodada_test::LogCapture log;
    const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 1, 0, 1);
    EXPECT_EQ(RtcServiceStartAudioMixing(start.data()), 1U);
    EXPECT_TRUE(log.Contains("failed to get joiner rtcRoomCtrlCb"));
    EXPECT_TRUE(log.Contains("failed to enable audio mixing"));
    // Shows that the room is checked before any player is opened, so a refused start leaves
    // nothing to clean up.
    EXPECT_EQ(MediaPlayerCount(), 0U) << "no player was opened";
}

// ---- The media layer's file player ----

const MediaFrameworkOps *NoFramework()
{
    // A getter that returns null stands for a platform without the media framework.
    return nullptr;
}

class AudioFileFallbackTest : public media_feature_test::MixingFeatureTest {
protected:
    void SetUp() override
    {
        Prepare(true);
        // The file player's state and play index live in the global configuration, so it must be
        // initialised before any test here reads them.
        RtcInitConfig config {};
        config.appId = "mixing-test";
        ASSERT_EQ(RtcConfigInit(&config), RTC_ERR_CODE_SUCCESS);
        // A first index other than 0 lets the tests tell an assigned index from an unset one. The
        // media layer counts on from it, so a second start gets 18.
        media_.SetNextPlayIndex(17);
    }
    // Removes the getter a test may have installed, so that a missing framework does not carry
    // over into the next test; the base fixture is taken down last.
    void TearDown() override
    {
        RtcConfigUnInit();
        MediaPlayerCloseAll();
        MediaFrameworkSetGetter(nullptr);
        MixingFeatureTest::TearDown();
    }
    // Decodes the file play calls recorded since the last ClearCalls, oldest first.
    std::vector<MediaAudioFilePlayParam> FilePlays()
    {
        std::vector<MediaAudioFilePlayParam> plays;
        for (const dodada_test::MediaCall &c : media_.Calls("MEDIA_AudioFilePlay")) {
            plays.push_back(c.Record<MediaAudioFilePlayParam>());
        }
        return plays;
    }
};

// Without the media framework the default player opens (it takes the
// framework at its first file) but is not ready, and the start message goes
// to the media layer's file player.
TEST_F(AudioFileFallbackTest, WithoutTheFrameworkStartGoesToTheMediaLayer)
{
    MediaFrameworkSetGetter(NoFramework);
    // Opening succeeds even without the framework, so the result of the open does not tell whether
    // the player can be used; the ready query on the next line does.
    EXPECT_EQ(MediaPlayerOpenDefault(), 0U);
    EXPECT_EQ(RtcServiceIsMediaPlayerReady(), 0U);

    const std::vector<uint8_t> start = StartPayload(Files().Stereo48k(), 1, 0, 3);
    dodada_test::TestMessage msg(RTC_SERVICE_MSG_START_AUDIO_MIXING, RTC_ROOM_HANDLE_NONE, 0, 0, 0, start.data(),
                                 static_cast<uint32_t>(start.size()));
    const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(msg.Recv());
    ASSERT_EQ(RtcServiceFindMsgRow(RTC_SERVICE_MSG_START_AUDIO_MIXING)(msg.Recv(), head), 0U);
    const std::vector<MediaAudioFilePlayParam> plays = FilePlays();
    ASSERT_EQ(plays.size(), 1U);
    EXPECT_EQ(plays[0].operType, MEDIA_FILE_PLAY_START);
    // The payload's publish 1 arrives as playType and its cycle 3 as iLoop.
    EXPECT_EQ(plays[0].playType, 1U);
    EXPECT_EQ(plays[0].iLoop, 3);
    EXPECT_EQ(plays[0].fVolumeScaling, 1.0F);
    EXPECT_STREQ(plays[0].fileName, Files().Stereo48k().c_str());
    EXPECT_EQ(RtcConfigGetGlobalCfg()->audioFileState, 1U);
    EXPECT_EQ(RtcConfigGetGlobalCfg()->audioFilePlayerId, 0U) << "a published play gets no index";
    EXPECT_EQ(MediaPlayerCount(), 1U) << "the default player, open but not used";

    dodada_test::TestMessage myself(RTC_SERVICE_MSG_PLAY_MIXING_MYSELF, RTC_ROOM_HANDLE_NONE, 1);
    EXPECT_EQ(RtcServiceFindMsgRow(RTC_SERVICE_MSG_PLAY_MIXING_MYSELF)(myself.Recv(),
                                                                       RtcServiceMsgFromRecv(myself.Recv())),
              0U)
        << "the flags do nothing";
}

// One step of a sequence. Because call is a plain function pointer, it takes a service function or
// a lambda without captures.
struct FileStep {
    const char *name;
    uint32_t (*call)();
    uint32_t result;
    uint32_t operType;  // of the media layer call, 99 for none
    uint32_t state;     // afterwards
    int32_t index;      // play index the call carries (the media layer counts up from 17)
};

TEST_F(AudioFileFallbackTest, FileStatesMoveOnlyAsTheTableSays)
{
    // The steps run in order on one shared state: 0 idle, 1 playing, 2 paused. A refused step
    // returns 1, makes no media layer call and leaves the state as it was. The start carries index
    // 0 because the media layer assigns 17 during that call; pause and resume then carry 17, and a
    // finish for index 3 is refused. Only the finish for 17 returns to idle, and the next start
    // gets 18, which the stop carries.
    const FileStep steps[] = {
        {"stop while idle", RtcServiceStopAudioFile, 1, 99, 0, 0},
        {"pause while idle", RtcServicePauseAudioFile, 1, 99, 0, 0},
        {"start",
         [] {
             const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 0, 0, 1);
             return RtcServiceStartAudioFile(start.data());
         },
         0, MEDIA_FILE_PLAY_START, 1, 0},
        {"start while playing",
         [] {
             const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 0, 0, 1);
             return RtcServiceStartAudioFile(start.data());
         },
         1, 99, 1, 0},
        {"resume while playing", RtcServiceResumeAudioFile, 1, 99, 1, 0},
        {"pause", RtcServicePauseAudioFile, 0, MEDIA_FILE_PLAY_PAUSE, 2, 17},
        {"resume", RtcServiceResumeAudioFile, 0, MEDIA_FILE_PLAY_RESUME, 1, 17},
        {"finished with another index", [] { return RtcServiceAudioFilePlayFin(3); }, 1, 99, 1, 0},
        {"finished", [] { return RtcServiceAudioFilePlayFin(17); }, 0, 99, 0, 0},
        {"start again", [] {
             const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 0, 0, 1);
             return RtcServiceStartAudioFile(start.data());
         },
         0, MEDIA_FILE_PLAY_START, 1, 0},
        {"stop", RtcServiceStopAudioFile, 0, MEDIA_FILE_PLAY_STOP, 0, 18},
    };
    for (const FileStep &s : steps) {
        // Drops the calls of earlier steps, so that the exact count below covers this step alone.
        media_.ClearCalls();
        EXPECT_EQ(s.call(), s.result) << s.name;
        const std::vector<MediaAudioFilePlayParam> plays = FilePlays();
        if (s.operType == 99) {
            EXPECT_TRUE(plays.empty()) << s.name;
        } else {
            // An ASSERT, because plays[0] must not be read when no call was recorded.
            ASSERT_EQ(plays.size(), 1U) << s.name;
            EXPECT_EQ(plays[0].operType, s.operType) << s.name;
            EXPECT_EQ(plays[0].iPlayIndex, s.index) << s.name;
        }
        EXPECT_EQ(RtcConfigGetGlobalCfg()->audioFileState, s.state) << s.name;
    }
}

TEST_F(AudioFileFallbackTest, RefusedOrTooLongFileLeavesTheStateIdle)
{
    // Makes the media layer refuse the play. The service reports its own 1 instead of the 5, and
    // the state must not move to playing.
    media_.SetResult("MEDIA_AudioFilePlay", 5);
    const std::vector<uint8_t> start = StartPayload(Files().Mono16k(), 0, 0, 1);
    EXPECT_EQ(RtcServiceStartAudioFile(start.data()), 1U);
    EXPECT_EQ(RtcConfigGetGlobalCfg()->audioFileState, 0U);
    int32_t index = -1;
    // Calls media control directly to see its own code, 3, for a path of 256 characters, and to
    // check that a refused start does not write the index.
    EXPECT_EQ(MediaCtrlStartAudioFile(std::string(256, 'a').c_str(), 0, 1, &index), 3U);
    EXPECT_EQ(index, -1);
}

}  // namespace
