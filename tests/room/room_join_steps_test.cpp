// The steps around a join answer and a leave that reach the room's
// neighbours: default users, media-state signals, the join bookkeeping, the
// completion of a rejoin, the release of every timer, the network-test
// room's failures and the local-preview rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/service_fakes.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_users.h"
#include "room_neighbours_fake.h"
#include "support/kavo_mem.h"

namespace {

using dodada_test::NotifyRecorder;
using dodada_test::TestRoom;
using room_test::RoomNeighboursFake;

// Puts one room block in a chosen state, calls the room's functions on it directly, and reads the
// outcome from three places: the block's fields, the calls that fake_ recorded in place of the
// room's neighbours, and the notifies in NotifyRecorder. A test calls Room() first, which makes
// the block, empties the user lists and clears the fake's record, so expectations cover only what
// the test itself caused. Notifies are waited for with WaitCount before their bodies are read. The
// local audio and video switches live in the global g_mediaCfg, so they are saved before each test
// and put back after it.
class JoinSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        service_ = std::make_unique<dodada_test::RunningService>(
            dodada_test::ScopedServiceOps::RecordedTimersTable());
        ASSERT_EQ(service_->InitResult(), 0U);
        // The tests read these two notifies back with BodyAs, so the recorder is told their body
        // sizes before any can arrive.
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_AGREED_STREAM_AVAILABLE,
                                         sizeof(RtcNotifyAgreedStreamAvailableInfo));
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_CONN_STATE_CHANGE, sizeof(RtcNotifyConnStateChangeInfo));
        savedAudio_ = g_mediaCfg.localAudioEnabled;
        savedVideo_ = g_mediaCfg.localVideoEnabled;
    }
    void TearDown() override
    {
        g_mediaCfg.localAudioEnabled = savedAudio_;
        g_mediaCfg.localVideoEnabled = savedVideo_;
        // A test may have reset room_ itself, as the preview test does, and then there is no block
        // whose users could be cleared.
        if (room_) {
            // RtcServiceClearUsers takes no room argument, so the block has to be the current one
            // before the call.
            room_->MakeCurrent();
            RtcServiceClearUsers();  // as the room's reset at a leave does
        }
        // The room goes before the service it was made under, the reverse of the order in which
        // they were built.
        room_.reset();
        service_.reset();
    }
    // Replaces the test's room with a fresh one in the given status and role. The returned block
    // belongs to room_: a pointer kept from an earlier call must not be used after the next call
    // or after room_.reset().
    RtcRoomCtrlCB *Room(uint32_t status, uint32_t role = RTC_ROOM_ROLE_JOINER)
    {
        room_.reset();  // the old room stops being current before the new one is made
        room_ = std::make_unique<TestRoom>("room-j", status);
        room_->Block()->joinInfo.userInfo.role = role;
        RtcServiceClearUsers();  // the lists outlive a room handle of the same id
        // Cleared last, so that calls made while the room was being set up do not count in a
        // test's expectations.
        fake_.Clear();
        return room_->Block();
    }

    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
    RoomNeighboursFake fake_;
    uint32_t savedAudio_ = 0;
    uint32_t savedVideo_ = 0;
};

// Builds a list of count users named early-0, early-1 and so on. The entries are heap memory that
// RtcServiceDefaultUserNotify frees, setting list.users to null, so a test that passes the list on
// must not free it again.
RtcDefaultUserList DefaultUsers(size_t count)
{
    RtcDefaultUserList list{};
    list.count = (uint32_t)count;
    // An empty list still gets one entry, so its pointer starts out non-null and the test of the
    // empty list can see that it is freed too.
    list.users = static_cast<RtcDefaultUser *>(KAVO_MALLOC_ZERO(sizeof(RtcDefaultUser) * (count == 0 ? 1 : count)));
    for (size_t i = 0; i < count; i++) {
        const std::string id = "early-" + std::to_string(i);
        std::strcpy(list.users[i].userId, id.c_str());
        std::strcpy(list.users[i].userName, ("Name " + std::to_string(i)).c_str());
        std::strcpy(list.users[i].roomId, "room-j");
        // Stream types alternate: four users get 0, 1, 0, 1, so a type reported for the wrong user
        // shows up.
        list.users[i].streamType = (uint32_t)i % 2;
    }
    return list;
}

