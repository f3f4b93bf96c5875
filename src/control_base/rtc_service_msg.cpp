// Service messages over the message bus: building a message (64-byte head,
// payload, four zero bytes), asynchronous, synchronous and notify posts, the
// reply to a synchronous request.
#include "control_base/rtc_service_msg.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_handle.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kEnvelopeLen = RTC_SERVICE_MSG_HEAD_LEN + RTC_SERVICE_MSG_TRAILER_LEN;
constexpr uint32_t kParam1Type = 1;
constexpr uint32_t kParam23Type = 2;
constexpr uint32_t kParamSize = 4;
constexpr uint32_t kPayloadType = 4;

static_assert(sizeof(RtcServiceMsgHead) == RTC_SERVICE_MSG_HEAD_LEN, "service message head is 64 bytes");

// Ids whose asynchronous posts are frequent enough to stay out of the log.
constexpr uint32_t kQuietIds[] = {12, 15, 30, 52, 80, 81, 146, 147};

std::atomic<uint32_t> g_synTimeoutMs{RTC_SERVICE_MSG_SYN_TIMEOUT_MS};

// Set while this thread posts an error notify about its own failed post, so
// that a notify that fails for the same reason does not post another.
thread_local bool t_inErrorNotify = false;

void NotifyPostFailure(uint32_t code)
{
    if (t_inErrorNotify) {
        return;
    }
    t_inErrorNotify = true;
    RtcClientErrCodeMsgNotify(code);
    t_inErrorNotify = false;
}

bool IsQuiet(uint32_t msgId)
{
    for (uint32_t id : kQuietIds) {
        if (id == msgId) {
            return true;
        }
    }
    return false;
}

struct BuiltMsg {
    uint8_t *buffer = nullptr;
    uint32_t total = 0;
};

// Steps shared by every send: size check, zero-filled allocation, head and
// payload. 0, 90000002 or 90000003 (the caller decides about the notify).
uint32_t BuildMsg(uint32_t msgId, uint32_t result, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                  uint32_t param3, const void *payload, uint32_t payloadLen, BuiltMsg *out)
{
    if (payloadLen > RTC_SERVICE_MSG_MAX_PAYLOAD) {
        RTC_LOG_ERR("msg size err(%u too large)", payloadLen + kEnvelopeLen);
        return RTC_ERR_CODE_MSG_TOO_LARGE;
    }
    const uint32_t total = payloadLen + kEnvelopeLen;
    auto *buffer = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(total));
    if (buffer == nullptr) {
        RTC_LOG_ERR("malloc failed %u", total);
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    auto *head = reinterpret_cast<RtcServiceMsgHead *>(buffer);
    head->msgId = msgId;
    head->result = result;
    head->handle = handle;
    head->param1Type = kParam1Type;
    head->param1Size = kParamSize;
    head->param1 = param1;
    head->param2Type = kParam23Type;
    head->param2Size = kParamSize;
    head->param2 = param2;
    head->param3Type = kParam23Type;
    head->param3Size = kParamSize;
    head->param3 = param3;
    head->payloadType = kPayloadType;
    head->payloadLen = payloadLen;
    if (payloadLen != 0 &&
        memcpy_s(buffer + RTC_SERVICE_MSG_HEAD_LEN, total - RTC_SERVICE_MSG_HEAD_LEN, payload, payloadLen) != 0) {
        RTC_LOG_WARN("memcpy_s fail");
    }
    out->buffer = buffer;
    out->total = total;
    return 0;
}

void FreeMsg(BuiltMsg *msg)
{
    (void)memset_s(msg->buffer, msg->total, 0, msg->total);
    KAVO_FREE(msg->buffer);
    msg->buffer = nullptr;
}

uint32_t BuildOrReport(uint32_t msgId, uint32_t result, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                       uint32_t param3, const void *payload, uint32_t payloadLen, BuiltMsg *out)
{
    const uint32_t ret = BuildMsg(msgId, result, handle, param1, param2, param3, payload, payloadLen, out);
    if (ret == RTC_ERR_CODE_MEMORY_NOT_ENOUGH) {
        NotifyPostFailure(RTC_ERR_CODE_MEMORY_NOT_ENOUGH);
    }
    return ret;
}

const char *OrEmpty(const char *text)
{
    return text == nullptr ? "" : text;
}

}  // namespace

