// Set-up and tear-down, the media log settings, session ids, session
// lifetime across threads, routing and events.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer_test_env.h"
#include "support/rtc_srtp_lib.h"

namespace {

using media_test::FakeVme;
using media_test::RecordingAudioSide;

// The first value switches audio on, and the third reaches the audio side as szDeviceName.
constexpr MediaInitParam kAudioOnly{1, 0, "speaker-scheme", 0};

// Runs each test against a fake engine and a recording audio side. The fakes are members, so they
// exist before the test body starts and are destroyed only after TearDown, which means the final
// MEDIA_Uninit still finds them in place.
class MediaSessionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Sessions are deleted before the layer is shut down. Results are ignored because a test
        // may already have deleted an id or shut the layer down itself.
        for (MediaSessionId id : sessions_) {
            (void)MEDIA_DeleteSession(id);
        }
        (void)MEDIA_Uninit();
    }
    MediaSessionId NewSession()
    {
        // EXPECT is used here because gtest's ASSERT macros work only in functions returning void.
        // If creation fails, the test is marked failed but goes on with id 0.
        MediaSessionId id = 0;
        EXPECT_EQ(MEDIA_CreateSession(&id), 0U);
        sessions_.push_back(id);
        return id;
    }

    FakeVme engine_;
    RecordingAudioSide audio_;
    // Ids that TearDown still has to delete. A test that deletes its sessions itself clears the
    // list.
    std::vector<MediaSessionId> sessions_;
};

TEST_F(MediaSessionTest, InitTwiceUninitFirstAndOnce)
{
    EXPECT_EQ(MEDIA_Uninit(), MEDIA_ERR_INVALID);
    // The library's user count is compared with its value at the start of the test, not with zero,
    // so users from elsewhere in the process do not matter.
    const uint32_t srtpUsers = RtcSrtpLibUsers();
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    EXPECT_EQ(RtcSrtpLibUsers(), srtpUsers + 1);
    // Repeated initialisation succeeds but is not counted: after two MEDIA_Init calls a single
    // MEDIA_Uninit shuts everything down, and the next one is refused.
    EXPECT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    EXPECT_EQ(audio_.Count("GlobalInit"), 1U) << "the second call runs no set-up";
    EXPECT_STREQ(audio_.InitParam().szDeviceName, "speaker-scheme");
    EXPECT_EQ(audio_.EventFunc(), &MediaAudioEventNotify);
    EXPECT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(audio_.Count("Unload"), 1U);
    EXPECT_EQ(RtcSrtpLibUsers(), srtpUsers);
    EXPECT_EQ(MEDIA_Uninit(), MEDIA_ERR_INVALID);
}

TEST_F(MediaSessionTest, AFailedSetUpUnwindsAndARetryRunsItAgain)
{
    const uint32_t srtpUsers = RtcSrtpLibUsers();
    // The audio side's own code 9 does not reach the caller; MEDIA_Init turns it into
    // MEDIA_ERR_FAIL and gives back the SRTP library it had acquired.
    audio_.SetResult("GlobalInit", 9);
    EXPECT_EQ(MEDIA_Init(&kAudioOnly), MEDIA_ERR_FAIL);
    EXPECT_EQ(RtcSrtpLibUsers(), srtpUsers) << "nothing stays acquired";
    MediaSessionId id = 0;
    EXPECT_EQ(MEDIA_CreateSession(&id), MEDIA_ERR_NOT_INIT) << "still not initialised";
    EXPECT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 200), -1) << "no message thread was started";

    // The scripted failure is replaced before the retry. GlobalInit then counts 2, the failed
    // attempt and the good one, which shows that a failed set-up is not remembered as done.
    audio_.SetResult("GlobalInit", 0);
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    EXPECT_EQ(audio_.Count("GlobalInit"), 2U);
    EXPECT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 3000), 0);
    EXPECT_EQ(MEDIA_Uninit(), 0U);
}

TEST_F(MediaSessionTest, WithoutAudioNoAudioSetUp)
{
    // The first value, zero here, is what keeps GlobalInit from running, and the tear-down in turn
    // skips Unload.
    const MediaInitParam none{0, 1, "", 0};
    ASSERT_EQ(MEDIA_Init(&none), 0U);
    EXPECT_EQ(audio_.Count("GlobalInit"), 0U);
    EXPECT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(audio_.Count("Unload"), 0U) << "only what was started is unloaded";
}

