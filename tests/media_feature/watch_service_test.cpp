// The service side of watching and remote audio in a room of the test's
// own: set-up-all request checks, the watch digest, the audio mode and its
// tracking records, and the watch answer with its result notify.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "common/fake_media_layer.h"
#include "common/service_bus.h"
#include "common/service_fakes.h"
#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_feature/rtc_audio_subscribe.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_watch.h"
#include "signalling/rtc_sig_msg.h"
#include "support/rtc_json.h"

namespace {

// Covers the service side in two ways: helpers without room state are called directly with tables
// of input, and the rest runs on a fixture holding a message bus, a room and a media control
// block. The room and the block share one name, and tests prepare both by writing to them before
// the call. Answers are fed in as parsed JSON, and their notifies are read back from the bus
// queue. The top-N tests send their request through the bus instead, so the service runs in the
// bus's main handler and its code travels back to the sender.
RtcVideoRemoteView View(const char *userId, uint32_t streamType, uint32_t minResolution)
{
    RtcVideoRemoteView view{};
    // The struct starts zeroed and the copy stops one byte short, so a longer id is cut but stays
    // terminated.
    std::strncpy(view.userId, userId, sizeof(view.userId) - 1);
    view.streamType = streamType;
    view.minResolution = minResolution;
    return view;
}

// The minimum afterwards is compared only when the result is 0, so its value in a refused row has
// no effect.
struct CheckCase {
    const char *name;
    RtcVideoRemoteView view;
    uint32_t result;
    uint32_t minResolutionAfter;
};

class RemoteViewCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RemoteViewCheck, RefusesBadUsersAndTypesAndMendsTheMinimum)
{
    // The view under test stands second, behind a valid one, so a check that looked only at the
    // first entry would miss it.
    RtcVideoRemoteView views[2] = {View("ok", 1, 1), GetParam().view};
    EXPECT_EQ(RtcServiceCheckRemoteView(2, views), GetParam().result);
    if (GetParam().result == 0) {
        EXPECT_EQ(views[1].minResolution, GetParam().minResolutionAfter);
    }
}

