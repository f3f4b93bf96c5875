// Receive entries of the signalling messages the client accepts from the
// server, with the masked logging and the statistics of every received
// message.
#include "signalling/rtc_sig_recv.h"

#include <climits>
#include <cstring>

#include "signalling/rtc_adapter.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_sig_parse.h"
#include "signalling/rtc_signal_conn.h"
#include "signalling/rtc_signal_request.h"
#include "signalling/rtc_trans_util.h"
#include "signalling/rtc_video_transport.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kEventNameLen = 129;
// Spare bytes on top of the text length. They hold the terminator and leave room for a text that
// grows when its user values are replaced.
constexpr uint32_t kMaskSlack = 200;

// Head members an entry copies.
enum HeadPart : uint32_t {
    // Each part has its own bit, so an entry names what it needs by or-ing them. Responses and
    // NOTIFY_CONFIG pass trace, request and tavi, 1 + 2 + 8 = 11, and so leave out the version;
    // the other entries that fill a head pass all four, 15.
    kHeadTrace = 1U << 0,
    kHeadRequest = 1U << 1,
    kHeadVersion = 1U << 2,
    kHeadTavi = 1U << 3,
};

// A text that does not fit is dropped and logged, and the entry goes on: an overlong id costs the
// message that one field, not its delivery.
void CopyField(char *field, size_t capacity, const char *text, const char *what)
{
    if (strcpy_s(field, capacity, text) != 0) {
        field[0] = '\0';
        RTC_LOG_ERR("%s strcpy_s error", what);
    }
}

// Writes the kind and the chosen parts only, so the caller clears the record first and the other
// head fields stay empty. It cannot fail: the readers give an empty text for a missing member, and
// that is copied like any other.
void FillHead(RtcServiceEventParam *head, uint32_t kind, const RtcJson *root, uint32_t parts)
{
    head->kind = kind;
    if ((parts & kHeadTrace) != 0) {
        CopyField(head->traceId, sizeof(head->traceId), RtcAdapterJsonParseTraceId(root), "traceId");
    }
    if ((parts & kHeadRequest) != 0) {
        CopyField(head->requestId, sizeof(head->requestId), RtcAdapterJsonParseRequestId(root), "requestId");
    }
    if ((parts & kHeadVersion) != 0) {
        CopyField(head->version, sizeof(head->version), RtcAdapterJsonParseVersion(root), "version");
    }
    if ((parts & kHeadTavi) != 0) {
        CopyField(head->tracingTraceId, sizeof(head->tracingTraceId), RtcAdapterJsonParseTaviTraceId(root),
                  "taviTraceId");
        CopyField(head->tracingSpanId, sizeof(head->tracingSpanId), RtcAdapterJsonParseTaviSpanId(root),
                  "taviSpanId");
    }
}

// The last step of most entries. The data is lent for the length of the call: the records live on
// the caller's stack or are freed right after it, so a receiver that needs them later has to copy
// them. Without a registered callback the message is dropped, and the entry still reports success.
void NotifyService(uint32_t signalLinkId, uint32_t kind, const void *data, uint32_t length)
{
    RtcAdapterServiceMsgNotifyFunc notify = RtcAdapterGetServiceMsgNotify();
    if (notify != nullptr) {
        (void)notify(RTC_ADAPT_CATEGORY_RECV, signalLinkId, kind, data, length);
    }
}

// The values of "key" members and of escaped \"key\" members inside embedded
// description strings are overwritten in place.
void MaskKeyValues(char *text)
{
    (void)RTC_TRANS_MaskKeyValue(text, "\"key\":", "\n", 0);
    (void)RTC_TRANS_MaskKeyValue(text, "\\\"key\\\"", "\\n", 0);
}

// The user-value keys masked in the log of a received kind.
const char *const *UserKeys(uint32_t kind, uint32_t *count)
{
    static const char *const kResponseKeys[] = {"userId", "nickname", "pUserId"};
    static const char *const kStatusKeys[] = {"userId", "nickname"};
    static const char *const kStreamKeys[] = {"userId"};
    switch (kind) {
        case RTC_SIGNAL_RESPONSE:
            *count = 3;
            return kResponseKeys;
        case RTC_SIGNAL_NOTIFY_STATUS:
        case RTC_SIGNAL_APP_DATA_NOTIFY:
            *count = 2;
            return kStatusKeys;
        case RTC_SIGNAL_PUSH_STREAM_NOTIFY:
        case RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY:
        case RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY:
            *count = 1;
            return kStreamKeys;
        // A count of 0 tells PrintSignalRecvContent to log the text without a masking pass, so a
        // kind whose messages gain user values needs a case of its own above.
        default:
            *count = 0;
            return nullptr;
    }
}

