// Media-control events of a joined room turned into the application's
// notifies: the first decoded remote frame (once, with the time since the
// watch), the volume reports of the room and of the local user, the echo
// test's local volume, and the media connection state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/service_fakes.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_feature/rtc_feature_events.h"
#include "room/rtc_room_users.h"
#include "service/rtc_config.h"
#include "service/rtc_media_cfg.h"
#include "control_base/rtc_room_handle.h"
#include "support/kavo_time.h"

namespace {

using dodada_test::NotifyRecorder;
using dodada_test::OpRecorder;
using dodada_test::TestRoom;

// Names the test room and is copied into the user records, which must carry the same room id.
constexpr char kRoom[] = "room-ev";

// Wall clock in milliseconds that the tests move by hand. It is not put back between tests, so
// compare differences and not absolute times.
uint64_t g_wallMs = 1700000000000ULL;
uint64_t TestWallMs()
{
    return g_wallMs;
}

// Runs the service with one test room and feeds it media events directly. NotifyRecorder keeps the
// notifies that come out, OpRecorder the operations started.
class MediaEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service has to be running before the room is built, and TearDown takes them down in
        // the opposite order.
        service_ = std::make_unique<dodada_test::RunningService>();
        ASSERT_EQ(service_->InitResult(), 0U);
        room_ = std::make_unique<TestRoom>(kRoom);
        room_->Block()->handle = room_->Handle();
        // From here on the service reads g_wallMs as its time, which makes the elapsed time in the
        // first-frame test exact.
        KAVO_TimeSetTestHooks(&TestWallMs, nullptr);
        auto &notes = NotifyRecorder::Get();
        // Tells the recorder how large the body of each notify is; these are the four ids whose
        // bodies the tests read back with BodyAs.
        notes.SetBodyLen(RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED, sizeof(RtcNotifyFirstRemoteVideoDecodedInfo));
        notes.SetBodyLen(RTC_NOTIFY_USERS_VOLUME_REPORT, sizeof(RtcNotifyUsersVolumeReportInfo));
        notes.SetBodyLen(RTC_NOTIFY_LOCAL_VOLUME_CHANGE, sizeof(RtcNotifyLocalVolumeChangeInfo));
        notes.SetBodyLen(RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE, sizeof(RtcNotifyMediaConnStateChangeInfo));
    }
    void TearDown() override
    {
        // The user tables, the clock hook and the muted flag live outside this fixture and would
        // carry over into the next test, so they are reset while the service still exists.
        RtcServiceClearUsers();
        RtcServiceClearEarlyUsers();
        KAVO_TimeResetTestHooks();
        RtcMediaConfig *cfg = RtcMediaConfigGet();
        cfg->localAudioStreamMuted = 0;
        room_.reset();
        service_.reset();
    }
    // Remote users "u0".."u<n-1>" online, user i with audio stream uid 100+i.
    static void Users(uint32_t n)
    {
        // The record is a fixed part followed by its users, so room for n of them is added. calloc
        // zeroes it, which leaves the fields not set below at 0 and the strings terminated.
        const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser) * n;
        auto *status = static_cast<RtcAdaptNotifyStatusParam *>(calloc(1, size));
        std::strcpy(status->head.roomId, kRoom);
        status->isIncremental = 1;
        status->userCount = n;
        for (uint32_t i = 0; i < n; i++) {
            std::snprintf(status->users[i].userId, sizeof(status->users[i].userId), "u%u", i);
            std::strcpy(status->users[i].roomId, kRoom);
            status->users[i].trigger = RTC_ROOM_USER_TRIGGER_NOTIFY;
        }
        uint32_t watch = 0;
        (void)RtcServiceReportUserStatusByNotifyUsers(status, &watch);
        // The record can go as soon as the report returns; the loop below looks the users up again
        // in the service's own table.
        free(status);
        for (uint32_t i = 0; i < n; i++) {
            std::string id = "u";
            id += std::to_string(i);
            // Volume entries carry stream uids, not user ids. With this numbering, an entry for
            // 103 must be reported as "u3".
            RtcServiceFindLocalUserByUserId(id.c_str())->audioStreamUid = 100 + i;
        }
    }

    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

