// The message process: the bus's own application "msg". It creates the
// head, is the only writer of the application table (through control
// messages), and deletes the head and every queue when it stops.
#include <atomic>
#include <cstdio>

#include "support/kavo_msg_internal.h"
#include "support/kavo_msg_log.h"
#include "support/kavo_thread.h"
#include "support/securec.h"

namespace {

constexpr uint32_t MSGP_QUEUE_BYTES = 16384;
constexpr uint32_t MSGP_MSG_COUNT = 1024;
constexpr const char *STOP_SOURCE = "tmp_mc";

std::atomic<uint32_t> g_stopFlag{0};
std::atomic<uint32_t> g_runningFlag{0};
// Set for the whole of a KAVO_MSGP_Run: a second run would rebuild the head
// under the first one.
std::atomic<bool> g_runActive{false};

void ReleaseHead(KAVO_MSG_ShmHead *head)
{
    (void)KAVO_MutexDestroy(&head->tableLock);
    (void)KAVO_ShmDt(head);
    (void)KAVO_ShmCtl(KAVO_MSG_SHM_KEY, KAVO_IPC_RMID);
}

KAVO_MSG_ERR CreateHead()
{
    g_stopFlag.store(0);
    int32_t reset = KAVO_ShmReset();
    if (reset != 0) {
        return static_cast<KAVO_MSG_ERR>(reset);
    }
    const uint32_t size = sizeof(KAVO_MSG_ShmHead);
    int32_t id = KAVO_ShmGet(KAVO_MSG_SHM_KEY, size);
    auto *head = static_cast<KAVO_MSG_ShmHead *>(id == -1 ? nullptr : KAVO_ShmAt(id));
    if (head == nullptr) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_SHM_GET, "fail to open the shared memory");
        return KAVO_MSG_ERR_SHM_GET;
    }
    (void)memset_s(head, size, 0, size);
    head->totalSize = size;
    head->appCount = g_kavoMsgConfig.appCount;
    head->midsPerApp = g_kavoMsgConfig.midsPerApp;
    head->seq = 0;
    if (KAVO_MutexInit(&head->tableLock, nullptr) != 0) {
        (void)KAVO_ShmDt(head);
        (void)KAVO_ShmCtl(KAVO_MSG_SHM_KEY, KAVO_IPC_RMID);
        return KAVO_MSG_ERR_SHM_GET;
    }
    for (KAVO_MSG_AppEntry &entry : head->apps) {
        entry.queueId = -1;
        for (int32_t &mid : entry.mids) {
            mid = -1;
        }
    }
    int32_t queueId = KAVO_MsgGet(0, 0x3FF);
    if (queueId == -1) {
        ReleaseHead(head);
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_QUEUE_CREATE, "fail to create the message queue of msg");
        return KAVO_MSG_ERR_QUEUE_CREATE;
    }
    KAVO_MsgQueueStat stat{};
    if (KAVO_MsgCtl(queueId, KAVO_IPC_STAT, &stat) != 0 ||
        (stat.byteQuota = g_kavoMsgConfig.msgpQueueBytes, KAVO_MsgCtl(queueId, KAVO_IPC_SET, &stat) != 0)) {
        ReleaseHead(head);
        (void)KAVO_MsgCtl(queueId, KAVO_IPC_RMID, nullptr);
        MSG_REPORT(KAVO_MSG_LOG_WARN, KAVO_MSG_ERR_QUEUE_SET, "fail to set of the ulLength of the message queue ");
        return KAVO_MSG_ERR_QUEUE_SET;
    }
    KAVO_MSG_AppEntry &msgp = head->apps[0];
    msgp.queueId = queueId;
    MSG_CopyName(msgp.name, KAVO_MSG_MSGP_NAME);
    msgp.midCapacity = KAVO_MSG_MID_COUNT;
    msgp.queueBytes = MSGP_QUEUE_BYTES;
    msgp.msgCount = MSGP_MSG_COUNT;
    if (MSG_ContextSetup(MSG_MsgpContext(), head, &msgp) != KAVO_MSG_OK) {
        ReleaseHead(head);
        (void)KAVO_MsgCtl(queueId, KAVO_IPC_RMID, nullptr);
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_CONTEXT, "fail to init global data of process");
        return KAVO_MSG_ERR_CONTEXT;
    }
    return KAVO_MSG_OK;
}

