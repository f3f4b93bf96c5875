/* The local screen share's request/answer exchange with the signalling
 * server and the room's table of remote screen shares. Main thread. */
#ifndef DODADA_MEDIA_FEATURE_RTC_SCREEN_SHARE_H
#define DODADA_MEDIA_FEATURE_RTC_SCREEN_SHARE_H

#include <stdint.h>

#include "dodada/export.h"
#include "service/rtc_room_ctrl_cb.h"

DODADA_EXTERN_C_BEGIN

/* One entry of a screen-share report. */
typedef struct RtcAuxReportEntry {
    char userId[RTC_MAX_USER_ID_LEN];
    uint32_t isStop;
    uint32_t reserved; /* 1 */
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint16_t maxMbps;
    char streamUid[RTC_AUX_STREAM_UID_LEN];
} RtcAuxReportEntry;

typedef struct RtcAuxReport {
    uint32_t count;
    RtcAuxReportEntry *entries;
} RtcAuxReport;

uint32_t RtcServiceStartScreenShare(void);
uint32_t RtcServiceStopScreenShare(void);
uint32_t RtcServiceReportAuxInfo(const RtcAuxReport *report, const char *roomId);
uint32_t RtcServiceAuxStreamAvailableNotify(uint32_t available, const char *roomId, const char *userId,
                                            uint64_t view);
/* Index 0 to 19 of the entry of (userId, roomId) in the current room, or
 * -1. */
int32_t RtcServiceFindAuxStreamIndex(const char *userId, const char *roomId);
/* 1 when the user has a screen share in the current room. */
uint32_t RtcServiceUserHasAux(const char *userId);
uint32_t RtcServiceAnyAuxInUse(void);
uint32_t RtcServiceScreenShareTarget(const void *target);

DODADA_EXTERN_C_END

#endif
