// Tracing ids of signals and the trace lines of chosen signalling kinds.
#include "stats/rtc_tavi.h"

#include <stddef.h>
#include <string.h>

#include "signalling/rtc_signal_msg_type.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_msg.h"
#include "stats/stats_service.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kSpanBytes = 8;
constexpr uint32_t kTraceBytes = 16;
constexpr uint32_t kLineBufLen = RTC_TAVI_LINE_MAX + 1;
constexpr uint32_t kNumberLen = 24;
constexpr const char *kSdkService = "SDK";
constexpr const char *kAccessService = "LumenvaleRtcAccessService";
constexpr const char *kVersion = "v1";
constexpr const char *kFlag = "0";
constexpr const char *kProduct = "videoqtn";
constexpr const char *kSeparator = "|";

constexpr uint32_t kSentKinds[] = {
    RTC_SIGNAL_JOIN_ROOM, RTC_SIGNAL_SWITCH_ROLE, RTC_SIGNAL_BYE, RTC_SIGNAL_RESPONSE, RTC_SIGNAL_APP_DATA,
    RTC_SIGNAL_GET_ROOM_USERINFO, RTC_SIGNAL_PUSH_STREAM_RESULT, RTC_SIGNAL_STOP_PUSH_STREAM,
    RTC_SIGNAL_PUSH_STREAM_RES_ALL, RTC_SIGNAL_SUBS_STREAM, RTC_SIGNAL_CHANGE_STREAM_STATUS, RTC_SIGNAL_EXIT_ROOM,
    RTC_SIGNAL_AUDIO_POLICY,
};
constexpr uint32_t kReceivedKinds[] = {
    RTC_SIGNAL_WATCH_STREAM_NOTIFY, RTC_SIGNAL_NOTIFY_STATUS, RTC_SIGNAL_DISCONNECT_NOTIFY,
    RTC_SIGNAL_RECONNECT_NOTIFY, RTC_SIGNAL_PUSH_STREAM_NOTIFY, RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY,
    RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY, RTC_SIGNAL_APP_DATA_NOTIFY, RTC_SIGNAL_NOTIFY_CONFIG,
    RTC_SIGNAL_KICK_ROOM, RTC_SIGNAL_UPLOAD_LOG_NOTIFY,
};

