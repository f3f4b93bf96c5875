// The room's table of remote users' screen shares, filled from the
// stream notifications, and the notify that tells the application when a
// remote screen share comes or goes.
#include <cstdio>
#include <cstring>

#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/stream/media_ctrl_aux.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "media_feature/rtc_screen_share.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Media control's watch JSON reads the SSRC of a watched screen share
// through its room look-ups; they get this area's look-up when the library
// is loaded, before any JSON is built.
__attribute__((constructor)) void HandTheAuxSsrcLookUpToMediaControl()
{
    MediaCtrlSetAuxSsrcLookup(&RtcServiceGetAuxSsrcByUserId);
}

RtcAuxInfo *Table()
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb != nullptr ? cb->auxInfo : nullptr;
}

bool Same(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

// Another in-use entry of the same user and size in another room: the
// application already knows of this share.
bool SharedInOtherRoom(const RtcAuxInfo *table, const char *userId, uint32_t width, uint32_t height,
                       const char *roomId)
{
    for (uint32_t i = 0; i < RTC_AUX_INFO_COUNT; ++i) {
        const RtcAuxInfo &e = table[i];
        if (e.inUse != 0 && Same(e.userId, userId) && e.width == width && e.height == height &&
            !Same(e.roomId, roomId)) {
            return true;
        }
    }
    return false;
}

void Copy(char *dest, size_t size, const char *src, const char *failText)
{
    if (strcpy_s(dest, size, src) != 0) {
        RTC_LOG_ERR("%s", failText);
    }
}

void ApplyStop(RtcAuxInfo *table, const RtcAuxStreamReport &entry, const char *roomId)
{
    const int32_t index = RtcServiceFindAuxStreamIndex(entry.userId, roomId);
    if (index < 0) {
        RTC_LOG_WARN("no find");
        return;
    }
    RtcAuxInfo &e = table[index];
    const uint16_t width = e.width;
    const uint16_t height = e.height;
    e = RtcAuxInfo{};
    if (SharedInOtherRoom(table, entry.userId, width, height, roomId)) {
        RTC_LOG_INF("no need report changed stop");
        return;
    }
    uint64_t view = 0;
    (void)MediaCtrlRecvAuxStop(roomId, &view);
    (void)RtcServiceAuxStreamAvailableNotify(0, roomId, entry.userId, view);
}

void ApplyStart(RtcAuxInfo *table, const RtcAuxStreamReport &entry, const char *roomId)
{
    for (uint32_t i = 0; i < RTC_AUX_INFO_COUNT; ++i) {
        const RtcAuxInfo &e = table[i];
        if (e.inUse != 0 && e.width == entry.width && e.height == entry.height && Same(e.userId, entry.userId) &&
            Same(e.roomId, roomId)) {
            RTC_LOG_INF("already exist");
            return;
        }
    }
    if (RtcServiceIsLocalUser(entry.userId) == 1) {
        return;
    }
    RtcAuxInfo *slot = nullptr;
    for (uint32_t i = 0; i < RTC_AUX_INFO_COUNT && slot == nullptr; ++i) {
        if (table[i].inUse == 0) {
            slot = &table[i];
        }
    }
    if (slot == nullptr) {
        RTC_LOG_ERR("no idle aux info");
        return;
    }
    slot->inUse = 1;
    slot->ssrc = entry.ssrc;
    slot->width = static_cast<uint16_t>(entry.width);
    slot->height = static_cast<uint16_t>(entry.height);
    slot->maxMbps = static_cast<uint16_t>(entry.maxMbps);
    Copy(slot->userId, sizeof(slot->userId), entry.userId, "userId strcpy_s fail");
    Copy(slot->roomId, sizeof(slot->roomId), roomId, "roomId strcpy_s fail");
    Copy(slot->streamUid, sizeof(slot->streamUid), entry.streamUid, "streamId strcpy_s fail");
    if (SharedInOtherRoom(table, entry.userId, entry.width, entry.height, roomId)) {
        RTC_LOG_INF("no need report changed start");
        return;
    }
    (void)RtcServiceAuxStreamAvailableNotify(1, roomId, entry.userId, 0);
}

}  // namespace

