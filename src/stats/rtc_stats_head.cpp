// The head of every tracking record: filled on the producer's thread,
// written as the first sixteen JSON members on the statistics thread.
#include <stddef.h>
#include <string.h>
#include <time.h>

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_track.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_crypto.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int32_t kMinutesPerHour = -60;
constexpr int32_t kTmBaseYear = 1900;

#define HEAD_ROW(key, kind, field) {key, kind, offsetof(RtcStatsTrackHead, field)}

// The members before the user id and after it, in JSON order.
const RtcStatsField kHeadRowsBefore[] = {
    HEAD_ROW("timestamp", RTC_STATS_FIELD_I64, timestamp),
    HEAD_ROW("trace_id", RTC_STATS_FIELD_TEXT, traceId),
    HEAD_ROW("instance_id", RTC_STATS_FIELD_TEXT, instanceId),
    HEAD_ROW("room_uid", RTC_STATS_FIELD_TEXT, roomUid),
    HEAD_ROW("domain", RTC_STATS_FIELD_TEXT, domain),
    HEAD_ROW("appid", RTC_STATS_FIELD_TEXT, appId),
    HEAD_ROW("corp", RTC_STATS_FIELD_TEXT, corp),
    HEAD_ROW("room_id", RTC_STATS_FIELD_TEXT, roomId),
};
const RtcStatsField kHeadRowsAfter[] = {
    HEAD_ROW("sdk_version", RTC_STATS_FIELD_TEXT, sdkVersion),
    HEAD_ROW("event", RTC_STATS_FIELD_U32, event),
    HEAD_ROW("event_name", RTC_STATS_FIELD_TEXT, eventName),
    HEAD_ROW("sdk_name", RTC_STATS_FIELD_TEXT, sdkName),
    HEAD_ROW("service_name", RTC_STATS_FIELD_TEXT, serviceName),
    HEAD_ROW("operator", RTC_STATS_FIELD_TEXT, carrier),
    HEAD_ROW("net_type", RTC_STATS_FIELD_TEXT, netType),
};

#undef HEAD_ROW

// The room values of the head: the current room's, or empty texts for a
// thread without a room.
struct RoomValues {
    const char *traceId = "";
    const char *roomId = "";
    const char *userId = "";
    const char *roomUid = "";
    const char *corpId = nullptr;
};