// Logs a received text with its user values masked. A text whose user values
// cannot be masked is not logged.
void PrintSignalRecvContent(const char *text, uint32_t kind)
{
    uint32_t keyCount = 0;
    const char *const *keys = UserKeys(kind, &keyCount);
    if (keyCount == 0) {
        RTC_LOG_DBG("content : %s", text);
        return;
    }
    const size_t textLen = strlen(text);
    // Keeps the sum below within 32 bits: the longest text accepted is 4294967295 - 200 =
    // 4294967095 characters. A longer one is skipped without a log line.
    if (textLen > UINT32_MAX - kMaskSlack) {
        return;
    }
    const uint32_t size = static_cast<uint32_t>(textLen) + kMaskSlack;
    // Two buffers, because each pass reads work and writes masked. Both have the full size, so the
    // result of one pass can be copied back as the input of the next.
    char *masked = static_cast<char *>(KAVO_MALLOC_ZERO(size));
    char *work = static_cast<char *>(KAVO_MALLOC_ZERO(size));
    if (masked == nullptr || work == nullptr) {
        RTC_LOG_ERR("malloc failed!");
        KAVO_FREE(masked);
        KAVO_FREE(work);
        return;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    bool ok = strcpy_s(work, size, text) == 0;
    // One pass for each key, on the output of the pass before it, so the masks add up. For a
    // response that is userId, then nickname, then pUserId. The first failure ends the loop, and
    // ok then keeps the half-masked text out of the log.
    for (uint32_t i = 0; ok && i < keyCount; ++i) {
        // The length is taken anew in each pass, because masking may have changed it.
        ok = hooks->filterUserInfo(work, static_cast<uint32_t>(strlen(work)), keys[i],
                                   static_cast<uint32_t>(strlen(keys[i])), masked, size) == 0 &&
             strcpy_s(work, size, masked) == 0;
    }
    // masked holds the result of the last pass. There was at least one, as a count of 0 returned
    // earlier.
    if (ok) {
        RTC_LOG_DBG("content : %s", masked);
    } else {
        RTC_LOG_DBG("content of kind %u not logged: user values could not be masked", kind);
    }
    KAVO_FREE(masked);
    KAVO_FREE(work);
}

// Reports a received message to the statistics hooks. Responses go to their own hook with the
// result; other kinds are tracked as requests with a fixed 0 in that place. The hooks' return
// values are ignored, so statistics never stop a message.
void TrackReceived(const RtcJson *root, uint32_t kind, const char *text)
{
    char eventName[kEventNameLen] = {0};
    const int ret = sprintf_s(eventName, sizeof(eventName), "SIGNAL^%s^ACS^SDK", RtcAdapterGetMsgTypeName(kind));
    // A name that cannot be formatted is only logged; the event is still reported.
    if (ret < 0) {
        RTC_LOG_ERR("RTC_INFOLOG_SPRINT_FAIL ret = %d", ret);
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    const char *requestId = RtcAdapterJsonParseRequestId(root);
    if (kind == RTC_SIGNAL_RESPONSE) {
        // The code is passed twice: as a flag, 0 for success and 1 for anything else, and in full
        // as the second last argument. A missing resultCode is read as 1 and so is tracked as a
        // failure.
        const int32_t result = RtcAdapterParseResult(root);
        (void)hooks->trackSignalResponse(requestId, eventName, result != 0 ? 1U : 0U, hooks->getTimeMs(), text,
                                         static_cast<uint32_t>(result), 1U);
    } else {
        (void)hooks->trackSignalRequest(requestId, eventName, 0U, hooks->getTimeMs(), text, 1U);
    }
}

// The answers whose body the room service reads from the tree itself.
bool AnswerCarriesTree(uint32_t kind)
{
    return kind == RTC_SIGNAL_JOIN_ROOM || kind == RTC_SIGNAL_SWITCH_ROLE || kind == RTC_SIGNAL_GET_ROOM_USERINFO ||
           kind == RTC_SIGNAL_SUBS_STREAM;
}

// These answers give the room service an extra record with the task id and result code, before the
// general response.
bool IsPublishAnswer(uint32_t kind)
{
    return kind == RTC_SIGNAL_START_PUBLISH || kind == RTC_SIGNAL_UPDATE_PUBLISH || kind == RTC_SIGNAL_STOP_PUBLISH;
}

// Decimal text with optional leading blanks and sign; digits up to the first
// other character; saturates at the 32-bit limits; no digits give 0.
int32_t DecimalValue(const char *text)
{
    // For example, " -12ab" skips the blank, notes the sign, reads 12 and stops at 'a', giving
    // -12.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = (*text == '-');
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The limit is applied after each digit, so value stays small enough for the next
        // multiplication however long the text is. It is 2147483648, one above INT32_MAX, so that
        // "-2147483648" can still be reached.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    // Only a positive value can still be too large here: "2147483648" and anything above it give
    // 2147483647, while the negated limit is exactly INT32_MIN.
    if (value > INT32_MAX) {
        value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// Overwrites value only when the member could be read. The caller sets its default first, and a
// missing object, a missing member or a mistyped one leaves that default in place.
void ReadConfigValue(const RtcJson *object, const char *name, int32_t *value)
{
    if (object == nullptr) {
        return;
    }
    int32_t parsed = 0;
    if (RtcAdapterParseConfigValue(RtcJsonGetObjectItem(object, name), &parsed) != 0) {
        *value = parsed;
    }
}

}  // namespace

extern "C" {

// Accepts a setting as text or as a number: "30" and 30 both give 30. A text without digits counts
// as read and gives 0. Other node types, 64-bit numbers among them, return 0 and leave the output
// alone.
uint32_t RtcAdapterParseConfigValue(const RtcJson *node, int32_t *value)
{
    if (node == nullptr || value == nullptr) {
        return 0;
    }
    if (node->type == RTC_JSON_STRING && node->valueString != nullptr) {
        *value = DecimalValue(node->valueString);
        return 1;
    }
    if (node->type == RTC_JSON_NUMBER) {
        *value = node->valueInt;
        return 1;
    }
    return 0;
}

// The tree is printed to a text of its own, which is masked, logged, tracked and freed here; the
// tree itself is not changed, so the entries still read the real values from it. If printing
// fails, the message is neither logged nor tracked, but its handling goes on.
void RtcAdapterPrintParseContent(const RtcJson *root, uint32_t kind)
{
    char *text = RtcJsonPrint(root);
    if (text == nullptr) {
        RTC_LOG_DBG("content is null");
        return;
    }
    if (kind == RTC_SIGNAL_RESPONSE) {
        // Has to come before the two calls below: the values are overwritten in this text, and
        // both the log and the statistics take it from here.
        MaskKeyValues(text);
    }
    PrintSignalRecvContent(text, kind);
    TrackReceived(root, kind, text);
    KAVO_FREE(text);
}

// Handles the answer to a request the client sent. The record is filled first, then the request id
// is matched to the pending request, whose kind decides what the room service gets: the tree, a
// publish result followed by the response, or the response with its printed body.
uint32_t RtcAdapterParseResponseParam(const RtcJson *root, uint32_t signalLinkId)
{
    RTC_LOG_INF("[signal]enter");
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_RESPONSE);

    // Cleared before it is filled, because the fillers leave a field alone when its member is
    // missing.
    RtcAdaptResponseParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    FillHead(&param.head, RTC_SIGNAL_RESPONSE, root, kHeadTrace | kHeadRequest | kHeadTavi);
    param.result = RtcAdapterParseResult(root);
    RtcAdapterParseErrorInfo(root, &param.errorInfo);
    RtcAdapterParseUserNo(root, &param);
    RtcAdapterParseRoomUuid(root, &param);

    const char *requestId = RtcAdapterJsonParseRequestId(root);
    uint32_t kind = RTC_SIGNAL_MSG_TYPE_BUTT;
    // The answer does not say which request it belongs to except by its id; the kind comes from
    // the pending request. When the check fails, its code is returned and the room service is not
    // told.
    const uint32_t ret = RtcAdapterCheckResponse(signalLinkId, requestId, &kind);
    if (ret != 0) {
        RTC_LOG_ERR("check response fail, ret:%u, requestId:%s", ret, requestId);
        return ret;
    }
    if (AnswerCarriesTree(kind)) {
        // The record borrows the tree. RtcAdapterJsonParseData frees it once the entry has
        // returned, so the pointer is good only during the notification and must not be kept or
        // freed by the receiver.
        param.root = const_cast<RtcJson *>(root);
        NotifyService(signalLinkId, RTC_SIGNAL_RESPONSE, &param, sizeof(param));
        return RTC_SIG_OK;
    }
    if (IsPublishAnswer(kind)) {
        RtcAdaptRtmpResultParam result;
        (void)memset_s(&result, sizeof(result), 0, sizeof(result));
        // The field has 65 bytes, so a task id of up to 64 characters fits; a longer one is left
        // empty and the result is still reported.
        if (strcpy_s(result.taskId, sizeof(result.taskId), RtcAdapterJsonParseTaskId(root)) != 0) {
            result.taskId[0] = '\0';
            RTC_LOG_ERR("taskId strcpy_s error");
        }
        // This reader falls back to -1, so a missing code arrives as 4294967295 in the unsigned
        // field.
        result.resultCode = static_cast<uint32_t>(RtcAdapterJsonParseResultCode(root));
        // Sent under the request's own kind. The code then goes on, so the service also gets the
        // general response for the same answer.
        NotifyService(signalLinkId, kind, &result, sizeof(result));
    }
    char *body = RtcAdapterParseBodyStreams(root);
    // An empty text is the static fallback of RtcAdapterParseBodyStreams, which must not be freed.
    // That is why the release stands in this branch alone, after the notification that lends the
    // body to the service.
    if (body[0] != '\0') {
        param.contentType = RTC_ADAPT_CONTENT_BODY;
        param.contentData = body;
        NotifyService(signalLinkId, RTC_SIGNAL_RESPONSE, &param, sizeof(param));
        KAVO_FREE(body);
    } else {
        param.contentType = RTC_ADAPT_CONTENT_NONE;
        NotifyService(signalLinkId, RTC_SIGNAL_RESPONSE, &param, sizeof(param));
    }
    return RTC_SIG_OK;
}

// Builds the connection settings in layers: the client's own values, then defaults, then whatever
// the message overrides. A message without any settings therefore still gives a complete record,
// and this entry does not refuse a message for a bad value.
uint32_t RtcAdapterParseNotifyConfigParam(const RtcJson *root, uint32_t signalLinkId)
{
    RTC_LOG_INF("[signal]enter");
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_NOTIFY_CONFIG);

    RtcAdaptNotifyConfigParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    FillHead(&param.head, RTC_SIGNAL_NOTIFY_CONFIG, root, kHeadTrace | kHeadRequest | kHeadTavi);
    // The client's own values: the transport it asks for, then no
    // security capability and no bandwidth estimation.
    param.videoPoorNet[0] = RtcAdapterVideoTransport();
    param.videoPoorNet[1] = 0;
    param.videoPoorNet[2] = 0;
    param.autoLogUpload = 0;

    // The defaults have to be set before the reads below, which write only when they find a usable
    // value. With "controlPingPeriod": "10" in the message the 5 becomes 10, while the other
    // fields keep the numbers given here.
    param.mediaFirstPkgCnt = 10;
    param.mediaFirstPkgInterval = 0;
    param.mediaHeartInterval = 5;
    param.mediaHeartTimeoutCnt = 33;
    param.mediaPkgDelayTime = 1;
    param.mediaPkgRspTimeout = 1000;
    param.controlPingPeriod = 5;
    param.controlDisconnectTimeout = 30;
    param.controlHoldTimeout = 35;
    param.mediaAudioPktCnt = 150;
    param.mediaVideoPktCnt = 300;

    // May be null when the message has no such object; each read below then leaves its default
    // alone.
    const RtcJson *app = RtcJsonGetObjectItem(root, "appConfigs");
    ReadConfigValue(app, "mediaFirstPkgCnt", &param.mediaFirstPkgCnt);
    ReadConfigValue(app, "mediaFirstPkgInterval", &param.mediaFirstPkgInterval);
    ReadConfigValue(app, "mediaHeartInterval", &param.mediaHeartInterval);
    ReadConfigValue(app, "mediaHeartTimeoutCnt", &param.mediaHeartTimeoutCnt);
    ReadConfigValue(app, "mediaPkgDelayTime", &param.mediaPkgDelayTime);
    ReadConfigValue(app, "mediaPkgRspTimeout", &param.mediaPkgRspTimeout);
    ReadConfigValue(app, "controlPingPeriod", &param.controlPingPeriod);
    ReadConfigValue(app, "controlDisconnectTimeout", &param.controlDisconnectTimeout);
    ReadConfigValue(app, "controlHoldTimeout", &param.controlHoldTimeout);
    const RtcJson *global = RtcJsonGetObjectItem(root, "globalConfigs");
    // The audio count decides for both: unless it is present, the pair stays at 150 and 300.
    if (global != nullptr && RtcJsonGetObjectItem(global, "mediaAudioPktCnt") != nullptr) {
        ReadConfigValue(global, "mediaAudioPktCnt", &param.mediaAudioPktCnt);
        ReadConfigValue(global, "mediaVideoPktCnt", &param.mediaVideoPktCnt);
    }

    const char *opsServer = RtcJsonGetStringValue(root, "ops_server");
    // Optional: without the member the field stays empty from the clearing above. A name that does
    // not fit is dropped as a whole, since a cut name would point to another host.
    if (opsServer != nullptr && strcpy_s(param.opsServer, sizeof(param.opsServer), opsServer) != 0) {
        RTC_LOG_WARN("[signal]ops_server longer than %u characters ignored", RTC_ADAPT_CONFIG_DOMAIN_LEN - 1U);
        param.opsServer[0] = '\0';
    }

    param.connFlag = RTC_ADAPT_CONN_FLAG_NEW;
    // Unlike the other entries, this one hands its record to the connection set-up and not
    // straight to the service callback.
    RtcConnEstablishDeal(RTC_ADAPT_CATEGORY_RECV, signalLinkId, RTC_SIGNAL_NOTIFY_CONFIG, &param, sizeof(param));
    return RTC_SIG_OK;
}

// Reports the streams the server names in "videoSsrcIds" and "audioSsrcIds". Both lists are
// optional and leave zeros when missing or not an array, but a bad number in one of them refuses
// the message before the service hears of it.
uint32_t RtcAdapterParseWatchParam(const RtcJson *root, uint32_t signalLinkId)
{
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_WATCH_STREAM_NOTIFY);
    RTC_LOG_INF("[signal]enter");

    RtcAdaptWatchParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    FillHead(&param.head, RTC_SIGNAL_WATCH_STREAM_NOTIFY, root, kHeadTrace | kHeadRequest | kHeadVersion | kHeadTavi);

    const RtcJson *video = RtcJsonGetObjectItem(root, "videoSsrcIds");
    if (video != nullptr && video->type == RTC_JSON_ARRAY) {
        int32_t size = RtcJsonGetArraySize(video);
        // The record has a fixed number of places, and the loop below writes by index. The surplus
        // is cut off with a warning, and the first entries are still used.
        if (size > static_cast<int32_t>(RTC_ADAPT_WATCH_MAX_VIDEO_SSRC)) {
            RTC_LOG_WARN("invalid video ssrc num %d", size);
            size = static_cast<int32_t>(RTC_ADAPT_WATCH_MAX_VIDEO_SSRC);
        }
        const RtcJson *element = video->child;
        for (int32_t i = 0; i < size; ++i, element = element->next) {
            if (RtcAdapterJsonGetU32(element, &param.videoSsrcIds[i]) == 0) {
                RTC_LOG_ERR("failed to get video ssrc");
                return RTC_SIG_ERR_ELEMENT;
            }
        }
        // Set after the loop, when all the ids up to size have been read.
        param.videoSsrcNum = static_cast<uint32_t>(size);
    }
    const RtcJson *audio = RtcJsonGetObjectItem(root, "audioSsrcIds");
    // The record holds a single audio id, so only the first element is read. An empty array has no
    // child and leaves the id at 0.
    if (audio != nullptr && audio->type == RTC_JSON_ARRAY && audio->child != nullptr) {
        if (RtcAdapterJsonGetU32(audio->child, &param.audioSsrcId) == 0) {
            RTC_LOG_ERR("failed to get audio ssrc");
            return RTC_SIG_ERR_ELEMENT;
        }
    }
    NotifyService(signalLinkId, RTC_SIGNAL_WATCH_STREAM_NOTIFY, &param, sizeof(param));
    return RTC_SIG_OK;
}

// Puts all users of the message into one allocation behind the head. It is all or nothing: a
// missing or empty list, or one user that cannot be read, ends the entry without a notification.
uint32_t RtcAdapterParseNotifyStatusParam(const RtcJson *root, uint32_t signalLinkId)
{
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_NOTIFY_STATUS);
    RTC_LOG_INF("[signal]enter");

    const RtcJson *infos = RtcJsonGetObjectItem(root, "infos");
    if (infos == nullptr || infos->type != RTC_JSON_ARRAY) {
        RTC_LOG_ERR("invalid item \"infos\"");
        return RTC_SIG_ERR_PARAM;
    }
    const int32_t count = RtcJsonGetArraySize(infos);
    if (count <= 0) {
        RTC_LOG_ERR("infos size is 0");
        return RTC_SIG_ERR_PARAM;
    }
    // Room for the users and one more entry.
    const uint64_t bytes = sizeof(RtcAdaptNotifyStatusParam) +
                           (static_cast<uint64_t>(count) + 1U) * sizeof(RtcAdaptUserStatusInfo);
    // The size was computed in 64 bits and has to fit the 32-bit length passed to the service; a
    // larger one is treated like a failed allocation. For two users the block has the fixed part
    // and three entries.
    RtcAdaptNotifyStatusParam *param =
        (bytes <= UINT32_MAX) ? static_cast<RtcAdaptNotifyStatusParam *>(KAVO_MALLOC_ZERO(bytes)) : nullptr;
    if (param == nullptr) {
        RTC_LOG_ERR("failed to alloc RtcAdaptNotifyStatusParam");
        return RTC_SIG_ERR_NO_MEM;
    }
    FillHead(&param->head, RTC_SIGNAL_NOTIFY_STATUS, root, kHeadTrace | kHeadRequest | kHeadVersion | kHeadTavi);
    param->userCount = static_cast<uint32_t>(count);
    const RtcJson *element = infos->child;
    for (int32_t i = 0; i < count; ++i, element = (element != nullptr) ? element->next : nullptr) {
        // The error code of the user reader is not passed on; whatever it was, the block is
        // released and RTC_SIG_ERR_MISSING is returned.
        if (element == nullptr || RtcAdapterJsonParseUserNotifyStatus(element, &param->users[i]) != 0) {
            RTC_LOG_ERR("failed to parse user notify status");
            KAVO_FREE(param);
            return RTC_SIG_ERR_MISSING;
        }
        // Sums up the roles while the users are read: one user in the audience is enough, and the
        // flag is never set back.
        if (param->users[i].role == RTC_SIGNAL_ROLE_AUDIENCE) {
            param->anyAudience = 1;
        }
    }
    // The length covers the spare entry as well, so a receiver must take the number of users from
    // userCount and not work it out from the length.
    NotifyService(signalLinkId, RTC_SIGNAL_NOTIFY_STATUS, param, static_cast<uint32_t>(bytes));
    KAVO_FREE(param);
    return RTC_SIG_OK;
}

