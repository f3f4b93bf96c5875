// The statistics thread: start, message loop, dispatch and stop, and the
// tracking switch.
#include "stats/rtc_stats_thread.h"

#include <pthread.h>
#include <string.h>

#include <atomic>
#include <cstdlib>

#include "stats/rtc_stats_delivery.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_track_table.h"
#include "support/kavo_errno.h"
#include "support/kavo_msg.h"
#include "support/kavo_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kErrTextLen = 128;
// Bound of the wait for posts under way when the thread stops (1 ms polls).
constexpr uint32_t kPostDrainPolls = 1000;
// Bound of the wait for the thread at process exit (1 ms polls).
constexpr uint32_t kExitWaitPolls = 3000;

struct StatsManager {
    std::atomic<uint32_t> isMsgThreadRunning{0};
    pthread_t mainThread{};
    uint32_t threadValid = 0;
};

StatsManager g_rtcStatsManager;
std::atomic<uint32_t> g_trackEnable{1};
// Posts are let through only while accepting is 1; inFlight counts the
// posts between their check and the end of their send.
std::atomic<uint32_t> g_accepting{0};
std::atomic<uint32_t> g_inFlight{0};
// 1 once the thread body has returned.
std::atomic<uint32_t> g_threadDone{0};
std::atomic<uint32_t> g_exitHookSet{0};

void LogErrno(const char *what, uint32_t ret)
{
    const int32_t err = KAVO_GetErrno();
    char errText[kErrTextLen] = {0};
    (void)KAVO_StrError(errText, sizeof(errText), err);
    RTC_LOG_ERR("%s fail uiRet:0x%x, Error code=%d, Error str = %s", what, ret, err, errText);
}

// Lets the posts that passed the check finish, so that the queue holds
// everything that will ever reach it.
void StopAccepting(void)
{
    g_accepting.store(0);
    for (uint32_t i = 0; i < kPostDrainPolls && g_inFlight.load() != 0; ++i) {
        (void)KAVO_SleepMs(1);
    }
    if (g_inFlight.load() != 0) {
        RTC_LOG_WARN("posts still under way at stop: %u", g_inFlight.load());
    }
}

// Dispatches whatever is still queued: with the running flag cleared every
// message is released without being encoded.
void DrainQueue(void)
{
    uint32_t drained = 0;
    while (KAVO_MSG_GetAndDispatchByName(RTC_STATS_APP_NAME, KAVO_MSG_RECV_NOWAIT) == KAVO_MSG_OK) {
        ++drained;
    }
    if (drained != 0) {
        RTC_LOG_INF("released %u queued stats msgs", drained);
    }
}

void *rtcStatsMainProcess(void *)
{
    RTC_LOG_INF("rtc stats main thread");
    (void)KAVO_PthreadSetName("rtcStatsMainThread");
    uint32_t ret = KAVO_MSG_Init(RTC_STATS_APP_NAME, RTC_STATS_QUEUE_BYTES, RTC_STATS_QUEUE_MSG_COUNT);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("KAVO_MSG_Init failed uiRet:0x%x", ret);
        return nullptr;
    }
    ret = KAVO_MSG_RegisterMIDByName(RTC_STATS_APP_NAME, RTC_STATS_APP_MID, &rtcStatsMainMsgProc);
    if (ret != KAVO_MSG_OK) {
        (void)KAVO_MSG_UnInit(RTC_STATS_APP_NAME);
        RTC_LOG_ERR("KAVO_MSG_RegisterMIDByName err(process) uiRet:0x%x", ret);
        return nullptr;
    }
    g_rtcStatsManager.isMsgThreadRunning.store(1);
    g_accepting.store(1);
    while (g_rtcStatsManager.isMsgThreadRunning.load() == 1) {
        ret = KAVO_MSG_GetAndDispatchByName(RTC_STATS_APP_NAME, 0);
        if (ret != KAVO_MSG_OK && ret != KAVO_MSG_ERR_NO_MSG) {
            g_rtcStatsManager.isMsgThreadRunning.store(0);
            LogErrno("KAVO_MSG_GetAndDispatchByName", ret);
        }
    }
    RTC_LOG_INF("stats while loop break");
    StopAccepting();
    DrainQueue();
    ret = KAVO_MSG_UnRegMIDByName(RTC_STATS_APP_NAME, RTC_STATS_APP_MID);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("KAVO_MSG_UnRegMIDByName err uiRet:0x%x", ret);
    }
    (void)KAVO_MSG_UnInit(RTC_STATS_APP_NAME);
    g_threadDone.store(1);
    return nullptr;
}

