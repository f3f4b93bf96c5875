// Room session: the network test. Before joining, the application can
// measure the path to the media server: the service joins a test room with
// the network-test flag, watches its own stream, reports a quality level
// every 2000 ms once down-link values arrived and, after 30000 ms, the
// measured up-link and down-link values; then it leaves. The statistics
// service stores the values under the network-test lock.
#include <atomic>
#include <cstring>
#include <mutex>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_network.h"
#include "room/rtc_room_rejoin.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Runs one path measurement at a time, from joining its room to handing back its connection.
// RtcServiceStartNetWorkTest clears the shared values, joins, then starts two timers kept in the
// room's control block, so the join has to come first. The save functions overwrite g_stats under
// its lock while the timer handlers copy values out of it and notify the application. A test that
// reaches its time limit, or fails with leave set to 1, ends through EndTestRoom, which also calls
// the installed hook; RtcServiceStopNetWorkTest leaves the room without that hook.
constexpr uint32_t kResultMs = 30000U;
constexpr uint32_t kQualityMs = 2000U;
constexpr uint32_t kDefaultBitrate = 4096000U;
// Goes into testState of a failed result. A successful result leaves the field at 0 from value
// initialisation.
constexpr uint32_t kTestFailed = 1U;

// Latest values of the two links (one test per process).
struct NetTestStats {
    std::mutex lock;
    RtcNetworkTestLinkResult up{};
    RtcNetworkTestLinkResult down{};
    // Set by the first down-link save and cleared only by RtcServiceNetworkInit, so from then on
    // each quality tick rates the latest values, even if no new ones came in between. The up link
    // has no such flag because the quality level is computed from the down link alone.
    bool downReceived = false;
};
NetTestStats g_stats;

// Only posts a message; param is the RtcRoomTimerParam() value taken when the timer was started.
// No test state is touched in the callback itself.
void ResultTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_NETWORK_TEST_TIMER_NOTIFY, param);
}

void QualityTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_NETWORK_QUALITY_TIMER_NOTIFY, param);
}

uint32_t StartTestTimer(KAVO_RelTimer *slot, KAVO_TimerCallback callback, uint32_t mode, uint32_t periodMs,
                        const char *name)
{
    // A filled slot means the timer is already set. That counts as success, and the running period
    // is neither restarted nor changed.
    if (*slot != nullptr) {
        RTC_LOG_INF("%s already start", name);
        return 0;
    }
    const uint32_t ret = RtcRoomTimerStart(slot, callback, mode, periodMs, RtcRoomTimerParam(), name);
    if (ret == 0) {
        RTC_LOG_INF("start %s success.", name);
    }
    return ret;
}

void PostResult(const RtcNotifyNetworkTestResultInfo &info)
{
    const uint32_t ret = RtcServiceMsgNotify(RTC_NOTIFY_NETWORK_TEST_RESULT, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
}

void StopTestTimers()
{
    (void)RtcServicStopNetWorktTestResultTimer();
    (void)RtcServicStopNetWorktTestQualityTimer();
}

void SaveLink(RtcNetworkTestLinkResult *link, uint32_t bitRate, uint32_t packetLoss, uint32_t delay,
              uint32_t jitter)
{
    link->bitRate = bitRate;
    link->packetLoss = packetLoss;
    link->delay = delay;
    link->jitter = jitter;
}

// Written by the setter with release order and read with acquire order, so whatever the installer
// prepared before setting the hook is visible to the thread that calls it.
std::atomic<RtcServiceNetworkTestEndedHook> g_testEndedHook{nullptr};

// A test that ended by itself leaves its room and gives its connection
// back, so that a new test may start.
uint32_t EndTestRoom()
{
    // The handle is read before the leave, so the hook receives the one the test ran under,
    // whatever the leave does to the thread's current handle. The hook is called even when the
    // leave returns an error, and that error is still passed to the caller.
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    const uint32_t ret = RTC_SERVICE_CALL(RtcServiceLeaveRoom)(RTC_LEAVE_NETWORK_TEST_END);
    const RtcServiceNetworkTestEndedHook ended = g_testEndedHook.load(std::memory_order_acquire);
    if (ended != nullptr) {
        ended(handle);
    }
    return ret;
}

}  // namespace

extern "C" {

// One-shot: the result is due once per test. Returns 1 without a live room, because the timer slot
// lives in the room's control block.
uint32_t RtcServicStartNetWorktTestResultTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 1U
                         : StartTestTimer(&cb->netTest.resultTimer, ResultTimeoutFunc, KAVO_TIMER_ONESHOT, kResultMs,
                                          "netWorkTestResultTimer");
}

uint32_t RtcServicStartNetWorktTestQualityTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 1U
                         : StartTestTimer(&cb->netTest.qualityTimer, QualityTimeoutFunc, KAVO_TIMER_PERIODIC,
                                          kQualityMs, "netWorkTestQualityTimer");
}

