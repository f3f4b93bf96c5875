// Connections created, bound and destroyed on the application's thread
// while another thread walks every room's control block: the service
// thread on a network change and on a deferrable message (the message
// cache's conditions), a media thread on its first-decoded-audio and
// volume reports (the walk over the active rooms) and its encoder's start
// (the look-up of the joining room). Destroying the last
// reference clears the slot's context under the handle lock, so each walk
// reads the blocks under that lock too; under ThreadSanitizer a walk that
// reads them without it is reported as a data race. Every case then checks
// that the walks were all handled and that the table is whole: no
// destroyed connection is still found by its room, and a new connection
// takes a room id again.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>

#include "common/log_capture.h"
#include "control_base/media_ctrl_notify_records.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "room_harness.h"

namespace {

using room_test::RoomHarness;

// Rounds of create, bind and destroy, and walks started beside them.
constexpr int kRounds = 150;

// A stream uid no room has.
constexpr uint64_t kUnknownStreamUid = 0x5107;

struct WalkCase {
    const char *name;
    // Starts one walk (posted to the service thread or run on the caller's).
    std::function<void()> walk;
};

const WalkCase kWalks[] = {
    {"network change (service thread)", [] { (void)VL_RTC_NetworkChanged(0); }},
    // A join request without its record: the message cache checks its
    // conditions over every room, then the request fails on the payload.
    {"deferrable message (service thread)",
     [] { (void)RtcServiceMsgAsynSend(RTC_SERVICE_MSG_JOIN_ROOM, 0, 0, 0, nullptr, 0); }},
    {"first remote audio decoded (media thread)",
     [] {
         uint64_t uid = kUnknownStreamUid;
         MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_FIRST_REMOTE_AUDIO, -1, 0, &uid, sizeof(uid));
     }},
    // Without a current room the report looks for the joining room.
    {"encoder started (media thread)",
     [] { MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_ENCODER_START, -1, 0, nullptr, 0); }},
    {"volume report (media thread)",
     [] {
         MediaCtrlUserVolumeInfo record{};
         record.count = 1;
         record.entries[0].userNo = kUnknownStreamUid;
         record.entries[0].energy = 9;
         MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_USER_VOLUME, -1, 0, &record, sizeof(record));
     }},
};

class RoomSlotWalks : public ::testing::TestWithParam<WalkCase> {
protected:
    void SetUp() override { ASSERT_TRUE(h_.Up()); }

    RoomHarness h_;
};

TEST_P(RoomSlotWalks, DestroyingConnectionsBesideTheWalkLeavesTheTableWhole)
{
    const WalkCase &c = GetParam();
    std::thread walker([&c] {
        for (int i = 0; i < kRounds; ++i) {
            c.walk();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
        ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE) << c.name << ", round " << i;
        const std::string room = "walk-room-" + std::to_string(i % 4);
        EXPECT_EQ(VL_RTC_ConnectionBindRoomId(handle, room.c_str()), 0U) << c.name << ", round " << i;
        VL_RTC_DestroyConnection(handle);
    }
    walker.join();

    dodada_test::LogCapture log;
    EXPECT_TRUE(RoomHarness::DrainQueued(log)) << c.name << ": the service thread handled every walk";
    for (int i = 0; i < 4; ++i) {
        const std::string room = "walk-room-" + std::to_string(i);
        EXPECT_EQ(VL_RTC_GetConnectionHandle(room.c_str()), RTC_ROOM_HANDLE_NONE) << c.name << ", " << room;
    }
    const RtcRoomHandle again = VL_RTC_CreateConnection(nullptr, nullptr);
    ASSERT_NE(again, RTC_ROOM_HANDLE_NONE) << c.name;
    EXPECT_EQ(VL_RTC_ConnectionBindRoomId(again, "walk-room-0"), 0U) << c.name;
    EXPECT_EQ(VL_RTC_GetConnectionHandle("walk-room-0"), again) << c.name;
    VL_RTC_DestroyConnection(again);
}

INSTANTIATE_TEST_SUITE_P(Walks, RoomSlotWalks, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p != '\0' && *p != '('; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

}  // namespace