// More than three default users are all reported and kept; the limit of
// three is only a log line.
TEST_F(JoinSteps, EveryDefaultUserIsReportedAndKeptAsDefault)
{
    Room(RTC_ROOM_STATUS_JOINING);
    RtcDefaultUserList list = DefaultUsers(4);
    RtcServiceDefaultUserNotify("room-j", &list);
    EXPECT_EQ(list.users, nullptr) << "the entries are freed";
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_AGREED_STREAM_AVAILABLE, 4));
    const auto notes = NotifyRecorder::Get().Notifies(RTC_NOTIFY_AGREED_STREAM_AVAILABLE);
    // Indexing the notifies by i also checks the order: the reports must come in the order of the
    // list.
    for (size_t i = 0; i < 4; i++) {
        const auto info = notes[i].BodyAs<RtcNotifyAgreedStreamAvailableInfo>();
        EXPECT_STREQ(info.roomId, "room-j");
        EXPECT_EQ(std::string(info.userId), "early-" + std::to_string(i));
        EXPECT_EQ(info.streamType, i % 2);
        const RtcRoomUser *user = RtcServiceFindLocalUserByUserId(info.userId);
        ASSERT_NE(user, nullptr) << info.userId;
        EXPECT_EQ(user->status, RTC_ROOM_USER_DEFAULT);
        EXPECT_EQ(std::string(user->userName), "Name " + std::to_string(i));
    }
    EXPECT_EQ(fake_.Calls("RtcServiceStatsSetInRoom:1").size(), 4U);
}

// A null list is accepted, and a list with count 0 still has its allocation released, though
// neither adds a user or touches the statistics.
TEST_F(JoinSteps, NoOrEmptyDefaultUserListReportsNothing)
{
    Room(RTC_ROOM_STATUS_JOINING);
    RtcServiceDefaultUserNotify("room-j", nullptr);
    RtcDefaultUserList empty = DefaultUsers(0);
    RtcServiceDefaultUserNotify("room-j", &empty);
    EXPECT_EQ(empty.users, nullptr);
    EXPECT_EQ(RtcServiceGetUserCount(), 0);
    EXPECT_TRUE(fake_.Calls("RtcServiceStatsSetInRoom").empty());
}

// One row: the block's status, role and sending flags, the two local switches, then the expected
// return value, signals and remembered video state. A signal is the called function's name with
// its arguments after colons; in these rows 2 is audio and 3 is video, followed by 1 for on or 2
// for off.
struct SignalCase {
    const char *name;
    uint32_t status;
    uint32_t role;
    uint32_t audioSending;
    uint32_t videoSending;
    uint32_t localAudio;
    uint32_t localVideo;
    uint32_t result;
    std::vector<std::string> signals;
    uint32_t videoStoppedSent;
};

class StateSignals : public JoinSteps, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StateSignals, FollowWhatIsSentAndSwitchedOn)
{
    const SignalCase &c = GetParam();
    RtcRoomCtrlCB *cb = Room(c.status, c.role);
    cb->isAudioSending = c.audioSending;
    cb->isVideoSending = c.videoSending;
    // Seeded with a non-zero value, so that the reset checked below is visible.
    cb->mediaStatusSent[1][1] = 1;
    g_mediaCfg.localAudioEnabled = c.localAudio;
    g_mediaCfg.localVideoEnabled = c.localVideo;
    EXPECT_EQ(RtcServiceSendStateSignalOnJoinRoomRsp(), c.result);
    EXPECT_EQ(fake_.Calls("RtcServiceSendMediaStateSignal"), c.signals);
    EXPECT_EQ(cb->isVideoStoppedSentLastTime, c.videoStoppedSent);
    // Rows without signals make no claim about the record, since only a call that sends is
    // expected to reset it.
    if (!c.signals.empty()) {
        EXPECT_EQ(cb->mediaStatusSent[1][1], 0U) << "the state record starts afresh";
    }
}

