// Request tracking of a signalling connection: every sent request that
// expects a RESPONSE waits in the connection's pending list until its
// response arrives or its tick budget runs out. A repeating 500 ms timer ages
// every pending request by one tick, resends the retryable kinds from their
// stored copy and reports each request that used up its budget.
#include <cstring>

#include "signalling/rtc_adapter.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_adapter_send.h"
#include "signalling/rtc_addr_mask.h"
#include "signalling/rtc_sig_parse.h"
#include "signalling/rtc_signal_request.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// One tick. The timer is per connection, not per request, so a new request sees its first tick
// anywhere from 0 to 500 ms after it is queued. A budget of 10 is reported on the 11th tick, after
// about 5 to 5.5 seconds.
constexpr uint32_t kCheckPeriodMs = 500;
// With a budget of 18, the tick counts 6, 12 and 18 would each be due for a resend. The limit of
// two stops the one at 18, so a retryable request goes out at most three times: the first send,
// then after about 3 and 6 seconds.
constexpr int32_t kRetryCount = 2;
constexpr int32_t kRetryEveryTicks = 6;
// Bytes allocated beyond the text length. They hold the terminator and leave room for masks that
// are longer than the values they replace.
constexpr uint32_t kMaskSlack = 200;

// The largest tick count a request of each kind may reach before it is
// reported. UPDATE_PUBLISH and STOP_PUBLISH (budget 0) are reported at the
// first tick after they were queued.
constexpr int32_t kTickBudget[RTC_SIGNAL_MSG_TYPE_BUTT] = {
    18,  // JOIN_ROOM
    10,  // SWITCH_ROLE
    9,   // PING
    4,   // BYE
    0,   // RESPONSE (never queued)
    10,  // APP_DATA
    10,  // GET_ROOM_USERINFO
    10,  // PUSH_STREAM_RESULT
    10,  // STOP_PUSH_STREAM
    10,  // PUSH_STREAM_RES_ALL
    18,  // SUBS_STREAM
    18,  // CANCEL_SUBS_STREAM
    10,  // CHANGE_STREAM_STATUS
    10,  // WATCH_STREAM_NOTIFY (the reply is never queued)
    10,  // NOTIFY_STATUS
    10,  // DISCONNECT_NOTIFY
    10,  // RECONNECT_NOTIFY
    10,  // PUSH_STREAM_NOTIFY
    10,  // STOP_PUSH_STREAM_NOTIFY
    10,  // CHANGE_STREAM_STATUS_NOTIFY
    10,  // APP_DATA_NOTIFY
    10,  // EXIT_ROOM
    10,  // NOTIFY_CONFIG
    10,  // AUDIO_POLICY
    10,  // KICK_ROOM
    10,  // START_PUBLISH
    0,   // UPDATE_PUBLISH
    0,   // STOP_PUBLISH
    0,   // PUBLISH_STATUS_NOTIFY
    0,   // UPDATE_USERNAME
    0,   // UPLOAD_LOG_NOTIFY
    0,   // ROOM_CAPACITY
};

// A kind outside the table gets budget 0 instead of an out-of-range read, so such a request is
// reported at its first tick.
int32_t TickBudget(uint32_t kind)
{
    return (kind < RTC_SIGNAL_MSG_TYPE_BUTT) ? kTickBudget[kind] : 0;
}

// Decides both whether a copy of the text is kept and whether resends are granted. A kind added
// here also needs a budget of at least 6 in the table, or it times out before its first resend is
// due.
bool IsRetryable(uint32_t kind)
{
    return kind == RTC_SIGNAL_JOIN_ROOM || kind == RTC_SIGNAL_SUBS_STREAM || kind == RTC_SIGNAL_CANCEL_SUBS_STREAM;
}

