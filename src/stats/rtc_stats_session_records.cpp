// Session change records: network changed (once both the new network type
// and the client's public address are known), role changed, signalling
// link and media connection up or down, connection to another room.
#include "stats/rtc_stats_session_records.h"

#include <stddef.h>
#include <string.h>

#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_thread.h"
#include "stats/stats_service.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kMediaIpLen = 129;

const RtcStatsField kNetworkRows[] = {
    {"access_net", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsNetworkChangedRecord, accessNet)},
    {"local_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsNetworkChangedRecord, localAddr)},
};

const RtcStatsField kRoleRows[] = {
    {"role", RTC_STATS_FIELD_U16, offsetof(RtcStatsRoleChangedRecord, role)},
    {"result", RTC_STATS_FIELD_U32, offsetof(RtcStatsRoleChangedRecord, result)},
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsRoleChangedRecord, requestId)},
};

const RtcStatsField kSignalChannelRows[] = {
    {"type", RTC_STATS_FIELD_U8, offsetof(RtcStatsSignalChannelRecord, type)},
    {"on", RTC_STATS_FIELD_U8, offsetof(RtcStatsSignalChannelRecord, on)},
};

const RtcStatsField kOtherRoomRows[] = {
    {"action", RTC_STATS_FIELD_U8, offsetof(RtcStatsConnectOtherRoomRecord, action)},
    {"role", RTC_STATS_FIELD_U16, offsetof(RtcStatsConnectOtherRoomRecord, role)},
    {"request_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsConnectOtherRoomRecord, requestId)},
    {"room_id", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsConnectOtherRoomRecord, roomId)},
};

// A zeroed record with its head filled for the event: true, or false
// (logged) when the head cannot be filled.
template <typename T>
bool StartRecord(T *record, uint16_t eventCode)
{
    (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
    const uint32_t ret = RtcServiceTrackGetHeader(&record->head, eventCode, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetHeader failed! Ret:%d", static_cast<int>(ret));
        return false;
    }
    return true;
}

template <typename T>
uint32_t PostRecord(uint32_t trackId, const T &record)
{
    return RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, static_cast<int32_t>(trackId), 0, 0, &record,
                               sizeof(record));
}

void LogTypeChange(const char *before, const char *after)
{
    if (strcmp(before, after) != 0) {
        RTC_LOG_INF("network type has changed from %s to %s", before, after);
    } else {
        RTC_LOG_INF("network type is not changed! accessNet:%s", after);
    }
}

// Both facts are known: the record, then the readiness starts over.
void TrackWhenBothReady()
{
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    (void)RtcServiceTrackNetworkChanged();
    globals->networkReady = 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceFetchNewNetworkType(uint32_t mode, const char *netType)
{
    char *accessNet = RtcServiceGetTrackGlobals()->basicInfo.accessNet;
    const size_t accessNetLen = sizeof(RtcServiceGetTrackGlobals()->basicInfo.accessNet);
    if (mode == 1) {
        if (netType == nullptr) {
            RTC_LOG_ERR("network is null!");
            return 1;
        }
        if (strcmp(netType, accessNet) == 0) {
            RTC_LOG_INF("network type is not changed! accessNet:%s", accessNet);
            return 0;
        }
        RTC_LOG_INF("network type has changed from %s to %s", accessNet, netType);
        if (strcpy_s(accessNet, accessNetLen, netType) != 0) {
            RTC_LOG_ERR("strcpy_s failed!");
            return 1;
        }
        return 0;
    }
    RtcRoomCtrlCB *room = RtcServiceGetLiveRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    char mediaIp[kMediaIpLen] = {0};
    uint32_t ret = MediaCtrlGetMediaIpAddr(room->joinInfo.roomId, mediaIp, sizeof(mediaIp));
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetMediaIpAddr failed! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    char before[RTC_STATS_ACCESS_NET_LEN] = {0};
    if (strcpy_s(before, sizeof(before), accessNet) != 0) {
        RTC_LOG_ERR("strcpy_s failed!");
        return 1;
    }
    ret = RtcServiceTrackGetUseNet(mediaIp);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceTrackGetUseNet failed! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    LogTypeChange(before, accessNet);
    return 0;
}

void RtcServiceSetNewNetworkReady(uint32_t mode, const char *netType)
{
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    globals->networkReady |= RTC_STATS_NET_READY_TYPE;
    const uint32_t ret = RtcServiceFetchNewNetworkType(mode, netType);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceFetchNewNetworkType failed! Ret:%d", static_cast<int>(ret));
        return;
    }
    if ((globals->networkReady & RTC_STATS_NET_READY_ADDR) == 0) {
        RTC_LOG_DBG("waiting for local public address to be set!");
        return;
    }
    TrackWhenBothReady();
}

