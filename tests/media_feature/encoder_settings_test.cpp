// Tests of the encoder settings, the announcement of changed up streams and
// the publishing requests as far as they go without a server: refusals,
// what reaches the media configuration, and that a handed-over up-stream
// text is freed on every path (the sanitizer reports a leak otherwise).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/fake_media_layer.h"
#include "common/log_capture.h"
#include "common/service_bus.h"
#include "common/service_fakes.h"
#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_upstream_announce.h"
#include "room/rtc_room_users.h"
#include "support/kavo_mem.h"

namespace {

class EncoderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.Started());
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
    }
    void TearDown() override
    {
        room_.reset();
        MediaCtrlCbUnInit();
        RtcRoomHandleUnInit();
    }
    static MediaVideoEncParam Entry(uint32_t type, uint32_t width, uint32_t height)
    {
        return MediaVideoEncParam{type, width, height, 15, 10, 800, 100, 0, 0};
    }
    static char *Text(const char *text)
    {
        const size_t len = std::strlen(text) + 1;
        auto *copy = static_cast<char *>(KAVO_MALLOC(len));
        std::memcpy(copy, text, len);
        return copy;
    }

    dodada_test::ServiceBus bus_;
    dodada_test::FakeMediaLayer media_;
    std::unique_ptr<dodada_test::TestRoom> room_;
};

TEST_F(EncoderSettingsTest, TheEncoderTableIsRefusedWhileARoomRejoins)
{
    room_ = std::make_unique<dodada_test::TestRoom>("enc-room", RTC_ROOM_STATUS_REJOINING);
    const MediaVideoEncParam entry = Entry(2, 640, 360);
    EXPECT_EQ(RtcServiceSetVideoEncoder(1000, &entry, 1), RTC_ERR_CODE_WRONG_ORDER);
    room_->Block()->status = RTC_ROOM_STATUS_JOINED;
    EXPECT_EQ(RtcServiceSetVideoEncoder(1000, &entry, 1), 0U);
}

TEST_F(EncoderSettingsTest, SixEntriesDoNotFitTheTable)
{
    const std::vector<MediaVideoEncParam> entries(6, Entry(2, 640, 360));
    EXPECT_EQ(RtcServiceSetVideoEncoder(1000, entries.data(), 6), RTC_ERR_CODE_PARAM_ERROR);
}

TEST_F(EncoderSettingsTest, ARefusedTableIsConvertedToTheApplicationsCode)
{
    // A 4:3 entry after a 16:9 one is refused by media control (3).
    const std::vector<MediaVideoEncParam> entries = {Entry(3, 1280, 720), Entry(2, 480, 360)};
    EXPECT_EQ(RtcServiceSetVideoEncoder(1000, entries.data(), 2), RTC_ERR_CODE_PARAM_ERROR);
}

// The dual-stream entry is sent with the stream type of its size's row,
// whatever the caller put in it.
TEST_F(EncoderSettingsTest, ADualStreamEntryTakesItsRowsStreamType)
{
    std::vector<uint8_t> msg(sizeof(RtcServiceMsgHead) + sizeof(MediaVideoEncParam), 0);
    auto *head = reinterpret_cast<RtcServiceMsgHead *>(msg.data());
    head->param1 = 1;
    head->payloadLen = sizeof(MediaVideoEncParam);
    MediaVideoEncParam entry = Entry(4, 320, 180);
    entry.dualStreamType = 1;
    std::memcpy(RtcServiceMsgPayload(head), &entry, sizeof(entry));
    ASSERT_EQ(RtcServiceSetVideoEncoderForDualStream(msg.data()), 0U);
    const MediaVideoEncEntry &small = g_mediaCfg.encTable.dualSlots[1];
    EXPECT_EQ(small.width, 320U);
    EXPECT_EQ(small.streamType, MediaCtrlGetStreamType(320, 180));
    EXPECT_NE(small.streamType, 4U);
}

