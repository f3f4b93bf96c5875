// Registry of the message bus: registration of applications through the
// message process, the process-side application contexts and the handler
// tables, and the control messages the message process serves.
#include <atomic>
#include <cstring>
#include <new>
#include <shared_mutex>

#include "support/kavo_mem.h"
#include "support/kavo_msg_internal.h"
#include "support/kavo_msg_log.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/securec.h"

const KAVO_MSG_Config g_kavoMsgConfig = {
    KAVO_MSG_APP_COUNT, KAVO_MSG_MID_COUNT, 12, 16, 32, 16384, 1024, 16, 10, 60000,
};

namespace {

constexpr uint32_t DEFAULT_REGISTER_WAIT_MS = 10000;
constexpr uint32_t DEFAULT_POLL_INTERVAL_MS = 10;

std::atomic<uint32_t> g_registerWaitMs{DEFAULT_REGISTER_WAIT_MS};
std::atomic<uint32_t> g_pollIntervalMs{DEFAULT_POLL_INTERVAL_MS};

// One record per application registered by this process, newest first.
struct AppRecord {
    AppRecord *next;
    AppRecord *prev;
    char name[KAVO_MSG_NAME_LEN];
    KAVO_MSG_AppContext ctx;
};

// Guards the record list. Sends and receives only look records up and share
// it; registering and deregistering take it alone.
std::shared_mutex g_processLock;
AppRecord g_records = {&g_records, &g_records, {0}, {}};

KAVO_MSG_AppContext g_msgpContext{};

// The record for a name, preferring a registered one (a record whose count
// reached 0 is being torn down by its last KAVO_MSG_UnInit).
AppRecord *FindRecordLocked(const char *name)
{
    AppRecord *dying = nullptr;
    for (AppRecord *rec = g_records.next; rec != &g_records; rec = rec->next) {
        if (!MSG_NameEquals(rec->name, name)) {
            continue;
        }
        if (rec->ctx.regCount.load() > 0) {
            return rec;
        }
        if (dying == nullptr) {
            dying = rec;
        }
    }
    return dying;
}

AppRecord *NewRecord(const char *name)
{
    void *block = KAVO_MALLOC_ZERO(sizeof(AppRecord));
    if (block == nullptr) {
        return nullptr;
    }
    auto *rec = new (block) AppRecord{};
    MSG_CopyName(rec->name, name);
    return rec;
}

void LinkRecordLocked(AppRecord *rec)
{
    rec->next = g_records.next;
    rec->prev = &g_records;
    g_records.next->prev = rec;
    g_records.next = rec;
}

void UnlinkRecordLocked(AppRecord *rec)
{
    rec->prev->next = rec->next;
    rec->next->prev = rec->prev;
    rec->next = rec;
    rec->prev = rec;
}

void FreeRecord(AppRecord *rec)
{
    rec->~AppRecord();
    (void)memset_s(rec, sizeof(AppRecord), 0, sizeof(AppRecord));
    KAVO_FREE(rec);
}

// Index of the entry with the name, or -1. Under the table lock.
int32_t FindEntryLocked(KAVO_MSG_ShmHead *head, const char *name)
{
    for (uint32_t i = 0; i < head->appCount && i < KAVO_MSG_APP_COUNT; ++i) {
        if (head->apps[i].name[0] != '\0' && MSG_NameEquals(head->apps[i].name, name)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool TableHasName(KAVO_MSG_ShmHead *head, const char *name)
{
    (void)KAVO_MutexLock(&head->tableLock);
    bool found = FindEntryLocked(head, name) >= 0;
    (void)KAVO_MutexUnlock(&head->tableLock);
    return found;
}

// The entry with the name once it is complete (it has a queue, or none was
// asked for), or null.
KAVO_MSG_AppEntry *CompleteEntry(KAVO_MSG_ShmHead *head, const char *name, bool wantQueue)
{
    KAVO_MSG_AppEntry *entry = nullptr;
    (void)KAVO_MutexLock(&head->tableLock);
    int32_t index = FindEntryLocked(head, name);
    if (index >= 0 && (!wantQueue || head->apps[index].queueId != -1)) {
        entry = &head->apps[index];
    }
    (void)KAVO_MutexUnlock(&head->tableLock);
    return entry;
}

// Sends a control message to the message process's queue; 0 or -1.
int32_t SendControl(KAVO_MSG_ShmHead *head, uint32_t command, const char *name, uint32_t queueBytes,
                    uint32_t msgCount)
{
    int32_t queueId = -1;
    (void)KAVO_MutexLock(&head->tableLock);
    queueId = head->apps[0].queueId;
    (void)KAVO_MutexUnlock(&head->tableLock);
    return MSG_SendControl(queueId, command, name, queueBytes, msgCount);
}

// Polls the table every interval until pred holds or the registration wait
// has passed; true when it held.
template <typename Pred>
bool PollTable(Pred pred)
{
    const uint32_t start = KAVO_GetUpTimeMs();
    const uint32_t limit = MSG_RegisterWaitMs();
    for (;;) {
        if (pred()) {
            return true;
        }
        if (KAVO_GetUpTimeMs() - start >= limit) {
            return pred();
        }
        (void)KAVO_SleepMs(MSG_PollIntervalMs());
    }
}

// Context of an application by name, checked for registration.
KAVO_MSG_ERR RegisteredContext(const char *name, KAVO_MSG_AppContext **ctx)
{
    *ctx = MSG_FindContext(name);
    if (*ctx == nullptr) {
        return KAVO_MSG_ERR_NO_APP;
    }
    if ((*ctx)->regCount.load() == 0) {
        return KAVO_MSG_ERR_NOT_REGISTERED;
    }
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR ControlRegister(KAVO_MSG_ShmHead *head, const KAVO_MSG_ControlBody *body, const char *name)
{
    (void)KAVO_MutexLock(&head->tableLock);
    int32_t index = FindEntryLocked(head, name);
    if (index < 0) {
        for (uint32_t i = 0; i < KAVO_MSG_APP_COUNT; ++i) {
            if (head->apps[i].name[0] == '\0') {
                index = static_cast<int32_t>(i);
                break;
            }
        }
    }
    int32_t oldQueue = (index >= 0) ? head->apps[index].queueId : -1;
    (void)KAVO_MutexUnlock(&head->tableLock);
    if (index < 0) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_NO_ENTRY, "no idle block");
        return KAVO_MSG_ERR_NO_ENTRY;
    }
    KAVO_MSG_AppEntry *entry = &head->apps[index];
    int32_t queueId = -1;
    if (body->queueBytes != 0 && body->msgCount != 0) {
        // An entry that already has its queue (a repeated registration)
        // keeps it: a second queue would be lost to every user.
        bool fresh = (oldQueue == -1);
        queueId = fresh ? KAVO_MsgGet(0, 0x3FF) : oldQueue;
        if (queueId == -1) {
            MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_QUEUE_CREATE, "fail to create the message queue");
            return KAVO_MSG_ERR_QUEUE_CREATE;
        }
        KAVO_MsgQueueStat stat{};
        if (KAVO_MsgCtl(queueId, KAVO_IPC_STAT, &stat) != 0 ||
            (stat.byteQuota = body->queueBytes, KAVO_MsgCtl(queueId, KAVO_IPC_SET, &stat) != 0)) {
            if (fresh) {
                (void)KAVO_MsgCtl(queueId, KAVO_IPC_RMID, nullptr);
            }
            MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_QUEUE_SET, "fail to set the length of message queue");
            return KAVO_MSG_ERR_QUEUE_SET;
        }
        if (fresh) {
            (void)msg_MonitorAdd(queueId, name);
        }
    } else {
        queueId = oldQueue;
    }
    // The queue id goes in before the name: a poller that sees the name
    // sees the queue too.
    (void)KAVO_MutexLock(&head->tableLock);
    entry->queueId = queueId;
    MSG_CopyName(entry->name, name);
    entry->midCapacity = KAVO_MSG_MID_COUNT;
    entry->queueBytes = body->queueBytes;
    entry->msgCount = body->msgCount;
    (void)KAVO_MutexUnlock(&head->tableLock);
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR ControlDeregister(KAVO_MSG_ShmHead *head, const char *name)
{
    (void)KAVO_MutexLock(&head->tableLock);
    int32_t index = FindEntryLocked(head, name);
    int32_t queueId = (index >= 0) ? head->apps[index].queueId : -1;
    (void)KAVO_MutexUnlock(&head->tableLock);
    if (index < 0) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_NO_ENTRY, "cann't find target");
        return KAVO_MSG_ERR_NO_ENTRY;
    }
    if (queueId != -1) {
        (void)KAVO_MsgCtl(queueId, KAVO_IPC_RMID, nullptr);
        (void)msg_MonitorRemove(queueId);
    }
    KAVO_MSG_AppEntry *entry = &head->apps[index];
    (void)KAVO_MutexLock(&head->tableLock);
    (void)memset_s(entry->name, sizeof(entry->name), 0, sizeof(entry->name));
    (void)memset_s(entry->aliasName, sizeof(entry->aliasName), 0, sizeof(entry->aliasName));
    entry->queueId = -1;
    entry->queueBytes = 0;
    entry->msgCount = 0;
    entry->midCapacity = 0;
    for (int32_t &mid : entry->mids) {
        mid = -1;
    }
    (void)KAVO_MutexUnlock(&head->tableLock);
    return KAVO_MSG_OK;
}

}  // namespace