// In AnchorWithLocalVideoOff both media are being sent but the video switch is 0, so audio goes
// out as 2:1, video as 3:2, and the block remembers the stopped video with 1. A sending flag of 0
// has the same effect on audio in AnchorNotSendingAudio. An audience member sends nothing yet gets
// 0, while a room that is not joined gets 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateSignals,
    ::testing::Values(
        SignalCase{"AnchorSendingBoth", RTC_ROOM_STATUS_JOINED, 0, 1, 1, 1, 1, 0,
                   {"RtcServiceSendMediaStateSignal:2:1", "RtcServiceSendMediaStateSignal:3:1"}, 0},
        SignalCase{"AnchorWithLocalVideoOff", RTC_ROOM_STATUS_JOINED, 0, 1, 1, 1, 0, 0,
                   {"RtcServiceSendMediaStateSignal:2:1", "RtcServiceSendMediaStateSignal:3:2"}, 1},
        SignalCase{"AnchorNotSendingAudio", RTC_ROOM_STATUS_JOINED, 0, 0, 1, 1, 1, 0,
                   {"RtcServiceSendMediaStateSignal:2:2", "RtcServiceSendMediaStateSignal:3:1"}, 0},
        SignalCase{"AudienceSendsNothing", RTC_ROOM_STATUS_JOINED, 1, 1, 1, 1, 1, 0, {}, 0},
        SignalCase{"RoomNotJoined", RTC_ROOM_STATUS_JOINING, 0, 1, 1, 1, 1, 1, {}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(JoinSteps, BookkeepingMakesTheRoomJoinedAndAnnouncesSharedSound)
{
    RtcRoomCtrlCB *cb = Room(RTC_ROOM_STATUS_JOINING);
    cb->shareSoundEnabled = 1;
    ASSERT_EQ(RtcServiceProcessRecvJoinRspSucessDeal("req-1"), 0U);
    EXPECT_EQ(cb->status, RTC_ROOM_STATUS_JOINED);
    EXPECT_NE(cb->joinTime, 0U);
    EXPECT_TRUE(fake_.Has("RtcServiceTrackJoinRoom:0:req-1:"));
    EXPECT_TRUE(fake_.Has("RtcServiceTrackMobileRoute:0"));
    EXPECT_TRUE(fake_.Has("RtcServiceNotifyShareSound:room-j:1"));
}

// The first two values are put into the block before the rejoin completes; the two flags say
// whether watching and sharing must be started again.
struct RejoinCase {
    const char *name;
    uint32_t skipWatch;
    uint32_t share;
    bool watched;
    bool shareRestarted;
};

class RejoinCompletion : public JoinSteps, public ::testing::WithParamInterface<RejoinCase> {};

TEST_P(RejoinCompletion, WatchesAgainRestartsTheShareAndReportsReconnected)
{
    RtcRoomCtrlCB *cb = Room(RTC_ROOM_STATUS_JOINED);
    cb->skipWatchAgain = GetParam().skipWatch;
    cb->screenShareStatus = GetParam().share;
    ASSERT_EQ(RtcServiceProcessForReJoinSuccess(), 0U);
    EXPECT_EQ(fake_.Has("RtcServiceWatchAgain"), GetParam().watched);
    EXPECT_EQ(fake_.Has("RtcServiceStartScreenShare"), GetParam().shareRestarted);
    EXPECT_TRUE(fake_.Has("RtcServiceSetRemoteAudioForRejoin"));
    EXPECT_TRUE(fake_.Has("RtcSerivceRejoinSuccess"));
    // The skip holds for one rejoin only: it is back at 0 afterwards, so the next rejoin watches
    // again.
    EXPECT_EQ(cb->skipWatchAgain, 0U);
    // Idle is expected even in the rows where a share start was asked for; the old share's status
    // does not survive the rejoin.
    EXPECT_EQ(cb->screenShareStatus, (uint32_t)RTC_SCREEN_SHARE_IDLE);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_CONN_STATE_CHANGE, 1));
    const auto state =
        NotifyRecorder::Get().Notifies(RTC_NOTIFY_CONN_STATE_CHANGE).back().BodyAs<RtcNotifyConnStateChangeInfo>();
    EXPECT_EQ(state.state, 2U);
    EXPECT_EQ(state.reason, 3U);
}

