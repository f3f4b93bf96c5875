/* The table of record kinds by track id: for each kind its encoder (record
 * in, new unformatted JSON text out), the release of what a dropped record
 * owns, the size of the record and whether the message carries the record
 * or a pointer to a heap record. Later record kinds add rows. Statistics
 * thread. */
#ifndef DODADA_STATS_RTC_STATS_TRACK_TABLE_H
#define DODADA_STATS_RTC_STATS_TRACK_TABLE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Encodes a record; null for no text. Frees what the record owns. */
typedef char *(*RtcStatsTrackEncoder)(void *record);
/* Frees what a record owns without encoding it. */
typedef void (*RtcStatsTrackRelease)(void *record);

typedef struct RtcStatsTrackCodec {
    uint32_t trackId;
    const char *encoderName;
    RtcStatsTrackEncoder encode;    /* null while the kind's encoder is not built */
    RtcStatsTrackRelease release;   /* null when the record owns nothing */
    uint32_t recordSize;            /* bytes the message must carry (the record, or 8 for a pointer) */
    uint32_t byPointer;             /* 1: the payload is a pointer to a heap record */
} RtcStatsTrackCodec;

/* The row of a valid track id (0 to 37, 101 to 113; 34 shares 33's
 * encoder), or null. */
const RtcStatsTrackCodec *rtcStatsFindTrackCodec(uint32_t trackId);

/* Encodes one record of the payload (length bytes, aligned) and hands the
 * text to delivery. 0; 1 for an unknown track id, a short payload or a kind
 * without encoder. A pointer record is freed after its encoder whatever the
 * encoder returned; a null pointer is dropped with 0. */
uint32_t rtcStatsAddUserTrack(uint32_t trackId, void *payload, uint32_t length);
/* Releases what the record of a dropped message owns (its heap record for
 * pointer kinds), without encoding or delivering. */
void rtcStatsDropUserTrack(uint32_t trackId, void *payload, uint32_t length);

DODADA_EXTERN_C_END

#endif