template <size_t N>
bool IsTraced(const uint32_t (&kinds)[N], uint32_t kind)
{
    for (uint32_t k : kinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

// The trace work record; its fields are the line's nineteen fields in order.
struct TaviRecord {
    char version[65];
    int64_t time1;
    char traceId[RTC_TAVI_TRACE_ID_LEN];
    char spanId[RTC_TAVI_SPAN_ID_LEN];
    char parentSpanId[RTC_TAVI_SPAN_ID_LEN];
    char reserved1[129];
    char fromService[65];
    char toService[65];
    char messageName[129];
    char flag[17];
    int64_t time2;
    char reserved2[2049];
    char reserved3[17];
    int64_t number1;
    int64_t number2;
    uint32_t number3;
    char *text1;
    char *text2;
    char product[17];
};

uint32_t GenerateHex(char *buf, uint32_t size, uint32_t bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    uint8_t random[kTraceBytes] = {0};
    if (buf == nullptr || size < bytes * 2 + 1) {
        RTC_LOG_ERR("RtcStringToHex failed");
        return 1;
    }
    if (RtcGenRandNumber(random, bytes) != 0) {
        RTC_LOG_ERR("RAND_bytes error");
        return 1;
    }
    // Every byte, a zero byte included, gives two digits: ids have their
    // full length.
    for (uint32_t i = 0; i < bytes; ++i) {
        buf[2 * i] = kDigits[random[i] >> 4];
        buf[2 * i + 1] = kDigits[random[i] & 0x0F];
    }
    buf[2 * bytes] = '\0';
    return 0;
}

uint32_t TaviSetCommonVal(TaviRecord *record, uint32_t received)
{
    int ret = strcpy_s(record->version, sizeof(record->version), kVersion);
    record->time1 = KAVO_GetTimeUs();
    ret |= strcpy_s(record->fromService, sizeof(record->fromService), received != 0 ? kAccessService : kSdkService);
    ret |= strcpy_s(record->toService, sizeof(record->toService), received != 0 ? kSdkService : kAccessService);
    ret |= strcpy_s(record->flag, sizeof(record->flag), kFlag);
    record->time2 = KAVO_GetTimeUs();
    ret |= strcpy_s(record->product, sizeof(record->product), kProduct);
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s failed");
        return 1;
    }
    return 0;
}

uint32_t TaviSetRecvBodyVal(TaviRecord *record, const RtcServiceEventParam *head)
{
    int ret = strcpy_s(record->traceId, sizeof(record->traceId), head->tracingTraceId);
    if (RtcTaviGenerate16(record->spanId, sizeof(record->spanId)) != 0) {
        RTC_LOG_ERR("RtcTaviGenerate16 failed");
        return 1;
    }
    ret |= strcpy_s(record->parentSpanId, sizeof(record->parentSpanId), head->tracingSpanId);
    ret |= strcpy_s(record->messageName, sizeof(record->messageName), RtcAdapterGetMsgTypeName(head->kind));
    return ret == 0 ? 0 : 1;
}

uint32_t TaviSetSendBodyVal(TaviRecord *record, const RtcServiceEventParam *head)
{
    int ret = strcpy_s(record->traceId, sizeof(record->traceId), head->tracingTraceId);
    ret |= strcpy_s(record->spanId, sizeof(record->spanId), head->tracingSpanId);
    ret |= strcpy_s(record->messageName, sizeof(record->messageName), RtcAdapterGetMsgTypeName(head->kind));
    return ret == 0 ? 0 : 1;
}

// Appends the line's pieces; the first failure sticks.
class LineWriter {
public:
    explicit LineWriter(char *line) : line_(line) {}
    void Text(const char *text, bool last = false)
    {
        Append(text);
        if (!last) {
            Append(kSeparator);
        }
    }
    void Number(int64_t value, bool skipZero)
    {
        char number[kNumberLen] = {0};
        if (!(skipZero && value == 0) && sprintf_s(number, sizeof(number), "%lld", static_cast<long long>(value)) < 0) {
            RTC_LOG_ERR("sprintf_s failed");
            ok_ = false;
        }
        Text(number);
    }
    // A heap text of the record: written when present, then freed.
    void OwnedText(char **text)
    {
        Text(*text != nullptr ? *text : "");
        KAVO_FREE(*text);
        *text = nullptr;
    }
    bool Ok() const { return ok_; }

private:
    void Append(const char *text)
    {
        if (ok_ && strcat_s(line_, kLineBufLen, text) != 0) {
            RTC_LOG_ERR("strcat_s failed");
            ok_ = false;
        }
    }
    char *line_;
    bool ok_ = true;
};

uint32_t TaviEncodeStr(TaviRecord *record, char **out)
{
    char *line = static_cast<char *>(KAVO_MALLOC_ZERO(kLineBufLen));
    if (line == nullptr) {
        RTC_LOG_ERR("malloc failed");
        return 1;
    }
    LineWriter w(line);
    w.Text(record->version);
    w.Number(record->time1, false);
    w.Text(record->traceId);
    w.Text(record->spanId);
    w.Text(record->parentSpanId);
    w.Text(record->reserved1);
    w.Text(record->fromService);
    w.Text(record->toService);
    w.Text(record->messageName);
    w.Text(record->flag);
    w.Number(record->time2, false);
    w.Text(record->reserved2);
    w.Text(record->reserved3);
    w.Number(record->number1, true);
    w.Number(record->number2, true);
    w.Number(record->number3, true);
    w.OwnedText(&record->text1);
    w.OwnedText(&record->text2);
    w.Text(record->product, true);
    if (!w.Ok()) {
        KAVO_FREE(line);
        return 1;
    }
    *out = line;
    return 0;
}

const RtcStatsField kTaviRows[] = {
    {"trace_info", RTC_STATS_FIELD_OWNED_TEXT_REQUIRED, offsetof(RtcStatsTaviRecord, line)},
};

}  // namespace