TEST_F(EncoderSettingsTest, AnUpStreamChangeDuringAJoinWaitsAndFreesTheText)
{
    room_ = std::make_unique<dodada_test::TestRoom>("enc-room", RTC_ROOM_STATUS_JOINING);
    EXPECT_EQ(RtcServiceVideoUpStreamsChange(0, Text("{\"videoStreams\":[]}")), 0U);
    EXPECT_EQ(room_->Block()->upstreamCapsPending, 1U);
    // Leaving: nothing to send, nothing pending.
    room_->Block()->upstreamCapsPending = 0;
    room_->Block()->status = RTC_ROOM_STATUS_LEAVING;
    EXPECT_EQ(RtcServiceVideoUpStreamsChange(0, Text("{}")), 0U);
    EXPECT_EQ(room_->Block()->upstreamCapsPending, 0U);
    EXPECT_EQ(RtcServiceVideoUpStreamsChange(0, nullptr), 1U);
}

// The tracking record of an announcement names the announced streams by
// type and size, in the order of the capabilities.
TEST_F(EncoderSettingsTest, TheAnnouncementsRecordListsTheStreamTypesAndSizes)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("enc-room", &id), 0U);
    MediaCtrlUpStreamCaps &caps = MediaCtrlCbGetBlock(id)->upStreamCaps;
    caps.count = 3;
    caps.entries[0] = MediaCtrlUpStreamCap{1280, 720, 30, 0, MEDIA_CTRL_STREAM_MAIN, 0, 0, "1", 0, 0};
    caps.entries[1] = MediaCtrlUpStreamCap{320, 180, 15, 0, MEDIA_CTRL_STREAM_SLIDES, 0, 0, "2", 0, 0};
    caps.entries[2] = MediaCtrlUpStreamCap{160, 90, 15, 0, MEDIA_CTRL_STREAM_NONE, 0, 0, "3", 0, 0};

    RtcAppsetVideoUpStreamInfo info{};
    RtcServiceFillAppsetVideoUpStreamInfo(id, "req-1", "me", &info);
    EXPECT_STREQ(info.streamTypeList, "main,slides") << "a stream without a type has no name";
    EXPECT_STREQ(info.resolutionList, "1280x720,320x180,160x90");
    EXPECT_STREQ(info.requestId, "req-1");
    EXPECT_STREQ(info.userId, "me");

    RtcAppsetVideoUpStreamInfo none{};
    RtcServiceFillAppsetVideoUpStreamInfo(MEDIA_CTRL_CB_COUNT, "req-2", "me", &none);
    EXPECT_STREQ(none.streamTypeList, "");
    EXPECT_STREQ(none.resolutionList, "");
}

// The stream type asked of a remote user is kept in its record; a user who
// is not in the room is refused. A user nobody watches needs no watch
// request, so the request still succeeds.
TEST_F(EncoderSettingsTest, RemoteStreamTypeIsKeptForAnOnlineUserOnly)
{
    room_ = std::make_unique<dodada_test::TestRoom>("enc-room");
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("enc-room", &id), 0U);
    const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser);
    auto *status = static_cast<RtcAdaptNotifyStatusParam *>(KAVO_MALLOC_ZERO(size));
    ASSERT_NE(status, nullptr);
    status->userCount = 1;
    std::strcpy(status->users[0].userId, "bob");
    status->users[0].trigger = 1;
    uint32_t needWatch = 0;
    (void)RtcServiceReportUserStatusByNotifyUsers(status, &needWatch);
    KAVO_FREE(status);
    ASSERT_NE(RtcServiceFindOnLineLocalUserByUserId("bob"), nullptr);

    EXPECT_EQ(RtcServiceSetUserRemoteStreamType(1, "ghost"), 1U);
    EXPECT_EQ(RtcServiceSetUserRemoteStreamType(1, "bob"), 0U);
    EXPECT_EQ(RtcServiceFindOnLineLocalUserByUserId("bob")->remoteStreamType, 1U);
    EXPECT_EQ(RtcServiceSetUserRemoteStreamType(0, "bob"), 0U);
    EXPECT_EQ(RtcServiceFindOnLineLocalUserByUserId("bob")->remoteStreamType, 0U);
    RtcServiceClearUsers();
}

TEST_F(EncoderSettingsTest, StartPublishWithoutAMediaBlockSendsNothing)
{
    dodada_test::LogCapture log;
    room_ = std::make_unique<dodada_test::TestRoom>("enc-room");
    EXPECT_EQ(RtcServiceStartRtmp(nullptr), 0U);
    EXPECT_TRUE(log.Contains("MediaCtrlCbGetCbBlock failed"));
}

}  // namespace
