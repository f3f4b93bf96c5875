// Room session: changes of the device's network reachability, the quality
// score of a path (mean opinion score from delay, jitter and loss, mapped
// to a level 1 best to 5 worst), and the local-address detector. A "no
// network" report closes the link of a joined room as lost; a joining room
// whose link came up gets 20 ms for the network to come back.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg_record.h"
#include "dodada/rtc_msg_id.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_network.h"
#include "room/rtc_room_rejoin.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "signalling/rtc_adapter.h"
#include "support/kavo_mem.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kDisconnectIgnoreMs = 20U;
constexpr uint32_t kMaxRooms = 8U;
constexpr uint32_t kDetectPeriodMs = 1000U;
constexpr uint32_t kConnectQuietMs = 1000U;
constexpr size_t kLocalIpLen = 129U;

void DisconnectIgnoreTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_NETWORK_DISCON_IGNORE_TIMER_NOTIFY, param);
}

// The local-address detector (one per process). Its thread reads the
// local address of the signalling link once a second; stopping wakes it at
// once.
struct Detector {
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    pthread_t thread{};
    bool started = false;
    RtcNetworkIpChangedFunc callback = nullptr;
    char lastIp[kLocalIpLen] = {0};
};
Detector g_detector;
// Uptime of the last successful connection (monotonic: the quiet time
// after it is an interval).
std::atomic<bool> g_connectSeen{false};
std::atomic<uint32_t> g_lastConnectUpMs{0};

bool ConnectedRecently()
{
    return g_connectSeen.load() && (uint32_t)(KAVO_GetUpTimeMs() - g_lastConnectUpMs.load()) <= kConnectQuietMs;
}

// Waits one period; false once the detector is stopping.
bool WaitPeriod()
{
    std::unique_lock<std::mutex> g(g_detector.lock);
    (void)g_detector.wake.wait_for(g, std::chrono::milliseconds(kDetectPeriodMs),
                                   [] { return !g_detector.running; });
    return g_detector.running;
}

void *DetectMain(void *)
{
    (void)KAVO_PthreadSetName("RtcServiceNetWorkLocalIpDetect");
    char *ip = RtcAdapterGetLocalIp();
    RtcRoomCopyText(g_detector.lastIp, sizeof(g_detector.lastIp), ip);
    KAVO_FREE(ip);
    RTC_LOG_INF("enter, localip");
    while (WaitPeriod()) {
        ip = RtcAdapterGetLocalIp();
        if (ip != nullptr && strcmp(ip, g_detector.lastIp) != 0) {
            const uint64_t now = KAVO_GetTimeMs();
            RTC_LOG_INF("systemtime = %llu", (unsigned long long)now);
            if (g_detector.callback != nullptr && !ConnectedRecently()) {
                g_detector.callback(now);
            }
            RtcRoomCopyText(g_detector.lastIp, sizeof(g_detector.lastIp), ip);
        }
        KAVO_FREE(ip);
    }
    RTC_LOG_INF("leave, Ret : %u", 0U);
    return nullptr;
}

// What the network walks need of each live room's control block, copied
// under the handle lock: a connection destroyed on the application's
// thread clears its block under that lock while the service thread walks.
struct RoomLink {
    RtcRoomHandle handle;
    uint32_t status;
    uint32_t connState;
    uint32_t signalLinkId;
    uint32_t linkUpWhileJoining;
};

uint32_t CopyRoomLinks(RoomLink *links)
{
    RtcRoomHandleLock();
    RtcRoomHandleCtx *ctxs[RTC_ROOM_HANDLE_SLOTS] = {};
    const uint32_t live = RtcRoomHandleGetAllCtx(ctxs);
    uint32_t count = 0;
    for (uint32_t i = 0; i < live && i < kMaxRooms; ++i) {
        const RtcRoomCtrlCB &cb = ctxs[i]->roomCtrlCB;
        links[count++] = RoomLink{cb.handle, cb.status, cb.connState, cb.signalLinkId, cb.linkUpWhileJoining};
    }
    RtcRoomHandleUnlock();
    return count;
}

}  // namespace

extern "C" {

uint32_t RtcServicStartNetWorkDisonnectIgnoreTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    if (cb->netTest.disconnectIgnoreTimer != nullptr) {
        RTC_LOG_INF("netWorkDisonnectIgnoreTimer already start");
        return 0;
    }
    const uint32_t ret = RtcRoomTimerStartOneShot(&cb->netTest.disconnectIgnoreTimer, DisconnectIgnoreTimeoutFunc,
                                                  kDisconnectIgnoreMs, "netWorkDisonnectIgnoreTimer");
    if (ret == 0) {
        RTC_LOG_INF("start netWorkDisonnectIgnoreTimer success.");
    }
    return ret;
}

uint32_t RtcServicStopNetWorkDisonnectIgnoreTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 0U : RtcRoomTimerRelease(&cb->netTest.disconnectIgnoreTimer, "netWorkDisonnectIgnoreTimer");
}

uint32_t RtcServicNetWorkDisonnectIgnoreTimeOut(void)
{
    RTC_LOG_INF("RtcServicNetWorkDisonnectIgnoreTimeOut");
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 0;
    }
    // Only an expiry of a timer still set: a "network" report that stopped
    // it keeps the join, even when this message was already on its way.
    if (cb->netTest.disconnectIgnoreTimer == nullptr) {
        return 0;
    }
    if (cb->status == RTC_ROOM_STATUS_JOINING) {
        (void)RtcAdaptNetWorkChanged(cb->signalLinkId, 1);
    }
    (void)RtcServicStopNetWorkDisonnectIgnoreTimer();
    RTC_LOG_INF("stop netWorkDisonnectIgnoreTimer success.");
    return 0;
}

