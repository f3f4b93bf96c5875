// Stream and status notifications applied to a room's users: the stream
// table of a publisher (at most five ordinary streams, screen shares to the
// screen-share table), departures while joined or rejoining, and the room's
// user list answer without users.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/fake_media_layer.h"
#include "common/service_fakes.h"
#include "control_base/media_ctrl_cb.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_state.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_users.h"
#include "support/kavo_time.h"
#include "support/rtc_json.h"

namespace {

using dodada_test::NotifyRecorder;
using dodada_test::TestRoom;

constexpr char kRoom[] = "room-s";

// RecordAux is installed as a plain function pointer and can't carry state, so its reports collect
// at namespace scope. SetUp empties the list, otherwise a case would also see the reports of the
// one before.
std::vector<std::string> g_aux;  // "user:ssrc:stop" of every screen-share report

// Copies the fields into a string, so nothing refers to the report after the call returns. A share
// of bob with SSRC 105 that isn't stopped becomes "bob:105:0".
uint32_t RecordAux(const char *, const RtcAuxStreamReport *report)
{
    g_aux.push_back(std::string(report->userId) + ":" + std::to_string(report->ssrc) + ":" +
                    std::to_string(report->stop));
    return 0;
}

// The service must run before the room is made, and the aux hook and the body length are in place
// before bob comes online. TearDown takes the hook out first, then clears the user tables, and
// drops the room before the service.
class StreamNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        service_ = std::make_unique<dodada_test::RunningService>();
        ASSERT_EQ(service_->InitResult(), 0U);
        room_ = std::make_unique<TestRoom>(kRoom);
        RtcStreamNotifySetAuxReport(&RecordAux);
        g_aux.clear();
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_USER_OFFLINE, sizeof(RtcNotifyUserOfflineInfo));
        Online("bob");
    }
    void TearDown() override
    {
        RtcStreamNotifySetAuxReport(nullptr);
        RtcServiceClearUsers();
        RtcServiceClearEarlyUsers();
        room_.reset();
        service_.reset();
    }
    // Feeds one user's status through the real handler. The record is a header with its user entry
    // behind it, hence the summed size. calloc leaves every field not set below at zero, and the
    // block stays owned here: it is freed once the handler returns.
    static void Status(const char *userId, uint32_t status)
    {
        const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser);
        auto *record = static_cast<RtcAdaptNotifyStatusParam *>(calloc(1, size));
        record->isIncremental = 1;
        record->userCount = 1;
        std::strcpy(record->users[0].userId, userId);
        record->users[0].status = status;
        record->users[0].trigger = RTC_ROOM_USER_TRIGGER_NOTIFY;
        (void)RtcServiceProcessNotifyStatus(record);
        free(record);
    }
    static void Online(const char *userId) { Status(userId, RTC_ROOM_USER_ONLINE); }
    // A stream notification of bob with video streams given as "m" (an
    // ordinary stream), "M" (a muted one), "d" (a screen share) or "D" (a
    // muted screen share);
    // stream i has SSRC 100 + i and stream uid 500 + i.
    static uint32_t Notify(uint32_t kind, const std::string &streams)
    {
        // The elements start zeroed, so a letter sets only what differs. The record below merely
        // points into this vector, which has to live until the handler returns.
        std::vector<RtcAdaptVideoStreamInfo> video(streams.size());
        for (size_t i = 0; i < streams.size(); i++) {
            video[i].content = 4;
            video[i].desktop = streams[i] == 'd' || streams[i] == 'D' ? 1 : 0;
            video[i].mute = streams[i] == 'D' || streams[i] == 'M' ? 1 : 0;
            video[i].ssrc = (uint32_t)(100 + i);
            video[i].streamUid = (int64_t)(500 + i);
            video[i].width = 640;
            video[i].height = 360;
        }
        RtcAdaptStreamNotifyParam record{};
        record.head.kind = kind;
        std::strcpy(record.head.userId, "bob");
        record.videoStreamNum = (int32_t)video.size();
        record.videoStreams = video.data();
        return RtcServiceProcessRecvStreamNotify(&record, 1);
    }
    // Dereferences the look-up without a null check, so it may be used only while bob is in the
    // user table. It looks him up afresh on each call, so no test holds on to an old entry.
    static const RtcRoomUser &Bob() { return *RtcServiceFindLocalUserByUserId("bob"); }

    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