uint32_t ReadRoom(RoomValues *room)
{
    if (RtcRoomGetThreadLocalHandle() == RTC_ROOM_HANDLE_NONE) {
        return 0;
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    const RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    const uint32_t ret = RtcServiceGetTrackBasicCb();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceGetTrackBasicCb failed! ret:%d", static_cast<int32_t>(ret));
        return 1;
    }
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null!");
    } else {
        room->traceId = cb->sessionId;
        room->roomId = cb->joinInfo.roomId;
        room->userId = cb->joinInfo.userInfo.userId;
        room->roomUid = cb->roomUuid;
    }
    if (stats != nullptr) {
        room->corpId = stats->corpId;
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceTrackGetHeader(RtcStatsTrackHead *head, uint16_t eventCode, uint64_t timeMs)
{
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    RoomValues room;
    if (ReadRoom(&room) != 0) {
        return 1;
    }
    if (head == nullptr) {
        RTC_LOG_ERR("header is null!");
        return 1;
    }
    if (cfg == nullptr) {
        RTC_LOG_ERR("rtcServiceCfg is null!");
        return 1;
    }
    const uint64_t now = timeMs != 0 ? timeMs : KAVO_GetTimeMs();
    // The offset is how far the local clock is ahead of the server's.
    head->timestamp = static_cast<int64_t>(now) - static_cast<int64_t>(cfg->serverTimeOffset) * kMsPerSecond;
    const RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    int ret = 0;
    ret |= strcpy_s(head->traceId, sizeof(head->traceId), room.traceId);
    ret |= strcpy_s(head->instanceId, sizeof(head->instanceId), cfg->deviceId);
    // The domain query and the application change these on their threads.
    RtcConfigTextLock();
    ret |= strcpy_s(head->domain, sizeof(head->domain), cfg->domain);
    ret |= strcpy_s(head->appId, sizeof(head->appId), cfg->appId);
    RtcConfigTextUnlock();
    ret |= strcpy_s(head->roomId, sizeof(head->roomId), room.roomId);
    ret |= strcpy_s(head->userId, sizeof(head->userId), room.userId);
    ret |= strcpy_s(head->sdkName, sizeof(head->sdkName), RTC_STATS_SDK_NAME);
    ret |= strcpy_s(head->serviceName, sizeof(head->serviceName), RTC_STATS_SDK_NAME);
    ret |= strcpy_s(head->carrier, sizeof(head->carrier), globals->basicInfo.carrier);
    ret |= strcpy_s(head->netType, sizeof(head->netType), globals->basicInfo.accessNet);
    if (room.corpId != nullptr) {
        ret |= strcpy_s(head->corp, sizeof(head->corp), room.corpId);
    }
    if (ret != 0) {
        RTC_LOG_ERR("secure func failed!");
        return 1;
    }
    if (snprintf_s(head->sdkVersion, sizeof(head->sdkVersion), sizeof(head->sdkVersion) - 1, "native-%s-%s",
                   RTC_STATS_SDK_VERSION, RTC_STATS_SDK_COMMIT) < 0) {
        RTC_LOG_ERR("snprintf_s failed!");
        return 1;
    }
    if (room.roomUid[0] != '\0' && strcpy_s(head->roomUid, sizeof(head->roomUid), room.roomUid) != 0) {
        RTC_LOG_ERR("memcpy_s failed!");
        return 1;
    }
    head->event = eventCode;
    return 0;
}

uint32_t rtcStatsAppendTrackHead(RtcJson *root, const RtcStatsTrackHead *head)
{
    if (root == nullptr || head == nullptr) {
        RTC_LOG_ERR("root or header is null!");
        return 1;
    }
    auto *record = const_cast<RtcStatsTrackHead *>(head);  // the head owns no text: nothing is taken
    uint32_t ret = rtcStatsJsonAddFields(root, record, kHeadRowsBefore, RtcStatsRowCount(kHeadRowsBefore));
    char *encrypted = nullptr;
    const size_t idLen = strnlen(head->userId, sizeof(head->userId));
    const int encRet = idLen == 0 ? 1 : RtcUserIdGcmEncrypt(head->userId, static_cast<int>(idLen), &encrypted);
    RtcJson *userId = RtcJsonCreateString(encRet == 0 && encrypted != nullptr ? encrypted : "");
    KAVO_FREE(encrypted);
    if (userId == nullptr) {
        ret = 1;
    } else {
        RtcJsonAddItemToObject(root, "user_id", userId);
    }
    ret |= rtcStatsJsonAddFields(root, record, kHeadRowsAfter, RtcStatsRowCount(kHeadRowsAfter));
    return ret;
}

uint32_t RtcServiceTrackGetUTCTime(uint32_t seconds, char *buf, uint32_t length)
{
    if (buf == nullptr || length == 0) {
        return 0;
    }
    struct tm local {};
    const time_t when = static_cast<time_t>(seconds);
    const int32_t ret = KAVO_GmTime_S(&local, &when);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_GmTime_S failed! Ret:0x%x, time:%u", static_cast<uint32_t>(ret), seconds);
        return static_cast<uint32_t>(ret);
    }
    const int32_t zoneHours = KAVO_GetTimeZoneMinutes() / kMinutesPerHour;
    if (snprintf_s(buf, length, length - 1, "%d-%02d-%02dT%02d:%02d:%02d+%02d:00", local.tm_year + kTmBaseYear,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, zoneHours) < 0) {
        RTC_LOG_ERR("snprintf_s failed!");
        return 1;
    }
    return 0;
}

}  // extern "C"
