// Sending and receiving on the message bus: the fragmenting sender, the
// asynchronous and synchronous sends, responses, and the receive loop step
// that reassembles long messages and runs the handler of the message's MID.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/kavo_errno.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg_internal.h"
#include "support/kavo_msg_log.h"
#include "support/kavo_thread.h"
#include "support/securec.h"

namespace {

constexpr size_t FLAGS_OFFSET = offsetof(KAVO_MSG_Head, flags);
static_assert(sizeof(KAVO_MSG_Head) == 64, "bus message header is 64 bytes");
static_assert(FLAGS_OFFSET == 24, "flags field at offset 24");
static_assert(sizeof(KAVO_MSG_Recv) == KAVO_MSG_RECV_HEAD_SIZE, "body 40 bytes after the flags field");
// An acknowledgement: the request's header after the type field plus the
// dispatch result.
constexpr uint32_t ACK_QUEUE_LEN = KAVO_MSG_HEAD_AFTER_TYPE + sizeof(uint32_t);
constexpr uint32_t TIMEOUT_MASK = 0x7FFFFFFFU;
// Pieces of a long message queued under one look-up of the queue.
constexpr uint32_t SERIES_PIECES = 8;

KAVO_MSG_Head *HeadOf(void *recv)
{
    return reinterpret_cast<KAVO_MSG_Head *>(static_cast<uint8_t *>(recv) - FLAGS_OFFSET);
}

uint8_t *BodyOf(KAVO_MSG_Head *msg)
{
    return reinterpret_cast<uint8_t *>(msg + 1);
}

void FreeBuffer(void *buffer, uint32_t size)
{
    if (buffer != nullptr) {
        if (size > 0) {
            (void)memset_s(buffer, size, 0, size);
        }
        KAVO_FREE(buffer);
    }
}

// Queue id of a context's own entry; -1 when it has none.
int32_t ContextQueue(KAVO_MSG_AppContext *ctx)
{
    if (ctx->head == nullptr || ctx->entry == nullptr) {
        return -1;
    }
    (void)KAVO_MutexLock(&ctx->head->tableLock);
    int32_t queueId = ctx->entry->queueId;
    (void)KAVO_MutexUnlock(&ctx->head->tableLock);
    return queueId;
}

void FillHead(KAVO_MSG_Head *msg, int32_t queueType, uint32_t seq, const char *srcApp, const char *dstApp,
              uint32_t dstMid, uint32_t totalLen)
{
    msg->queueType = static_cast<uint32_t>(queueType);
    msg->seq = seq;
    msg->reserved = 0;
    MSG_CopyName(msg->srcApp, srcApp);
    MSG_CopyName(msg->dstApp, dstApp);
    msg->srcThread = MSG_ThreadValue();
    msg->dstMid = dstMid;
    msg->totalLen = totalLen;
}

// Places one response fragment in the whole response; false when it does
// not belong there.
bool PlaceFragment(KAVO_MSG_Head *whole, const KAVO_MSG_Head *fragment, uint32_t dataLen, uint32_t *missing)
{
    uint32_t total = whole->totalLen;
    if (fragment->totalLen != total || fragment->position >= total) {
        return false;
    }
    uint32_t left = total - fragment->position;
    uint32_t piece = left < KAVO_MSG_FRAGMENT_SIZE ? left : KAVO_MSG_FRAGMENT_SIZE;
    if (dataLen < KAVO_MSG_HEAD_AFTER_TYPE + piece || piece > *missing) {
        return false;
    }
    if (memcpy_s(BodyOf(whole) + fragment->position, left, fragment + 1, piece) != 0) {
        return false;
    }
    *missing -= piece;
    return true;
}

// Takes the response to the request (seq) from the requester's queue without
// waiting; null when there is none or it is incomplete.
KAVO_MSG_ERR CollectResponse(int32_t queueId, uint32_t seq, KAVO_MSG_Head **response)
{
    *response = nullptr;
    const int32_t type = MSG_RespType(MSG_ThreadValue());
    auto *buffer = static_cast<KAVO_MSG_Head *>(KAVO_MALLOC_ZERO(KAVO_MSG_RECV_BUF_SIZE));
    if (buffer == nullptr) {
        return KAVO_MSG_ERR_NO_MEMORY;
    }
    int32_t length = -1;
    for (;;) {
        length = KAVO_MsgRcv(queueId, buffer, KAVO_MSG_MAX_QUEUE_LEN, type, 0, KAVO_IPC_NOWAIT);
        if (length < 0 || buffer->seq == seq) {
            break; // a stale response of an earlier request is dropped
        }
    }
    if (length < static_cast<int32_t>(KAVO_MSG_HEAD_AFTER_TYPE)) {
        FreeBuffer(buffer, KAVO_MSG_RECV_BUF_SIZE);
        return KAVO_MSG_OK;
    }
    if (buffer->totalLen <= KAVO_MSG_FRAGMENT_SIZE) {
        *response = buffer;
        return KAVO_MSG_OK;
    }
    const uint32_t total = buffer->totalLen;
    if (total > UINT32_MAX - sizeof(KAVO_MSG_Head)) {
        FreeBuffer(buffer, KAVO_MSG_RECV_BUF_SIZE);
        return KAVO_MSG_OK;
    }
    auto *whole = static_cast<KAVO_MSG_Head *>(KAVO_MALLOC_ZERO(total + sizeof(KAVO_MSG_Head)));
    if (whole == nullptr) {
        FreeBuffer(buffer, KAVO_MSG_RECV_BUF_SIZE);
        return KAVO_MSG_ERR_NO_MEMORY;
    }
    std::memcpy(whole, buffer, sizeof(KAVO_MSG_Head));
    uint32_t missing = total;
    (void)PlaceFragment(whole, buffer, static_cast<uint32_t>(length), &missing);
    while (missing > 0) {
        length = KAVO_MsgRcv(queueId, buffer, KAVO_MSG_MAX_QUEUE_LEN, type, 0, KAVO_IPC_NOWAIT);
        if (length < 0) {
            break;
        }
        if (buffer->seq == seq) {
            (void)PlaceFragment(whole, buffer, static_cast<uint32_t>(length), &missing);
        }
    }
    FreeBuffer(buffer, KAVO_MSG_RECV_BUF_SIZE);
    if (missing > 0) {
        MSG_FreeWhole(whole);
        return KAVO_MSG_OK;
    }
    *response = whole;
    return KAVO_MSG_OK;
}

// Runs a synchronous request addressed to the sender's own application on
// the calling thread.
KAVO_MSG_ERR DispatchLocally(const void *body, uint32_t length, const char *app, uint32_t dstMid,
                             KAVO_MSG_AppContext *ctx, uint32_t *seq)
{
    if (length > UINT32_MAX - sizeof(KAVO_MSG_Head)) {
        return KAVO_MSG_ERR_INVALID;
    }
    const uint32_t size = length + static_cast<uint32_t>(sizeof(KAVO_MSG_Head));
    auto *msg = static_cast<KAVO_MSG_Head *>(KAVO_MALLOC_ZERO(size));
    if (msg == nullptr) {
        return KAVO_MSG_ERR_NO_MEMORY;
    }
    *seq = MSG_NextSeq();
    FillHead(msg, KAVO_MSG_TYPE_SYNC_REQ, *seq, app, app, dstMid, length);
    msg->flags = KAVO_MSG_FLAG_SYNC;
    (void)memcpy_s(BodyOf(msg), length, body, length);
    KAVO_MSG_ERR ret = MSG_Dispatch(msg, ctx);
    FreeBuffer(msg, size);
    return ret;
}

// Acknowledges a dispatched synchronous request to its source's queue:
// 0, or 0xFFFFFFFF when the acknowledgement could not be queued.
KAVO_MSG_ERR Acknowledge(int32_t queueId, const KAVO_MSG_Head *request, KAVO_MSG_ERR result)
{
    struct {
        KAVO_MSG_Head head;
        uint32_t result;
    } ack{};
    std::memcpy(&ack.head, request, sizeof(KAVO_MSG_Head));
    ack.head.flags |= KAVO_MSG_FLAG_ACK;
    ack.head.queueType = static_cast<uint32_t>(MSG_AckType(request->srcThread));
    ack.result = result;
    return KAVO_MsgSnd(queueId, &ack, ACK_QUEUE_LEN, 0) == 0 ? KAVO_MSG_OK : 0xFFFFFFFFU;
}

}  // namespace

