/* The local screen share's request/answer exchange with the signalling
 * server and the room's table of remote screen shares. Main thread. */
#ifndef DODADA_MEDIA_FEATURE_RTC_SCREEN_SHARE_H
#define DODADA_MEDIA_FEATURE_RTC_SCREEN_SHARE_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "room/rtc_room_user.h"
#include "control_base/rtc_room_ctrl_cb.h"

DODADA_EXTERN_C_BEGIN

/* One screen-share stream of a remote user, for the room's screen-share
 * table (stop 1 when it ended or is muted). */
typedef struct RtcAuxStreamReport {
    char userId[RTC_ROOM_USER_ID_LEN];
    uint32_t stop;
    uint32_t ssrc;
    uint32_t width;
    uint32_t height;
    uint32_t maxMbps;
    char streamUid[RTC_ROOM_USER_STREAM_UID_LEN];
} RtcAuxStreamReport;

/* A publisher's screen share ended for a whole room (result 0): the room's
 * entry, unless excludeSameUser is set and it is userId's own, is stopped. */
typedef struct RtcAuxStopRecord {
    char roomId[RTC_ROOM_USER_ID_LEN];
    uint32_t result;
    char userId[RTC_ROOM_USER_ID_LEN];
    uint32_t excludeSameUser;
} RtcAuxStopRecord;

uint32_t RtcServiceStartScreenShare(void);
uint32_t RtcServiceStopScreenShare(void);
/* Applies a report to the current room's table of remote screen shares. */
uint32_t RtcServiceReportAuxInfo(const char *roomId, const RtcAuxStreamReport *report);
void RtcServiceProcessAuxStopReport(const RtcAuxStopRecord *record);
uint32_t RtcServiceAuxStreamAvailableNotify(uint32_t available, const char *roomId, const char *userId,
                                            uint64_t view);
/* Index 0 to 19 of the entry of (userId, roomId) in the current room, or
 * -1. */
int32_t RtcServiceFindAuxStreamIndex(const char *userId, const char *roomId);
/* Fills a watch's stream table from the first in-use entry of the current
 * room (count 1: its size, maxMbps and stream uid); 1 when none. */
uint32_t RtcServiceGetAuxUpStreamCaps(MediaCtrlUpStreamCaps *streams);
/* The same from the user's own entry (userId null: the first of any). */
uint32_t RtcServiceGetUserAuxUpStreamCaps(const char *userId, MediaCtrlUpStreamCaps *streams);
/* The publisher's screen-share SSRC from the current room's table (searched
 * by the stream's width and height), -1 when none; media control's watch
 * JSON reaches it through its room look-ups (media_ctrl/
 * media_ctrl_room_lookup.h), to which this area hands it when the library
 * is loaded. */
int32_t RtcServiceGetAuxSsrcByUserId(const char *userId, uint16_t width, uint16_t height);
/* 1 when the user has a screen share in the current room. */
uint32_t RtcServiceUserHasAux(const char *userId);
uint32_t RtcServiceAnyAuxInUse(void);
uint32_t RtcServiceScreenShareTarget(const void *target);

DODADA_EXTERN_C_END

#endif