uint32_t MSG_NameLength(const char *name)
{
    if (name == nullptr) {
        return 0;
    }
    size_t length = strnlen(name, KAVO_MSG_NAME_LEN);
    return (length == 0 || length > KAVO_MSG_MAX_NAME) ? 0 : static_cast<uint32_t>(length);
}

int32_t MSG_SendControl(int32_t queueId, uint32_t command, const char *name, uint32_t queueBytes,
                        uint32_t msgCount)
{
    struct {
        KAVO_MSG_Head head;
        KAVO_MSG_ControlBody body;
    } msg{};
    msg.head.queueType = static_cast<uint32_t>(KAVO_MSG_TYPE_CONTROL);
    msg.head.totalLen = sizeof(KAVO_MSG_ControlBody);
    MSG_CopyName(msg.head.srcApp, name);
    MSG_CopyName(msg.head.dstApp, KAVO_MSG_MSGP_NAME);
    msg.body.command = command;
    MSG_CopyName(msg.body.name, name);
    msg.body.queueBytes = queueBytes;
    msg.body.msgCount = msgCount;
    return KAVO_MsgSnd(queueId, &msg, KAVO_MSG_CTRL_QUEUE_LEN, 0);
}

KAVO_MSG_AppContext *MSG_MsgpContext()
{
    return &g_msgpContext;
}

