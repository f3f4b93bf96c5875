// Subscriptions and media features: the SUBS_STREAM watch request (single
// and batch), its answer with the per-stream results, and the retry the
// server may ask for.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_stats_sink.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_timer.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The one result code for which RtcServiceProcessRecvWatchRsp looks at the answer's retry_after;
// other failures are recorded as refused at once.
constexpr int32_t kRetryLater = 200015;
constexpr uint32_t kTrackSingle = 0;
// Goes out as the request's videoSubType: 1 from the single send path, 2 from the batch path.
constexpr uint32_t kSingleWatch = 1;
constexpr uint32_t kBatchWatch = 2;
constexpr uint32_t kMessageLen = 256;

// Undoes the widening done in StartWatchRetryTimer. The handle travels as an unsigned 32-bit value
// inside the 64-bit timer parameter, so -1 goes in as 0xFFFFFFFF and is int32_t -1 again before
// the last cast.
RtcRoomHandle HandleOf(uint64_t param)
{
    return static_cast<RtcRoomHandle>(static_cast<int32_t>(static_cast<uint32_t>(param)));
}

// Timer callback. It posts a notification tagged with the room's handle and touches no room state
// itself, so the work is left to the receiver of the message.
void WatchRetryTimeoutFunc(uint64_t param)
{
    const uint32_t ret =
        RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_WATCH_RETRY_TIMER_NOTIFY, HandleOf(param), 0, 0, 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, ret:%u", ret);
    }
}

void StartWatchRetryTimer(RtcRoomCtrlCB *cb, uint32_t periodMs)
{
    // A non-null timer means a retry is pending. The first period stands: a second answer asking
    // for a retry does not prolong or shorten it.
    if (cb->watch.watchRetryTimer != nullptr) {
        RTC_LOG_WARN("watchRetryTimer had already start!");
        return;
    }
    // The handle, not the control block's address, is given to the timer, so the callback has no
    // pointer that could outlive the room.
    if (RtcRoomTimerStart(&cb->watch.watchRetryTimer, WatchRetryTimeoutFunc, KAVO_TIMER_ONESHOT, periodMs,
                          static_cast<uint64_t>(static_cast<uint32_t>(cb->handle)),
                          "watch retry after Timer") != 0) {
        RTC_LOG_ERR("Start watch retry after Failed");
    }
}

// Both send paths call this before the adapter call, and read head.requestId afterwards to list or
// report the request.
void FillHead(RtcAdaptWatchParam *request, const RtcRoomCtrlCB *cb)
{
    RtcServiceSetEventParam(&request->head, RTC_SIGNAL_SUBS_STREAM, cb->joinInfo.roomId,
                            cb->joinInfo.userInfo.userId, cb->sessionId, nullptr);
}

// Called after the adapter has accepted the send, so a request that failed to go out is not
// listed. The length stops at RTC_REQUEST_ID_LEN - 1 even if no terminator comes earlier.
void Register(RtcRoomCtrlCB *cb, const char *requestId)
{
    RtcServiceRequestListAddNode(RTC_SIGNAL_SUBS_STREAM, requestId,
                                 static_cast<uint32_t>(strnlen(requestId, RTC_REQUEST_ID_LEN - 1)),
                                 &cb->requestList, nullptr, 0);
}