// Logs a resent text with key values, the local address and user values
// masked; a text that cannot be masked is not logged.
void LogRetryContent(const RtcAdaptRequestNode *node)
{
    // Receives a separately allocated copy, which this function frees at the end. The masking
    // works on that copy, so node->body stays intact for the resend.
    char *masked = nullptr;
    int32_t maskedLen = 0;
    if (RTC_TRANS_Replace_ipaddr_str(node->body, &masked, &maskedLen) != 0 || masked == nullptr) {
        RTC_LOG_DBG("[signal]retry content of %s not logged", node->requestId);
        return;
    }
    (void)RTC_TRANS_MaskKeyValue(masked, "\"key\":", "\n", 0);
    (void)RTC_TRANS_MaskKeyValue(masked, "\\\"key\\\"", "\\n", 0);
    (void)RTC_TRANS_MaskKeyValue(masked, "\"authorization\":", "\n", 0);
    const size_t length = strlen(masked);
    // A length so large that adding the slack would wrap gives size 0. Nothing is then allocated,
    // ok becomes false and only the request id is logged.
    const uint32_t size = (length < UINT32_MAX - kMaskSlack) ? static_cast<uint32_t>(length) + kMaskSlack : 0U;
    char *filtered = (size != 0) ? static_cast<char *>(KAVO_MALLOC_ZERO(size)) : nullptr;
    char *work = (size != 0) ? static_cast<char *>(KAVO_MALLOC_ZERO(size)) : nullptr;
    bool ok = filtered != nullptr && work != nullptr && strcpy_s(work, size, masked) == 0;
    static const char *const kUserKeys[] = {"nickname", "pUserId", "userId"};
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    // Each pass filters work into filtered and copies the result back, so the next key starts from
    // text that is already masked. The first failure ends the loop and suppresses the whole text,
    // because a partly masked one could still show user values.
    for (const char *key : kUserKeys) {
        if (!ok) {
            break;
        }
        if (strstr(work, key) == nullptr) {
            continue;
        }
        ok = hooks->filterUserInfo(work, static_cast<uint32_t>(strlen(work)), key, static_cast<uint32_t>(strlen(key)),
                                   filtered, size) == 0 &&
             strcpy_s(work, size, filtered) == 0;
    }
    if (ok) {
        RTC_LOG_DBG("[signal]retry content : %s", work);
    } else {
        RTC_LOG_DBG("[signal]retry content of %s not logged", node->requestId);
    }
    KAVO_FREE(filtered);
    KAVO_FREE(work);
    KAVO_FREE(masked);
}

}  // namespace

extern "C" {

// Creates and starts the periodic timer of the connection. Returns 0 on success, 1 for a null
// connection, an existing timer or a failed creation, and otherwise the timer's own start error.
uint32_t RtcAdapterStartCheckRequestTimeOutTimer(RtcConnectInst *conn)
{
    if (conn == nullptr) {
        return 1;
    }
    if (conn->checkRequestTimer != nullptr || conn->checkRequestStarted != 0) {
        RTC_LOG_INF("check request timer is already start, hTimer:0x%x, bStart:%d",
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(conn->checkRequestTimer)),
                    static_cast<int>(conn->checkRequestStarted));
        return 1;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    conn->checkRequestTimer = hooks->createRelTimer(RtcAdapterCheckRequestTimerCallBack, KAVO_TIMER_PERIODIC,
                                                    static_cast<uint32_t>(__LINE__), __FILE__);
    if (conn->checkRequestTimer == nullptr) {
        RTC_LOG_ERR("check request timer start failed ret:%d hTimer:0x%x", 1, 0U);
        return 1;
    }
    // The timer carries the signal link id, not the connection pointer. The tick handler looks the
    // connection up again, so a tick that arrives after the connection is gone finds nothing
    // instead of using a stale pointer.
    const int32_t ret = hooks->startRelTimer(conn->checkRequestTimer, kCheckPeriodMs, RtcConnectGetSignalLinkId(conn));
    if (ret != 0) {
        RTC_LOG_ERR("check request timer start failed ret:%d hTimer:0x%x", ret,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(conn->checkRequestTimer)));
        return static_cast<uint32_t>(ret);
    }
    conn->checkRequestStarted = 1;
    RTC_LOG_INF("[signal]check request timer start success hTimer:0x%x",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(conn->checkRequestTimer)));
    return 0;
}

// Stops the timer, then frees it. Returns 1 if there is no running timer, so a second call after a
// successful stop also returns 1.
uint32_t RtcAdapterStopCheckRequestTimeOutTimer(RtcConnectInst *conn)
{
    if (conn == nullptr) {
        return 1;
    }
    if (conn->checkRequestTimer == nullptr || conn->checkRequestStarted == 0) {
        RTC_LOG_INF("check request timer is no start, hTimer:0x%x, bStart:%d",
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(conn->checkRequestTimer)),
                    static_cast<int>(conn->checkRequestStarted));
        return 1;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    int32_t ret = hooks->stopRelTimer(conn->checkRequestTimer, nullptr, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR(" check request timer stop failed ret:%d hTimer:0x%x", ret,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(conn->checkRequestTimer)));
        return static_cast<uint32_t>(ret);
    }
    ret = hooks->freeRelTimer(conn->checkRequestTimer);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_FreeRelTimer(%p) fail, ret:%u", static_cast<void *>(conn->checkRequestTimer),
                    static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    RTC_LOG_INF("[signal]check request timer stop success hTimer:0x%x",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(conn->checkRequestTimer)));
    // Cleared only after both the stop and the free succeeded, and after the log line above has
    // used the handle. Start refuses to run while either field is set.
    conn->checkRequestTimer = nullptr;
    conn->checkRequestStarted = 0;
    return 0;
}