uint32_t RtcServiceNetWorkChanged(uint32_t networkState)
{
    RTC_LOG_INF("netWorkState:%u", networkState);
    if (networkState != 0) {
        (void)RTC_ROOM_CALL(RtcDomainDNSRefresh)();
    }
    RoomLink links[kMaxRooms] = {};
    const uint32_t count = CopyRoomLinks(links);
    const RtcRoomHandle current = RtcRoomGetThreadLocalHandle();
    for (uint32_t i = 0; i < count; ++i) {
        const RoomLink *cb = &links[i];
        if (cb->status == RTC_ROOM_STATUS_IDLE) {
            RTC_LOG_INF("status :%u,  no need deal", cb->status);
            continue;
        }
        if (cb->connState == RTC_CONN_STATE_RECONNECTING) {
            RTC_LOG_INF("conn state:%u, no need deal", cb->connState);
            continue;
        }
        // The room's timers belong to its handle.
        RtcRoomSetThreadLocalHandleNoLog(cb->handle);
        if (networkState != 0) {
            (void)RtcServicStopNetWorkDisonnectIgnoreTimer();
        } else if (cb->status != RTC_ROOM_STATUS_JOINING) {
            (void)RtcAdaptNetWorkChanged(cb->signalLinkId, 0);
        } else if (cb->linkUpWhileJoining != 0) {
            (void)RtcServicStartNetWorkDisonnectIgnoreTimer();
        }
    }
    RtcRoomSetThreadLocalHandleNoLog(current);
    return 0;
}

uint32_t RtcServiceNetWorkRefreshAllRoom(void)
{
    (void)RTC_ROOM_CALL(RtcDomainDNSRefresh)();
    RoomLink links[kMaxRooms] = {};
    const uint32_t count = CopyRoomLinks(links);
    for (uint32_t i = 0; i < count; ++i) {
        const RoomLink *cb = &links[i];
        if (cb->status != RTC_ROOM_STATUS_IDLE) {
            (void)RtcAdaptNetWorkChanged(cb->signalLinkId, cb->status == RTC_ROOM_STATUS_JOINING ? 1U : 0U);
        }
    }
    return 0;
}

double RtcServiceCalcMos(uint32_t delay, uint32_t jitter, uint32_t loss)
{
    if (delay == 0 && jitter == 0 && loss == 0) {
        return 5.0;
    }
    const double l = (double)(uint32_t)(delay + 2U * jitter);
    const double r = 93.2 - (l < 160.0 ? l / 40.0 : (l - 120.0) / 10.0) - 1.8 * (double)loss;
    if (r < 0.0) {
        return 1.0;
    }
    if (r > 0.0 && r < 93.2) {
        return -1.54317237 * std::sin(r * 3.14159265 / 93.2 + 1.458036) + 0.00473712 * r + 2.54830684;
    }
    return 0.0;
}

uint32_t RtcServiceGetNetworkQuality(uint32_t rtt, uint32_t jitter, uint32_t loss)
{
    const double mos = RtcServiceCalcMos(rtt / 2U, jitter, loss);
    RTC_LOG_DBG("network quality mos: %.2f", mos);
    if (mos >= 4.5) {
        return 1;
    }
    if (mos >= 4.3) {
        return 2;
    }
    if (mos >= 3.7) {
        return 3;
    }
    if (mos >= 2.3) {
        return 4;
    }
    return mos < 2.3 ? 5U : 0U;
}

uint32_t RtcServiceNetWorkStartDetectIP(RtcNetworkIpChangedFunc callback)
{
    if (g_detector.started) {
        return 0;
    }
    g_detector.callback = callback;
    {
        std::lock_guard<std::mutex> g(g_detector.lock);
        g_detector.running = true;
    }
    if (KAVO_PthreadCreate(&g_detector.thread, nullptr, DetectMain, nullptr) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate winLocalIpDetechThread thread failed");
        std::lock_guard<std::mutex> g(g_detector.lock);
        g_detector.running = false;
        return RTC_ROOM_ERR_INTERNAL;
    }
    g_detector.started = true;
    return 0;
}

uint32_t RtcServiceNetWorkStopDetectIP(void)
{
    if (!g_detector.started) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(g_detector.lock);
        g_detector.running = false;
    }
    g_detector.wake.notify_all();
    const int32_t ret = KAVO_PthreadJoin(g_detector.thread, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadJoin winLocalIpDetechThread fail:0x%x", (uint32_t)ret);
        return (uint32_t)ret;
    }
    g_detector.started = false;
    return 0;
}

// The service stops: the detector ends and the last connection is
// forgotten.
uint32_t RtcServiceNetworkUnInit(void)
{
    const uint32_t ret = RtcServiceNetWorkStopDetectIP();
    g_connectSeen.store(false);
    return ret;
}

uint32_t RtcServiceNetWorkConnectSuccess(void)
{
    g_lastConnectUpMs.store(KAVO_GetUpTimeMs());
    g_connectSeen.store(true);
    return 0;
}

}  // extern "C"
