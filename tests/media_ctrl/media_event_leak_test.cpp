// Nothing a media event carries is lost on the way: the record copies of
// statistics events whose message never reaches its handler (the service
// stops, has stopped, or is not running) and the JSON texts handed over
// with reports 0 and 21 are all freed. LeakSanitizer is asked after each
// scenario.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/fake_media_layer.h"
#include "common/leak_check.h"
#include "common/service_fakes.h"
#include "control_base/media_ctrl_cb.h"
#include "media_event_service.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/events/media_ctrl_reports.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "neighbours_fake.h"
#include "service/rtc_service_dispatch.h"

namespace dodada_test {
namespace {

// Runs statistics events and JSON reports against a service that is running, stopping, stopped or
// absent, then asks NoLeaks. Start builds a running service with one control block bound to
// kSession, and RaiseStatistics sends audio and video records under that session. Events are
// delivered on a thread of the fake, so the first two scenarios wait for delivery before they
// check. Each check also needs the service or message that could still hold memory to be gone.
constexpr uint32_t kSession = 31;
constexpr uint32_t kEvents = 200;

class MediaEventLeakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef DODADA_TEST_LEAK_CHECK
        // Skipping in SetUp returns at once and keeps the test body from running.
        GTEST_SKIP() << "needs LeakSanitizer";
#endif
        MediaCtrlConfigReset();
    }

    void Start()
    {
        // Kept out of SetUp because two scenarios run without a service. A failed ASSERT here
        // leaves only this helper, not the calling test.
        service = std::make_unique<RunningService>(MediaEventServiceTable());
        ASSERT_EQ(service->InitResult(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate("room", &id), 0U);
        MediaCtrlCbSetSessionId(MediaCtrlCbGetBlock(id), kSession);
    }
    void RaiseStatistics(uint32_t count)
    {
        auto audio = std::make_unique<AudioDotdataStatistics>();
        auto video = std::make_unique<SvcVideoDotdata>();
        for (uint32_t i = 0; i < count; ++i) {
            // Even rounds send audio and odd rounds video, so 200 events are 100 of each kind.
            if (i % 2 == 0) {
                media.RaiseEvent(RTC_MEDIA_NTF_A_DOTDATA, kSession, *audio);
            } else {
                media.RaiseEvent(RTC_MEDIA_NTF_V_UISTATS, kSession, *video);
            }
        }
    }

    // Members are destroyed in reverse order, so a service that is still running stops before the
    // fakes above it go.
    FakeMediaLayer media;
    NeighboursFake neighbours;
    std::unique_ptr<RunningService> service;
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
};

TEST_F(MediaEventLeakTest, StatisticsRaisedWhileTheServiceStopsLeaveNothing)
{
    Start();
    RaiseStatistics(kEvents);
    service.reset();  // stops while the fake still raises
    // Without this wait the check could run while events are still on their way.
    ASSERT_TRUE(media.WaitEventsDelivered());
    EXPECT_TRUE(NoLeaks());
}

TEST_F(MediaEventLeakTest, StatisticsRaisedIntoAStoppedServiceLeaveNothing)
{
    Start();
    service.reset();
    RaiseStatistics(kEvents / 4);
    ASSERT_TRUE(media.WaitEventsDelivered());
    EXPECT_TRUE(NoLeaks());
}

TEST_F(MediaEventLeakTest, StatisticsMessageOfAServiceThatIsNotRunningIsFreed)
{
    ScopedServiceOps ops(MediaEventServiceTable());
    auto audio = std::make_unique<AudioDotdataStatistics>();
    void *copy = nullptr;
    // This call answers 1 for success, unlike the start-up calls, which answer 0. The message
    // below carries the pointer itself as payload, not the record.
    ASSERT_EQ(MediaCtrlCopyNotifyData(RTC_MEDIA_NTF_A_DOTDATA, audio.get(), sizeof(*audio), &copy), 1U);
    ASSERT_NE(copy, nullptr);
    {
        // The message alone points to the copy; it goes before the check.
        TestMessage msg(RTC_SERVICE_MSG_MEDIACTRL_NOTIFY, RTC_ROOM_HANDLE_NONE, RTC_MEDIA_NTF_A_DOTDATA, kSession, 0,
                        &copy, sizeof(copy));
        // LeakSanitizer reports only unreachable blocks, so a pointer left on the stack could hide
        // a leak.
        copy = nullptr;
        EXPECT_EQ(RtcServiceProcessMsg(msg.Recv()), 1U);
    }
    EXPECT_TRUE(NoLeaks());
}

TEST_F(MediaEventLeakTest, WatchResponseAndPublishedStreamTextsAreFreedByTheirHandlers)
{
    Start();
    MediaCtrlUpStream up[MEDIA_CTRL_UP_STREAMS] = {};
    up[0].ssrc = 1000;
    up[0].watched = 1;
    // 1000 matches up[0], while 1001 has no entry in the table, so both lookups are exercised.
    const uint32_t ssrcs[] = {1000, 1001};
    MediaCtrlNotifyWatchRsp(-1, up, ssrcs, 2, 0, -1, "viewer");
    MediaCtrlUpStreamCaps caps{};
    caps.count = 1;
    caps.entries[0].width = 640;
    caps.entries[0].height = 360;
    caps.entries[0].ssrc = 1000;
    MediaCtrlNotifyVideoUpStreamCap(id, &caps, nullptr);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceWatchResponseNotify"), 0U);  // the real handler ran
    service.reset();
    EXPECT_TRUE(NoLeaks());
}

TEST_F(MediaEventLeakTest, TextsOfReportsWithoutAServiceAreFreedByMediaControl)
{
    ASSERT_EQ(MediaCtrlCbInit(), 0U);
    ASSERT_EQ(MediaCtrlCbCreate("room", &id), 0U);
    // With no callback set, nobody takes the texts over, so media control has to free them itself.
    MediaCtrlSetServiceNotifyCallback(nullptr);
    MediaCtrlUpStreamCaps caps{};
    caps.count = 1;
    caps.entries[0].ssrc = 1000;
    MediaCtrlNotifyVideoUpStreamCap(id, &caps, nullptr);
    MediaCtrlUpStream up[MEDIA_CTRL_UP_STREAMS] = {};
    const uint32_t ssrcs[] = {1000};
    MediaCtrlNotifyWatchRsp(-1, up, ssrcs, 1, 0, -1, "viewer");
    (void)MediaCtrlCbUnInit();
    EXPECT_TRUE(NoLeaks());
}

}  // namespace
}  // namespace dodada_test