// Serves the five stream notifications, which share one layout, so kind is passed through to the
// log, the head and the service. The message itself is the user object here: its user id and both
// stream lists are read from the root.
uint32_t RtcAdapterParseStreamNotifyParam(const RtcJson *root, uint32_t signalLinkId, uint32_t kind)
{
    RtcAdapterPrintParseContent(root, kind);
    RTC_LOG_INF("[signal]enter");

    RtcAdaptStreamNotifyParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    FillHead(&param.head, kind, root, kHeadTrace | kHeadRequest | kHeadVersion | kHeadTavi);
    CopyField(param.head.userId, sizeof(param.head.userId), RtcAdapterJsonParseUserId(root), "userId");
    // Nothing to release on this path: the reader has freed its own list, and the audio list has
    // not been read yet. Having no streams is a success and goes on.
    if (RtcAdapterJsonParseVideoStreams(root, &param) != 0) {
        return RTC_SIG_ERR;
    }
    if (RtcAdapterJsonParseAudioStreams(root, &param) != 0) {
        // The video list was already handed over by the call before, so it belongs to this entry
        // and would leak without this. The audio reader releases its own entries.
        KAVO_FREE(param.videoStreams);
        return RTC_SIG_ERR;
    }
    NotifyService(signalLinkId, kind, &param, sizeof(param));
    // The service had both lists on loan during the notification; ownership stayed here.
    KAVO_FREE(param.videoStreams);
    KAVO_FREE(param.audioStreams);
    return RTC_SIG_OK;
}