// An empty user id is refused while "0" is accepted. Stream type 5 is refused while 0, 3 and 4
// pass. A bad minimum is no reason to refuse: 7 is replaced by 0 in the caller's array, and 4 is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Views, RemoteViewCheck,
    ::testing::Values(CheckCase{"Valid", View("bob", 4, 4), 0, 4},
                      CheckCase{"EmptyUserId", View("", 2, 0), 90000005, 0},
                      CheckCase{"StreamTypeFive", View("bob", 5, 0), 90000005, 0},
                      CheckCase{"MinimumSevenBecomesZero", View("bob", 0, 7), 0, 0},
                      CheckCase{"DefaultUser", View("0", 3, 2), 0, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WatchDigest, IsTheSha256HexOfTheStreamText)
{
    char digest[RTC_WATCH_DIGEST_LEN] = {0};
    ASSERT_EQ(RtcServiceWatchDigest("a:7,b:12", digest), 0U);
    EXPECT_STREQ(digest, "e480faec6261def7dd20b1861654a77ab450e13d0de088fecd66ea282a12d30f");
    // A null text gives 1, a plain failure code and not one of the 9000000x codes used by the
    // request checks.
    EXPECT_EQ(RtcServiceWatchDigest(nullptr, digest), 1U);
}

// The expected type is built from the flags: muted adds 1 and several adds 2, so both together
// give 3. A rejoin gives 2 even with several at 0, the same as subscribing to several.
struct DotCase {
    const char *name;
    uint32_t isRejoin;
    uint32_t muted;
    uint32_t several;
    uint32_t subscribeType;
};

class SubscribeDot : public ::testing::TestWithParam<DotCase> {};

TEST_P(SubscribeDot, TypeAndStreamsFollowTheRequest)
{
    // Entry 1 stays free, which leaves a gap between two used entries and shows where the copy
    // ends.
    MediaCtrlAudioDownStream changed[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    changed[0].inUse = 1;
    changed[0].ssrc = 200;
    std::strcpy(changed[0].userId, "a");
    changed[2].inUse = 1;  // after the first free entry: not copied
    RtcSubscribeDotInfo record{};
    RtcServiceSetSubscribeDotInfo(&record, GetParam().isRejoin, "req-1", GetParam().muted, 1, GetParam().several,
                                  changed);
    EXPECT_EQ(record.subscribeType, GetParam().subscribeType);
    // The mode is 2 in each of the five rows, so it does not depend on the rejoin, mute or several
    // flags.
    EXPECT_EQ(record.audioMode, 2U);
    EXPECT_STREQ(record.requestId, "req-1");
    EXPECT_EQ(record.streams[0].ssrc, 200U);
    // The record was zeroed before the call, so a 0 here means that the entry was never written.
    EXPECT_EQ(record.streams[2].inUse, 0U);
}

INSTANTIATE_TEST_SUITE_P(Requests, SubscribeDot,
                         ::testing::Values(DotCase{"SubscribeOne", 0, 0, 0, 0}, DotCase{"UnsubscribeOne", 0, 1, 0, 1},
                                           DotCase{"SubscribeSeveral", 0, 0, 1, 2},
                                           DotCase{"UnsubscribeSeveral", 0, 1, 1, 3},
                                           DotCase{"Rejoin", 1, 0, 0, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// Holds what a room needs to exist: the bus, the room handles and one control block. The room
// itself is left to each test, because its status is part of the case.
class WatchService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.Started());
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate("watch-room", &blockId_), 0U);
    }
    void TearDown() override
    {
        // The room is dropped by hand, since members are destroyed only after TearDown, when the
        // control blocks and room handles would already be gone.
        room_.reset();
        MediaCtrlCbUnInit();
        RtcRoomHandleUnInit();
    }
    // The name must match the one given to MediaCtrlCbCreate, so that the room and the control
    // block belong together.
    void MakeRoom(uint32_t status)
    {
        room_ = std::make_unique<dodada_test::TestRoom>("watch-room", status);
    }
    MediaCtrlCbBlock *Block() { return MediaCtrlCbGetBlock(blockId_); }
    // Picks the watch results out of the notify queue, in queue order. Other notifies are passed
    // over, so a test may post its own without disturbing the result.
    std::vector<RtcNotifyWatchResultInfo> WatchResults()
    {
        std::vector<RtcNotifyWatchResultInfo> bodies;
        for (const dodada_test::BusMessage &m : bus_.Messages("RtcNty")) {
            const auto *head = reinterpret_cast<const RtcServiceMsgHead *>(m.body.data());
            // The length check guards the copy below: a message too short for the body is skipped
            // and not read past its end.
            if (head->msgId == RTC_NOTIFY_WATCH_RESULT && head->payloadLen >= sizeof(RtcNotifyWatchResultInfo)) {
                RtcNotifyWatchResultInfo body{};
                std::memcpy(&body, RtcServiceMsgPayload(head), sizeof(body));
                bodies.push_back(body);
            }
        }
        return bodies;
    }
    // Hands a SUBS_STREAM answer with the given body to the service.
    uint32_t Answer(const char *body)
    {
        RtcAdaptResponseParam rsp{};
        std::strcpy(rsp.errorInfo.errorCode, "0");
        std::strcpy(rsp.errorInfo.errorMsg, "success");
        RtcJson *root = RtcJsonParse(body);
        // The tree is only lent to the handler and is freed right after the call, so nothing may
        // point into it later.
        rsp.root = root;
        const uint32_t ret = RtcServiceProcessRecvWatchRsp(&rsp);
        RtcJsonFree(root);
        return ret;
    }

    dodada_test::ServiceBus bus_;
    dodada_test::FakeMediaLayer media_;
    std::unique_ptr<dodada_test::TestRoom> room_;
    MediaCtrlCbId blockId_ = MEDIA_CTRL_CB_ID_NONE;
};

// Mode 0 is stored as 2, while 1 is stored as given. Once the room is joined the setter answers
// 90000006 and the stored 1 stays.
TEST_F(WatchService, AudioModeIsSetOnlyWhileIdleAndZeroMeansTopThree)
{
    MakeRoom(RTC_ROOM_STATUS_IDLE);
    EXPECT_EQ(RtcServiceSetRemoteAudioMode(0), 0U);
    EXPECT_EQ(room_->Config()->remoteAudioMode, 2U);
    EXPECT_EQ(RtcServiceSetRemoteAudioMode(1), 0U);
    EXPECT_EQ(room_->Config()->remoteAudioMode, 1U);
    // The status is changed in place, because a new room would lose the stored 1 that shows the
    // refused call wrote nothing.
    room_->Block()->status = RTC_ROOM_STATUS_JOINED;
    EXPECT_EQ(RtcServiceSetRemoteAudioMode(2), 90000006U);
    EXPECT_EQ(room_->Config()->remoteAudioMode, 1U);
}

TEST_F(WatchService, WatchAnswerWithoutReasonPostsNoResultNotify)
{
    MakeRoom(RTC_ROOM_STATUS_JOINED);
    // The answer names user "bob" and stream 301, so this entry carries both values for the
    // service to find.
    MediaCtrlDownStream &entry = Block()->downStreams[0];
    entry.inUse = 1;
    entry.ssrc = 301;
    std::strcpy(entry.userId, "bob");
    std::strcpy(entry.roomId, "watch-room");
    EXPECT_EQ(Answer("{\"body\":{\"videoUpstreams\":[{\"pUserId\":\"bob\",\"cSsrcId\":301,\"code\":0}]}}"), 0U);
    // A result time shows that the answer did reach the entry. Without this check, an answer that
    // was simply ignored would pass the empty-notify check too.
    EXPECT_NE(Block()->downStreams[0].watchResultTime, 0U);
    // Notifies keep their order: a marker posted after the answer arrives
    // after any result notify the answer posted.
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_ERROR, 0, nullptr, 0), 0U);
    // Waiting for one message is enough: a result notify would stand ahead of the marker, and
    // WatchResults would then find it.
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 1));
    EXPECT_TRUE(WatchResults().empty());
}


