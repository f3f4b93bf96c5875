// Sending one request text on a connection's link, and the statistics
// record of every sent signal.
#include "signalling/rtc_adapter_send.h"

#include <string.h>

#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_adapter_mask.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kEventNameLen = 129;

// The name is taken as a reference to an array so that sizeof(name) is the full 129 bytes; with a
// plain pointer it would be the pointer's size. For CHANGE_STREAM_STATUS, extra becomes part of
// the name: 2 gives "SIGNAL^media#status#2^SDK^ACS".
bool FormatEventName(uint32_t kind, uint32_t extra, char (&name)[kEventNameLen])
{
    int ret;
    if (kind == RTC_SIGNAL_CHANGE_STREAM_STATUS) {
        ret = sprintf_s(name, sizeof(name), "SIGNAL^media#status#%u^SDK^ACS", extra);
    } else {
        ret = sprintf_s(name, sizeof(name), "SIGNAL^%s^SDK^ACS", RtcAdapterGetMsgTypeName(kind));
    }
    if (ret < 0) {
        RTC_LOG_ERR("RTC_INFOLOG_SPRINT_FAIL ret = %d", ret);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

void RtcAdapterTrackSendSignal(const char *requestId, uint32_t kind, const char *text,
                               uint32_t result, uint32_t extra)
{
    if (kind == RTC_SIGNAL_PING || text == nullptr) {
        return;
    }
    char name[kEventNameLen] = {0};
    if (!FormatEventName(kind, extra, name)) {
        return;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    // Any nonzero send result is reduced to 1, so a transport result of 6 is recorded as failed =
    // 1.
    uint32_t failed = result != 0 ? 1U : 0U;
    if (kind == RTC_SIGNAL_JOIN_ROOM) {
        // The join text carries addresses and key values: only its masked
        // form is recorded.
        char *masked = nullptr;
        // When masking fails the record is dropped, since the raw text must not reach the
        // statistics.
        if (RtcAdapterMaskJoinText(text, &masked) != 0) {
            return;
        }
        (void)hooks->trackSignalRequest(requestId, name, failed, hooks->getTimeMs(), masked, 0);
        KAVO_FREE(masked);
        return;
    }
    // For a response, failed tells whether sending worked, while extra is the result it carries: a
    // delivered response with extra 1 is recorded as failed 0, result 1.
    if (kind == RTC_SIGNAL_RESPONSE) {
        (void)hooks->trackSignalResponse(requestId, name, failed, hooks->getTimeMs(), text, extra, 0);
        return;
    }
    (void)hooks->trackSignalRequest(requestId, name, failed, hooks->getTimeMs(), text, 0);
}

uint32_t RtcAdapterSendMsg(RtcConnectInst *conn, const char *text, uint32_t length,
                           const char *requestId, uint32_t kind, uint32_t extra)
{
    if (conn == nullptr || text == nullptr || requestId == nullptr) {
        return 1;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    // Counted before the send, so a text the transport refuses still adds to the total.
    conn->bytesSent += length;
    uint32_t ret = hooks->transSendMsg(conn->transLinkId, text, length);
    // A refused text is not queued, so the caller learns of it only through the return value. PING
    // is queued here although the statistics skip it.
    if (ret == 0 && kind != RTC_SIGNAL_RESPONSE && kind != RTC_SIGNAL_WATCH_STREAM_NOTIFY) {
        // strnlen stops at RTC_CONN_REQUEST_ID_LEN, which bounds the length handed to the request
        // list.
        hooks->requestListAddNode(conn, kind, requestId,
                                  (uint32_t)strnlen(requestId, RTC_CONN_REQUEST_ID_LEN), text, length);
    }
    RtcAdapterTrackSendSignal(requestId, kind, text, ret, extra);
    return ret;
}

}  // extern "C"