uint32_t MSG_ThreadValue()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(KAVO_PthreadSelf()) % KAVO_MSG_THREAD_MOD);
}

uint32_t MSG_NextSeq()
{
    KAVO_MSG_AppContext *ctx = MSG_MsgpContext();
    if (ctx->regCount.load() == 0 || ctx->head == nullptr) {
        ctx = MSG_EarliestContext();
    }
    if (ctx == nullptr || ctx->head == nullptr) {
        return 0;
    }
    // One atomic step; the head's sequence counter is not read otherwise.
    return std::atomic_ref<uint32_t>(ctx->head->seq).fetch_add(1, std::memory_order_relaxed) + 1U;
}

KAVO_MSG_ERR MSG_Dispatch(KAVO_MSG_Head *msg, KAVO_MSG_AppContext *receiver)
{
    KAVO_MSG_AppContext *ctx = receiver;
    if (msg->dstApp[0] != '\0') {
        char name[KAVO_MSG_NAME_LEN] = {0};
        MSG_CopyName(name, msg->dstApp);
        ctx = MSG_FindContext(name);
        if (ctx == nullptr) {
            return KAVO_MSG_ERR_NULL_PTR;
        }
    }
    KAVO_MSG_ProcFunc handler = nullptr;
    if (ctx->handlers != nullptr && ctx->entry != nullptr) {
        (void)KAVO_MutexLock(&ctx->lock);
        for (uint32_t slot = 0; slot < KAVO_MSG_MID_COUNT; ++slot) {
            if (ctx->entry->mids[slot] == static_cast<int32_t>(msg->dstMid)) {
                handler = ctx->handlers[slot];
                break;
            }
        }
        if (handler == nullptr) {
            handler = ctx->handlers[0];
        }
        (void)KAVO_MutexUnlock(&ctx->lock);
    }
    if (handler == nullptr) {
        return KAVO_MSG_ERR_NO_HANDLER;
    }
    (void)handler(&msg->flags);
    return KAVO_MSG_OK;
}