extern "C" {

uint32_t RtcTaviGenerate16(char *buf, uint32_t size)
{
    return GenerateHex(buf, size, kSpanBytes);
}

uint32_t RtcTaviGenerate32(char *buf, uint32_t size)
{
    return GenerateHex(buf, size, kTraceBytes);
}

uint32_t TaviSignalProc(const RtcServiceEventParam *head, uint32_t received)
{
    if (head == nullptr) {
        RTC_LOG_ERR("param null");
        return 1;
    }
    // The work record is large (mostly empty reserved fields): keep it off
    // the callers' stacks.
    auto *record = static_cast<TaviRecord *>(KAVO_MALLOC_ZERO(sizeof(TaviRecord)));
    if (record == nullptr) {
        RTC_LOG_ERR("malloc failed");
        return 1;
    }
    uint32_t ret = TaviSetCommonVal(record, received);
    if (ret != 0) {
        RTC_LOG_ERR("set commonval failed");
    } else if (received != 0 && TaviSetRecvBodyVal(record, head) != 0) {
        RTC_LOG_ERR("TaviSetRecvBodyVal failed");
        ret = 1;
    } else if (received == 0 && TaviSetSendBodyVal(record, head) != 0) {
        RTC_LOG_ERR("TaviSetSendBodyVal failed");
        ret = 1;
    }
    char *line = nullptr;
    if (ret == 0 && TaviEncodeStr(record, &line) != 0) {
        RTC_LOG_ERR("TaviEncodeStr failed");
        ret = 1;
    }
    KAVO_FREE(record->text1);
    KAVO_FREE(record->text2);
    KAVO_FREE(record);
    if (ret != 0) {
        return ret;
    }
    if (RtcServiceTrackTavi(line, static_cast<uint32_t>(strlen(line)) + 1) != 0) {
        RTC_LOG_ERR("RtcServiceTrackTavi failed");
        KAVO_FREE(line);
        return 1;
    }
    return 0;
}

uint32_t RtcTaviTraceSendSignal(uint32_t kind, const RtcServiceEventParam *head)
{
    if (IsTraced(kSentKinds, kind)) {
        (void)TaviSignalProc(head, 0);
    }
    return 0;
}

uint32_t RtcTaviTrackRecvSignal(uint32_t kind, const void *record)
{
    if (IsTraced(kReceivedKinds, kind)) {
        (void)TaviSignalProc(static_cast<const RtcServiceEventParam *>(record), 1);
    }
    return 0;
}

uint32_t RtcServiceTrackTavi(char *line, uint32_t length)
{
    RtcStatsTaviRecord record{};
    const uint32_t ret = RtcServiceTrackGetHeader(&record.head, RTC_STATS_EVENT_TAVI, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int32_t>(ret));
        return ret;
    }
    record.line = line;
    record.length = length;
    return RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_TAVI, 0, 0, &record, sizeof(record));
}

char *rtcStatsAdaptJsonTavi(void *record)
{
    if (record == nullptr) {
        RTC_LOG_ERR("RtcStatsTavi is null!");
        return nullptr;
    }
    if (static_cast<RtcStatsTaviRecord *>(record)->line == nullptr) {
        RTC_LOG_ERR("RtcStatsTavi str is null!");
        return nullptr;
    }
    return rtcStatsEncodeRecord(record, "RtcStatsTavi is null!", kTaviRows, RtcStatsRowCount(kTaviRows));
}

void rtcStatsReleaseTavi(void *record)
{
    rtcStatsReleaseFields(record, kTaviRows, RtcStatsRowCount(kTaviRows));
}

}  // extern "C"
