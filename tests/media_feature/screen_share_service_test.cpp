// Tests of the service side of screen sharing without a server: the room's
// table of remote screen shares and the notifies it posts, the refusal of a
// second share in a room, and the look-ups of the watch JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "bus_notifies.h"
#include "common/fake_media_layer.h"
#include "common/service_bus.h"
#include "common/service_fakes.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_screen_share.h"

namespace {

constexpr char kRoom[] = "share-room";

class ScreenShareServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.Started());
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate(kRoom, &blockId_), 0U);
        MediaCtrlCbGetBlock(blockId_)->auxCapable = 1;
        room_ = std::make_unique<dodada_test::TestRoom>(kRoom);
    }
    void TearDown() override
    {
        room_.reset();
        MediaCtrlCbUnInit();
        RtcRoomHandleUnInit();
    }
    static uint32_t Report(const char *userId, uint32_t isStop, uint16_t width = 1920, uint16_t height = 1080)
    {
        RtcAuxStreamReport entry{};
        std::strncpy(entry.userId, userId, sizeof(entry.userId) - 1);
        entry.stop = isStop;
        entry.ssrc = 4242;
        entry.width = width;
        entry.height = height;
        entry.maxMbps = 1200;
        std::strncpy(entry.streamUid, "31", sizeof(entry.streamUid) - 1);
        return RtcServiceReportAuxInfo(kRoom, &entry);
    }
    template <typename Body>
    std::vector<Body> Notifies(uint32_t id)
    {
        return media_feature_test::BusNotifies<Body>(bus_, id);
    }
    std::vector<std::string> Availability()
    {
        std::vector<std::string> seen;
        for (const auto &n : Notifies<RtcNotifySubstreamAvailableInfo>(RTC_NOTIFY_SUBSTREAM_AVAILABLE)) {
            seen.push_back(std::string(n.userId) + ":" + std::to_string(n.available));
        }
        return seen;
    }

    dodada_test::ServiceBus bus_;
    dodada_test::FakeMediaLayer media_;
    std::unique_ptr<dodada_test::TestRoom> room_;
    MediaCtrlCbId blockId_ = MEDIA_CTRL_CB_ID_NONE;
};

TEST_F(ScreenShareServiceTest, RemoteSharesAreAnnouncedOnceAndTheirEndReported)
{
    EXPECT_EQ(Report("bob", 0), 0U);
    EXPECT_EQ(Report("bob", 0), 0U);         // the same share again
    EXPECT_EQ(Report("local-user", 0), 0U);  // our own share
    EXPECT_EQ(Report("carol", 1), 0U);       // the end of a share never seen
    EXPECT_EQ(Report("bob", 1), 0U);
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 2));
    EXPECT_EQ(Availability(), (std::vector<std::string>{"bob:1", "bob:0"}));
    EXPECT_EQ(RtcServiceFindAuxStreamIndex("bob", kRoom), -1);
}

TEST_F(ScreenShareServiceTest, ARoomWithoutScreenShareCapabilityIgnoresReports)
{
    MediaCtrlCbGetBlock(blockId_)->auxCapable = 0;
    EXPECT_EQ(Report("bob", 0), 0U);
    EXPECT_EQ(RtcServiceFindAuxStreamIndex("bob", kRoom), -1);
    EXPECT_EQ(RtcServiceAnyAuxInUse(), 0U);
}

TEST_F(ScreenShareServiceTest, TheWatchLooksTheShareUpByUserAndSize)
{
    ASSERT_EQ(Report("bob", 0, 1280, 720), 0U);
    EXPECT_EQ(RtcServiceGetAuxSsrcByUserId("bob", 1280, 720), 4242);
    EXPECT_EQ(RtcServiceGetAuxSsrcByUserId("bob", 1920, 1080), -1);
    EXPECT_EQ(RtcServiceGetAuxSsrcByUserId("carol", 1280, 720), -1);
    EXPECT_EQ(RtcServiceUserHasAux("bob"), 1U);
    EXPECT_EQ(RtcServiceFindAuxStreamIndex("bob", kRoom), 0);
    MediaCtrlUpStreamCaps caps{};
    ASSERT_EQ(RtcServiceGetAuxUpStreamCaps(&caps), 0U);
    EXPECT_EQ(caps.count, 1U);
    EXPECT_EQ(caps.entries[0].width, 1280U);
    EXPECT_EQ(caps.entries[0].maxMbps, 1200U);
    EXPECT_STREQ(caps.entries[0].streamUid, "31");
}

// One screen share per room: with another user sharing, a start fails and
// the application hears error 90000027; nothing is asked of the server.
TEST_F(ScreenShareServiceTest, StartingWhileAnotherUserSharesFails)
{
    ASSERT_EQ(Report("bob", 0), 0U);
    EXPECT_EQ(RtcServiceScreenShare(1), 1U);
    EXPECT_EQ(room_->Block()->screenShareStatus, static_cast<uint32_t>(RTC_SCREEN_SHARE_IDLE));
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 2));
    const auto errors = Notifies<RtcErrorCodeInfo>(RTC_NOTIFY_ERROR);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].code, RTC_ERR_CODE_SCREEN_CAPTURE_FAIL);
    // A stop without a running share fails the same way.
    EXPECT_EQ(RtcServiceScreenShare(0), 1U);
}

// A share ended for a whole room: the room's entry is stopped unless the
// record failed, names nobody, belongs to another room, or excludes the
// publisher it names.
TEST_F(ScreenShareServiceTest, RoomStopRecordEndsTheRoomsShareOnlyWhenItApplies)
{
    struct Case {
        const char *name;
        const char *room;
        uint32_t result;
        const char *user;
        uint32_t excludeSameUser;
        bool stopped;
    };
    const Case cases[] = {
        {"StopsTheRoomsShare", kRoom, 0, "carol", 0, true},
        {"StopsTheNamedPublishersOwnShare", kRoom, 0, "bob", 0, true},
        {"ExclusionOfAnotherUserStillStops", kRoom, 0, "carol", 1, true},
        {"ExclusionOfThePublisherKeepsIt", kRoom, 0, "bob", 1, false},
        {"FailedRecordKeepsIt", kRoom, 1, "carol", 0, false},
        {"RecordWithoutUserKeepsIt", kRoom, 0, "", 0, false},
        {"OtherRoomKeepsIt", "other-room", 0, "carol", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Report("bob", 0), 0U);
        ASSERT_EQ(RtcServiceFindAuxStreamIndex("bob", kRoom), 0);
        RtcAuxStopRecord record{};
        std::strncpy(record.roomId, c.room, sizeof(record.roomId) - 1);
        std::strncpy(record.userId, c.user, sizeof(record.userId) - 1);
        record.result = c.result;
        record.excludeSameUser = c.excludeSameUser;
        RtcServiceProcessAuxStopReport(&record);
        EXPECT_EQ(RtcServiceFindAuxStreamIndex("bob", kRoom), c.stopped ? -1 : 0);
        room_->Block()->auxInfo[0] = RtcAuxInfo{};
    }
    RtcServiceProcessAuxStopReport(nullptr);
    // Seven shares announced, and the end of the three stopped told.
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 10));
    const auto seen = Availability();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "bob:0"), 3);
}

}  // namespace