// Deletes every queue still recorded in the table.
void DeleteQueues(KAVO_MSG_ShmHead *head)
{
    for (KAVO_MSG_AppEntry &entry : head->apps) {
        (void)KAVO_MutexLock(&head->tableLock);
        int32_t queueId = entry.queueId;
        entry.queueId = -1;
        (void)KAVO_MutexUnlock(&head->tableLock);
        if (queueId != -1 && KAVO_MsgCtl(queueId, KAVO_IPC_RMID, nullptr) != 0) {
            MSG_REPORT(KAVO_MSG_LOG_WARN, KAVO_MSG_ERR_QUEUE_DELETE, "fail to delete the message queue");
        }
    }
}

}  // namespace

void MSG_RequestStop()
{
    g_stopFlag.store(1);
}

extern "C" {

KAVO_MSG_ERR KAVO_MSGP_Run(void)
{
    if (g_runActive.exchange(true)) {
        return KAVO_MSG_ERR_MSGP_EXISTS;
    }
    KAVO_MSG_ERR ret = CreateHead();
    if (ret != KAVO_MSG_OK) {
        g_runActive.store(false);
        return ret;
    }
    KAVO_MSG_AppContext *ctx = MSG_MsgpContext();
    KAVO_MSG_ShmHead *head = ctx->head;
    ctx->pid = static_cast<uint32_t>(KAVO_GetPid());
    ctx->regCount.store(1);
    uint32_t monitor = msg_MonitorMsgQInit();
    if (monitor != 0) {
        MSG_REPORT(KAVO_MSG_LOG_WARN, monitor, "msg_MonitorMsgQInit failed");
    }
    (void)KAVO_MSG_RegisterMIDByName(KAVO_MSG_MSGP_NAME, 0, MSG_ControlProc);
    g_runningFlag.store(1);
    while (g_stopFlag.load() == 0) {
        (void)KAVO_MSG_GetAndDispatchByName(KAVO_MSG_MSGP_NAME, 0);
    }
    msg_MonitorShutdown();
    DeleteQueues(head);
    ctx->regCount.store(0);
    ReleaseHead(head);
    MSG_ContextClear(ctx);
    // Partial messages of the queues just deleted can never complete.
    MSG_ReassemblyClear();
    g_runningFlag.store(0);
    g_runActive.store(false);
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR KAVO_MSGP_Stop(void)
{
    KAVO_MSG_ShmHead *head = nullptr;
    KAVO_MSG_ERR ret = MSG_GetShmHead(&head);
    if (ret != KAVO_MSG_OK) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, ret, "MSG_GetShmHead error!\n");
        return ret;
    }
    int32_t queueId = -1;
    bool found = MSG_FindEntryQueue(head, KAVO_MSG_MSGP_NAME, &queueId);
    (void)KAVO_ShmDt(head);
    if (!found) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_MSGP_QUEUE, "MSG_GetMsgpMsqID error!\n");
        return KAVO_MSG_ERR_MSGP_QUEUE;
    }
    if (MSG_SendControl(queueId, KAVO_MSG_CTRL_STOP, STOP_SOURCE, 0, 0) != 0) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_MSGP_QUEUE, "KAVO_MsgSnd error!\n");
        return KAVO_MSG_ERR_STOP_SEND;
    }
    return KAVO_MSG_OK;
}

uint32_t KAVO_MSGP_IsRunning(void)
{
    return g_runningFlag.load();
}

}  // extern "C"