// One setting of the media log: the folder length, mode and callback to try, and the result
// MEDIA_SetMediaLog has to give.
struct LogParamCase {
    const char *name;
    // Length of the whole folder path, temporary directory included, without a terminator.
    size_t pathChars;
    int8_t mode;
    bool callback;
    uint32_t result;
};

class MediaLogParamTest : public ::testing::TestWithParam<LogParamCase> {};

// Only its address matters: it is the non-null callback that callback mode asks for.
void IgnoreLog(int32_t, const char *) {}

TEST_P(MediaLogParamTest, ChecksThePathAndTheCallback)
{
    const LogParamCase &c = GetParam();
    dodada_test::TempDir dir("media_log_param");
    MediaFullLogParam param{};
    std::string path = dir.Path() + "/";
    // Guards the subtraction below. The sizes are unsigned, so a temporary path longer than
    // pathChars would wrap to a huge fill count. With a 40-character prefix and pathChars 227, 187
    // letters are added.
    ASSERT_LT(path.size(), c.pathChars);
    path.append(c.pathChars - path.size(), 'd');  // one folder named d...d
    ASSERT_TRUE(std::filesystem::create_directory(path));
    // No terminator is copied. The structure was zeroed above, so the bytes after the path end the
    // string as long as the array is longer than the path.
    std::memcpy(param.acLogPath, path.data(), path.size());
    param.bMediaLogSwitch = 1;
    param.SonaraLogMode = c.mode;
    param.pMediaLogCallback = c.callback ? &IgnoreLog : nullptr;
    param.SonaraLogLevel = 3;
    param.uSonaraLogSize = 1;
    EXPECT_EQ(MEDIA_SetMediaLog(&param), c.result);
    EXPECT_EQ(MediaLogIsOpen(), c.result == 0);
    // The file is looked for in callback mode as well, since a callback is served in addition to
    // the file and does not replace it.
    if (c.result == 0) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "a line");
        (void)MediaLogExit();
        EXPECT_FALSE(dodada_test::ReadFileText(path + "/rtc_media.log").empty()) << "written in the folder";
    }
    (void)MediaLogExit();
}