extern "C" {

RtcServiceMsgHead *RtcServiceMsgFromRecv(void *recv)
{
    return recv == nullptr ? nullptr : reinterpret_cast<RtcServiceMsgHead *>(KAVO_MSG_BODY(recv));
}

void RtcServiceMsgSetSynTimeout(uint32_t timeoutMs)
{
    g_synTimeoutMs.store(timeoutMs == 0 ? RTC_SERVICE_MSG_SYN_TIMEOUT_MS : timeoutMs);
}

uint32_t MsgAsynSend(uint32_t msgId, uint32_t result, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                     uint32_t param3, const void *payload, uint32_t payloadLen, const char *srcApp, uint32_t srcMid,
                     const char *dstApp, uint32_t dstMid, uint32_t mode)
{
    BuiltMsg msg;
    const uint32_t built = BuildOrReport(msgId, result, handle, param1, param2, param3, payload, payloadLen, &msg);
    if (built != 0) {
        return built;
    }
    if (!IsQuiet(msgId)) {
        RTC_LOG_INF("KAVO_MSG_AsynSend uiMsgID = 0x%08x, handle = [%d], uiParam123 = [%u, %u, %u], from [%s] to "
                    "[%s], from id [%u] to [%u]",
                    msgId, handle, param1, param2, param3, OrEmpty(srcApp), OrEmpty(dstApp), srcMid, dstMid);
    }
    const uint32_t ret = KAVO_MSG_AsynSend(msg.buffer, msg.total, srcApp, srcMid, dstApp, dstMid, mode);
    if (ret != 0) {
        const int err = errno;
        RTC_LOG(RtcServiceMsgFailLevel(ret), "uiRet : %08x, system errno is %d: %s", ret, err, strerror(err));
    }
    FreeMsg(&msg);
    return ret;
}

uint32_t MsgSynSend(uint32_t msgId, uint32_t result, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                    uint32_t param3, const void *payload, uint32_t payloadLen, const char *srcApp, uint32_t srcMid,
                    const char *dstApp, uint32_t dstMid, uint32_t timeoutMs, void **resp)
{
    BuiltMsg msg;
    uint32_t ret = BuildOrReport(msgId, result, handle, param1, param2, param3, payload, payloadLen, &msg);
    if (ret != 0) {
        return ret;
    }
    if (srcApp != nullptr && dstApp != nullptr && strcmp(srcApp, dstApp) == 0) {
        RTC_LOG_WARN("[%s] sends msg to itself using SynSend, this may cause problem, use AsynSend insteed", srcApp);
    }
    RTC_LOG_INF("KAVO_MSG_SynSend uiMsgID = 0x%08x, uiParam123 = [%u, %u, %u], from [%s] to [%s], from id [%u] to "
                "[%u]",
                msgId, param1, param2, param3, OrEmpty(srcApp), OrEmpty(dstApp), srcMid, dstMid);
    void *reply = nullptr;
    ret = KAVO_MSG_SynSend(msg.buffer, msg.total, srcApp, srcMid, dstApp, dstMid, timeoutMs, &reply);
    if (ret != 0) {
        const int err = errno;
        RTC_LOG_ERR("KAVO_MSG_SynSend error:%#x, errno:%d[%s], uiMsgID = 0x%08x[%u],                       "
                    "uiParam123 = [%u, %u, %u], from [%s] to [%s], from id [%u] to [%u]",
                    ret, err, strerror(err), msgId, msgId, param1, param2, param3, OrEmpty(srcApp), OrEmpty(dstApp),
                    srcMid, dstMid);
    }
    if (reply == nullptr) {
        RTC_LOG_ERR("respMsg is NULL.");
        NotifyPostFailure(RTC_ERR_CODE_SYN_SEND_MSG_ERROR);
        ret = RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    if (resp != nullptr) {
        *resp = reply;
    } else if (reply != nullptr) {
        (void)KAVO_MSG_FreeMsg(reply);
    }
    FreeMsg(&msg);
    return ret;
}

uint32_t RtcServiceMsgAsynSendWithHandle(uint32_t msgId, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                                         uint32_t param3, const void *payload, uint32_t payloadLen)
{
    const uint32_t ret = MsgAsynSend(msgId, 0, handle, param1, param2, param3, payload, payloadLen,
                                     RTC_SERVICE_MAIN_APP, 0, RTC_SERVICE_MAIN_APP, 0, RTC_SERVICE_MSG_SEND_MODE);
    if (ret != 0) {
        RTC_LOG_ERR("AsynSend MSG:%x failed! uiRet:%x", msgId, ret);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    return 0;
}

uint32_t RtcServiceMsgAsynSend(uint32_t msgId, uint32_t param1, uint32_t param2, uint32_t param3,
                               const void *payload, uint32_t payloadLen)
{
    return RtcServiceMsgAsynSendWithHandle(msgId, RTC_ROOM_HANDLE_NONE, param1, param2, param3, payload,
                                           payloadLen);
}

uint32_t RtcServiceMsgSynSendWithHandle(uint32_t msgId, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                                        uint32_t param3, const void *payload, uint32_t payloadLen,
                                        uint32_t *respValues, void *respPayload, uint32_t *respPayloadLen)
{
    void *reply = nullptr;
    uint32_t ret = MsgSynSend(msgId, 0, handle, param1, param2, param3, payload, payloadLen,
                              RTC_SERVICE_NOTIFY_APP, 0, RTC_SERVICE_MAIN_APP, 0, g_synTimeoutMs.load(), &reply);
    if (ret != 0) {
        RTC_LOG_ERR("SynSend MSG:%x failed! uiRet:%x", msgId, ret);
    }
    if (reply != nullptr) {
        const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(reply);
        if (respValues != nullptr) {
            respValues[0] = head->result;
            respValues[1] = head->param1;
            respValues[2] = head->param2;
            respValues[3] = head->param3;
        }
        ret = head->result;
        if (respPayload != nullptr && head->payloadLen != 0) {
            // The copy is bounded by the caller's capacity, never by the
            // reply alone: a reply that does not fit is refused.
            const uint32_t capacity = respPayloadLen == nullptr ? 0 : *respPayloadLen;
            if (respPayloadLen != nullptr) {
                *respPayloadLen = head->payloadLen;
            }
            if (memcpy_s(respPayload, capacity, RtcServiceMsgPayload(head), head->payloadLen) != 0) {
                RTC_LOG_WARN("memcpy_s fail");
                ret = RTC_ERR_CODE_MSG_TOO_LARGE;
            }
        }
        (void)KAVO_MSG_FreeMsg(reply);
        if (ret != 0) {
            RTC_LOG_ERR("SynSend MSG:%x failed! uiRet:%x", msgId, ret);
        }
    }
    return ret;
}

uint32_t RtcServiceMsgSynSend(uint32_t msgId, uint32_t param1, uint32_t param2, uint32_t param3,
                              const void *payload, uint32_t payloadLen, uint32_t *respValues, void *respPayload,
                              uint32_t *respPayloadLen)
{
    return RtcServiceMsgSynSendWithHandle(msgId, RTC_ROOM_HANDLE_NONE, param1, param2, param3, payload, payloadLen,
                                          respValues, respPayload, respPayloadLen);
}

void RtcServiceMsgSendResp(void *request, uint32_t msgId, uint32_t result, uint32_t value1, uint32_t value2,
                           uint32_t value3, const void *payload, uint32_t payloadLen, uint32_t mode)
{
    if (request == nullptr) {
        return;
    }
    const auto *recv = static_cast<const KAVO_MSG_Recv *>(request);
    if ((recv->flags & KAVO_MSG_FLAG_SYNC) == 0) {
        const RtcServiceMsgHead *req = RtcServiceMsgFromRecv(request);
        RTC_LOG_ERR("NOT Sync msg, msgid: %#x, from [%s, sendMid=%#x] to [%s, recvMid=%#x]", req->msgId,
                    recv->srcApp, recv->srcThread, recv->dstApp, recv->dstMid);
        return;
    }
    BuiltMsg reply;
    if (BuildMsg(msgId, result, 0, value1, value2, value3, payload, payload == nullptr ? 0 : payloadLen, &reply) !=
        0) {
        return;
    }
    const uint32_t ret = KAVO_MSG_SendResp(request, reply.buffer, reply.total, mode);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_MSG_SendResp fail, ret:%#x", ret);
    }
    FreeMsg(&reply);
}

uint32_t RtcServiceMsgFailLevel(uint32_t ret)
{
    // A stopping thread first leaves the table of receivers, then its queue
    // goes: a post meets either.
    return ret == KAVO_MSG_ERR_NOT_REGISTERED || ret == KAVO_MSG_ERR_NO_DEST ? RTC_LOG_WARNING : RTC_LOG_ERROR;
}

uint32_t RtcServiceMsgNotifyWithHandle(uint32_t notifyId, RtcRoomHandle handle, uint32_t infoCode,
                                       const void *body, uint32_t bodyLen)
{
    if (handle != RTC_ROOM_HANDLE_NONE && RtcRoomHandleRef(handle) != 0) {
        // The notify thread drops one reference for every notify that names
        // a room; without one taken here the notify goes out without room.
        RTC_LOG_WARN("Notify MSG:%x invalid handle:[%d]", notifyId, handle);
        handle = RTC_ROOM_HANDLE_NONE;
    }
    const uint32_t ret = MsgAsynSend(notifyId, 0, handle, infoCode, 0, 0, body, bodyLen, RTC_SERVICE_NOTIFY_APP, 0,
                                     RTC_SERVICE_NOTIFY_APP, 0, RTC_SERVICE_MSG_SEND_MODE);
    if (ret != 0) {
        RTC_LOG(RtcServiceMsgFailLevel(ret), "AsynSend MSG:%x failed! uiRet:%x", notifyId, ret);
        if (handle != RTC_ROOM_HANDLE_NONE) {
            (void)RtcRoomHandleUnref(handle);
        }
    }
    return ret;
}

uint32_t RtcServiceMsgNotify(uint32_t notifyId, uint32_t infoCode, const void *body, uint32_t bodyLen)
{
    return RtcServiceMsgNotifyWithHandle(notifyId, RTC_ROOM_HANDLE_NONE, infoCode, body, bodyLen);
}

uint32_t RtcServiceRoomMsgNotify(uint32_t notifyId, uint32_t infoCode, const void *body, uint32_t bodyLen)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    if (handle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("Room MSG:%x no handle! handle:[%d]", notifyId, handle);
    }
    return RtcServiceMsgNotifyWithHandle(notifyId, handle, infoCode, body, bodyLen);
}

}  // extern "C"