// Does no list work itself: it only posts a check-request message with the link id. The ageing
// happens in RtcAdaptCheckRequestTimerDeal.
void RtcAdapterCheckRequestTimerCallBack(uint64_t param)
{
    RtcAdapterTimerMsgNotifyFunc notify = RtcAdapterGetTimerMsgNotify();
    if (notify != nullptr) {
        (void)notify(RTC_SIGNAL_TIMER_MSG_VALUE, static_cast<uint32_t>(param), RTC_SIGNAL_TIMER_CHECK_REQUEST);
    }
}

// Queues a sent request at the tail of the pending list. Nothing is returned: on failure the
// request is only logged and stays untracked, so it never times out and its response is answered
// with RTC_SIG_ERR_NO_REQUEST. Duplicate ids are not rejected.
void RtcAdapterRequestListAddNode(RtcConnectInst *conn, uint32_t kind, const char *requestId,
                                  uint32_t requestIdLength, const char *text, uint32_t length)
{
    if (conn == nullptr || requestId == nullptr) {
        RTC_LOG_ERR("param is null");
        return;
    }
    // Zeroed memory matters here: count starts at 0, and a kind that is not retryable keeps
    // retryLeft 0 and a null body, which keeps it out of the resend path.
    auto *node = static_cast<RtcAdaptRequestNode *>(KAVO_MALLOC_ZERO(sizeof(RtcAdaptRequestNode)));
    if (node == nullptr) {
        RTC_LOG_ERR("malloc failed!");
        return;
    }
    node->kind = kind;
    if (strncpy_s(node->requestId, sizeof(node->requestId), requestId, requestIdLength) != 0) {
        KAVO_FREE(node);
        RTC_LOG_ERR("requestId strncpy_s failed!");
        return;
    }
    if (IsRetryable(kind)) {
        // UINT32_MAX is refused because length + 1 would wrap to 0 and allocate too little for the
        // copy.
        if (text == nullptr || length == UINT32_MAX) {
            KAVO_FREE(node);
            RTC_LOG_ERR("malloc failed! size:%u", length);
            return;
        }
        node->retryLeft = kRetryCount;
        node->bodyLen = length;
        // The extra zero byte terminates the copy, since the masking for the log takes the body as
        // a C string without a length. A length of 0 gives an empty string and skips the copy.
        node->body = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1U));
        if (node->body == nullptr) {
            KAVO_FREE(node);
            RTC_LOG_ERR("malloc failed! size:%u", length + 1U);
            return;
        }
        if (length > 0 && memcpy_s(node->body, length + 1U, text, length) != 0) {
            KAVO_FREE(node->body);
            KAVO_FREE(node);
            RTC_LOG_ERR("memcpy_s failed! bodySize:%u", length);
            return;
        }
    }
    // A null next pointer means the head was never initialised. It is set up on first use, and the
    // tick and response handlers treat that state as an empty list.
    if (conn->requestList.next == nullptr) {
        RtcAdaptListInit(&conn->requestList);
    }
    RtcAdaptListAppend(&conn->requestList, &node->link);
}

// Resends the stored text and returns the transport's result. The attempt is used up and its bytes
// are counted before the send, so a failed send costs a retry as well. A node without a stored
// body returns 1.
uint32_t RtcAdapterRequestTimeoutRetry(RtcConnectInst *conn, RtcAdaptRequestNode *node)
{
    if (conn == nullptr || node == nullptr || node->body == nullptr) {
        return 1;
    }
    node->retryLeft -= 1;
    conn->bytesSent += node->bodyLen;
    LogRetryContent(node);
    const uint32_t ret = RtcAdapterGetHooks()->transSendMsg(conn->transLinkId, node->body, node->bodyLen);
    RtcAdapterTrackSendSignal(node->requestId, node->kind, node->body, ret, 0);
    return ret;
}