// 227 and 228 characters sit on either side of the length limit. The 90-character cases are well
// below it, so there only the callback decides. A path that is too long and a missing callback
// give the same error code.
INSTANTIATE_TEST_SUITE_P(
    Paths, MediaLogParamTest,
    ::testing::Values(LogParamCase{"FileModeLongestPath", 227, MEDIA_LOG_MODE_FILE, false, 0},
                      LogParamCase{"FileModePathTooLong", 228, MEDIA_LOG_MODE_FILE, false, MEDIA_ERR_NULL_PARAM},
                      LogParamCase{"CallbackModeWithoutCallback", 90, MEDIA_LOG_MODE_CALLBACK, false,
                                   MEDIA_ERR_NULL_PARAM},
                      LogParamCase{"CallbackModeWritesTheFileToo", 90, MEDIA_LOG_MODE_CALLBACK, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MediaLogSwitchTest, SwitchedOffNothingIsOpenedOrChecked)
{
    // bMediaLogSwitch stays 0. With the switch on, callback mode without a callback would be
    // refused, so the result 0 shows that the switch is looked at first.
    MediaFullLogParam param{};
    std::memset(param.acLogPath, 'x', sizeof(param.acLogPath));  // not even terminated
    param.SonaraLogMode = MEDIA_LOG_MODE_CALLBACK;
    EXPECT_EQ(MEDIA_SetMediaLog(&param), 0U);
    EXPECT_FALSE(MediaLogIsOpen());
}

TEST_F(MediaSessionTest, IdsCountUpAndWrapAfterTheLastOne)
{
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    // The value set is the last id handed out, so the next session gets one more: 0 leads to 1,
    // and 0xFFFFFFFD leads to 0xFFFFFFFE.
    MediaManager().SetLastIdForTest(0);
    EXPECT_EQ(NewSession(), 1U);
    EXPECT_EQ(NewSession(), 2U);
    MediaManager().SetLastIdForTest(0xFFFFFFFDU);
    EXPECT_EQ(NewSession(), 0xFFFFFFFEU);
    // After 0xFFFFFFFE the count goes back to 1, passing over both 0xFFFFFFFF and 0. Zero has to
    // stay free because the capability calls use it for "no particular session".
    MediaSessionId wrapped = 0;
    EXPECT_EQ(MEDIA_CreateSession(&wrapped), MEDIA_ERR_FAIL)
        << "1 is still alive: the new session is refused, not a second session 1";
    ASSERT_EQ(MEDIA_DeleteSession(1), 0U);
    // The counter is set again so that the wrap is repeated whatever the refused call left behind,
    // this time with id 1 free.
    MediaManager().SetLastIdForTest(0xFFFFFFFEU);
    EXPECT_EQ(NewSession(), 1U) << "0xFFFFFFFF is never handed out";
    // The live ones are 2, 0xFFFFFFFE and the new 1. The first session 1 was deleted, and the
    // refused session left no audio object.
    EXPECT_EQ(audio_.LiveAudioObjects(), 3);
}

TEST_F(MediaSessionTest, AnIdStillInUseIsRefusedWithoutTouchingTheCaller)
{
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    MediaManager().SetLastIdForTest(0);
    const MediaSessionId first = NewSession();
    // Steps the counter back by one so that the next id worked out is first itself: first is 1, so
    // the last id becomes 0 and the following session would be 1 again.
    MediaManager().SetLastIdForTest(first - 1);
    // 77 is a marker: finding it unchanged proves that a refused creation does not write to the
    // caller's variable.
    MediaSessionId id = 77;
    EXPECT_EQ(MEDIA_CreateSession(&id), MEDIA_ERR_FAIL);
    EXPECT_EQ(id, 77U);
    EXPECT_EQ(audio_.LiveAudioObjects(), 1) << "the refused session's audio object is gone";
    EXPECT_EQ(MEDIA_OpenStream(first, nullptr), MEDIA_ERR_INVALID);
}

TEST_F(MediaSessionTest, ASessionDeletedDuringACallGoesWhenThatCallReturns)
{
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    const MediaSessionId id = NewSession();
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_AUDIO;
    // Makes the audio side's OpenStream block once entered, so the deletion below is sure to
    // happen in the middle of the call.
    audio_.Hold("OpenStream");
    std::thread::id callerThread;
    // Starts at a non-zero value, so the 0 seen later can only come from the call itself. The
    // thread writes both variables, and they are read only after join, which makes that free of a
    // race.
    uint32_t callResult = 1;
    std::thread caller([&] {
        callerThread = std::this_thread::get_id();
        callResult = MEDIA_OpenStream(id, &chan);
    });
    ASSERT_TRUE(audio_.WaitEntered());
    // Deletion returns while the other thread is still inside OpenStream. It takes the session out
    // of the map and drops the map's reference, but does not wait for the running call.
    EXPECT_EQ(MEDIA_DeleteSession(id), 0U);
    EXPECT_EQ(MEDIA_RecvPacket(id, MEDIA_PACKET_AUDIO_RTP, nullptr, 0), MEDIA_ERR_INVALID) << "out of the map";
    EXPECT_EQ(audio_.Count("Release"), 0U) << "the call still holds the session";
    EXPECT_EQ(audio_.LiveAudioObjects(), 1);
    audio_.ReleaseHeld();
    caller.join();
    EXPECT_EQ(callResult, 0U);
    ASSERT_EQ(audio_.Count("Release"), 1U);
    // The count above is 1, so the check inside this loop runs exactly once.
    for (const auto &call : audio_.Calls()) {
        if (call.name == "Release") {
            EXPECT_EQ(call.thread, callerThread) << "destroyed on the thread that dropped the last reference";
        }
    }
    sessions_.clear();
}

TEST_F(MediaSessionTest, OnlyTheLastDeletionStopsTheSpokesmanTimer)
{
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    const MediaSessionId a = NewSession();
    const MediaSessionId b = NewSession();
    // Session b is still alive here, so neither this deletion nor the repeated one below may stop
    // the timer.
    EXPECT_EQ(MEDIA_DeleteSession(a), 0U);
    EXPECT_EQ(audio_.Count("StopMaxSpokesmanTimer"), 0U);
    EXPECT_EQ(MEDIA_DeleteSession(a), 0U) << "an unknown id deletes nothing and succeeds";
    EXPECT_EQ(audio_.Count("StopMaxSpokesmanTimer"), 0U);
    EXPECT_EQ(MEDIA_DeleteSession(b), 0U);
    EXPECT_EQ(audio_.Count("StopMaxSpokesmanTimer"), 1U);
    sessions_.clear();
}

// One packet type with the result expected from MEDIA_RecvPacket and the number of packets the
// audio side then sees.
struct PacketRoute {
    const char *name;
    MediaPacketType type;
    uint32_t result;
    size_t audioCalls;
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// Test base beside the one from MediaSessionTest.
class PacketRouteTest : public MediaSessionTest, public ::testing::WithParamInterface<PacketRoute> {};

TEST_P(PacketRouteTest, RoutesByPacketType)
{
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    const MediaSessionId id = NewSession();
    const uint8_t packet[12] = {0x80};
    EXPECT_EQ(MEDIA_RecvPacket(id, GetParam().type, packet, sizeof(packet)), GetParam().result);
    EXPECT_EQ(audio_.Count("RecvPacket"), GetParam().audioCalls);
}

// Only types 0 and 1 reach audio. The others, the unknown type 6 included, still return 0, so a
// packet nobody takes is not reported as an error.
INSTANTIATE_TEST_SUITE_P(Types, PacketRouteTest,
                         ::testing::Values(PacketRoute{"AudioRtp", 0, 0, 1}, PacketRoute{"AudioRtcp", 1, 0, 1},
                                           PacketRoute{"VideoRtp", 2, 0, 0},
                                           PacketRoute{"VideoRtcp", 3, 0, 0},
                                           PacketRoute{"DataRtp", 4, 0, 0}, PacketRoute{"DataRtcp", 5, 0, 0},
                                           PacketRoute{"UnknownType", 6, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaSessionTest, VideoStreamRoutesPostAndCloseAndNoStreamReadsOpen)
{
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    const MediaSessionId id = NewSession();
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    EXPECT_EQ(MEDIA_OpenStream(id, &chan), 0U) << "posted to the video thread";
    chan.enMediaType = MEDIA_STREAM_DATA;
    EXPECT_EQ(MEDIA_OpenStream(id, &chan), 0U) << "posted to the video thread";
    MediaVideoDownStreamParam down{};
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, &down};
    EXPECT_EQ(MEDIA_UpdateStream(id, &update), 0U);
    for (MediaStreamType type : {MEDIA_STREAM_VIDEO, MEDIA_STREAM_DATA}) {
        EXPECT_EQ(MEDIA_CloseStream(id, type), 0U);
    }
    // Opening, updating and closing were posted, so their results of 0 do not tell how they ended.
    // Without this wait the queries below could run ahead of the video thread.
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 5000), 0);
    EXPECT_EQ(MEDIA_IsStreamClosed(id, MEDIA_STREAM_VIDEO), 1U) << "closed again";
    EXPECT_EQ(MEDIA_IsStreamClosed(id, MEDIA_STREAM_DATA), 1U);
    EXPECT_EQ(MEDIA_IsCaptureClosed(id), 1U);
    MediaChanParam other{};
    // Matches no stream route: the call succeeds, and the audio side gets no OpenStream.
    other.enMediaType = 7;
    EXPECT_EQ(MEDIA_OpenStream(id, &other), 0U);
    EXPECT_EQ(audio_.Count("OpenStream"), 0U);
    MediaVideoCaps caps{};
    caps.uiSessionID = id;
    caps.uiParamMask = VIDEOCAPS_VIDEO_PADDING_MASK;
    EXPECT_EQ(MEDIA_SetVideoCaps(&caps), 0U) << "the padding switch alone yields no result";
}

TEST_F(MediaSessionTest, AudioCapsForSessionZeroGoToTheProcessWideSettings)
{
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    // Zeroed caps name session 0, which no real session can have. Without a session they go to
    // SetGlobalAudioCaps; once one exists they go through its audio object as SetGlobalCaps, and
    // never to the per-session SetAudioCaps.
    MediaAudioCaps caps{};
    EXPECT_EQ(MEDIA_SetAudioCaps(&caps), 0U);
    EXPECT_EQ(audio_.Count("SetGlobalAudioCaps"), 1U) << "no session at all";
    NewSession();
    EXPECT_EQ(MEDIA_SetAudioCaps(&caps), 0U);
    EXPECT_EQ(audio_.Count("SetGlobalCaps"), 1U) << "the first session's audio object";
    EXPECT_EQ(audio_.Count("SetAudioCaps"), 0U);
}

// Counts the places where piece starts in text. The search moves on by one character, so
// overlapping matches count too: "aa" is found twice in "aaa".
size_t CountOf(const std::string &text, const std::string &piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

// Follows one run of the thinned logging: queries 1 to 10 are logged, 11 to 1000 are not, 1001 is,
// and 1002 begins the next run. The file is read while the log is open, so each line has to be
// written out at once.
TEST_F(MediaSessionTest, ClosedQueriesAreLoggedInThinnedRuns)
{
    dodada_test::TempDir dir("media_closed_query");
    ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 4096, dir.Join("rtc_media.log").c_str()), 0);
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    const MediaSessionId id = NewSession();
    const std::string line = "IsStreamClosed called, uiSessionId=" + std::to_string(id);
    const std::string path = dir.Join("rtc_media.log");
    for (int i = 0; i < 11; ++i) {
        (void)MEDIA_IsStreamClosed(id, MEDIA_STREAM_AUDIO);
    }
    EXPECT_EQ(CountOf(dodada_test::ReadFileText(path), line), 10U) << "the 11th is not logged";
    // These are queries 12 to 1000. They ask about video while the earlier ones asked about audio,
    // so one counter serves both stream types.
    for (int i = 11; i < 1000; ++i) {
        (void)MEDIA_IsStreamClosed(id, MEDIA_STREAM_VIDEO);
    }
    EXPECT_EQ(CountOf(dodada_test::ReadFileText(path), line), 10U);
    (void)MEDIA_IsStreamClosed(id, MEDIA_STREAM_AUDIO);  // the 1001st
    EXPECT_EQ(CountOf(dodada_test::ReadFileText(path), line), 11U);
    (void)MEDIA_IsStreamClosed(id, MEDIA_STREAM_AUDIO);  // first of a new run
    EXPECT_EQ(CountOf(dodada_test::ReadFileText(path), line), 12U);
    (void)MediaLogExit();
}

TEST(MediaLogLevelTest, ASecondSettingChangesTheLevelOfTheOpenLog)
{
    dodada_test::TempDir dir("media_log_level");
    MediaFullLogParam param{};
    std::memcpy(param.acLogPath, dir.Path().data(), dir.Path().size());
    param.bMediaLogSwitch = 1;
    param.SonaraLogLevel = 3;
    ASSERT_EQ(MEDIA_SetMediaLog(&param), 0U);
    MEDIA_LOGD(MEDIA_MODULE_COMMON, "debug line while at debug");
    param.SonaraLogLevel = 9;  // out of range: errors only
    // The open log is kept and only its level changes: the debug line written before this call is
    // still in the file at the end.
    ASSERT_EQ(MEDIA_SetMediaLog(&param), 0U);
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "info line while at errors only");
    MEDIA_LOGE(MEDIA_MODULE_COMMON, "error line while at errors only");
    (void)MediaLogExit();
    const std::string text = dodada_test::ReadFileText(dir.Join("rtc_media.log"));
    EXPECT_NE(text.find("debug line while at debug"), std::string::npos) << text;
    EXPECT_EQ(text.find("info line while at errors only"), std::string::npos);
    EXPECT_NE(text.find("error line while at errors only"), std::string::npos);
}