TEST_F(MediaEvents, FirstRemoteFrameIsReportedOnceWithTheTimeSinceTheWatch)
{
    Users(1);
    RtcServiceFindLocalUserByUserId("u0")->videoWatchTime = g_wallMs;
    // The watch began at the old time and the clock now moves on by 420 ms, which is the elapsed
    // value expected below.
    g_wallMs += 420;
    MediaCtrlVideoDecodeInfo frame{};
    std::strcpy(frame.userId, "u0");
    frame.width = 640;
    frame.height = 360;
    EXPECT_EQ(RtcServiceRecvVideoDecodeSuccess(&frame), 0U);
    // The repeat also returns 0, so only the number of notifies shows that it was left out.
    EXPECT_EQ(RtcServiceRecvVideoDecodeSuccess(&frame), 0U);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED, 1));
    const auto all = NotifyRecorder::Get().Notifies(RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED);
    ASSERT_EQ(all.size(), 1U);
    const auto info = all[0].BodyAs<RtcNotifyFirstRemoteVideoDecodedInfo>();
    EXPECT_STREQ(info.roomId, kRoom);
    EXPECT_STREQ(info.userId, "u0");
    EXPECT_EQ(info.width, 640U);
    EXPECT_EQ(info.elapsed, 420U);
    // A frame of an unknown user reports nothing.
    std::strcpy(frame.userId, "nobody");
    // Return code 1 tells an unknown user apart from a repeated frame, which gives 0.
    EXPECT_EQ(RtcServiceRecvVideoDecodeSuccess(&frame), 1U);
}

struct VolumeCase {
    const char *name;
    uint32_t localAt;  // index of the local stream in the record
    uint32_t muted;
    std::vector<std::string> expected;  // report entries "user:volume"
    // Volume in the separate local notify. It can differ from the report: the muted case lists
    // local-user at 10 but expects 0 here.
    uint32_t localVolume;
};

// GoogleTest finds this by argument type and prints the case's name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const VolumeCase &c, std::ostream *os)
{
    *os << c.name;
}

class VolumeReport : public MediaEvents, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeReport, HoldsThreeOthersOrFourWithTheLocalUser)
{
    const VolumeCase &c = GetParam();
    Users(10);
    // The local user's own record carries the local audio stream uid.
    const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser);
    auto *status = static_cast<RtcAdaptNotifyStatusParam *>(calloc(1, size));
    std::strcpy(status->head.roomId, kRoom);
    // Incremental like the report made by Users: it names one user, and the ten remote users must
    // still be known afterwards.
    status->isIncremental = 1;
    status->userCount = 1;
    std::strcpy(status->users[0].userId, "local-user");
    std::strcpy(status->users[0].roomId, kRoom);
    uint32_t watch = 0;
    (void)RtcServiceReportUserStatusByNotifyUsers(status, &watch);
    free(status);
    RtcRoomUser *local = RtcServiceFindLocalUserByUserId("local-user");
    ASSERT_NE(local, nullptr);
    // Outside the remote range of 100 to 109, so no remote user can match the local entry.
    local->audioStreamUid = 999;
    local->isLocal = 1;
    RtcMediaConfigGet()->localAudioStreamMuted = c.muted;

    MediaCtrlUserVolumeInfo record{};
    uint32_t remote = 0;
    for (uint32_t i = 0; i < 11; i++) {
        // The remote number moves on only in slots the local user does not take. With localAt 1
        // the entries run 999 in slot 1 and 100, 101 up to 109 in the others, eleven in all.
        record.entries[i].userNo = i == c.localAt ? 999 : 100 + remote++;
        // Each slot has its own energy, so a reported volume also tells which slot it came from:
        // 20 can only be slot 10.
        record.entries[i].energy = (uint8_t)(10 + i);
    }
    record.count = 11;
    record.totalVolume = 77;
    EXPECT_EQ(RtcServiceUserVolumeNotify(&record), 0U);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_USERS_VOLUME_REPORT, 1));
    // One volume record gives two notifies, and both must have arrived before either is read.
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_LOCAL_VOLUME_CHANGE, 1));
    const auto report = NotifyRecorder::Get().Notifies(RTC_NOTIFY_USERS_VOLUME_REPORT)[0]
                            .BodyAs<RtcNotifyUsersVolumeReportInfo>();
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < report.userNumber; i++) {
        entries.push_back(std::string(report.userVolumeInfo[i].userId) + ":" +
                          std::to_string(report.userVolumeInfo[i].volume));
    }
    EXPECT_EQ(entries, c.expected);
    // Passed on from the record as it is; the energies of the eleven entries would add up to 165.
    EXPECT_EQ(report.totalVolume, 77U);
    const auto localNotify = NotifyRecorder::Get().Notifies(RTC_NOTIFY_LOCAL_VOLUME_CHANGE)[0]
                                 .BodyAs<RtcNotifyLocalVolumeChangeInfo>();
    EXPECT_EQ(localNotify.volume, c.localVolume);
    EXPECT_EQ(localNotify.muted, c.muted);
}

