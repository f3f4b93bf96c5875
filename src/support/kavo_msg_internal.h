// Internal structures of the message bus shared by its registry, sender,
// receiver, message process and monitor. C++ only.
#ifndef DODADA_SUPPORT_KAVO_MSG_INTERNAL_H
#define DODADA_SUPPORT_KAVO_MSG_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include "support/kavo_msg.h"
#include "support/kavo_msg_queue.h"
#include "support/kavo_sync.h"

// Build-time configuration of the bus.
struct KAVO_MSG_Config {
    uint32_t appCount;          // entries of the application table
    uint32_t midsPerApp;        // handler slots of every application
    uint32_t groupCount;        // reserved
    uint32_t subscriptionCount; // reserved
    uint32_t linkCount;         // reserved
    uint32_t msgpQueueBytes;    // byte quota of the "msg" queue
    uint32_t msgpMsgCount;      // recorded in the "msg" entry
    uint32_t aliasCount;        // reserved
    uint32_t namesPerAlias;     // reserved
    uint32_t monitorPeriodMs;   // ms between queue checks (at least 15000)
};

extern const KAVO_MSG_Config g_kavoMsgConfig;

constexpr uint32_t KAVO_MSG_APP_COUNT = 16;
constexpr uint32_t KAVO_MSG_MID_COUNT = 16;
constexpr uint32_t KAVO_MSG_MAX_NAME = KAVO_MSG_NAME_LEN - 1;
constexpr uint32_t KAVO_MSG_MAX_MID = 0xFFFF;
constexpr uint32_t KAVO_MSG_THREAD_MOD = 65535;
// A receive buffer holds the largest queued message: type field, header,
// one fragment.
constexpr uint32_t KAVO_MSG_RECV_BUF_SIZE = KAVO_MSG_FRAGMENT_SIZE + sizeof(KAVO_MSG_Head);
constexpr uint32_t KAVO_MSG_MAX_QUEUE_LEN = KAVO_MSG_FRAGMENT_SIZE + KAVO_MSG_HEAD_AFTER_TYPE;

// Queue types.
constexpr int32_t KAVO_MSG_TYPE_SYNC_REQ = 1;
constexpr int32_t KAVO_MSG_TYPE_CONTROL = 2;
constexpr int32_t KAVO_MSG_TYPE_RANGE = -5; // ranged receive of the owning thread

inline int32_t MSG_RespType(uint32_t thread)
{
    return static_cast<int32_t>(thread * 4U + 6U);
}

inline int32_t MSG_AckType(uint32_t thread)
{
    return static_cast<int32_t>(thread * 4U + 7U);
}

// Application entry of the head's table.
struct KAVO_MSG_AppEntry {
    char name[KAVO_MSG_NAME_LEN]; // empty: free entry
    uint32_t flags;               // reserved
    int32_t queueId;              // -1: no queue
    uint32_t midCapacity;         // 16 once registered, 0 when free
    uint32_t queueBytes;          // byte quota asked at registration
    uint32_t msgCount;            // message count asked at registration (recorded only)
    int32_t mids[KAVO_MSG_MID_COUNT]; // -1: free handler slot
    char aliasName[KAVO_MSG_NAME_LEN]; // reserved
};

// The head: the registry block, created by the message process inside the
// segment. The application table is written only by the message process,
// under the table lock; readers copy what they need under the same lock.
struct KAVO_MSG_ShmHead {
    uint32_t totalSize;
    uint32_t appCount;
    uint32_t midsPerApp;
    uint32_t seq;         // sequence counter, stepped atomically
    KAVO_Mutex tableLock;
    KAVO_MSG_AppEntry apps[KAVO_MSG_APP_COUNT];
};

// Process-side context of a registered application.
struct KAVO_MSG_AppContext {
    std::atomic<uint32_t> regCount; // nested registrations; 0: not registered
    uint32_t pid;
    KAVO_Mutex lock; // guards the entry's MID array and the handler array
    uint32_t handlerCount;
    KAVO_MSG_ShmHead *head;
    KAVO_MSG_AppEntry *table;
    KAVO_MSG_AppEntry *entry;
    KAVO_MSG_ProcFunc *handlers; // one per MID slot; slot 0 is the default
};

// Control message body.
struct KAVO_MSG_ControlBody {
    uint32_t command;
    char name[KAVO_MSG_NAME_LEN];
    uint32_t queueBytes;
    uint32_t msgCount;
};

constexpr uint32_t KAVO_MSG_CTRL_REGISTER = 0;
constexpr uint32_t KAVO_MSG_CTRL_DEREGISTER = 2;
constexpr uint32_t KAVO_MSG_CTRL_DEREGISTER_ALT = 0x20000;
constexpr uint32_t KAVO_MSG_CTRL_STOP = 0x10000;
// Queue length of a control message: header after the type field + body.
constexpr uint32_t KAVO_MSG_CTRL_QUEUE_LEN = KAVO_MSG_HEAD_AFTER_TYPE + sizeof(KAVO_MSG_ControlBody);

// --- Names -----------------------------------------------------------------

