/* Statistics: tracing ids of signals and the trace records (track id 113)
 * of chosen signalling kinds, sent or received: one line of nineteen
 * "|"-separated fields per message. Trace records are posted whether or
 * not tracking is switched on. */
#ifndef DODADA_STATS_RTC_TAVI_H
#define DODADA_STATS_RTC_TAVI_H

#include <stdint.h>

#include "control_base/rtc_service_event_record.h"
#include "dodada/export.h"
#include "stats/rtc_stats_track.h"

/* Bytes of a trace id and a span id with their terminators. */
#define RTC_TAVI_TRACE_ID_LEN 33U
#define RTC_TAVI_SPAN_ID_LEN 17U
/* A trace line holds at most this many characters. */
#define RTC_TAVI_LINE_MAX 2047U

DODADA_EXTERN_C_BEGIN

/* The record of track id 113: the line (heap text the record owns) and
 * its length with the terminator. */
typedef struct RtcStatsTaviRecord {
    RtcStatsTrackHead head;
    char *line;
    uint64_t length;
} RtcStatsTaviRecord;

/* A new tracing trace id: 32 lowercase hexadecimal characters and a
 * terminator into buf (at least 33 bytes); 0, or 1. */
uint32_t RtcTaviGenerate32(char *buf, uint32_t size);
/* A new tracing span id: 16 hexadecimal characters (at least 17 bytes). */
uint32_t RtcTaviGenerate16(char *buf, uint32_t size);
/* Posts a trace record of a sent signal of a traced kind from its head; 0. */
uint32_t RtcTaviTraceSendSignal(uint32_t kind, const RtcServiceEventParam *head);
/* One trace record of a message's head (received 1: received); 0 or 1. */
uint32_t TaviSignalProc(const RtcServiceEventParam *head, uint32_t received);
/* Posts a line as track id 113 (event 2998); on success the record owns
 * the line, on failure the caller keeps it. 0, or the head's or the
 * post's code. */
uint32_t RtcServiceTrackTavi(char *line, uint32_t length);
/* The encoder and the release of track id 113. */
char *rtcStatsAdaptJsonTavi(void *record);
void rtcStatsReleaseTavi(void *record);

DODADA_EXTERN_C_END

#endif