// The aux list is compared as a whole, order included, so an empty one asserts that no screen
// share was reported.
struct TableCase {
    const char *name;
    const char *streams;
    uint8_t kept;
    std::vector<std::string> aux;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the object's raw bytes.
void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

class StreamTable : public StreamNotify, public ::testing::WithParamInterface<TableCase> {};

TEST_P(StreamTable, KeepsFiveOrdinaryStreamsAndReportsScreenShares)
{
    const TableCase &c = GetParam();
    EXPECT_EQ(Notify(RTC_SIGNAL_PUSH_STREAM_NOTIFY, c.streams), 0U);
    EXPECT_EQ(Bob().videoStreamCount, c.kept);
    EXPECT_EQ(g_aux, c.aux);
    // Stream uids are kept as text: the first ordinary stream has uid 500 + 0, thus "500". When
    // the first letter is a screen share in these cases, nothing enters the table and slot 0 stays
    // empty.
    EXPECT_STREQ(Bob().videoStreams[0].streamUid, c.streams[0] == 'm' ? "500" : "");
}

// In "mmmmmdm" five streams fill the table, the share at index 5 is reported with SSRC 105 and the
// last stream is dropped. In "mmmmmmd" the share stands behind a sixth ordinary stream and is
// expected to go unreported.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamTable,
    ::testing::Values(TableCase{"ScreenShareAfterTheFifth", "mmmmmdm", 5, {"bob:105:0"}},
                      TableCase{"ScreenShareAfterTheSixth", "mmmmmmd", 5, {}},
                      TableCase{"MutedScreenShareIsAStop", "D", 0, {"bob:100:1"}},
                      TableCase{"TwoStreams", "mm", 2, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The share at index 2 has SSRC 102 and doesn't count towards the table, hence 2 and not 3. The
// aux list runs on over both notifications: first the start, then the stop.
TEST_F(StreamNotify, StopPushStreamOfAllStreamsEmptiesTheTable)
{
    ASSERT_EQ(Notify(RTC_SIGNAL_PUSH_STREAM_NOTIFY, "mmd"), 0U);
    ASSERT_EQ(Bob().videoStreamCount, 2);
    EXPECT_EQ(Notify(RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY, "mmd"), 0U);
    EXPECT_EQ(Bob().videoStreamCount, 0);
    EXPECT_EQ(g_aux, (std::vector<std::string>{"bob:102:0", "bob:102:1"}));
}

TEST_F(StreamNotify, ChangeOfAnUnknownUserIsRefused)
{
    RtcAdaptStreamNotifyParam record{};
    record.head.kind = RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY;
    std::strcpy(record.head.userId, "nobody");
    EXPECT_EQ(RtcServiceProcessRecvStreamNotify(&record, 1), 1U);
    // The user is still unknown, so the different result shows that an unsupported kind is refused
    // as such, whoever the user is.
    record.head.kind = 99;
    EXPECT_EQ(RtcServiceProcessRecvStreamNotify(&record, 1), 0xFFFFFFFFU);
}

struct DepartureCase {
    const char *name;
    uint32_t roomStatus;
    size_t resets;  // remote audio and video state notifies
};

void PrintTo(const DepartureCase &c, std::ostream *os)
{
    *os << c.name;
}

class Departure : public StreamNotify, public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(Departure, IsReportedAndResetsStatesOnlyWhileJoined)
{
    // Set straight on the room's block, with no join run, and before the status arrives, because
    // the handler's result depends on it.
    room_->Block()->status = GetParam().roomStatus;
    Status("bob", RTC_ROOM_USER_OFFLINE);
    // This has to be fatal: the next line reads entry 0 of the recorded notifies, which exists
    // only once one has arrived.
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_USER_OFFLINE, 1));
    EXPECT_STREQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_USER_OFFLINE)[0].BodyAs<RtcNotifyUserOfflineInfo>().userId,
                 "bob");
    const size_t resets = GetParam().resets;
    if (resets > 0) {
        ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED, 1));
    }
    // The two kinds are added up: 2 while joined, 0 while rejoining. The sum is read once, without
    // a further wait.
    EXPECT_EQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED).size() +
                  NotifyRecorder::Get().Notifies(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED).size(),
              resets);
}

INSTANTIATE_TEST_SUITE_P(Cases, Departure,
                         ::testing::Values(DepartureCase{"Joined", RTC_ROOM_STATUS_JOINED, 2},
                                           DepartureCase{"Rejoining", RTC_ROOM_STATUS_REJOINING, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StreamNotify, RemoteAudioOfOneUserNeedsTheUserOnline)
{
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_ERROR, sizeof(RtcErrorCodeInfo));
    EXPECT_EQ(RtcServiceSetRemoteAudioMute("nobody", 0, 0), 1U);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_ERROR, 1));
    EXPECT_EQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_ERROR)[0].BodyAs<RtcErrorCodeInfo>().code, 90000033U);
    // Unmuting an online user starts its subscription clock once.
    // The service's threads read the clock too: the hook reads an atomic.
    static std::atomic<uint64_t> wallMs {1700000000000ULL};
    // A static is initialised only once per process. Without this assignment a repeated run would
    // begin at the value the last one left, 1000 ms later.
    wallMs = 1700000000000ULL;
    // A lambda converts to a function pointer only if it captures nothing, which is why the clock
    // value is static.
    KAVO_TimeSetTestHooks([] { return wallMs.load(); }, nullptr);
    // This room has no media control block, so it hears the loudest three
    // and the subscription itself is refused (1); the clock starts anyway.
    EXPECT_EQ(RtcServiceSetRemoteAudioMute("bob", 0, 0), 1U);
    EXPECT_EQ(Bob().audioSubscribeTime, wallMs.load());
    // The second unmute comes at 1700000001000, yet the start must still read 1700000000000, which
    // is the clock less 1000.
    wallMs += 1000;
    EXPECT_EQ(RtcServiceSetRemoteAudioMute("bob", 0, 0), 1U);
    // Only non-fatal checks stand between setting and resetting the hook. A fatal one would return
    // early and leave the fake clock to later tests.
    KAVO_TimeResetTestHooks();
    EXPECT_EQ(Bob().audioSubscribeTime, wallMs.load() - 1000);
}

