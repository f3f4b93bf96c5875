// Queue monitor of the message bus: a periodic check of the message count of
// every application queue, reporting queues that keep growing to an
// optional callback.
#include <atomic>

#include "support/kavo_mem.h"
#include "support/kavo_msg_internal.h"
#include "support/kavo_msg_log.h"
#include "support/kavo_timer.h"
#include "support/securec.h"

namespace {

constexpr uint32_t MIN_PERIOD_MS = 15000;

struct QMonitorEntry {
    int32_t queueId;     // -1: free
    uintptr_t marker;    // first-message marker of the last check
    uint32_t lastCount;  // message count of the last check that found it moving
    char name[KAVO_MSG_NAME_LEN];
};

// The lock is defined statically and never destroyed: a timer callback that
// was already due when the monitor shut down still finds a valid lock and
// an absent table.
KAVO_Mutex g_monitorLock = KAVO_MUTEX_STATIC_INIT;
QMonitorEntry *g_qMonitorList = nullptr;
KAVO_RelTimer g_monitorTimer = nullptr;
std::atomic<KAVO_MSGP_BlockedQueueFunc> g_blockedQueueFunc{nullptr};

void MonitorTimerFired(uint64_t param)
{
    (void)param;
    msg_MonitorCheck();
}

void FreeTableLocked()
{
    if (g_qMonitorList != nullptr) {
        (void)memset_s(g_qMonitorList, KAVO_MSG_APP_COUNT * sizeof(QMonitorEntry), 0,
                       KAVO_MSG_APP_COUNT * sizeof(QMonitorEntry));
        KAVO_FREE(g_qMonitorList);
        g_qMonitorList = nullptr;
    }
}

}  // namespace

uint32_t msg_MonitorPeriodMs(uint32_t configured)
{
    return configured < MIN_PERIOD_MS ? MIN_PERIOD_MS : configured;
}

uint32_t msg_MonitorMsgQInit()
{
    if (KAVO_MutexLock(&g_monitorLock) != 0) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, 1, "mutex err");
        return 1;
    }
    const uint32_t period = msg_MonitorPeriodMs(g_kavoMsgConfig.monitorPeriodMs);
    if (g_qMonitorList != nullptr) {
        (void)KAVO_MutexUnlock(&g_monitorLock);
        MSG_REPORT(KAVO_MSG_LOG_ERR, 1, "QMonitorList is not null");
        return 1;
    }
    g_qMonitorList = static_cast<QMonitorEntry *>(KAVO_MALLOC_ZERO(KAVO_MSG_APP_COUNT * sizeof(QMonitorEntry)));
    if (g_qMonitorList == nullptr) {
        (void)KAVO_MutexUnlock(&g_monitorLock);
        return KAVO_MSG_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < KAVO_MSG_APP_COUNT; ++i) {
        g_qMonitorList[i].queueId = -1;
    }
    (void)KAVO_MutexUnlock(&g_monitorLock);

    // The timer calls are made without the monitor lock: the timer task
    // takes that lock in the check.
    KAVO_RelTimer timer = nullptr;
    if (KAVO_StartTimerTask(nullptr, nullptr) != 0) {
        return KAVO_MSG_ERR_MONITOR_TIMER;
    }
    timer = KAVO_CREATE_REL_TIMER(MonitorTimerFired, KAVO_TIMER_PERIODIC);
    if (timer == nullptr) {
        return KAVO_MSG_ERR_MONITOR_TIMER;
    }
    if (KAVO_StartRelTimer(timer, period, 0) != 0) {
        (void)KAVO_FreeRelTimer(timer);
        return KAVO_MSG_ERR_MONITOR_TIMER;
    }
    (void)KAVO_MutexLock(&g_monitorLock);
    g_monitorTimer = timer;
    (void)KAVO_MutexUnlock(&g_monitorLock);
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR msg_MonitorAdd(int32_t queueId, const char *name)
{
    (void)KAVO_MutexLock(&g_monitorLock);
    if (g_qMonitorList == nullptr) {
        (void)KAVO_MutexUnlock(&g_monitorLock);
        return KAVO_MSG_ERR_NOT_REGISTERED;
    }
    KAVO_MSG_ERR ret = KAVO_MSG_ERR_INVALID;
    for (uint32_t i = 0; i < KAVO_MSG_APP_COUNT; ++i) {
        QMonitorEntry &entry = g_qMonitorList[i];
        if (entry.queueId == -1) {
            entry.queueId = queueId;
            entry.marker = 0;
            entry.lastCount = 0;
            MSG_CopyName(entry.name, name);
            ret = KAVO_MSG_OK;
            break;
        }
    }
    (void)KAVO_MutexUnlock(&g_monitorLock);
    return ret;
}