// A share that was running or about to start is started again, but one that was already stopping
// is not. Only skipWatchAgain decides about watching: the stopping share's row still watches.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejoinCompletion,
    ::testing::Values(RejoinCase{"SharingRoomWatchesAndSharesAgain", 0, RTC_SCREEN_SHARE_STARTED, true, true},
                      RejoinCase{"PendingShareStartsAgain", 0, RTC_SCREEN_SHARE_START_PENDING, true, true},
                      RejoinCase{"StoppingShareIsDropped", 0, RTC_SCREEN_SHARE_STOP_PENDING, true, false},
                      RejoinCase{"SkippedWatch", 1, RTC_SCREEN_SHARE_IDLE, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(JoinSteps, ReleasingTheTimersStopsEveryNeighboursTimer)
{
    Room(RTC_ROOM_STATUS_JOINED);
    (void)RtcServiceReleaseTimer();
    // A timer added to the release belongs in this list as well; one missing here could be left
    // running unnoticed.
    for (const char *stop :
         {"RtcServiceStopRejoinTimer", "RtcServiceStopRejoinDeadLineTimer", "RtcServiceStopSignatureUpdateTimer",
          "RtcServicStopNetWorkDisonnectIgnoreTimer", "RtcServicStopNetWorktTestResultTimer",
          "RtcServicStopNetWorktTestQualityTimer", "RtcServiceStopWatchRetryTimer", "RtcServiceStopAudioStreamStats",
          "RtcServiceStopOnStatsTimer"}) {
        EXPECT_TRUE(fake_.Has(stop)) << stop;
    }
    // The new room also clears the fake's record, so the empty list below proves that an idle room
    // is refused with 1 before any timer is stopped.
    Room(RTC_ROOM_STATUS_IDLE);
    EXPECT_EQ(RtcServiceReleaseTimer(), 1U);
    EXPECT_TRUE(fake_.Calls().empty());
}

// A network-test room reports its failures to the network test, never to
// the application.
TEST_F(JoinSteps, NetworkTestRoomFailuresGoToTheNetworkTest)
{
    // Two failure paths are taken on the same room, a direct join failure and a closed link; each
    // must add one call to the network test, which gives the 2 below.
    RtcRoomCtrlCB *cb = Room(RTC_ROOM_STATUS_JOINING);
    cb->networkTest = 1;
    RtcServiceJoinRoomFailureNotify(90000018U, "", "send join room signal failed!");
    RtcAdaptConnEventInfo event{};
    event.reason = RTC_ADAPT_REASON_CLOSED;
    EXPECT_EQ(RtcServiceProConnClosed(RTC_ADAPT_LINK_KIND_EVENT, &event), 1U);
    EXPECT_EQ(fake_.Calls("RtcServiceNetWorkTestFailNotify:1").size(), 2U);
    EXPECT_TRUE(NotifyRecorder::Get().Notifies(RTC_NOTIFY_JOIN_ROOM_FAILURE).empty());
}

TEST_F(JoinSteps, PreviewOnlyWhileEveryRoomIsIdle)
{
    // One joining room is enough to refuse both calls with 1, and the refusal comes before
    // anything reaches the media control.
    Room(RTC_ROOM_STATUS_JOINING);
    EXPECT_EQ(RtcServiceStartLocalPreview(), 1U);
    EXPECT_EQ(RtcServiceStopLocalPreview(), 1U);
    EXPECT_TRUE(fake_.Calls("MediaCtrl").empty());
    // With the room gone no block is busy, so the same calls now go through.
    room_.reset();
    ASSERT_EQ(RtcServiceStartLocalPreview(), 0U);
    EXPECT_TRUE(fake_.Has("MediaCtrlStartLocalPreview:ptr"));
    // An arbitrary non-zero result, to show that the media control's own result is handed back
    // unchanged.
    fake_.SetResult("MediaCtrlStopLocalPreview", 6);
    EXPECT_EQ(RtcServiceStopLocalPreview(), 6U);
    ASSERT_EQ(RtcServiceReOpenCaptureForSuspendResume(), 0U);
    EXPECT_TRUE(fake_.Has("MediaCtrlReOpenCapture:(null)")) << "no anchor room: the first block in use";
}

}  // namespace