// LocalLast shows that the report is not simply the first four entries: u3 in slot 3 is left out
// and the local user from slot 10 takes the fourth place. In the other two rows the local user
// keeps its early position and three others fill the rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeReport,
    ::testing::Values(VolumeCase{"LocalAmongTheFirstFour", 1, 0, {"u0:10", "local-user:11", "u1:12", "u2:13"}, 11},
                      VolumeCase{"LocalLast", 10, 0, {"u0:10", "u1:11", "u2:12", "local-user:20"}, 20},
                      VolumeCase{"LocalMuted", 0, 1, {"local-user:10", "u0:11", "u1:12", "u2:13"}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaEvents, MediaConnectionFailureAsksForARejoin)
{
    EXPECT_EQ(RtcServiceMediaConnStateChangeNotify(MEDIA_CTRL_CONN_FAILED, 0), 0U);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE, 1));
    const auto info = NotifyRecorder::Get().Notifies(RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE)[0]
                          .BodyAs<RtcNotifyMediaConnStateChangeInfo>();
    EXPECT_EQ(info.state, 1U);
    EXPECT_EQ(info.reason, 1U);
    // The text is compared letter for letter, so a change of wording in the service must be made
    // here too.
    EXPECT_STREQ(info.desc, "connect media failed, no reasponse");
    // A failed connection does more than inform the application: it also starts a rejoin, which
    // the recorder sees by name.
    EXPECT_TRUE(OpRecorder::Get().WaitCount("RtcServiceStartRejoin", 1));
    // States 2 and 3 post nothing.
    EXPECT_EQ(RtcServiceMediaConnStateChangeNotify(2, 0), 0U);
    EXPECT_EQ(RtcServiceMediaConnStateChangeNotify(MEDIA_CTRL_CONN_CONNECTED, 0), 0U);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE, 2));
    // The count covers the whole test, including the notify of the failure above.
    EXPECT_EQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE).size(), 2U);
}

TEST_F(MediaEvents, EncoderStartIsRecordedForTheJoinedRoomUnlessARoomIsCurrent)
{
    // The record's post fails here (no statistics thread): only the room
    // made current is looked at.
    MediaCtrlEncoderStartInfo record{};
    // Starts with no room current, so the handle found after the call must have been set by it.
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    (void)RtcServiceStartEncoderNotify(&record);
    EXPECT_EQ(RtcRoomGetThreadLocalHandle(), room_->Handle());
    // A room already current stays current.
    TestRoom other("room-other", RTC_ROOM_STATUS_IDLE);
    // This room is idle, so it would not be picked as the joined one. If the event replaced the
    // current room, the check below would find the handle of room_ instead.
    other.MakeCurrent();
    (void)RtcServiceStartEncoderNotify(&record);
    EXPECT_EQ(RtcRoomGetThreadLocalHandle(), other.Handle());
}

}  // namespace