// The top-N count of a room: stored before the room has an id, refused
// while joined and outside the top-N mode.
struct TopNCase {
    const char *name;
    uint32_t status;
    bool roomIdKnown;
    uint32_t mode;
    uint32_t result;
    // Either 5, the count sent in the request, or 17, the value the room already has and keeps
    // when the request is refused.
    uint32_t storedCount;
};

// WatchService already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in Test a second time.
class TopNVoice : public WatchService, public ::testing::WithParamInterface<TopNCase> {};

TEST_P(TopNVoice, AnswersByRoomStateAndMode)
{
    const TopNCase &c = GetParam();
    MakeRoom(c.status);
    if (!c.roomIdKnown) {
        // An empty id string stands for a room that has not been given its id yet.
        room_->Block()->joinInfo.roomId[0] = '\0';
    }
    // The mode is written to the media control block, while the count is checked in the room's
    // configuration.
    Block()->remoteAudioMode = c.mode;
    const RtcRoomHandle handle = room_->Handle();
    // The handler must be in place before the send, which waits for its answer. It captures the
    // handle by value and sets it as the thread's current room first, since the service call
    // receives only the message.
    bus_.SetMainHandler([handle](void *recv) {
        RtcRoomSetThreadLocalHandleNoLog(handle);
        (void)RtcServiceSetTopNVoice(recv);
    });
    // The send is synchronous, so the returned code is the service's answer and the stored count
    // is final when it is read below.
    EXPECT_EQ(RtcServiceMsgSynSendWithHandle(RTC_SERVICE_MSG_SET_TOP_N_VOICE, handle, 5, 0, 0, nullptr, 0, nullptr,
                                             nullptr, nullptr),
              c.result);
    EXPECT_EQ(room_->Config()->topNVoice, c.storedCount);
}

// Without a room id the count is stored even in mode 2, so the mode is not held against it. With
// an id, modes 1 and 2 give 90000001 and mode 0 stores 5. The joined row uses mode 0 as well, so
// its 90000006 can only come from the status.
INSTANTIATE_TEST_SUITE_P(
    Rooms, TopNVoice,
    ::testing::Values(TopNCase{"BeforeTheRoomHasAnId", RTC_ROOM_STATUS_IDLE, false, 2, 0, 5},
                      TopNCase{"WhileJoined", RTC_ROOM_STATUS_JOINED, true, 0, 90000006, 17},
                      TopNCase{"TopThreeMode", RTC_ROOM_STATUS_IDLE, true, 2, 90000001, 17},
                      TopNCase{"SubscribedMode", RTC_ROOM_STATUS_IDLE, true, 1, 90000001, 17},
                      TopNCase{"TopNMode", RTC_ROOM_STATUS_IDLE, true, 0, 0, 5}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
