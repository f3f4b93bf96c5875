// A host program driving the real service core through the flat functions
// only (init, connection, bind, join, leave, destroy, shutdown), with
// recording fakes for the handlers of the subsystems below the service
// core: the requests reach the right handlers on the main thread, notifies
// reach the host's callback, and calls and notifies leave their traces.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/service_fakes.h"
#include "flat_api_fixture.h"
#include "service/rtc_log_service.h"

namespace {

using dodada_test::NotifyRecorder;
using dodada_test::OpRecorder;
using flat_api_test::Masked;
using flat_api_test::Recorder;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

const char kRoom[] = "host-room";
const char kUser[] = "host-user";

// The room session's join and leave, as far as the host can see them: the
// join reports success by notify and keeps the join's handle reference,
// the leave reports the leave and drops it. Each records what it got and
// the room current on the main thread.
struct RoomCall {
    RtcJoinRoomInfo join;
    uint32_t value;     // flag of a join, reason of a leave
    RtcRoomHandle room;
    size_t modesBefore;  // remote audio mode requests handled before it
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<RoomCall> g_joins;
std::vector<RoomCall> g_leaves;

void Record(std::vector<RoomCall> &calls, const RoomCall &call)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    calls.push_back(call);
    g_changed.notify_all();
}

bool WaitCalls(const std::vector<RoomCall> &calls, size_t count)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::seconds(3), [&] { return calls.size() >= count; });
}

uint32_t FakeJoinRoom(const RtcJoinRoomInfo *info, uint32_t flag)
{
    RtcNotifyJoinRoomSuccessInfo body{};
    std::memcpy(body.roomId, info->roomId, sizeof(body.roomId));
    std::memcpy(body.userId, info->userInfo.userId, sizeof(body.userId));
    (void)RtcServiceRoomMsgNotify(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 0, &body, sizeof(body));
    Record(g_joins, {*info, flag, RtcRoomGetThreadLocalHandle(), OpRecorder::Get().Count("RtcServiceSetRemoteAudioMode")});
    return 0;
}

uint32_t FakeLeaveRoom(uint32_t reason)
{
    const RtcRoomHandle room = RtcRoomGetThreadLocalHandle();
    (void)RtcServiceRoomMsgNotify(RTC_NOTIFY_LEAVE_ROOM, 0, nullptr, 0);
    (void)RtcRoomHandleUnref(room);
    Record(g_leaves, {RtcJoinRoomInfo{}, reason, room, 0});
    return 0;
}

std::atomic<int> g_released{0};
void CountRelease(void *)
{
    ++g_released;
}

RtcServiceOps HostTable()
{
    RtcServiceOps ops = dodada_test::ScopedServiceOps::DefaultTable();
    dodada_test::UseRealServiceHandlers(ops);
    // The notify thread traces with the flat interface's own tracing.
    ops.RtcServiceMsgToJson = nullptr;
    ops.NotifyTrace = nullptr;
    ops.RtcServiceJoinRoom = &FakeJoinRoom;
    ops.RtcServiceLeaveRoom = &FakeLeaveRoom;
    return ops;
}

class HostProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RtcLogStateReset();
        g_released = 0;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_joins.clear();
        g_leaves.clear();
    }
    void TearDown() override
    {
        (void)VL_RTC_UnInit();
        RtcLogStateReset();
    }

    flat_api_test::Neighbours neighbours_;
    dodada_test::ScopedServiceOps ops_{HostTable()};
};

