// The table-driven writer of record members and the release of owned
// texts.
#include "stats/rtc_stats_json_fields.h"

#include <string.h>

#include "stats/rtc_stats_track.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {

constexpr const char *kVoidText = "void";
constexpr const char *kSideSdk = "sdk";
constexpr const char *kSideAccess = "access";

template <typename T>
T ReadField(const void *record, size_t offset)
{
    T value{};
    memcpy(&value, static_cast<const uint8_t *>(record) + offset, sizeof(value));
    return value;
}

bool IsOwnedText(RtcStatsFieldKind kind)
{
    return kind == RTC_STATS_FIELD_OWNED_TEXT || kind == RTC_STATS_FIELD_OWNED_TEXT_REQUIRED;
}

// Takes an owned text out of the record: the caller frees it.
char *TakeText(void *record, size_t offset)
{
    char *text = ReadField<char *>(record, offset);
    char *none = nullptr;
    memcpy(static_cast<uint8_t *>(record) + offset, &none, sizeof(none));
    return text;
}

RtcJson *MakeItem(void *record, const RtcStatsField &row, bool *missing)
{
    switch (row.kind) {
        case RTC_STATS_FIELD_TEXT:
            return RtcJsonCreateString(static_cast<const char *>(record) + row.offset);
        case RTC_STATS_FIELD_I64:
            return RtcJsonCreateLLongNumber(ReadField<int64_t>(record, row.offset));
        case RTC_STATS_FIELD_U64:
            return RtcJsonCreateLLongNumber(static_cast<int64_t>(ReadField<uint64_t>(record, row.offset)));
        case RTC_STATS_FIELD_I32:
            return RtcJsonCreateNumber(ReadField<int32_t>(record, row.offset));
        case RTC_STATS_FIELD_U32:
            return RtcJsonCreateLLongNumber(static_cast<int64_t>(ReadField<uint32_t>(record, row.offset)));
        case RTC_STATS_FIELD_OWNED_TEXT:
        case RTC_STATS_FIELD_OWNED_TEXT_REQUIRED: {
            char *text = TakeText(record, row.offset);
            if (text == nullptr && row.kind == RTC_STATS_FIELD_OWNED_TEXT_REQUIRED) {
                *missing = true;
                return nullptr;
            }
            RtcJson *item = RtcJsonCreateString(text != nullptr ? text : kVoidText);
            KAVO_FREE(text);
            return item;
        }
        case RTC_STATS_FIELD_SOURCE:
            return RtcJsonCreateString(ReadField<int32_t>(record, row.offset) == 0 ? kSideSdk : kSideAccess);
        case RTC_STATS_FIELD_TARGET:
            return RtcJsonCreateString(ReadField<int32_t>(record, row.offset) == 0 ? kSideAccess : kSideSdk);
        case RTC_STATS_FIELD_U8:
            return RtcJsonCreateNumber(ReadField<uint8_t>(record, row.offset));
        case RTC_STATS_FIELD_U16:
            return RtcJsonCreateNumber(ReadField<uint16_t>(record, row.offset));
        case RTC_STATS_FIELD_F32:
            return RtcJsonCreateFloatNumber(ReadField<float>(record, row.offset));
        case RTC_STATS_FIELD_ZERO_I32:
            return RtcJsonCreateNumber(0);
        case RTC_STATS_FIELD_ZERO_I64:
            return RtcJsonCreateLLongNumber(0);
        case RTC_STATS_FIELD_ZERO_F32:
            return RtcJsonCreateFloatNumber(0.0F);
    }
    return nullptr;
}

}  // namespace

extern "C" {

uint32_t rtcStatsJsonAddFields(RtcJson *root, void *record, const RtcStatsField *rows, uint32_t count)
{
    if (record == nullptr || (rows == nullptr && count != 0)) {
        return 1;
    }
    uint32_t ret = 0;
    for (uint32_t i = 0; i < count; ++i) {
        bool missing = false;
        RtcJson *item = MakeItem(record, rows[i], &missing);
        if (item == nullptr || root == nullptr) {
            RTC_LOG_ERR("member %s not added%s", rows[i].key, missing ? ": no text" : "");
            RtcJsonFree(item);
            ret = 1;
            continue;
        }
        RtcJsonAddItemToObject(root, rows[i].key, item);
    }
    return ret;
}

void rtcStatsReleaseFields(void *record, const RtcStatsField *rows, uint32_t count)
{
    if (record == nullptr || rows == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (IsOwnedText(rows[i].kind)) {
            KAVO_FREE(TakeText(record, rows[i].offset));
        }
    }
}

char *rtcStatsEncodeRecord(void *record, const char *nullName, const RtcStatsField *rows, uint32_t count)
{
    return rtcStatsEncodeRecordWithTail(record, nullName, rows, count, nullptr);
}

char *rtcStatsEncodeRecordWithTail(void *record, const char *nullName, const RtcStatsField *rows, uint32_t count,
                                   RtcStatsTailMembers tail)
{
    if (record == nullptr) {
        RTC_LOG_ERR("%s", nullName);
        return nullptr;
    }
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr) {
        RTC_LOG_ERR("root is null");
        rtcStatsReleaseFields(record, rows, count);
        return nullptr;
    }
    uint32_t ret = rtcStatsAppendTrackHead(root, static_cast<const RtcStatsTrackHead *>(record));
    ret |= rtcStatsJsonAddFields(root, record, rows, count);
    if (ret == 0 && tail != nullptr) {
        ret = tail(root, record) != 0 ? 1U : 0U;
    }
    char *text = ret == 0 ? RtcJsonPrintUnformatted(root) : nullptr;
    RtcJsonFree(root);
    if (ret != 0) {
        RTC_LOG_ERR("record not encoded");
    }
    return text;
}

}  // extern "C"