// ---- Events ----

struct SeenEvent {
    void *context;
    MediaEventRecord record;
    uint32_t sessionId;
    void *param;
    uint32_t paramLen;
};

// Global because the callback is a plain function pointer. It outlives a test, so the test using
// it clears it first.
std::vector<SeenEvent> g_events;

void RecordEvent(void *context, const MediaEventRecord *record, uint32_t sessionId, void *param, uint32_t paramLen)
{
    g_events.push_back({context, *record, sessionId, param, paramLen});
}

TEST(MediaEventTest, DroppedBeforeRegistrationAndAbovePrivateIds)
{
    dodada_test::TempDir dir("media_events");
    ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 1024, dir.Join("rtc_media.log").c_str()), 0);
    g_events.clear();
    // The registration is process-wide, so any earlier one is removed before the unregistered case
    // is tried.
    MediaSetEventCallback(nullptr, nullptr);
    uint32_t payload = 42;
    (void)MediaAudioEventNotify(RTC_MEDIA_NTF_A_ALARM, 3, &payload, 4);
    EXPECT_TRUE(g_events.empty());

    int context = 0;
    ASSERT_EQ(MEDIA_SetCallback(&RecordEvent, &context), 0U);
    (void)MediaEventNotify(2001, 3, &payload, 4);
    (void)MediaDataEventNotify(2001, 3, &payload, 4);
    (void)MediaAudioEventNotify(2000, 3, &payload, 4);
    // 2000 is refused as well as 2001, while 1801 below still gets through.
    EXPECT_TRUE(g_events.empty()) << "media control's own range never comes back";

    (void)MediaAudioEventNotify(RTC_MEDIA_NTF_A_ALARM, 3, &payload, 4);
    (void)MediaEventNotify(RTC_MEDIA_NTF_V_ALARM, 4, &payload, 4);
    (void)MediaDataEventNotify(MEDIA_EVENT_HEARTBEAT, 5, nullptr, 0);
    MediaUserVolumeInfo volume{};
    (void)MediaAudioEventNotify(RTC_MEDIA_NTF_A_USERID_VOLUME, 6, &volume, sizeof(volume));
    // Unregistered before the test ends, because the registered context is the address of a local
    // variable.
    MediaSetEventCallback(nullptr, nullptr);
    (void)MediaLogExit();

    ASSERT_EQ(g_events.size(), 4U);
    EXPECT_EQ(g_events[0].context, &context);
    EXPECT_EQ(g_events[0].record.uiEventId, 7U);
    EXPECT_EQ(g_events[0].record.uiSessionId, 3U);
    EXPECT_EQ(g_events[0].record.pParam, &payload) << "the raiser's own payload";
    EXPECT_EQ(g_events[0].record.uiParamLen, 4U);
    // An ordinary event carries its payload in the record only; the separate arguments are filled
    // for event 11 alone among those raised here.
    EXPECT_EQ(g_events[0].param, nullptr);
    EXPECT_EQ(g_events[1].record.uiEventId, 1005U);
    EXPECT_EQ(g_events[2].record.uiEventId, 1801U);
    EXPECT_EQ(g_events[2].record.pParam, nullptr);
    EXPECT_EQ(g_events[3].record.uiEventId, 11U);
    EXPECT_EQ(g_events[3].sessionId, 6U) << "event 11 comes with its extra arguments";
    EXPECT_EQ(g_events[3].param, &volume);
    EXPECT_EQ(g_events[3].paramLen, sizeof(volume));

    const std::string text = dodada_test::ReadFileText(dir.Join("rtc_media.log"));
    EXPECT_NE(text.find("Enter uiEventId(7) uiUserID(3) uiParamLen(4)"), std::string::npos) << text;
    EXPECT_NE(text.find("Enter uiEventId(1801) uiUserID(5) uiParamLen(0)"), std::string::npos);
    EXPECT_EQ(text.find("Enter uiEventId(11)"), std::string::npos) << "no trace lines for the volume";
    EXPECT_EQ(text.find("uiEventId(2001)"), std::string::npos);
    // The four are event 7 before registration, event 7 again, 1005 and 1801. Volume events and
    // the refused ids leave no such line, so these are not the same four as in g_events.
    EXPECT_EQ(CountOf(text, "Leave"), 4U) << "one per traced event, the one raised before registration included";
}

}  // namespace