// Announces who sent application data; the record carries the sender's id and nickname, not the
// data. Missing members do not stop it: without "appData" an error is logged and the nickname
// stays empty.
uint32_t RtcAdapterParseAppDataParam(const RtcJson *root, uint32_t signalLinkId)
{
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_APP_DATA_NOTIFY);
    RTC_LOG_INF("[signal]enter");

    RtcAdaptAppDataParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    FillHead(&param.head, RTC_SIGNAL_APP_DATA_NOTIFY, root, kHeadTrace | kHeadRequest | kHeadVersion | kHeadTavi);
    const RtcJson *appData = RtcJsonGetObjectItem(root, "appData");
    if (appData != nullptr) {
        CopyField(param.nickname, sizeof(param.nickname), RtcAdapterParseNickName(appData), "nickname");
    } else {
        RTC_LOG_ERR("appData is null");
    }
    // Goes to the record's own userId, while the stream notifications put theirs in the head.
    CopyField(param.userId, sizeof(param.userId), RtcAdapterJsonParseUserId(root), "userId");
    NotifyService(signalLinkId, RTC_SIGNAL_APP_DATA_NOTIFY, &param, sizeof(param));
    return RTC_SIG_OK;
}

// The kind says it all: no record is built, and the service gets a null pointer with length 0, so
// its handler must not read the data.
uint32_t RtcAdapterParseByeParam(const RtcJson *root, uint32_t signalLinkId)
{
    RTC_LOG_INF("[signal]enter");
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_KICK_ROOM);
    NotifyService(signalLinkId, RTC_SIGNAL_KICK_ROOM, nullptr, 0);
    return RTC_SIG_OK;
}