extern "C" {

uint32_t RtcServiceReportAuxInfo(const char *roomId, const RtcAuxStreamReport *report)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    RtcAuxInfo *table = Table();
    if (report == nullptr || roomId == nullptr || table == nullptr) {
        return 1;
    }
    if (cb->screenShareStatus != RTC_SCREEN_SHARE_IDLE) {
        RTC_LOG_INF("RtcServiceReportAuxInfo:aux is sending");
    }
    if (MediaCtrlHasAuxCap(roomId) != 1) {
        RTC_LOG_WARN("has no aux caps");
        return 0;
    }
    const RtcAuxStreamReport &entry = *report;
    if (entry.stop != 0) {
        ApplyStop(table, entry, roomId);
    } else {
        ApplyStart(table, entry, roomId);
    }
    return 0;
}

uint32_t RtcServiceAuxStreamAvailableNotify(uint32_t available, const char *roomId, const char *userId,
                                            uint64_t view)
{
    RtcNotifySubstreamAvailableInfo body{};
    (void)snprintf(body.roomId, sizeof(body.roomId), "%s", roomId != nullptr ? roomId : "");
    (void)snprintf(body.userId, sizeof(body.userId), "%s", userId != nullptr ? userId : "");
    body.available = available;
    body.auxRender = reinterpret_cast<void *>(static_cast<uintptr_t>(view));
    return RtcServiceRoomMsgNotify(RTC_NOTIFY_SUBSTREAM_AVAILABLE, 0, &body, sizeof(body));
}

int32_t RtcServiceFindAuxStreamIndex(const char *userId, const char *roomId)
{
    const RtcAuxInfo *table = Table();
    if (table == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < RTC_AUX_INFO_COUNT; ++i) {
        if (table[i].inUse != 0 && Same(table[i].userId, userId) && Same(table[i].roomId, roomId)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t RtcServiceGetAuxSsrcByUserId(const char *userId, uint16_t width, uint16_t height)
{
    const RtcAuxInfo *table = Table();
    if (table == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < RTC_AUX_INFO_COUNT; ++i) {
        const RtcAuxInfo &e = table[i];
        if (e.inUse != 0 && Same(e.userId, userId) && e.width == width && e.height == height) {
            return static_cast<int32_t>(e.ssrc);
        }
    }
    return -1;
}

uint32_t RtcServiceGetAuxUpStreamCaps(MediaCtrlUpStreamCaps *streams)
{
    return RtcServiceGetUserAuxUpStreamCaps(nullptr, streams);
}

uint32_t RtcServiceGetUserAuxUpStreamCaps(const char *userId, MediaCtrlUpStreamCaps *streams)
{
    const RtcAuxInfo *table = Table();
    for (uint32_t i = 0; streams != nullptr && table != nullptr && i < RTC_AUX_INFO_COUNT; ++i) {
        const RtcAuxInfo &e = table[i];
        if (e.inUse == 0 || (userId != nullptr && !Same(e.userId, userId))) {
            continue;
        }
        *streams = MediaCtrlUpStreamCaps{};
        streams->count = 1;
        MediaCtrlUpStreamCap &cap = streams->entries[0];
        cap.width = e.width;
        cap.height = e.height;
        cap.maxMbps = e.maxMbps;
        Copy(cap.streamUid, sizeof(cap.streamUid), e.streamUid, "streamId strcpy_s fail");
        return 0;
    }
    return 1;
}

uint32_t RtcServiceUserHasAux(const char *userId)
{
    const RtcAuxInfo *table = Table();
    for (uint32_t i = 0; table != nullptr && i < RTC_AUX_INFO_COUNT; ++i) {
        if (table[i].inUse != 0 && Same(table[i].userId, userId)) {
            return 1;
        }
    }
    return 0;
}

uint32_t RtcServiceAnyAuxInUse(void)
{
    const RtcAuxInfo *table = Table();
    for (uint32_t i = 0; table != nullptr && i < RTC_AUX_INFO_COUNT; ++i) {
        if (table[i].inUse != 0) {
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