void RtcServiceSetClientPublicAddr(const char *addr)
{
    if (addr == nullptr) {
        return;
    }
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    const int ret = strcpy_s(globals->clientPublicAddr, sizeof(globals->clientPublicAddr), addr);
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
}

void RtcServiceSetLocalPublicAddrReady(void)
{
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    globals->networkReady |= RTC_STATS_NET_READY_ADDR;
    if ((globals->networkReady & RTC_STATS_NET_READY_TYPE) == 0) {
        RTC_LOG_DBG("waiting for new network type to be set!");
        return;
    }
    TrackWhenBothReady();
}

uint32_t RtcServiceTrackNetworkChanged(void)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsNetworkChangedRecord record;
    if (!StartRecord(&record, RTC_STATS_EVENT_NETWORK_CHANGED)) {
        return 1;
    }
    const RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    if (strcpy_s(record.accessNet, sizeof(record.accessNet), globals->basicInfo.accessNet) != 0) {
        RTC_LOG_ERR("strcpy_s accessNet failed!");
        return 1;
    }
    if (strcpy_s(record.localAddr, sizeof(record.localAddr), globals->clientPublicAddr) != 0) {
        RTC_LOG_ERR("strcpy_s local public addr failed!");
        return 1;
    }
    return PostRecord(RTC_STATS_TRACK_NETWORK_CHANGED, record);
}

uint32_t RtcServiceTrackRoleChanged(const char *requestId, uint32_t result)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    const RtcRoomCtrlCB *room = RtcServiceGetLiveRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    RtcStatsRoleChangedRecord record;
    if (!StartRecord(&record, RTC_STATS_EVENT_ROLE_CHANGED)) {
        return 1;
    }
    record.role = static_cast<uint16_t>(room->renego.newRole);
    record.result = result;
    const int ret = strcpy_s(record.requestId, sizeof(record.requestId), requestId != nullptr ? requestId : "");
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s requestId failed! Ret:%d", ret);
        return 1;
    }
    return PostRecord(RTC_STATS_TRACK_ROLE_CHANGED, record);
}

uint32_t RtcServiceTrackSignalChannel(uint32_t type, uint32_t on)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsSignalChannelRecord record;
    if (!StartRecord(&record, RTC_STATS_EVENT_SIGNAL_CHANNEL)) {
        return 1;
    }
    record.type = type == 1 ? 1 : 0;
    record.on = on == 1 ? 1 : 0;
    return PostRecord(RTC_STATS_TRACK_SIGNAL_CHANNEL, record);
}

uint32_t RtcServiceTrackConnectOtherRoom(uint32_t action, const char *requestId, uint16_t role, const char *roomId)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsConnectOtherRoomRecord record;
    if (!StartRecord(&record, RTC_STATS_EVENT_CONNECT_OTHER_ROOM)) {
        return 1;
    }
    record.action = action == 1 ? 1 : 0;
    record.role = role;
    const char *room = roomId != nullptr ? roomId : "";
    const char *request = requestId != nullptr ? requestId : "";
    if (snprintf_s(record.roomId, sizeof(record.roomId), sizeof(record.roomId) - 1, "%s", room) < 1) {
        RTC_LOG_WARN("roomId snprintf_s failed!");
    }
    if (snprintf_s(record.requestId, sizeof(record.requestId), sizeof(record.requestId) - 1, "%s", request) < 1) {
        RTC_LOG_WARN("requestId snprintf_s failed!");
    }
    RTC_LOG_INF("requestID:%s, role:%d, roomID:%s, action:%d", record.requestId, static_cast<int>(role),
                record.roomId, static_cast<int>(record.action));
    return PostRecord(RTC_STATS_TRACK_CONNECT_OTHER_ROOM, record);
}

char *rtcStatsAdaptJsonNetworkChanged(void *record)
{
    return rtcStatsEncodeRecord(record, "network is null!", kNetworkRows, RtcStatsRowCount(kNetworkRows));
}

char *rtcStatsAdaptJsonRoleChanged(void *record)
{
    return rtcStatsEncodeRecord(record, "roleInfo is null!", kRoleRows, RtcStatsRowCount(kRoleRows));
}

char *rtcStatsAdaptJsonSignalChannel(void *record)
{
    return rtcStatsEncodeRecord(record, "signalChannel is null!", kSignalChannelRows,
                                RtcStatsRowCount(kSignalChannelRows));
}

char *rtcStatsAdaptJsonConnectOtherRoom(void *record)
{
    return rtcStatsEncodeRecord(record, "connectOtherRoom is null!", kOtherRoomRows,
                                RtcStatsRowCount(kOtherRoomRows));
}

}  // extern "C"