// A "retry_after" of the answer (top level or in its body), 0 when none.
uint32_t RetryAfterMs(const RtcJson *root)
{
    if (root == nullptr) {
        return 0;
    }
    const RtcJson *item = RtcJsonGetObjectItem(root, "retry_after");
    // The body is searched only when the top level has no such field. A top-level item of the
    // wrong type is not replaced by one from the body; it ends as 0 below.
    if (item == nullptr) {
        const RtcJson *body = RtcJsonGetObjectItem(root, "body");
        item = body != nullptr ? RtcJsonGetObjectItem(body, "retry_after") : nullptr;
    }
    // Zero and negative numbers count as no retry. A valid value is used as milliseconds
    // unchanged: 3000 arms a 3000 ms timer.
    if (item == nullptr || item->type != RTC_JSON_NUMBER || item->valueInt <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(item->valueInt);
}

// Falls back to the root when the answer has no "body" object, so null means there was no parsed
// answer at all. The result points into the tree of rsp->root and lives no longer than it.
const RtcJson *BodyOf(const RtcAdaptResponseParam *rsp)
{
    if (rsp->root == nullptr) {
        return nullptr;
    }
    const RtcJson *body = RtcJsonGetObjectItem(rsp->root, "body");
    return body != nullptr ? body : rsp->root;
}

uint32_t WatchResultNotify(const MediaCtrlWatchResultList &list, const RtcAdaptErrorInfo &error)
{
    // Zeroed memory matters here: entries past the count stay empty, and code stays 0 when the
    // error text holds no number.
    auto *info = static_cast<RtcNotifyWatchResultInfo *>(KAVO_MALLOC_ZERO(sizeof(RtcNotifyWatchResultInfo)));
    if (info == nullptr) {
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    // Results beyond RTC_MAX_WATCH_RESULTS are left out, which keeps the loop below inside the
    // record's array.
    const uint32_t count = list.count < RTC_MAX_WATCH_RESULTS ? list.count : RTC_MAX_WATCH_RESULTS;
    info->counts = static_cast<uint8_t>(count);
    if (sscanf(error.errorCode, "%d", &info->code) != 1) {
        RTC_LOG_ERR("sscanf_s fail, ret:%d", 0);
    }
    if (strncpy_s(info->errMsg, sizeof(info->errMsg), error.errorMsg, strnlen(error.errorMsg, kMessageLen)) != 0) {
        RTC_LOG_ERR("errMsg copy fail");
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlWatchResult &from = list.results[i];
        RtcNotifyWatchResultEntry &to = info->results[i];
        (void)strncpy_s(to.streamText, sizeof(to.streamText), from.userId, strnlen(from.userId, sizeof(to.streamText) - 1));
        // The failed field is passed on unchanged under the name result, so it must not be read as
        // a success flag.
        to.result = from.failed;
        to.code = from.code;
        (void)strncpy_s(to.reason, sizeof(to.reason), from.reason, strnlen(from.reason, sizeof(to.reason) - 1));
        RTC_LOG_INF("RtcServiceWatchResultNotify result:%d code:%d reason:%s", static_cast<int>(to.result),
                    static_cast<int>(to.code), to.reason);
    }
    uint32_t ret = 0;
    // The first entry decides whether the notification goes out. With no entries, or with an empty
    // reason in the first, nothing is sent and the function returns 0.
    if (count != 0 && info->results[0].reason[0] != '\0') {
        ret = RtcServiceMsgNotify(RTC_NOTIFY_WATCH_RESULT, 0, info, sizeof(*info));
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceMsgNotify fail, ret:%u", ret);
        }
    }
    KAVO_FREE(info);
    RTC_LOG_INF("RtcServiceWatchResultNotify end.");
    return ret;
}

}  // namespace