uint32_t PostEnd(void)
{
    return RtcStatsAsynSend(RTC_STATS_MSG_END, 0, 0, 0, 0, nullptr, 0, RTC_STATS_APP_NAME, RTC_STATS_APP_MID,
                            RTC_STATS_APP_NAME, RTC_STATS_APP_MID, RTC_STATS_SEND_MODE);
}

// A process that exits without stopping the service: the thread is
// stopped like at shutdown, so that the records still queued release
// what they own. The wait is bounded; a thread that does not end in time
// is left to the exit.
void StopAtExit(void)
{
    if (g_rtcStatsManager.isMsgThreadRunning.load() == 0 || g_rtcStatsManager.threadValid == 0) {
        return;
    }
    StopAccepting();
    g_rtcStatsManager.isMsgThreadRunning.store(0);
    (void)PostEnd();
    for (uint32_t i = 0; i < kExitWaitPolls && g_threadDone.load() == 0; ++i) {
        (void)KAVO_SleepMs(1);
    }
    if (g_threadDone.load() != 0) {
        (void)KAVO_PthreadJoin(g_rtcStatsManager.mainThread, nullptr);
        g_rtcStatsManager.threadValid = 0;
    }
}

}  // namespace

extern "C" {

uint32_t rtcStatsSetEnable(uint32_t enable)
{
    g_trackEnable.store(enable);
    RTC_LOG_INF("rtc stats enable:%u", enable);
    return enable;
}

uint32_t rtcStatsIsEnable(void)
{
    return g_trackEnable.load() != 0 ? 1U : 0U;
}

uint32_t RtcStatsGetTrackEnable(void)
{
    return rtcStatsIsEnable();
}

uint32_t rtcStatsIsMsgThreadRunning(void)
{
    return g_rtcStatsManager.isMsgThreadRunning.load();
}

uint32_t rtcStatsPostEnter(void)
{
    g_inFlight.fetch_add(1);
    if (g_accepting.load() == 0) {
        g_inFlight.fetch_sub(1);
        return 0;
    }
    return 1;
}

void rtcStatsPostLeave(void)
{
    g_inFlight.fetch_sub(1);
}

uint32_t rtcStatsMsgInit(void)
{
    if (g_rtcStatsManager.isMsgThreadRunning.load() == 1) {
        RTC_LOG_ERR("rtc stats msg thread is already running!");
        return 1;
    }
    if (g_rtcStatsManager.threadValid != 0) {
        // A thread that ended by itself is collected before a new one starts.
        (void)KAVO_PthreadJoin(g_rtcStatsManager.mainThread, nullptr);
    }
    g_rtcStatsManager.isMsgThreadRunning.store(0);
    g_rtcStatsManager.threadValid = 0;
    uint32_t count = 0;
    while (KAVO_MSGP_IsRunning() == 0 && count < RTC_STATS_START_POLLS) {
        (void)KAVO_SleepMs(RTC_STATS_POLL_MS);
        ++count;
    }
    if (count >= RTC_STATS_START_POLLS) {
        RTC_LOG_ERR("kavo msg thread create failed!");
    }
    RTC_LOG_INF("wait kavo msg thread created count: %d", static_cast<int32_t>(count));
    if (g_exitHookSet.exchange(1) == 0 && std::atexit(&StopAtExit) != 0) {
        RTC_LOG_WARN("stats exit hook not registered");
    }
    g_threadDone.store(0);
    const int32_t created = KAVO_PthreadCreate(&g_rtcStatsManager.mainThread, nullptr, &rtcStatsMainProcess, nullptr);
    if (created != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate rtc stats main thread failed! ret:0x%x", static_cast<uint32_t>(created));
        return static_cast<uint32_t>(created);
    }
    g_rtcStatsManager.threadValid = 1;
    count = 0;
    while (g_rtcStatsManager.isMsgThreadRunning.load() != 1 && count < RTC_STATS_START_POLLS) {
        (void)KAVO_SleepMs(RTC_STATS_POLL_MS);
        ++count;
    }
    if (g_rtcStatsManager.isMsgThreadRunning.load() != 1) {
        RTC_LOG_ERR("rtc stats main msg thread init fail!");
    } else {
        RTC_LOG_INF("wait main msg init finish count: %u", count);
    }
    RTC_LOG_INF("rtc stats main tread created");
    return 0;
}

uint32_t rtcStatsSrvUninit(void)
{
    RTC_LOG_INF("rtcStatsUninit begin!");
    if (g_rtcStatsManager.isMsgThreadRunning.load() == 0) {
        RTC_LOG_ERR("g_rtcStatsManager.isMsgThreadRunning is false");
        if (g_rtcStatsManager.threadValid != 0) {
            // The thread ended by itself: collect it so that a new start
            // does not leave it behind.
            (void)KAVO_PthreadJoin(g_rtcStatsManager.mainThread, nullptr);
            g_rtcStatsManager.threadValid = 0;
        }
        return 1;
    }
    StopAccepting();
    g_rtcStatsManager.isMsgThreadRunning.store(0);
    const uint32_t sent = PostEnd();
    if (sent != 0) {
        // The thread saw the running flag drop and left its loop first: it
        // ends without the message, and the join below waits for it.
        RTC_LOG_WARN("post end msg failed:0x%x", sent);
    }
    const int32_t joined = KAVO_PthreadJoin(g_rtcStatsManager.mainThread, nullptr);
    if (joined != 0) {
        RTC_LOG_ERR("KAVO_PthreadJoin mainThread fail:0x%x", static_cast<uint32_t>(joined));
        return static_cast<uint32_t>(joined);
    }
    g_rtcStatsManager.threadValid = 0;
    (void)memset_s(&g_rtcStatsManager.mainThread, sizeof(g_rtcStatsManager.mainThread), 0,
                   sizeof(g_rtcStatsManager.mainThread));
    RTC_LOG_INF("rtc stats mainThread stop ok!");
    return 0;
}

uint32_t rtcStatsProcessMsg(const void *message, uint32_t totalLen)
{
    if (message == nullptr || totalLen < RTC_STATS_MSG_HEAD_SIZE) {
        RTC_LOG_ERR("invalid stats msg, len:%u", totalLen);
        return 1;
    }
    RtcStatsMsgHead head{};
    (void)memcpy_s(&head, sizeof(head), message, sizeof(head));
    if (head.payloadLen > totalLen - RTC_STATS_MSG_HEAD_SIZE) {
        RTC_LOG_ERR("stats msg payload %u beyond its %u bytes", head.payloadLen, totalLen);
        return 1;
    }
    // The payload sits 60 bytes into a bus buffer: records with 64-bit
    // fields are read from an aligned copy.
    alignas(16) uint8_t payload[RTC_STATS_MSG_MAX_PAYLOAD];
    if (head.payloadLen != 0) {
        (void)memcpy_s(payload, sizeof(payload), static_cast<const uint8_t *>(message) + RTC_STATS_MSG_HEAD_SIZE,
                       head.payloadLen);
    }
    rtcStatsDeliverTap(head.type, head.param1, payload, head.payloadLen);
    if (g_rtcStatsManager.isMsgThreadRunning.load() == 0) {
        // A message posted while the statistics stop: dropped.
        RTC_LOG_WARN("stats main thread has exited already!");
        if (head.type == RTC_STATS_MSG_ADD_TRACK) {
            rtcStatsDropUserTrack(head.param1, payload, head.payloadLen);
        }
        return 1;
    }
    switch (head.type) {
        case RTC_STATS_MSG_ADD_TRACK:
            return rtcStatsAddUserTrack(head.param1, payload, head.payloadLen);
        case RTC_STATS_MSG_UPLOAD_TRACK:
            rtcStatsDeliverUpload(0);
            return 0;
        case RTC_STATS_MSG_QUICK_UPLOAD_TRACK:
            RTC_LOG_INF("enter quick upload");
            rtcStatsDeliverUpload(1);
            return 0;
        default:
            RTC_LOG_INF("msgId(%d) is not within the processing scope.", static_cast<int32_t>(head.type));
            return 0;
    }
}

uint32_t rtcStatsMainMsgProc(void *msg)
{
    if (msg == nullptr) {
        RTC_LOG_ERR("input param invalid!");
        return 1;
    }
    const auto *recv = static_cast<const KAVO_MSG_Recv *>(msg);
    const uint32_t ret = rtcStatsProcessMsg(KAVO_MSG_BODY(msg), recv->totalLen);
    if (ret != 0) {
        RTC_LOG_WARN("dispose msg:%d failed uiRet:0x%x", static_cast<int32_t>(ret), ret);
    }
    return ret;
}

}  // extern "C"
