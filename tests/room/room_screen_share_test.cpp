// Tests of the local screen share and the live-stream publishing requests
// against the loopback signalling server: the requests on the wire, the
// state the answers (or their absence) leave, and the notifies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

#include "dodada/rtc_error.h"
#include "dodada/rtc_publish_stream.h"
#include "room_harness.h"

namespace {

using room_test::RoomHarness;
using signal_server::Scenario;

constexpr char kRoom[] = "share-room";

std::vector<uint32_t> ErrorCodes()
{
    std::vector<uint32_t> codes;
    for (const auto &n : RoomHarness::Of(RTC_NOTIFY_ERROR)) {
        codes.push_back(n.BodyAs<RtcErrorCodeInfo>().code);
    }
    return codes;
}

// Index of the first notify of id among all notifies so far, or -1.
int OrderOf(uint32_t id)
{
    const auto all = dodada_test::NotifyRecorder::Get().Notifies();
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class ScreenShareTest : public ::testing::Test {
protected:
    // Joins with video (the answer's video section makes screen sharing
    // possible) under the scenario.
    void JoinWith(const Scenario &scenario)
    {
        ASSERT_TRUE(h_.Up());
        h_.Server().SetScenario(scenario);
        handle_ = h_.Join(kRoom, "alice");
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    }

    RoomHarness h_;
    RtcRoomHandle handle_ = -1;
};

TEST_F(ScreenShareTest, StartIsAnnouncedAndStartedOnlyAfterTheAnswer)
{
    JoinWith(Scenario{});
    ASSERT_EQ(VL_RTC_StartScreenShare(), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SCREENSHARE_STARTED));
    const auto starts = h_.FramesOfType("PUSH_STREAM_RESULT");
    ASSERT_EQ(starts.size(), 1U);
    const std::string text = starts[0].dump();
    EXPECT_NE(text.find("\"desktop\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"ssrc\""), std::string::npos) << text;
    // The screen-share stream opens on the answer.
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            for (const auto &call : h_.Media().Calls("MEDIA_OpenStream")) {
                if (call.HasRecord() && call.Record<MediaChanParam>().enMediaType == MEDIA_STREAM_DATA) {
                    return true;
                }
            }
            return false;
        },
        3000));
    EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(ScreenShareTest, StopIsReportedBeforeTheServerAnswers)
{
    Scenario scenario;
    scenario.dropTypes = {"STOP_PUSH_STREAM"};
    JoinWith(scenario);
    ASSERT_EQ(VL_RTC_StartScreenShare(), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SCREENSHARE_STARTED));
    ASSERT_EQ(VL_RTC_StopScreenShare(), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SCREENSHARE_STOPED));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return h_.FramesOfType("STOP_PUSH_STREAM").size() == 1; }, 3000));
    EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(ScreenShareTest, AnErrorAnswerFailsTheStartWithoutStartedNotify)
{
    Scenario scenario;
    signal_server::Answer refused;
    refused.resultCode = 30001;
    refused.resultMessage = "no";
    scenario.answers["PUSH_STREAM_RESULT"] = refused;
    JoinWith(scenario);
    ASSERT_EQ(VL_RTC_StartScreenShare(), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_ERROR));
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{RTC_ERR_CODE_SCREEN_CAPTURE_FAIL}));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_SCREENSHARE_STARTED).empty());
    // Back to idle: a new start is sent again.
    ASSERT_EQ(VL_RTC_StartScreenShare(), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_ERROR, 2));
    EXPECT_EQ(h_.FramesOfType("PUSH_STREAM_RESULT").size(), 2U);
}

// An unanswered start times out (10 ticks of 500 ms on a clock five times
// faster than real time): the share fails and the room is idle again.
TEST(ScreenShareTimeOut, AnUnansweredStartFailsAndLeavesTheRoomIdle)
{
    room_test::HarnessOptions options;
    options.fastClock = true;
    RoomHarness h(options);
    ASSERT_TRUE(h.Up());
    Scenario scenario;
    scenario.dropTypes = {"PUSH_STREAM_RESULT"};
    h.Server().SetScenario(scenario);
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    h.SpeedUpClock();
    ASSERT_EQ(VL_RTC_StartScreenShare(), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_ERROR, 1, 10000));
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{RTC_ERR_CODE_SCREEN_CAPTURE_FAIL}));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_SCREENSHARE_STARTED).empty());
    ASSERT_EQ(VL_RTC_StartScreenShare(), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return h.FramesOfType("PUSH_STREAM_RESULT").size() == 2; }, 3000));
}

TEST_F(ScreenShareTest, AStopPostedWhileTheStartWaitsRunsAfterTheAnswer)
{
    Scenario scenario;
    scenario.answerDelayMs = 300;
    JoinWith(scenario);
    ASSERT_EQ(VL_RTC_StartScreenShare(), 0U);
    ASSERT_EQ(VL_RTC_StopScreenShare(), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SCREENSHARE_STOPED));
    // Held back, the stop was neither refused nor sent before the answer.
    EXPECT_TRUE(ErrorCodes().empty());
    ASSERT_GE(OrderOf(RTC_NOTIFY_SCREENSHARE_STARTED), 0);
    EXPECT_LT(OrderOf(RTC_NOTIFY_SCREENSHARE_STARTED), OrderOf(RTC_NOTIFY_SCREENSHARE_STOPED));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return !h_.FramesOfType("STOP_PUSH_STREAM").empty(); }, 3000));
    const auto frames = h_.FrameTypes();
    const auto start = std::find(frames.begin(), frames.end(), "PUSH_STREAM_RESULT");
    const auto stop = std::find(frames.begin(), frames.end(), "STOP_PUSH_STREAM");
    ASSERT_NE(stop, frames.end());
    EXPECT_LT(start, stop);
}

TEST_F(ScreenShareTest, StartPublishSendsTheTaskToTheServer)
{
    JoinWith(Scenario{});
    RtcPublishStreamUrls urls{};
    urls.urlCount = 1;
    std::strncpy(urls.urls[0], "rtmp://127.0.0.1/live/a", sizeof(urls.urls[0]) - 1);
    RtcTransCodingConfig layout{};
    layout.width = 640;
    layout.height = 360;
    layout.userCount = 1;
    std::strncpy(layout.users[0].userId, "alice", sizeof(layout.users[0].userId) - 1);
    layout.users[0].main = 1;
    ASSERT_EQ(VL_RTC_StartPublishStream("task-1", &urls, &layout), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return !h_.FramesOfType("START_PUBLISH").empty(); }, 3000));
    const std::string text = h_.FramesOfType("START_PUBLISH")[0].dump();
    EXPECT_NE(text.find("task-1"), std::string::npos) << text;
    EXPECT_NE(text.find("rtmp://127.0.0.1/live/a"), std::string::npos) << text;
    ASSERT_EQ(VL_RTC_StopPublishStream("task-1"), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return !h_.FramesOfType("STOP_PUBLISH").empty(); }, 3000));
}

}  // namespace