void MSG_FreeWhole(KAVO_MSG_Head *msg)
{
    if (msg != nullptr) {
        FreeBuffer(msg, msg->totalLen + static_cast<uint32_t>(sizeof(KAVO_MSG_Head)));
    }
}

extern "C" {

KAVO_MSG_ERR MSG_send(const void *body, uint32_t length, const char *srcApp, uint32_t srcMid, const char *dstApp,
                      uint32_t dstMid, int32_t queueType, uint32_t sendFlags, uint32_t *seq)
{
    if (body == nullptr || srcApp == nullptr || dstApp == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    if (MSG_NameLength(srcApp) == 0 || MSG_NameLength(dstApp) == 0 || srcMid > KAVO_MSG_MAX_MID ||
        dstMid > KAVO_MSG_MAX_MID || length == 0) {
        return KAVO_MSG_ERR_INVALID;
    }
    char source[KAVO_MSG_NAME_LEN] = {0};
    int32_t queueId = -1;
    const KAVO_MSG_ERR route = MSG_SendRoute(srcApp, dstApp, source, &queueId);
    if (route != KAVO_MSG_OK) {
        return route;
    }
    KAVO_MSG_Head msg{};
    uint32_t number = 0;
    if ((sendFlags & KAVO_MSG_FLAG_USE_SEQ) != 0 && seq != nullptr) {
        number = *seq;
    } else {
        number = MSG_NextSeq();
        if (seq != nullptr) {
            *seq = number;
        }
    }
    FillHead(&msg, queueType, number, source, dstApp, dstMid, length);
    msg.flags = sendFlags;
    // The pieces go to the queue in series of up to SERIES_PIECES under one
    // look-up of the queue, each as its own header followed by its part of
    // the caller's body, copied straight from the body into the queue.
    // Receivers are woken once, by the last piece: a receiver woken for
    // each piece would go back to sleep after every one.
    const auto *bytes = static_cast<const uint8_t *>(body);
    KAVO_MSG_Head heads[SERIES_PIECES];
    KAVO_MsgPart parts[SERIES_PIECES];
    uint32_t remaining = length;
    bool queuedAny = false;
    while (remaining > 0) {
        uint32_t count = 0;
        for (; count < SERIES_PIECES && remaining > 0; ++count) {
            const uint32_t position = length - remaining;
            const uint32_t piece = remaining < KAVO_MSG_FRAGMENT_SIZE ? remaining : KAVO_MSG_FRAGMENT_SIZE;
            heads[count] = msg;
            heads[count].position = position;
            heads[count].countdown = remaining / KAVO_MSG_FRAGMENT_SIZE;
            parts[count] = KAVO_MsgPart{&heads[count], KAVO_MSG_HEAD_AFTER_TYPE, bytes + position, piece};
            remaining = remaining <= KAVO_MSG_FRAGMENT_SIZE ? 0 : remaining - KAVO_MSG_FRAGMENT_SIZE;
        }
        const int32_t queued = KAVO_MsgSndSeries(queueId, parts, count, remaining > 0 ? KAVO_MSG_SND_QUIET : 0);
        if (queued < 0 && queueId >= 0) {
            // The route named a queue that is gone now: the destination
            // left between the look-up and the send (its stop deletes the
            // queue), as if the look-up had not found it.
            return KAVO_MSG_ERR_NO_DEST;
        }
        if (queued != static_cast<int32_t>(count)) {
            if (queuedAny || queued > 0) {
                // Pieces already queued are not left unannounced.
                (void)KAVO_MsgWake(queueId, queueType);
            }
            return KAVO_MSG_ERR_QUEUE_SEND;
        }
        queuedAny = true;
    }
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR KAVO_MSG_AsynSend(const void *body, uint32_t length, const char *srcApp, uint32_t srcMid,
                               const char *dstApp, uint32_t dstMid, uint32_t mode)
{
    if (srcApp == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    KAVO_MSG_AppContext *ctx = nullptr;
    KAVO_MSG_ERR ret = MSG_SourceContext(srcApp, true, &ctx);
    if (ret != KAVO_MSG_OK) {
        return ret;
    }
    if (mode > KAVO_MSG_MODE_4 || mode == 1) {
        return KAVO_MSG_ERR_INVALID;
    }
    return MSG_send(body, length, srcApp, srcMid, dstApp, dstMid, static_cast<int32_t>(mode), 0, nullptr);
}

KAVO_MSG_ERR KAVO_MSG_SynSend(const void *body, uint32_t length, const char *srcApp, uint32_t srcMid,
                              const char *dstApp, uint32_t dstMid, uint32_t timeoutMs, void **resp)
{
    if (resp != nullptr) {
        *resp = nullptr;
    }
    if (body == nullptr || srcApp == nullptr || dstApp == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    KAVO_MSG_AppContext *ctx = nullptr;
    KAVO_MSG_ERR ret = MSG_SourceContext(srcApp, false, &ctx);
    if (ret != KAVO_MSG_OK) {
        return ret;
    }
    const int32_t ownQueue = ContextQueue(ctx);
    const uint32_t thread = MSG_ThreadValue();
    uint32_t seq = 0;
    if (!MSG_NameEquals(srcApp, dstApp)) {
        ret = MSG_send(body, length, srcApp, srcMid, dstApp, dstMid, KAVO_MSG_TYPE_SYNC_REQ, KAVO_MSG_FLAG_SYNC,
                       &seq);
        if (ret != KAVO_MSG_OK) {
            MSG_REPORT(KAVO_MSG_LOG_ERR, ret, "KAVO_MSG_SynSend: MSG_send fail");
            return ret;
        }
        struct {
            KAVO_MSG_Head head;
            uint32_t result;
        } ack{};
        const uint32_t waitMs = timeoutMs & TIMEOUT_MASK;
        for (;;) {
            int32_t got = KAVO_MsgRcv(ownQueue, &ack, ACK_QUEUE_LEN, MSG_AckType(thread), waitMs, 0);
            if (got < 0) {
                if (waitMs > 0) {
                    MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_SYNC_TIMEOUT,
                               "KAVO_MSG_SynSend: ulRestTime 0, blocked recv timeout");
                    return KAVO_MSG_ERR_SYNC_TIMEOUT;
                }
                MSG_REPORT(KAVO_MSG_LOG_ERR, KAVO_MSG_ERR_QUEUE_RECV, "KAVO_MSG_SynSend: ulRestTime 0, blocked recv fail");
                return KAVO_MSG_ERR_QUEUE_RECV;
            }
            if (ack.head.seq == seq) {
                break; // a late acknowledgement of an abandoned request is dropped
            }
        }
        if (ack.result != 0) {
            return KAVO_MSG_ERR_BASE | ack.result;
        }
    } else {
        ret = DispatchLocally(body, length, srcApp, dstMid, ctx, &seq);
        if (ret != KAVO_MSG_OK) {
            return ret;
        }
    }
    KAVO_MSG_Head *response = nullptr;
    ret = CollectResponse(ownQueue, seq, &response);
    if (ret != KAVO_MSG_OK) {
        return ret;
    }
    if (response != nullptr) {
        if (resp != nullptr) {
            *resp = &response->flags;
        } else {
            MSG_FreeWhole(response);
        }
    }
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR KAVO_MSG_SendResp(void *request, const void *body, uint32_t length, uint32_t mode)
{
    if (request == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    KAVO_MSG_Head *req = HeadOf(request);
    const bool sync = (req->flags & KAVO_MSG_FLAG_SYNC) != 0;
    int32_t type = 0;
    uint32_t flags = 0;
    uint32_t seq = 0;
    if (sync) {
        if ((req->flags & KAVO_MSG_FLAG_ANSWERED) != 0) {
            return KAVO_MSG_ERR_RESP_SENT;
        }
        type = MSG_RespType(req->srcThread);
        flags = KAVO_MSG_FLAG_SYNC | KAVO_MSG_FLAG_USE_SEQ;
        seq = req->seq;
    } else {
        if (mode > KAVO_MSG_MODE_4 || mode == 1) {
            return KAVO_MSG_ERR_INVALID;
        }
        type = static_cast<int32_t>(mode);
    }
    char source[KAVO_MSG_NAME_LEN] = {0};
    char dest[KAVO_MSG_NAME_LEN] = {0};
    MSG_CopyName(source, req->dstApp);
    MSG_CopyName(dest, req->srcApp);
    KAVO_MSG_ERR ret = MSG_send(body, length, source, req->dstMid, dest, req->srcThread, type, flags, &seq);
    if (sync && ret == KAVO_MSG_ERR_QUEUE_SEND) {
        MSG_REPORT(KAVO_MSG_LOG_WARN, ret, "KAVO_MSG_SendResp(Sync Resp): MSG_send fail, cancel pucResp");
        // Take back the fragments already queued so the requester never
        // sees a response cut short.
        KAVO_MSG_AppContext *ctx = MSG_FindContext(source);
        if (ctx == nullptr) {
            ctx = MSG_EarliestContext();
        }
        int32_t queueId = -1;
        auto *buffer = static_cast<uint8_t *>(KAVO_MALLOC(KAVO_MSG_RECV_BUF_SIZE));
        if (ctx != nullptr && ctx->head != nullptr && buffer != nullptr &&
            MSG_FindEntryQueue(ctx->head, dest, &queueId)) {
            while (KAVO_MsgRcv(queueId, buffer, KAVO_MSG_MAX_QUEUE_LEN, type, 0, KAVO_IPC_NOWAIT | KAVO_MSG_NOERROR) >=
                   0) {
            }
        }
        FreeBuffer(buffer, KAVO_MSG_RECV_BUF_SIZE);
    }
    req->flags |= KAVO_MSG_FLAG_ANSWERED;
    return ret;
}

KAVO_MSG_ERR KAVO_MSG_FreeMsg(void *msg)
{
    if (msg == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    MSG_FreeWhole(HeadOf(msg));
    return KAVO_MSG_OK;
}

KAVO_MSG_ERR KAVO_MSG_GetAndDispatchByName(const char *name, uint32_t recvMode)
{
    if (name == nullptr) {
        return KAVO_MSG_ERR_NULL_PTR;
    }
    KAVO_MSG_AppContext *ctx = nullptr;
    KAVO_MSG_ERR ret = MSG_SourceContext(name, false, &ctx);
    if (ret != KAVO_MSG_OK) {
        return ret;
    }
    const int32_t queueId = ContextQueue(ctx);
    const int32_t flags = (recvMode == KAVO_MSG_RECV_NOWAIT) ? KAVO_IPC_NOWAIT : 0;
    // Each queued message is taken from the queue as it is (no copy); it is
    // wiped when it is let go. A fragment is copied into its partial
    // message and let go at once.
    KAVO_MSG_Head *taken = nullptr;
    KAVO_MSG_Head *whole = nullptr;
    while (taken == nullptr && whole == nullptr) {
        void *message = nullptr;
        int32_t length = KAVO_MsgTake(queueId, KAVO_MSG_TYPE_RANGE, 0, flags, &message);
        if (length < 0) {
            int32_t err = KAVO_GetErrno();
            if (err == EINTR) {
                continue;
            }
            return err == ENOMSG ? KAVO_MSG_ERR_NO_MSG : KAVO_MSG_ERR_QUEUE_RECV;
        }
        auto *fragment = static_cast<KAVO_MSG_Head *>(message);
        if (length < static_cast<int32_t>(KAVO_MSG_HEAD_AFTER_TYPE)) {
            KAVO_MsgFreeTaken(message);
            continue; // not a bus message
        }
        const uint32_t dataLen = static_cast<uint32_t>(length) - KAVO_MSG_HEAD_AFTER_TYPE;
        if (fragment->countdown == 0 && fragment->position == 0) {
            // Clip a header that claims more body than arrived.
            if (fragment->totalLen > dataLen) {
                fragment->totalLen = dataLen;
            }
            taken = fragment;
            break;
        }
        ret = MSG_Reassemble(fragment, dataLen, &whole);
        KAVO_MsgFreeTaken(message);
        if (ret != KAVO_MSG_OK) {
            return ret;
        }
    }
    KAVO_MSG_Head *msg = taken != nullptr ? taken : whole;
    ret = MSG_Dispatch(msg, ctx);
    if ((msg->flags & KAVO_MSG_FLAG_SYNC) != 0) {
        char source[KAVO_MSG_NAME_LEN] = {0};
        MSG_CopyName(source, msg->srcApp);
        int32_t sourceQueue = -1;
        if (MSG_FindEntryQueue(ctx->head, source, &sourceQueue)) {
            ret = Acknowledge(sourceQueue, msg, ret);
        }
    }
    if (taken != nullptr) {
        KAVO_MsgFreeTaken(taken);
    } else {
        MSG_FreeWhole(whole);
    }
    return ret;
}

}  // extern "C"
