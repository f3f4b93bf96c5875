// The real service with the placeholders of the subsystems not built yet,
// driven through the flat functions only (no fakes): a join is refused by
// its failure notify (the room session is a placeholder), a start-up
// without memory fails cleanly, and a process that exits while the service
// runs (no VL_RTC_UnInit) ends cleanly; the service starts and stops the
// real HTTP transport, which a second reference keeps alive.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/alloc_failure.h"
#include "common/bus_app.h"
#include "common/service_fakes.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "http/http_api.h"
#include "http/http_trans.h"
#include "support/rtc_log.h"

namespace {

using dodada_test::NotifyRecorder;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

RtcInitConfig InitConfig()
{
    RtcInitConfig config{};
    config.domain = "real.example.invalid";
    config.appId = "real-service-test";
    return config;
}

TEST(RealServiceTest, StartsAndRefusesAJoinWithoutASignallingServer)
{
    NotifyRecorder::Get().Clear();
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_JOIN_ROOM_FAILURE, sizeof(RtcErrorCodeInfo));
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U) << "no log files for this test";
    const RtcInitConfig config = InitConfig();
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);

    const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
    ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);
    ASSERT_EQ(VL_RTC_ConnectionBindRoomId(handle, "real-room"), 0U);
    RtcJoinRoomInfo join{};
    std::strcpy(join.roomId, "real-room");
    std::strcpy(join.userInfo.userId, "real-user");
    std::strcpy(join.userInfo.userName, "Real");
    join.mediaType = 2;
    EXPECT_EQ(VL_RTC_JoinRoom(handle, &join), 0U) << "the request is posted; its outcome comes by notify";
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_JOIN_ROOM_FAILURE, 1));
    const auto failures = NotifyRecorder::Get().Notifies(RTC_NOTIFY_JOIN_ROOM_FAILURE);
    ASSERT_EQ(failures.size(), 1U);
    ASSERT_EQ(failures[0].body.size(), sizeof(RtcErrorCodeInfo));
    RtcErrorCodeInfo info{};
    std::memcpy(&info, failures[0].body.data(), sizeof(info));
    EXPECT_EQ(info.code, 90000025U) << "no signalling server is configured";
    EXPECT_TRUE(NotifyRecorder::Get().Notifies(RTC_NOTIFY_JOIN_ROOM_SUCCESS).empty());

    VL_RTC_DestroyConnection(handle);
    EXPECT_EQ(VL_RTC_UnInit(), 0U);
}

TEST(RealServiceTest, RunsTheHttpTransportSharedWithASecondReference)
{
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U);
    const RtcInitConfig config = InitConfig();
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);
    EXPECT_EQ(HTTP_GetInitState(), 1U);
    EXPECT_EQ(HTTPAPI_InitCount(), 1U);
    ASSERT_EQ(RTC_HTTPTRANS_Init(), 0U) << "a second user of the transport";
    EXPECT_EQ(HTTPAPI_InitCount(), 2U);
    EXPECT_EQ(VL_RTC_UnInit(), 0U);
    EXPECT_EQ(HTTP_GetInitState(), 1U) << "still held by the second reference";
    EXPECT_EQ(HTTPAPI_InitCount(), 1U);
    EXPECT_EQ(RTC_HTTPTRANS_Uninit(), 0U);
    EXPECT_EQ(HTTP_GetInitState(), 0U);
}

// A start-up that runs out of memory for the configuration fails with
// 90000003 and leaves the service down, ready for the next start.
TEST(RealServiceTest, StartWithoutMemoryFailsAndTheNextStartRuns)
{
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U);
    const RtcInitConfig config = InitConfig();
    {
        dodada_test::AllocFailure::Plan plan;
        plan.file = "rtc_config.cpp";
        dodada_test::AllocFailure failure(plan);
        EXPECT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 90000003U);
        EXPECT_EQ(failure.Failed(), 1U);
    }
    // 0, not 2 (already running): the failed start left nothing running.
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);
    EXPECT_EQ(VL_RTC_UnInit(), 0U);
}

// The callback of the exiting process: it may run on the notify thread
// while the exit handlers run, so it touches nothing that they destroy.
std::atomic<uint32_t> g_exitNotifies{0};
long CountNotify(uint32_t, int32_t, int32_t, void *)
{
    g_exitNotifies.fetch_add(1);
    return 0;
}

// Statistics-interval requests the service main thread has handled: its
// placeholder handler logs one line for each. Counted by a log function of
// plain data, which exit does not destroy.
std::atomic<uint32_t> g_intervalsHandled{0};
void CountHandledIntervals(const char *, uint32_t, const char *func, const char *, uint32_t, const char *, ...)
{
    if (func != nullptr && std::strcmp(func, "RtcServiceSetStatsInterval") == 0) {
        g_intervalsHandled.fetch_add(1);
    }
}

bool WaitIntervalsHandled(uint32_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (g_intervalsHandled.load() < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Registered before the service starts, so it runs among the exit handlers
// after every static object the service made (and every exit handler of the
// libraries it uses) was done: on the service's own posts, without the flat
// interface, it hands the main thread one more request (which goes through
// the deferral cache) and the notify thread one more notify (which is traced
// with a random trace id), and waits until both were handled.
void PostWorkAtExit()
{
    const uint32_t before = g_intervalsHandled.load();
    if (RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_STATS_INTERVAL, 2000, 0, 0, nullptr, 0) != 0 ||
        !WaitIntervalsHandled(before + 1)) {
        std::_Exit(4);
    }
    const uint32_t notifies = g_exitNotifies.load();
    if (RtcServiceMsgNotify(RTC_NOTIFY_WARNING, 1, nullptr, 0) != 0) {
        std::_Exit(6);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (g_exitNotifies.load() == notifies) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::_Exit(7);
        }
        std::this_thread::yield();
    }
}

// The service's threads keep running while exit() destroys the process's
// static objects: whatever they use must outlive them. Under the address
// sanitizer a use after destruction ends the child with an error report
// instead of status 0.
TEST(RealServiceExitTest, ExitWithoutUnInitWhileTheServiceWorksIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            (void)std::atexit(&PostWorkAtExit);
            RtcLogSetLogFunc(&CountHandledIntervals);
            (void)VL_RTC_SetLogParam(0, nullptr);
            const RtcInitConfig config = InitConfig();
            if (VL_RTC_InitWithConfig(&config, &CountNotify) != 0) {
                std::_Exit(3);
            }
            for (uint32_t i = 0; i < 200; ++i) {
                (void)VL_RTC_SetStatsInterval(1000 + i);
            }
            if (!WaitIntervalsHandled(1)) {
                std::_Exit(5);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