KAVO_MSG_ERR msg_MonitorRemove(int32_t queueId)
{
    (void)KAVO_MutexLock(&g_monitorLock);
    if (g_qMonitorList == nullptr) {
        (void)KAVO_MutexUnlock(&g_monitorLock);
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_NOT_REGISTERED, "monitor not init");
        return KAVO_MSG_ERR_NOT_REGISTERED;
    }
    KAVO_MSG_ERR ret = KAVO_MSG_ERR_INVALID;
    for (uint32_t i = 0; i < KAVO_MSG_APP_COUNT; ++i) {
        QMonitorEntry &entry = g_qMonitorList[i];
        if (entry.queueId == queueId) {
            (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
            entry.queueId = -1;
            ret = KAVO_MSG_OK;
            break;
        }
    }
    (void)KAVO_MutexUnlock(&g_monitorLock);
    return ret;
}

void msg_MonitorCheck()
{
    (void)KAVO_MutexLock(&g_monitorLock);
    if (g_qMonitorList == nullptr) {
        (void)KAVO_MutexUnlock(&g_monitorLock);
        return;
    }
    KAVO_MSGP_BlockedQueueFunc blocked = g_blockedQueueFunc.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < KAVO_MSG_APP_COUNT; ++i) {
        QMonitorEntry &entry = g_qMonitorList[i];
        if (entry.queueId == -1) {
            continue;
        }
        KAVO_MsgQueueStat stat{};
        if (KAVO_MsgCtl(entry.queueId, KAVO_IPC_STAT, &stat) != 0) {
            MSG_REPORT(KAVO_MSG_LOG_ERR, 0, "KAVO_MsgCtl ERR");
            continue;
        }
        // The status carries no first-message marker: it reads as 0, so a
        // queue is blocked when its count rose since the last check that
        // did not find it blocked.
        const uintptr_t marker = 0;
        if (entry.marker == marker && entry.lastCount < stat.msgCount) {
            if (blocked != nullptr) {
                blocked(entry.queueId, entry.name, &stat);
            }
            continue;
        }
        entry.marker = marker;
        entry.lastCount = stat.msgCount;
    }
    (void)KAVO_MutexUnlock(&g_monitorLock);
}

void msg_MonitorShutdown()
{
    (void)KAVO_MutexLock(&g_monitorLock);
    KAVO_RelTimer timer = g_monitorTimer;
    g_monitorTimer = nullptr;
    FreeTableLocked();
    (void)KAVO_MutexUnlock(&g_monitorLock);
    // A check already due may still run once; it finds no table.
    if (timer != nullptr) {
        (void)KAVO_StopRelTimer(timer, nullptr, nullptr);
        (void)KAVO_FreeRelTimer(timer);
    }
}

extern "C" KAVO_MSG_ERR KAVO_MSGP_SetBlockedQueueFunc(KAVO_MSGP_BlockedQueueFunc func)
{
    g_blockedQueueFunc.store(func, std::memory_order_release);
    return KAVO_MSG_OK;
}