KAVO_MSG_AppContext *MSG_FindContext(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    if (MSG_NameEquals(KAVO_MSG_MSGP_NAME, name)) {
        return &g_msgpContext;
    }
    g_processLock.lock_shared();
    AppRecord *rec = FindRecordLocked(name);
    g_processLock.unlock_shared();
    return rec != nullptr ? &rec->ctx : nullptr;
}

KAVO_MSG_AppContext *MSG_EarliestContext()
{
    KAVO_MSG_AppContext *ctx = nullptr;
    g_processLock.lock_shared();
    if (g_records.prev != &g_records) {
        ctx = &g_records.prev->ctx;
    }
    g_processLock.unlock_shared();
    return ctx;
}

KAVO_MSG_ERR MSG_SourceContext(const char *name, bool fallback, KAVO_MSG_AppContext **ctx)
{
    *ctx = nullptr;
    if (name != nullptr && MSG_NameEquals(KAVO_MSG_MSGP_NAME, name)) {
        *ctx = &g_msgpContext;
        return (g_msgpContext.regCount.load() == 0 || g_msgpContext.head == nullptr) ? KAVO_MSG_ERR_NOT_REGISTERED
                                                                                      : KAVO_MSG_OK;
    }
    KAVO_MSG_ERR ret = KAVO_MSG_ERR_NO_APP;
    g_processLock.lock_shared();
    AppRecord *rec = name != nullptr ? FindRecordLocked(name) : nullptr;
    if (rec == nullptr && fallback && g_records.prev != &g_records) {
        rec = g_records.prev;
    }
    if (rec != nullptr) {
        *ctx = &rec->ctx;
        ret = (rec->ctx.regCount.load() == 0 || rec->ctx.head == nullptr) ? KAVO_MSG_ERR_NOT_REGISTERED : KAVO_MSG_OK;
    }
    g_processLock.unlock_shared();
    return ret;
}