// Logs the message itself rather than through RtcAdapterPrintParseContent, as the url values need
// a mask of their own; it is therefore not tracked in the statistics either. The record has no
// common head, so the ids are copied one by one.
uint32_t RtcAdapterParseRtmpStateChange(const RtcJson *root, uint32_t signalLinkId)
{
    RTC_LOG_INF("enter");
    char *text = RtcJsonPrint(root);
    if (text != nullptr) {
        // Publish addresses may carry stream keys: their values are not logged.
        (void)RTC_TRANS_MaskKeyValue(text, "\"url\":", "\n", 0);
        RTC_LOG_INF("onStreamPublishStateChangedNotify:content=%s", text);
        KAVO_FREE(text);
    }

    RtcAdaptRtmpStateParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    CopyField(param.traceId, sizeof(param.traceId), RtcAdapterJsonParseTraceId(root), "traceId");
    CopyField(param.requestId, sizeof(param.requestId), RtcAdapterJsonParseRequestId(root), "requestId");
    CopyField(param.taskId, sizeof(param.taskId), RtcAdapterJsonParseTaskId(root), "taskId");
    const RtcJson *urlStatus = RtcJsonGetObjectItem(root, "urlStatus");
    if (urlStatus == nullptr) {
        RTC_LOG_ERR("RtcJsonGetObjectItem failed");
        return RTC_SIG_ERR_MISSING;
    }
    int32_t count = RtcJsonGetArraySize(urlStatus);
    // Bounds the index into urls below. Of seven entries, the first five are reported and the
    // other two appear only as a number in the warning.
    if (count > static_cast<int32_t>(RTC_ADAPT_RTMP_MAX_URLS)) {
        RTC_LOG_WARN("urlStatus holds %d entries, only the first %u are kept", count, RTC_ADAPT_RTMP_MAX_URLS);
        count = static_cast<int32_t>(RTC_ADAPT_RTMP_MAX_URLS);
    }
    // Set before the entries are read; that is fine because an early return from the loop skips
    // the notification and drops the record.
    param.urlCount = count;
    const RtcJson *element = urlStatus->child;
    for (int32_t i = 0; i < count; ++i, element = (element != nullptr) ? element->next : nullptr) {
        if (element == nullptr) {
            RTC_LOG_ERR("RtcJsonGetArrayItem failed");
            return RTC_SIG_ERR_MISSING;
        }
        RtcAdaptRtmpUrlState *entry = &param.urls[i];
        const char *url = RtcJsonGetStringValue(element, "url");
        // An entry without a url, or with one that does not fit, is still reported with its status
        // and an empty url, so the positions match those in the message.
        if (url != nullptr && strcpy_s(entry->url, sizeof(entry->url), url) != 0) {
            entry->url[0] = '\0';
            RTC_LOG_ERR("url strcpy_s error");
        }
        entry->status = RtcJsonGetNumberValue(element, "status");
        entry->errCode = RtcJsonGetNumberValue(element, "errCode");
    }
    NotifyService(signalLinkId, RTC_SIGNAL_PUBLISH_STATUS_NOTIFY, &param, sizeof(param));
    return RTC_SIG_OK;
}