// Bob's video is watched through the room's media control block; the
// media layer records what it is told.
struct PullStatsCase {
    const char *name;
    const char *streams;     // Bob's video state, as for Notify
    uint32_t statsRunning;   // Bob's video statistics run
    size_t stopsTold;        // the media layer told that the stream stopped
};

void PrintTo(const PullStatsCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fake media layer is a member, so it exists before SetUp creates the session and outlives the
// clean-up in TearDown.
class PullStreamStats : public StreamNotify, public ::testing::WithParamInterface<PullStatsCase> {
protected:
    void SetUp() override
    {
        StreamNotify::SetUp();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate(kRoom, &blockId_), 0U);
        ASSERT_EQ(MediaCtrlCreatSession(blockId_), 0U);
        // Fills the slot by hand instead of subscribing. SSRC 7001 differs from the 100 that
        // Notify gives its first stream, so a stop can be traced to the watched slot.
        MediaCtrlDownStream &watched = MediaCtrlCbGetBlock(blockId_)->downStreams[0];
        watched.inUse = 1;
        watched.ssrc = 7001;
        std::strcpy(watched.userId, "bob");
    }
    void TearDown() override
    {
        MediaCtrlCbUnInit();
        StreamNotify::TearDown();
    }
    dodada_test::FakeMediaLayer media_;
    MediaCtrlCbId blockId_ = MEDIA_CTRL_CB_ID_NONE;
};

TEST_P(PullStreamStats, StopOfACountedStreamReachesTheMediaLayer)
{
    // Both marks are set directly. The audio one is 1 in every case, so that its return to 0 below
    // proves a reset.
    RtcServiceFindLocalUserByUserId("bob")->videoPullStatsActive = GetParam().statsRunning;
    RtcServiceFindLocalUserByUserId("bob")->audioPullStatsActive = 1;
    ASSERT_EQ(Notify(RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY, GetParam().streams), 0U);
    size_t stops = 0;
    for (const auto &call : media_.Calls("MEDIA_RemoteStreamStatusNotify")) {
        const auto status = call.Record<MediaRemoteStreamStatus>();
        // Status 1 is a stopped stream (0 an active one).
        stops += status.ssrc == 7001 && status.streamStatus == 1 ? 1U : 0U;
    }
    EXPECT_EQ(stops, GetParam().stopsTold);
    // The marks start again whatever the state.
    EXPECT_EQ(Bob().videoPullStatsActive, 0U);
    EXPECT_EQ(Bob().audioPullStatsActive, 0U);
}

// A stop is told only when both conditions hold: the stream is muted and its statistics were
// running. Each of the other two cases takes one of them away.
INSTANTIATE_TEST_SUITE_P(Cases, PullStreamStats,
                         ::testing::Values(PullStatsCase{"MutedWhileCounted", "M", 1, 1},
                                           PullStatsCase{"MutedNotCounted", "M", 0, 0},
                                           PullStatsCase{"OnWhileCounted", "m", 1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StreamNotify, UserListAnswerWithoutUsersTakesEveryoneOffline)
{
    RtcJson *root = RtcJsonParse("{\"type\":\"RESPONSE\",\"body\":{}}");
    ASSERT_NE(root, nullptr);
    RtcAdaptResponseParam rsp{};
    rsp.root = root;
    // The result is 1 although the answer takes effect: bob goes offline all the same. The
    // parameter only borrows the JSON tree, which the test frees itself.
    EXPECT_EQ(RtcServiceProcessRecvUserInfoRsp(&rsp), 1U);
    RtcJsonFree(root);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_USER_OFFLINE, 1));
    // Uses the online look-up and not Bob(), since a null result is what is expected here.
    EXPECT_EQ(RtcServiceFindOnLineLocalUserByUserId("bob"), nullptr);
}

}  // namespace