// Length of a valid name (1 to 11 characters), or 0 when it is invalid.
uint32_t MSG_NameLength(const char *name);
// Copies at most 11 characters into the 12-byte field dest, the rest of
// which is zero. Inline, as MSG_NameEquals: every message copies and
// compares names several times, and names are a few characters long.
inline void MSG_CopyName(char *dest, const char *name)
{
    std::memset(dest, 0, KAVO_MSG_NAME_LEN);
    if (name != nullptr) {
        for (uint32_t i = 0; i < KAVO_MSG_MAX_NAME && name[i] != '\0'; ++i) {
            dest[i] = name[i];
        }
    }
}

// Whether the names agree in their first 12 characters, up to the end of
// either (strncmp over 12 characters).
inline bool MSG_NameEquals(const char *stored, const char *name)
{
    for (uint32_t i = 0; i < KAVO_MSG_NAME_LEN; ++i) {
        if (stored[i] != name[i]) {
            return false;
        }
        if (stored[i] == '\0') {
            return true;
        }
    }
    return true;
}

// --- Registry (kavo_msg_registry.cpp) --------------------------------------

// The message process's context (kept outside the process-side list).
KAVO_MSG_AppContext *MSG_MsgpContext();
// Context of an application of this process by name ("msg": the message
// process's); null when there is none.
KAVO_MSG_AppContext *MSG_FindContext(const char *name);
// Context of the earliest registration still in the list; null when none.
KAVO_MSG_AppContext *MSG_EarliestContext();
// The context a send goes out from: the named application's, or (with
// fallback) the earliest registration's. Found and checked for registration
// under the process lock, since the last KAVO_MSG_UnInit of an application
// frees its record once it is out of the list. KAVO_MSG_ERR_NO_APP or
// KAVO_MSG_ERR_NOT_REGISTERED when it cannot send.
KAVO_MSG_ERR MSG_SourceContext(const char *name, bool fallback, KAVO_MSG_AppContext **ctx);
// Where a send from srcApp to dstApp goes: the name it is sent in (srcApp,
// or the earliest registration's when srcApp is not an application of this
// process; source holds KAVO_MSG_NAME_LEN bytes) and the destination's
// queue. The source's record is read under the process lock, so an
// application's last KAVO_MSG_UnInit cannot free it meanwhile.
// KAVO_MSG_ERR_NO_APP or KAVO_MSG_ERR_NO_DEST when there is no route.
KAVO_MSG_ERR MSG_SendRoute(const char *srcApp, const char *dstApp, char *source, int32_t *queueId);
// Attaches the head; KAVO_MSG_ERR codes.
KAVO_MSG_ERR MSG_GetShmHead(KAVO_MSG_ShmHead **head);
// Queue id of the application entry with the name: true when the entry
// exists (queueId then -1 or the queue).
bool MSG_FindEntryQueue(KAVO_MSG_ShmHead *head, const char *name, int32_t *queueId);
// Sends a control message from name (also the body's name) to the message
// process's queue queueId; 0 or -1.
int32_t MSG_SendControl(int32_t queueId, uint32_t command, const char *name, uint32_t queueBytes,
                        uint32_t msgCount);
// Sets up a context for an entry of the head (lock, handler array).
KAVO_MSG_ERR MSG_ContextSetup(KAVO_MSG_AppContext *ctx, KAVO_MSG_ShmHead *head, KAVO_MSG_AppEntry *entry);
void MSG_ContextClear(KAVO_MSG_AppContext *ctx);
// Handler of MID 0 of "msg": register, deregister and stop commands.
uint32_t MSG_ControlProc(void *msg);

// --- Sending and receiving (kavo_msg_send.cpp) ------------------------------

// Next sequence number (0 when no head is reachable).
uint32_t MSG_NextSeq();
// The calling thread's value in message headers and reply types.
uint32_t MSG_ThreadValue();
// Runs the handler of a complete message.
KAVO_MSG_ERR MSG_Dispatch(KAVO_MSG_Head *msg, KAVO_MSG_AppContext *receiver);

// --- Reassembly (kavo_msg_reassembly.cpp) ------------------------------------

// Adds a fragment (as received: header and fragLen body bytes) to its
// partial message. Returns 0 with *complete set to a message buffer of
// totalLen + 64 bytes (owned by the caller) when the body is whole, 0 with
// *complete null while bytes are still missing, or an error code.
KAVO_MSG_ERR MSG_Reassemble(const KAVO_MSG_Head *fragment, uint32_t fragLen, KAVO_MSG_Head **complete);
// Frees every partial message.
void MSG_ReassemblyClear();
// Wipes and frees a message buffer of totalLen + 64 bytes.
void MSG_FreeWhole(KAVO_MSG_Head *msg);

// --- Message process and monitor (kavo_msgp.cpp, kavo_msg_monitor.cpp) ------

void MSG_RequestStop();

uint32_t msg_MonitorMsgQInit();
KAVO_MSG_ERR msg_MonitorAdd(int32_t queueId, const char *name);
KAVO_MSG_ERR msg_MonitorRemove(int32_t queueId);
void msg_MonitorShutdown();
// One check of every monitored queue (the timer's work).
void msg_MonitorCheck();
// The period the monitor timer runs with.
uint32_t msg_MonitorPeriodMs(uint32_t configured);

// --- Timing -------------------------------------------------------------------

uint32_t MSG_RegisterWaitMs();
uint32_t MSG_PollIntervalMs();

#endif