// Without a live room there is nothing to release, so this returns 0, where the matching start
// function returns 1.
uint32_t RtcServicStopNetWorktTestResultTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 0U : RtcRoomTimerRelease(&cb->netTest.resultTimer, "netWorkTestResultTimer");
}

uint32_t RtcServicStopNetWorktTestQualityTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 0U : RtcRoomTimerRelease(&cb->netTest.qualityTimer, "netWorkTestQualityTimer");
}

// Must run before a test's first values arrive: it drops those of the previous test, which would
// otherwise be rated and reported as the new ones.
uint32_t RtcServiceNetworkInit(void)
{
    std::lock_guard<std::mutex> g(g_stats.lock);
    g_stats.up = RtcNetworkTestLinkResult{};
    g_stats.down = RtcNetworkTestLinkResult{};
    g_stats.downReceived = false;
    return 0;
}

uint32_t RtcServiceNetWorkSaveVideoEncodeStat(uint32_t bitRate, uint32_t packetLoss, uint32_t delay, uint32_t jitter)
{
    std::lock_guard<std::mutex> g(g_stats.lock);
    SaveLink(&g_stats.up, bitRate, packetLoss, delay, jitter);
    return 0;
}

uint32_t RtcServiceNetWorkSaveVideoDecodeStat(uint32_t bitRate, uint32_t packetLoss, uint32_t delay, uint32_t jitter)
{
    std::lock_guard<std::mutex> g(g_stats.lock);
    SaveLink(&g_stats.down, bitRate, packetLoss, delay, jitter);
    g_stats.downReceived = true;
    return 0;
}

uint32_t RtcServiceNetWorkTestQualityNotify(uint32_t level)
{
    const uint32_t ret = RtcServiceMsgNotify(RTC_NOTIFY_NETWORK_TEST_QUALITY, level, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
    return ret;
}

void RtcServiceNetWorkQualityNotify(const void *body, uint32_t length)
{
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_NETWORK_QUALITY_NOTIFY, 0, body, length);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceRoomMsgNotify fail, Ret:%u", ret);
    }
}

uint32_t RtcServiceNetWorkTestQualityTimeOut(void)
{
    uint32_t rtt = 0;
    uint32_t jitter = 0;
    uint32_t loss = 0;
    {
        // The values are copied out in one locked step, so delay, jitter and loss come from the
        // same save, and the notify runs after the lock is released. The stored delay is passed on
        // as a round trip, which the rating halves. For example, delay 100, jitter 10 and loss 10
        // give a one-way delay of 50, a score of about 3.99 and therefore level 3.
        std::lock_guard<std::mutex> g(g_stats.lock);
        if (!g_stats.downReceived) {
            return 0;
        }
        rtt = g_stats.down.delay;
        jitter = g_stats.down.jitter;
        loss = g_stats.down.packetLoss;
    }
    (void)RtcServiceNetWorkTestQualityNotify(RtcServiceGetNetworkQuality(rtt, jitter, loss));
    return 0;
}

void RtcServiceNetWorkTestSucceessNotify(void)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    // A direction that was not enabled, or a missing control block, leaves that link's values at
    // zero; the result is still posted.
    RtcNotifyNetworkTestResultInfo info{};
    {
        std::lock_guard<std::mutex> g(g_stats.lock);
        if (cb != nullptr && cb->netTest.enableUplinkTest != 0) {
            info.uplinkResult = g_stats.up;
            RTC_LOG_INF("encode bitRate:%u packetLoss:%u delay:%u jitter:%u", info.uplinkResult.bitRate,
                        info.uplinkResult.packetLoss, info.uplinkResult.delay, info.uplinkResult.jitter);
        }
        if (cb != nullptr && cb->netTest.enableDownlinkTest != 0) {
            info.downlinkResult = g_stats.down;
            RTC_LOG_INF("decode bitRate:%u packetLoss:%u delay:%u jitter:%u", info.downlinkResult.bitRate,
                        info.downlinkResult.packetLoss, info.downlinkResult.delay, info.downlinkResult.jitter);
        }
    }
    PostResult(info);
}

// Only a leave value of exactly 1 ends the room. The start function passes 0 when its join failed,
// so the application gets the failed result but no leave is attempted.
uint32_t RtcServiceNetWorkTestFailNotify(uint32_t leave)
{
    StopTestTimers();
    RTC_LOG_ERR("RtcServiceNetWorkTestFailNotify failed");
    RtcNotifyNetworkTestResultInfo info{};
    info.testState = kTestFailed;
    PostResult(info);
    if (leave == 1) {
        return EndTestRoom();
    }
    return 0;
}