extern "C" {

// Writes the SHA-256 of the text as lower-case hex with a terminator. The caller's buffer must
// hold RTC_WATCH_DIGEST_LEN characters; on failure it is left untouched.
uint32_t RtcServiceWatchDigest(const char *text, char *digest)
{
    if (text == nullptr || digest == nullptr) {
        return 1;
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // SHA-256 yields 32 bytes, so the text needs 32 * 2 + 1 = 65 characters. The size is checked
    // before the first write.
    if (EVP_Digest(text, strlen(text), hash, &len, EVP_sha256(), nullptr) != 1 || len * 2 + 1 > RTC_WATCH_DIGEST_LEN) {
        return 1;
    }
    static const char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0xAF becomes "af".
        digest[2 * i] = kHex[hash[i] >> 4];
        digest[2 * i + 1] = kHex[hash[i] & 0x0F];
    }
    digest[2 * len] = '\0';
    return 0;
}

// Takes over json and frees it on each path, so the caller must not use it afterwards. A pending
// retry is not checked here, which is what lets the retry itself send through this function.
uint32_t RtcServiceSendWatchMsgImmediately(char *json)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || json == nullptr) {
        KAVO_FREE(json);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    RtcAdaptWatchParam request{};
    FillHead(&request, cb);
    // The request borrows the string, so json may be freed only after the adapter call has
    // returned.
    request.streams = json;
    request.streamsLen = static_cast<uint32_t>(strlen(json));
    request.videoSubType = kSingleWatch;
    request.audioSubType = 0;
    const uint32_t ret = RtcAdapterWatch(cb->signalLinkId, &request);
    KAVO_FREE(json);
    // A failed send is recorded as not sent and stays out of the request list. For example, ret 26
    // gives the text "errno:0x1a".
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterWatch fail, ret:%u", ret);
        char text[64];
        (void)snprintf(text, sizeof(text), "send watch signal failed, errno:0x%x", ret);
        (void)RTC_STATS_SINK(RtcServiceTrackWatch)(kTrackSingle, request.head.requestId,
            RTC_STATS_REQUEST_NOT_SENT, text);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    Register(cb, request.head.requestId);
    return 0;
}

// The pointer must be a JSON string from the KAVO allocator; it is taken over here.
uint32_t RtcServiceSendWatchMsg(void *data)
{
    char *json = static_cast<char *>(data);
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    // While a retry is pending the message is dropped and 0 returned, because
    // RtcServiceWatchRetryTimeout asks media control for the watch JSON when it runs.
    if (cb != nullptr && cb->watch.watchRetryTimer != nullptr) {
        RTC_LOG_INF("watchRetryTimer is start, retry after");
        KAVO_FREE(json);
        return 0;
    }
    return RtcServiceSendWatchMsgImmediately(json);
}

// Takes over both strings and frees them on each path. The digest text may be null; the request
// then carries an empty digest of length 0.
uint32_t RtcServiceSendBatchWatchMsg(char *json, char *digestText)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || json == nullptr || cb->watch.watchRetryTimer != nullptr) {
        if (cb != nullptr && cb->watch.watchRetryTimer != nullptr) {
            RTC_LOG_INF("watchRetryTimer is start, retry after");
        }
        KAVO_FREE(json);
        KAVO_FREE(digestText);
        // A missing room or string is an error, while a send held back by a pending retry counts
        // as success.
        return cb == nullptr || json == nullptr ? RTC_ERR_CODE_SYN_SEND_MSG_ERROR : 0;
    }
    char digest[RTC_WATCH_DIGEST_LEN] = {0};
    if (digestText != nullptr && RtcServiceWatchDigest(digestText, digest) != 0) {
        RTC_LOG_ERR("digestStr is null");
        KAVO_FREE(json);
        KAVO_FREE(digestText);
        return 1;
    }
    RtcAdaptWatchParam request{};
    FillHead(&request, cb);
    request.streams = json;
    request.streamsLen = static_cast<uint32_t>(strlen(json));
    request.videoSubType = kBatchWatch;
    // Points at the local buffer, so the request must not be used after this function returns.
    request.mediaDigest = digest;
    request.digestLen = static_cast<uint32_t>(strlen(digest));
    (void)MediaCtrlSetWatchStreamDigest(cb->joinInfo.roomId, digest);
    const uint32_t ret = RtcAdapterBatchWatch(cb->signalLinkId, &request, json);
    KAVO_FREE(json);
    KAVO_FREE(digestText);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterBatchWatch fail, ret:%u", ret);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    Register(cb, request.head.requestId);
    return 0;
}