// Passes on the server's request for logs. The "taskId" of the message becomes commandId, which
// holds up to 128 characters; a missing one is logged and passed on as an empty text.
uint32_t RtcAdapterParseNotifyLogUpload(const RtcJson *root, uint32_t signalLinkId)
{
    RTC_LOG_INF("[signal]enter");
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_UPLOAD_LOG_NOTIFY);

    RtcAdaptLogUploadNotifyParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    FillHead(&param.head, RTC_SIGNAL_UPLOAD_LOG_NOTIFY, root, kHeadTrace | kHeadRequest | kHeadVersion | kHeadTavi);
    CopyField(param.commandId, sizeof(param.commandId), RtcAdapterJsonParseTaskId(root), "commandId");
    NotifyService(signalLinkId, RTC_SIGNAL_UPLOAD_LOG_NOTIFY, &param, sizeof(param));
    return RTC_SIG_OK;
}

// Builds its record on the heap and, like the publish status, has ids of its own instead of the
// common head. Missing ids stay empty and do not refuse the message.
uint32_t RtcAdapterParseRoomCapacityParam(const RtcJson *root, uint32_t signalLinkId)
{
    RtcAdapterPrintParseContent(root, RTC_SIGNAL_ROOM_CAPACITY);
    RTC_LOG_INF("[signal]enter");

    auto *param = static_cast<RtcAdaptRoomCapacityParam *>(KAVO_MALLOC_ZERO(sizeof(RtcAdaptRoomCapacityParam)));
    if (param == nullptr) {
        RTC_LOG_ERR("failed to alloc RtcAdaptRoomCapacityParam");
        return RTC_SIG_ERR_NO_MEM;
    }
    CopyField(param->requestId, sizeof(param->requestId), RtcAdapterJsonParseRequestId(root), "requestId");
    CopyField(param->traceId, sizeof(param->traceId), RtcAdapterJsonParseTraceId(root), "traceId");
    CopyField(param->version, sizeof(param->version), RtcAdapterJsonParseVersion(root), "version");
    const RtcJson *ltr = RtcJsonGetObjectItem(root, "ltrFrame");
    // Only a JSON boolean is taken. A missing member, or a number such as 1, leaves ltrFrame at
    // the 0 of the zeroed allocation.
    if (ltr != nullptr && (ltr->type == RTC_JSON_TRUE || ltr->type == RTC_JSON_FALSE)) {
        param->ltrFrame = (ltr->type == RTC_JSON_TRUE) ? 1U : 0U;
    }
    NotifyService(signalLinkId, RTC_SIGNAL_ROOM_CAPACITY, param, sizeof(*param));
    // The service has returned by now, so the record can go; no other path after the allocation
    // leaves the function.
    KAVO_FREE(param);
    return RTC_SIG_OK;
}

}  // extern "C"