KAVO_MSG_ERR MSG_SendRoute(const char *srcApp, const char *dstApp, char *source, int32_t *queueId)
{
    MSG_CopyName(source, srcApp);
    // The message process's own context is static, never freed.
    KAVO_MSG_AppContext *msgp = MSG_NameEquals(KAVO_MSG_MSGP_NAME, srcApp) ? &g_msgpContext : nullptr;
    if (msgp != nullptr) {
        if (msgp->head == nullptr) {
            return KAVO_MSG_ERR_NO_APP;
        }
        return MSG_FindEntryQueue(msgp->head, dstApp, queueId) ? KAVO_MSG_OK : KAVO_MSG_ERR_NO_DEST;
    }
    KAVO_MSG_ERR ret = KAVO_MSG_OK;
    g_processLock.lock_shared();
    AppRecord *rec = FindRecordLocked(srcApp);
    if (rec == nullptr && g_records.prev != &g_records) {
        // A source that is not an application of this process is sent in
        // the name of the process's earliest registration.
        rec = g_records.prev;
        if (rec->ctx.head != nullptr && rec->ctx.entry != nullptr) {
            (void)KAVO_MutexLock(&rec->ctx.head->tableLock);
            MSG_CopyName(source, rec->ctx.entry->name);
            (void)KAVO_MutexUnlock(&rec->ctx.head->tableLock);
        }
    }
    if (rec == nullptr || rec->ctx.head == nullptr) {
        ret = KAVO_MSG_ERR_NO_APP;
    } else if (!MSG_FindEntryQueue(rec->ctx.head, dstApp, queueId)) {
        ret = KAVO_MSG_ERR_NO_DEST;
    }
    g_processLock.unlock_shared();
    return ret;
}

KAVO_MSG_ERR MSG_GetShmHead(KAVO_MSG_ShmHead **head)
{
    if (head == nullptr) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_NULL_PTR, "ppstShmHead is null");
        return KAVO_MSG_ERR_NULL_PTR;
    }
    int32_t id = KAVO_ShmGet(KAVO_MSG_SHM_KEY, 0);
    if (id == -1) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_SHM_GET, "fail to get the shared memory");
        return KAVO_MSG_ERR_SHM_GET;
    }
    void *block = KAVO_ShmAt(id);
    if (block == nullptr) {
        return KAVO_MSG_ERR_SHM_ATTACH;
    }
    *head = static_cast<KAVO_MSG_ShmHead *>(block);
    return KAVO_MSG_OK;
}

bool MSG_FindEntryQueue(KAVO_MSG_ShmHead *head, const char *name, int32_t *queueId)
{
    (void)KAVO_MutexLock(&head->tableLock);
    int32_t index = FindEntryLocked(head, name);
    if (index >= 0) {
        *queueId = head->apps[index].queueId;
    }
    (void)KAVO_MutexUnlock(&head->tableLock);
    return index >= 0;
}

KAVO_MSG_ERR MSG_ContextSetup(KAVO_MSG_AppContext *ctx, KAVO_MSG_ShmHead *head, KAVO_MSG_AppEntry *entry)
{
    if (KAVO_MutexInit(&ctx->lock, nullptr) != 0) {
        return KAVO_MSG_ERR_CONTEXT;
    }
    ctx->regCount.store(0);
    ctx->handlerCount = 0;
    ctx->head = head;
    ctx->table = head->apps;
    ctx->entry = entry;
    uint32_t capacity = entry->midCapacity != 0 ? entry->midCapacity : KAVO_MSG_MID_COUNT;
    ctx->handlers = static_cast<KAVO_MSG_ProcFunc *>(KAVO_MALLOC_ZERO(capacity * sizeof(KAVO_MSG_ProcFunc)));
    if (ctx->handlers == nullptr) {
        (void)KAVO_MutexDestroy(&ctx->lock);
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_NO_MEMORY, "fail to allocate memory");
        return KAVO_MSG_ERR_NO_MEMORY;
    }
    return KAVO_MSG_OK;
}