uint32_t RtcServiceNetWorkTestTimeOut(void)
{
    RTC_LOG_INF("RtcServiceNetWorkTestTimeOut");
    const RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    // An expiry that arrives after the test ended has no room to report on.
    if (cb == nullptr || cb->networkTest == 0) {
        return 0;
    }
    // Order matters here. The timers are released first, then a last quality level and the result
    // are sent while the control block still holds the enable flags, and only then is the room
    // left.
    StopTestTimers();
    (void)RtcServiceNetWorkTestQualityTimeOut();
    RtcServiceNetWorkTestSucceessNotify();
    (void)EndTestRoom();
    return 0;
}

uint32_t RtcServiceStartNetWorkTest(const void *config)
{
    const auto *cfg = static_cast<const RtcNetworkTestConfig *>(config);
    if (cfg == nullptr) {
        RTC_LOG_ERR("networkTestConfig NULL");
        return 1;
    }
    const RtcRoomCtrlCB *current = RtcServiceGetRoomCtrlCB();
    if (current != nullptr && current->networkTest != 0) {
        RTC_LOG_ERR("already startNetWorkTesting");
        (void)RtcServiceNetWorkTestFailNotify(0);
        return 0;
    }
    // Being static, the record keeps its contents between calls, so it is zeroed before each use
    // and fields not set below do not carry over from an earlier test.
    static RtcJoinRoomInfo join;  // 4 KB: not on the stack; main thread only
    (void)memset_s(&join, sizeof(join), 0, sizeof(join));
    RtcRoomCopyText(join.roomId, sizeof(join.roomId), cfg->roomId);
    RtcRoomCopyText(join.userInfo.userId, sizeof(join.userInfo.userId), cfg->userId);
    RtcRoomCopyText(join.userInfo.authorization, sizeof(join.userInfo.authorization), cfg->signature);
    join.userInfo.ctime = cfg->ctime;
    join.userInfo.role = RTC_ROOM_ROLE_JOINER;
    join.mediaType = 1;
    (void)RtcServiceNetworkInit();
    // The second argument marks the join as a network test. The signature is wiped as soon as the
    // call returns, on success and failure alike, since the static record would otherwise hold it
    // until the next test; nothing may read it from here after that.
    const uint32_t ret = RTC_SERVICE_CALL(RtcServiceJoinRoom)(&join, 1);
    (void)memset_s(join.userInfo.authorization, sizeof(join.userInfo.authorization), 0,
                   sizeof(join.userInfo.authorization));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceJoinRoom failed, Ret:%u!", ret);
        (void)RtcServiceNetWorkTestFailNotify(0);
        return 1;
    }
    RTC_LOG_INF("enableDownlinkTest:%u enableUplinkTest:%u expectedUplinkBitrate:%u expectedDownlinkBitrate:%u",
                cfg->enableDownlinkTest, cfg->enableUplinkTest, cfg->expectedUplinkBitrate,
                cfg->expectedDownlinkBitrate);
    (void)RtcServicStartNetWorktTestResultTimer();
    (void)RtcServicStartNetWorktTestQualityTimer();
    // Looked up after the join, since the pointer taken at the top predates it. An expected
    // bitrate of 0 means not given and becomes 4096000; media control receives the values after
    // that substitution.
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb != nullptr) {
        cb->netTest.enableDownlinkTest = cfg->enableDownlinkTest;
        cb->netTest.enableUplinkTest = cfg->enableUplinkTest;
        cb->netTest.expectedUplinkBitrate = cfg->expectedUplinkBitrate != 0 ? cfg->expectedUplinkBitrate : kDefaultBitrate;
        cb->netTest.expectedDownlinkBitrate =
            cfg->expectedDownlinkBitrate != 0 ? cfg->expectedDownlinkBitrate : kDefaultBitrate;
        RTC_ROOM_CALL(MediaCtrlSetNetworkTestBitrate)(cb->netTest.expectedUplinkBitrate,
                                                      cb->netTest.expectedDownlinkBitrate);
    }
    return 0;
}

uint32_t RtcServiceStopNetWorkTest(void)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    // Refuses with 1 when the current room is not a test room, so an ordinary room cannot be left
    // by this call.
    if (cb == nullptr || cb->networkTest == 0) {
        RTC_LOG_ERR("is not networktesting");
        return 1;
    }
    StopTestTimers();
    const uint32_t ret = RTC_SERVICE_CALL(RtcServiceLeaveRoom)(RTC_LEAVE_NETWORK_TEST_END);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceLeaveRoom failed, Ret:%u!", ret);
    }
    return ret;
}

void RtcServiceSetNetworkTestEndedHook(RtcServiceNetworkTestEndedHook hook)
{
    // Null removes the hook; a test that ends by itself then only leaves its room.
    g_testEndedHook.store(hook, std::memory_order_release);
}

}  // extern "C"