// Handles the answer to a watch request. A refusal returns 1 even when a retry has been armed; an
// accepted answer returns 0 even if media control fails to apply it, which is logged.
uint32_t RtcServiceProcessRecvWatchRsp(RtcAdaptResponseParam *rsp)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (rsp == nullptr || cb == nullptr) {
        return 1;
    }
    if (rsp->result != 0) {
        RTC_LOG_ERR("watch server rsp error, result:%d", rsp->result);
        RtcServerErrCodeMsgNotify(rsp->errorInfo.errorCode, rsp->errorInfo.errorMsg);
        // A retry needs both the retry code and a usable retry_after. With 200015 and 5000 the
        // timer is armed and no refusal is recorded; with 200015 and no retry_after the answer is
        // recorded as refused.
        const uint32_t retryMs = rsp->result == kRetryLater ? RetryAfterMs(rsp->root) : 0;
        if (retryMs != 0) {
            StartWatchRetryTimer(cb, retryMs);
        } else {
            // Room for both texts, the space between them and the terminator.
            char text[RTC_ADAPT_ERROR_CODE_LEN + RTC_ADAPT_ERROR_MSG_LEN + 2];
            (void)snprintf(text, sizeof(text), "%s %s", rsp->errorInfo.errorCode, rsp->errorInfo.errorMsg);
            (void)RTC_STATS_SINK(RtcServiceTrackWatch)(kTrackSingle, rsp->head.requestId,
                RTC_STATS_REQUEST_REFUSED, text);
        }
        return 1;
    }
    (void)RTC_STATS_SINK(RtcServiceTrackWatch)(kTrackSingle, rsp->head.requestId, RTC_STATS_REQUEST_ANSWERED, "");
    const RtcJson *body = BodyOf(rsp);
    if (body == nullptr) {
        RTC_LOG_INF("watch rsp success, now watch number is 0");
        return 0;
    }
    MediaCtrlWatchResultList results{};
    const uint32_t ret = MediaCtrlWatchStream(cb->joinInfo.roomId, body, &results);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlWatchStream fail, ret:%u", ret);
    }
    // Tested apart from ret, so a list that was handed back is reported and freed even after a
    // failure. The list is owned here.
    if (results.results != nullptr) {
        RTC_LOG_INF("RtcServiceProcessRecvWatchRsp , watchNumber:%u", static_cast<uint32_t>(results.count));
        (void)WatchResultNotify(results, rsp->errorInfo);
        KAVO_FREE(results.results);
    }
    return 0;
}

// Sends the watch request again after the wait. The timer is released first, since a timer still
// set would hold back ordinary sends and keep a new retry_after from arming another.
uint32_t RtcServiceWatchRetryTimeout(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    (void)RtcRoomTimerRelease(&cb->watch.watchRetryTimer, "watch retry after Timer");
    char *json = nullptr;
    // The JSON is fetched now instead of being kept from the refused request.
    uint32_t ret = MediaCtrlGetWatchJson(cb->joinInfo.roomId, &json);
    if (ret != MEDIA_CTRL_OK || json == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetWatchJson fail, ret:%u, streamStr:%p", ret, static_cast<void *>(json));
        KAVO_FREE(json);
        // A null string with an OK status is turned into 1, so the caller does not take it for
        // success.
        return ret != MEDIA_CTRL_OK ? ret : 1;
    }
    ret = RtcServiceSendWatchMsgImmediately(json);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSendWatchMsg fail, ret:%u", ret);
    }
    return ret;
}

// Without a live room there is nothing to stop, which counts as success. The set-up-all-view timer
// is released too, but the returned value is that of the watch timer alone.
uint32_t RtcServiceStopWatchRetryTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 0;
    }
    (void)RtcRoomTimerRelease(&cb->watch.setupAllViewRetryTimer, "setup all view retry Timer");
    return RtcRoomTimerRelease(&cb->watch.watchRetryTimer, "watch retry after Timer");
}

}  // extern "C"