TEST_F(HostProgramTest, InitJoinLeaveShutdown)
{
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U) << "no log files for this test";

    const std::string appId(128, 'A');
    RtcInitConfig config{};
    config.domain = "host.example";
    config.appId = appId.c_str();
    config.areaCode = 7;
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);
    EXPECT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 2U) << "already running";
    EXPECT_EQ(std::strlen(VL_RTC_GetDeviceId()), 36U);

    // While the service core runs the statistics switch goes to the main
    // thread.
    EXPECT_EQ(VL_RTC_EnableRtcStats(1), 0U);
    ASSERT_TRUE(OpRecorder::Get().WaitCount("rtcStatsSetEnable", 1));
    EXPECT_EQ(OpRecorder::Get().Calls("rtcStatsSetEnable")[0].args[0], dodada_test::OpArg::Int(1));
    EXPECT_TRUE(Recorder::Get().Calls().empty()) << "not set directly";

    const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, &CountRelease);
    ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);
    ASSERT_EQ(VL_RTC_ConnectionBindRoomId(handle, kRoom), 0U);

    RtcJoinRoomInfo join = flat_api_test::ValidJoin(kRoom, kUser);
    ASSERT_EQ(VL_RTC_JoinRoom(handle, &join), 0U);
    ASSERT_TRUE(WaitCalls(g_joins, 1));
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ASSERT_EQ(g_joins.size(), 1U);
        EXPECT_EQ(std::memcmp(&g_joins[0].join, &join, sizeof(join)), 0) << "the handler got the record whole";
        EXPECT_EQ(g_joins[0].value, 0U);
        EXPECT_EQ(g_joins[0].room, handle) << "the join runs with its room current";
        EXPECT_EQ(g_joins[0].modesBefore, 1U) << "the remote audio mode was handled before the join";
    }
    const auto modes = OpRecorder::Get().Calls("RtcServiceSetRemoteAudioMode");
    ASSERT_EQ(modes.size(), 1U);
    EXPECT_EQ(modes[0].args[0], dodada_test::OpArg::Int(1));
    EXPECT_EQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_JOIN_ROOM_SUCCESS)[0].handle, handle);

    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(WaitCalls(g_leaves, 1));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(g_leaves[0].room, handle);
    }
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_LEAVE_ROOM, 1));
    // Queued notifies hold a handle reference until delivered: once a later
    // notify arrived, the room's notifies have let go of the handle.
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_WARNING, 0, nullptr, 0), 0U);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_WARNING, 1));

    VL_RTC_DestroyConnection(handle);
    EXPECT_EQ(g_released.load(), 1) << "the leave dropped the join's reference";
    EXPECT_EQ(VL_RTC_UnInit(), 0U);
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);

    // Traces: the calls in order, the notifies with their bodies (ids masked).
    std::vector<std::string> names;
    for (const auto &t : Recorder::Get().ApiTraces()) {
        names.push_back(t.name.substr(6, t.name.size() - 6 - 8));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"VL_RTC_SetLogParam", "VL_RTC_InitWithConfig", "VL_RTC_InitWithConfig",
                                               "VL_RTC_EnableRtcStats", "VL_RTC_CreateConnection",
                                               "VL_RTC_ConnectionBindRoomId", "VL_RTC_SetRemoteAudioMode",
                                               "VL_RTC_JoinRoom", "VL_RTC_LeaveRoom", "VL_RTC_DestroyConnection"}));
    const auto init = Recorder::Get().TracesOf("VL_RTC_InitWithConfig");
    EXPECT_EQ(init[0].params, "{\"config->domain\":\"host.example\",\"config->appId\":\"" + appId +
                                  "\",\"config->areaCode\":7,\"notifyFun\":" +
                                  std::to_string(reinterpret_cast<intptr_t>(&NotifyRecorder::Callback)) + "}");
    EXPECT_EQ(init[0].result, "0");
    EXPECT_EQ(init[1].result, "2");

    bool joinTraced = false;
    bool leaveTraced = false;
    for (const auto &t : Recorder::Get().NotifyTraces()) {
        EXPECT_EQ(t.callback, "CALLBACK^C#RTCNotifyFunc^SDK^APP");
        if (t.name == "RTC_NOTIFY_JOIN_ROOM_SUCCESS") {
            joinTraced = true;
            EXPECT_EQ(t.params, "{\"infoCode\":0,\"handle\":" + std::to_string(handle) +
                                    ",\"msgBody\":{\"roomId\":\"" + Masked(kRoom) + "\",\"userId\":\"" +
                                    Masked(kUser) + "\"}}");
            EXPECT_LE(t.startMs, t.endMs);
        }
        if (t.name == "RTC_NOTIFY_LEAVE_ROOM") {
            leaveTraced = true;
            EXPECT_EQ(t.params, "{\"infoCode\":0,\"handle\":" + std::to_string(handle) + ",\"msgBody\":\"void\"}")
                << "a leave without a body";
        }
    }
    EXPECT_TRUE(joinTraced);
    EXPECT_TRUE(leaveTraced);
}

}  // namespace