// Ages the requests of one connection by one tick. JOIN_ROOM, budget 18: ticks 1 to 18 raise
// count, with resends at 6 and 12, and tick 19 reports and removes it. Returns 0 in every case,
// also for an unknown link.
uint32_t RtcAdaptCheckRequestTimerDeal(uint32_t signalLinkId)
{
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    if (conn == nullptr) {
        RTC_LOG_WARN("can not find connInst by signalLinkId %u", signalLinkId);
        return 0;
    }
    RtcAdaptListLink *head = &conn->requestList;
    if (head->next == nullptr) {
        return 0;
    }
    for (RtcAdaptListLink *link = head->next; link != head;) {
        // Read up front because the current node may be unlinked and freed below.
        RtcAdaptListLink *next = link->next;
        RtcAdaptRequestNode *node = RtcAdaptRequestNodeOf(link);
        if (node->count < TickBudget(node->kind)) {
            node->count += 1;
            // The result of the resend is ignored: a failed send simply waits for the next
            // multiple of 6 or for the end of the budget.
            if (node->retryLeft > 0 && node->count % kRetryEveryTicks == 0) {
                (void)RtcAdapterRequestTimeoutRetry(conn, node);
                RTC_LOG_INF("[signal]requestid:%s is retry send, requestNode->count:%d", node->requestId, node->count);
            } else {
                RTC_LOG_INF("[signal]requestid:%s wait response, requestNode->count:%d", node->requestId,
                            node->count);
            }
            link = next;
            continue;
        }
        RTC_LOG_ERR("[signal]requestid:%s is time out, requestNode->count:%d", node->requestId, node->count);
        RtcAdapterServiceMsgNotifyFunc notify = RtcAdapterGetServiceMsgNotify();
        if (notify != nullptr) {
            // The room service may log the link out from within the call,
            // which frees this node: it gets a copy of the request id.
            char requestId[RTC_CONN_REQUEST_ID_LEN] = {0};
            (void)memcpy_s(requestId, sizeof(requestId), node->requestId, sizeof(node->requestId));
            // Guarantees termination whatever the node held, as the strlen below depends on it.
            // The length handed over includes the terminator, so "abc" is passed as 4.
            requestId[sizeof(requestId) - 1] = '\0';
            const uint32_t kind = node->kind;
            (void)notify(RTC_ADAPT_CATEGORY_TIMEOUT, signalLinkId, kind, requestId,
                         static_cast<uint32_t>(strlen(requestId)) + 1U);
            // If the link no longer leads to the same connection, conn, node and the saved next
            // pointer may all be freed, so the walk ends without touching them.
            if (RtcConnectFindBySignalLinkId(signalLinkId) != conn) {
                RTC_LOG_WARN("can not find connInst by signalLinkId %u", signalLinkId);
                return 0;
            }
        }
        // Reached also when no callback is registered; the request is then dropped with only the
        // log line. During the callback the node is still in the list.
        RtcAdaptListRemove(link);
        RtcAdaptRequestNodeFree(node);
        link = next;
    }
    return 0;
}

// Matches a response to its pending request and removes it, which ends its ageing and resends. The
// caller gets the kind, needed to interpret the response. A null argument or unknown link returns
// 1.
uint32_t RtcAdapterCheckResponse(uint32_t signalLinkId, const char *requestId, uint32_t *kind)
{
    // Set before any check, so every failure leaves the caller with the invalid kind BUTT rather
    // than an old value.
    if (kind != nullptr) {
        *kind = RTC_SIGNAL_MSG_TYPE_BUTT;
    }
    if (requestId == nullptr || kind == nullptr) {
        RTC_LOG_ERR("requestid is null");
        return 1;
    }
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    if (conn == nullptr) {
        RTC_LOG_ERR("can not find connInst by signalLinkId %u", signalLinkId);
        return 1;
    }
    RtcAdaptListLink *head = &conn->requestList;
    bool found = false;
    if (head->next != nullptr) {
        for (RtcAdaptListLink *link = head->next; link != head;) {
            RtcAdaptListLink *next = link->next;
            RtcAdaptRequestNode *node = RtcAdaptRequestNodeOf(link);
            if (strcmp(node->requestId, requestId) == 0) {
                *kind = node->kind;
                RtcAdaptListRemove(link);
                RtcAdaptRequestNodeFree(node);
                // The walk goes on after a match, so all nodes with the same id are removed and
                // kind is that of the last one.
                found = true;
            }
            link = next;
        }
    }
    // Also the outcome for a late response, whose request has already timed out and left the list,
    // and for a repeated one.
    if (!found) {
        RTC_LOG_WARN("no find, requestId = %s", requestId);
        return RTC_SIG_ERR_NO_REQUEST;
    }
    return 0;
}

}  // extern "C"
