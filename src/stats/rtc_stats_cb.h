/* The look-up of the room statistics block kept in every room-handle
 * context behind the room control block (zeroed with it; the record is
 * control_base/rtc_stats_cb_record.h), and the service-side tracking
 * globals that the record producers share. */
#ifndef DODADA_STATS_RTC_STATS_CB_H
#define DODADA_STATS_RTC_STATS_CB_H

#include <stdint.h>

#include "control_base/rtc_stats_cb_record.h"
#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "stats/rtc_stats_golden.h"

#define RTC_STATS_PUBLIC_ADDR_LEN 129
#define RTC_STATS_MUTE_STATE_COUNT 4U

DODADA_EXTERN_C_BEGIN

/* Tracking state shared by the producers (written on the service main
 * thread, read by producers on other threads). */
typedef struct RtcServiceTrackGlobals {
    RtcBasicTrackInfo basicInfo;          /* network type, operator and device description */
    uint32_t inRoom;
    uint32_t muteStates[RTC_STATS_MUTE_STATE_COUNT]; /* last known mute states */
    int32_t cameraIndex;                  /* -1: none yet */
    uint64_t tcpTlsBeginMs;
    uint64_t tcpTlsEndMs;
    char clientPublicAddr[RTC_STATS_PUBLIC_ADDR_LEN];
    uint64_t dnsQueryBeginMs;
    uint64_t dnsQueryEndMs;
    uint8_t networkReady;                 /* network type (bit 0) and public address (bit 1) taken */
} RtcServiceTrackGlobals;

/* The block of the calling thread's current room (the zero-filled block of
 * its scratch context without a valid room); null only when no context can
 * be had ("room not exists, handle:%d"). */
RtcServiceStatsCB *RtcServiceGetStatsCB(void);
/* The process's tracking globals. */
RtcServiceTrackGlobals *RtcServiceGetTrackGlobals(void);
/* 0; the head gives up when this does not return 0. */
uint32_t RtcServiceGetTrackBasicCb(void);

DODADA_EXTERN_C_END

#endif