void MSG_ContextClear(KAVO_MSG_AppContext *ctx)
{
    if (ctx->handlers != nullptr) {
        (void)memset_s(ctx->handlers, KAVO_MSG_MID_COUNT * sizeof(KAVO_MSG_ProcFunc), 0,
                       KAVO_MSG_MID_COUNT * sizeof(KAVO_MSG_ProcFunc));
        KAVO_FREE(ctx->handlers);
        ctx->handlers = nullptr;
        (void)KAVO_MutexDestroy(&ctx->lock);
    }
    ctx->regCount.store(0);
    ctx->handlerCount = 0;
    ctx->head = nullptr;
    ctx->table = nullptr;
    ctx->entry = nullptr;
}

uint32_t MSG_ControlProc(void *msg)
{
    if (msg == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    auto *recv = static_cast<KAVO_MSG_Recv *>(msg);
    if (recv->totalLen < sizeof(KAVO_MSG_ControlBody)) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_INVALID, "invalid message length");
        return KAVO_MSG_ERR_INVALID;
    }
    KAVO_MSG_ControlBody body{};
    std::memcpy(&body, KAVO_MSG_BODY(recv), sizeof(body));
    char name[KAVO_MSG_NAME_LEN] = {0};
    MSG_CopyName(name, body.name);
    KAVO_MSG_ShmHead *head = MSG_MsgpContext()->head;
    if (head == nullptr) {
        return KAVO_MSG_ERR_NOT_REGISTERED;
    }
    switch (body.command) {
        case KAVO_MSG_CTRL_REGISTER:
            return MSG_NameLength(name) != 0 ? ControlRegister(head, &body, name) : KAVO_MSG_ERR_INVALID;
        case KAVO_MSG_CTRL_DEREGISTER:
        case KAVO_MSG_CTRL_DEREGISTER_ALT:
            return ControlDeregister(head, name);
        case KAVO_MSG_CTRL_STOP:
            MSG_RequestStop();
            return KAVO_MSG_OK;
        default:
            return KAVO_MSG_OK;
    }
}

uint32_t MSG_RegisterWaitMs()
{
    return g_registerWaitMs.load(std::memory_order_relaxed);
}

uint32_t MSG_PollIntervalMs()
{
    return g_pollIntervalMs.load(std::memory_order_relaxed);
}

