/* What the statistics thread hands on: the store routing of encoded
 * records and upload requests, the start and stop steps of the track store
 * and of the analytics adapter. */
#ifndef DODADA_STATS_RTC_STATS_STORE_H
#define DODADA_STATS_RTC_STATS_STORE_H

#include <stdint.h>

#include "dodada/export.h"

/* Records between two reports of the analytics adapter. */
#define RTC_STATS_KS_REPORT_THRESHOLD 50

DODADA_EXTERN_C_BEGIN

/* Stores one encoded record under its event code. */
uint32_t AddTrackToRepository(uint32_t eventCode, const char *text);
/* Uploads what is stored (quick 1: short network time-outs). */
uint32_t rtcStatsUploadUserTrack(uint32_t quick);

uint32_t rtcStatsParamInit(void);
uint32_t rtcStatsTrackListInit(void);
uint32_t rtcStatsUploadTimerInit(void);
uint32_t rtcStatsUploadTimerUninit(void);
void rtcStatsCloseDatFile(void);
uint32_t rtcStatsUploadMemUninit(void);
uint32_t RtcKsInit(int32_t threshold, const char *baseUrl);
void RtcKsUnInit(void);

DODADA_EXTERN_C_END

#endif