extern "C" {

void KAVO_MSG_SetTiming(const KAVO_MSG_Timing *timing)
{
    g_registerWaitMs.store(timing != nullptr ? timing->registerWaitMs : DEFAULT_REGISTER_WAIT_MS);
    g_pollIntervalMs.store(timing != nullptr && timing->pollIntervalMs != 0 ? timing->pollIntervalMs
                                                                             : DEFAULT_POLL_INTERVAL_MS);
}

KAVO_MSG_ERR KAVO_MSG_Init(const char *name, uint32_t queueBytes, uint32_t msgCount)
{
    if (name == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    if (MSG_NameLength(name) == 0) {
        return KAVO_MSG_ERR_INVALID;
    }
    const bool wantQueue = (queueBytes != 0 && msgCount != 0);
    KAVO_MSG_ShmHead *head = nullptr;
    bool registered = false;

    g_processLock.lock();
    AppRecord *rec = FindRecordLocked(name);
    if (rec != nullptr && rec->ctx.regCount.load() > 0) {
        registered = true;
        rec->ctx.pid = static_cast<uint32_t>(KAVO_GetPid());
        head = rec->ctx.head;
        bool hasQueue = false;
        (void)KAVO_MutexLock(&head->tableLock);
        // A context whose entry was given to another name is stale.
        bool stale = !MSG_NameEquals(rec->ctx.entry->name, name);
        hasQueue = rec->ctx.entry->queueId != -1;
        (void)KAVO_MutexUnlock(&head->tableLock);
        if (stale) {
            UnlinkRecordLocked(rec);
            MSG_ContextClear(&rec->ctx);
            FreeRecord(rec);
            registered = false;
            head = nullptr;
        } else if (hasQueue || !wantQueue) {
            rec->ctx.regCount.fetch_add(1);
            g_processLock.unlock();
            return KAVO_MSG_OK;
        }
    }
    g_processLock.unlock();

    if (!registered) {
        KAVO_MSG_ERR ret = MSG_GetShmHead(&head);
        if (ret != KAVO_MSG_OK) {
            return ret;
        }
        if (TableHasName(head, name)) {
            (void)KAVO_ShmDt(head);
            MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_APP_EXISTS, "appname is existed");
            return KAVO_MSG_ERR_APP_EXISTS;
        }
    }

    if (SendControl(head, KAVO_MSG_CTRL_REGISTER, name, queueBytes, msgCount) != 0) {
        if (!registered) {
            (void)KAVO_ShmDt(head);
        }
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_QUEUE_SEND, "msgsnd failed!\n");
        return KAVO_MSG_ERR_QUEUE_SEND;
    }

    KAVO_MSG_AppEntry *entry = nullptr;
    bool complete = PollTable([&]() {
        entry = CompleteEntry(head, name, wantQueue);
        return entry != nullptr;
    });
    if (!complete) {
        if (!registered) {
            (void)SendControl(head, KAVO_MSG_CTRL_DEREGISTER, name, 0, 0);
            (void)KAVO_ShmDt(head);
        }
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_QUEUE_CREATE, "time is out,fail to creat queue");
        return KAVO_MSG_ERR_QUEUE_CREATE;
    }

    g_processLock.lock();
    rec = FindRecordLocked(name);
    if (rec != nullptr && rec->ctx.regCount.load() > 0) {
        // Registered before this call, or by another thread meanwhile.
        rec->ctx.regCount.fetch_add(1);
        g_processLock.unlock();
        if (!registered) {
            (void)KAVO_ShmDt(head);
        }
        return KAVO_MSG_OK;
    }
    rec = NewRecord(name);
    if (rec == nullptr) {
        g_processLock.unlock();
        (void)SendControl(head, KAVO_MSG_CTRL_DEREGISTER, name, 0, 0);
        (void)KAVO_ShmDt(head);
        return 1;
    }
    KAVO_MSG_ERR ret = MSG_ContextSetup(&rec->ctx, head, entry);
    if (ret != KAVO_MSG_OK) {
        g_processLock.unlock();
        FreeRecord(rec);
        (void)SendControl(head, KAVO_MSG_CTRL_DEREGISTER, name, 0, 0);
        (void)KAVO_ShmDt(head);
        if (ret != KAVO_MSG_ERR_NO_MEMORY) {
            MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_CONTEXT, "fail to init global data of process");
            ret = KAVO_MSG_ERR_CONTEXT;
        }
        return ret;
    }
    rec->ctx.pid = static_cast<uint32_t>(KAVO_GetPid());
    rec->ctx.regCount.store(1);
    LinkRecordLocked(rec);
    g_processLock.unlock();
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR KAVO_MSG_UnInit(const char *name)
{
    if (name == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    g_processLock.lock();
    AppRecord *rec = FindRecordLocked(name);
    if (rec == nullptr) {
        g_processLock.unlock();
        return KAVO_MSG_ERR_NO_APP;
    }
    if (rec->ctx.regCount.load() == 0) {
        g_processLock.unlock();
        return KAVO_MSG_ERR_NOT_REGISTERED;
    }
    if (rec->ctx.regCount.fetch_sub(1) > 1) {
        g_processLock.unlock();
        return KAVO_MSG_OK;
    }
    g_processLock.unlock();

    KAVO_MSG_ShmHead *head = rec->ctx.head;
    char entryName[KAVO_MSG_NAME_LEN] = {0};
    (void)KAVO_MutexLock(&head->tableLock);
    MSG_CopyName(entryName, rec->ctx.entry->name);
    (void)KAVO_MutexUnlock(&head->tableLock);
    if (SendControl(head, KAVO_MSG_CTRL_DEREGISTER, entryName, 0, 0) != 0) {
        MSG_REPORT(KAVO_MSG_LOG_WARN, KAVO_MSG_ERR_QUEUE_SEND, "fail to send message of destruction");
    }
    bool gone = PollTable([&]() { return !TableHasName(head, entryName); });
    if (!gone) {
        MSG_REPORT(KAVO_MSG_LOG_WARN, KAVO_MSG_ERR_MSGP_QUEUE, "fail to deal with  message of destruction");
    }
    if (KAVO_ShmDt(head) != 0) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_SHM_DETACH, "fail to deal with MUnMap");
    }
    g_processLock.lock();
    UnlinkRecordLocked(rec);
    g_processLock.unlock();
    MSG_ContextClear(&rec->ctx);
    FreeRecord(rec);
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR KAVO_MSG_RegisterMIDByName(const char *name, uint32_t mid, KAVO_MSG_ProcFunc callback)
{
    if (name == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    KAVO_MSG_AppContext *ctx = nullptr;
    KAVO_MSG_ERR ret = RegisteredContext(name, &ctx);
    if (ret != KAVO_MSG_OK) {
        return ret;
    }
    if (callback == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    if (mid > KAVO_MSG_MAX_MID) {
        return KAVO_MSG_ERR_INVALID;
    }
    (void)KAVO_MutexLock(&ctx->lock);
    int32_t *mids = ctx->entry->mids;
    int32_t freeSlot = -1;
    for (uint32_t slot = 0; slot < KAVO_MSG_MID_COUNT; ++slot) {
        if (mids[slot] == static_cast<int32_t>(mid)) {
            ctx->handlers[slot] = callback;
            (void)KAVO_MutexUnlock(&ctx->lock);
            return KAVO_MSG_OK;
        }
        // Slot 0 holds the default handler and takes only MID 0.
        if (mids[slot] == -1 && freeSlot < 0 && (slot != 0 || mid == 0)) {
            freeSlot = static_cast<int32_t>(slot);
        }
    }
    if (freeSlot < 0) {
        (void)KAVO_MutexUnlock(&ctx->lock);
        MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_HANDLER_FULL, "fail to find idle block");
        return KAVO_MSG_ERR_HANDLER_FULL;
    }
    mids[freeSlot] = static_cast<int32_t>(mid);
    ctx->handlers[freeSlot] = callback;
    ctx->handlerCount++;
    (void)KAVO_MutexUnlock(&ctx->lock);
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR KAVO_MSG_UnRegMIDByName(const char *name, uint32_t mid)
{
    if (name == nullptr) {
        return KAVO_MSG_ERR_NOT_REGISTERED;
    }
    KAVO_MSG_AppContext *ctx = nullptr;
    KAVO_MSG_ERR ret = RegisteredContext(name, &ctx);
    if (ret != KAVO_MSG_OK) {
        return ret;
    }
    if (mid > KAVO_MSG_MAX_MID) {
        return KAVO_MSG_ERR_INVALID;
    }
    (void)KAVO_MutexLock(&ctx->lock);
    int32_t *mids = ctx->entry->mids;
    for (uint32_t slot = 0; slot < KAVO_MSG_MID_COUNT; ++slot) {
        if (mids[slot] == static_cast<int32_t>(mid)) {
            mids[slot] = -1;
            ctx->handlers[slot] = nullptr;
            ctx->handlerCount--;
            (void)KAVO_MutexUnlock(&ctx->lock);
            return KAVO_MSG_OK;
        }
    }
    (void)KAVO_MutexUnlock(&ctx->lock);
    MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_MID_NOT_FOUND, "cann't find the ulMID in the shared memory");
    return KAVO_MSG_ERR_MID_NOT_FOUND;
}

}  // extern "C"
