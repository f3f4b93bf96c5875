/* Table-driven JSON members of tracking records: a record kind lists its
 * members as (key, kind, field offset) rows, and one writer adds them to
 * the record's JSON object in row order. Texts a record owns by pointer are
 * listed the same way, so the writer and the release of a dropped record
 * free each of them exactly once. Statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_JSON_FIELDS_H
#define DODADA_STATS_RTC_STATS_JSON_FIELDS_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

typedef enum RtcStatsFieldKind {
    RTC_STATS_FIELD_TEXT = 0,      /* zero-terminated char array */
    RTC_STATS_FIELD_I64 = 1,       /* int64_t, 64-bit number */
    RTC_STATS_FIELD_U64 = 2,       /* uint64_t, 64-bit number */
    RTC_STATS_FIELD_I32 = 3,       /* int32_t, number */
    RTC_STATS_FIELD_U32 = 4,       /* uint32_t, 64-bit number so that large counts stay positive */
    RTC_STATS_FIELD_OWNED_TEXT = 5, /* char * the record owns: the text, or "void" when null; freed */
    RTC_STATS_FIELD_OWNED_TEXT_REQUIRED = 6, /* as above, but a null pointer fails the record */
    RTC_STATS_FIELD_SOURCE = 7,    /* int32_t direction: 0 "sdk", else "access" */
    RTC_STATS_FIELD_TARGET = 8,    /* int32_t direction: 0 "access", else "sdk" */
    RTC_STATS_FIELD_U8 = 9,        /* uint8_t, number */
    RTC_STATS_FIELD_U16 = 10,      /* uint16_t, number */
    RTC_STATS_FIELD_F32 = 11,      /* float, printed with three decimals */
    RTC_STATS_FIELD_ZERO_I32 = 12, /* the number 0; no field (offset unused) */
    RTC_STATS_FIELD_ZERO_I64 = 13, /* the 64-bit number 0; no field */
    RTC_STATS_FIELD_ZERO_F32 = 14  /* the float 0.0; no field */
} RtcStatsFieldKind;

typedef struct RtcStatsField {
    const char *key;
    RtcStatsFieldKind kind;
    size_t offset;               /* from the start of the record */
} RtcStatsField;

/* Adds the rows' members to root in order. Owned texts are freed (and
 * their pointers in the record cleared) whether or not their member could
 * be added. 0, or 1 when any member failed. */
uint32_t rtcStatsJsonAddFields(RtcJson *root, void *record, const RtcStatsField *rows, uint32_t count);
/* Frees the owned texts of the rows (pointers cleared): for a record that
 * is dropped without being encoded. */
void rtcStatsReleaseFields(void *record, const RtcStatsField *rows, uint32_t count);

/* The shared steps of a table-driven encoder: a null record logs
 * nullName and gives null; otherwise an object with the record's head
 * (the record starts with an RtcStatsTrackHead) and then the body rows,
 * printed unformatted. The record's owned texts are freed on every path.
 * A new text, or null. */
char *rtcStatsEncodeRecord(void *record, const char *nullName, const RtcStatsField *rows, uint32_t count);

/* Members a record kind adds after its rows (arrays and the like): 0, or
 * non-zero when one could not be made. */
typedef uint32_t (*RtcStatsTailMembers)(RtcJson *root, void *record);
/* rtcStatsEncodeRecord with the tail's members after the rows (a null tail
 * adds none); nothing is printed when the tail fails. */
char *rtcStatsEncodeRecordWithTail(void *record, const char *nullName, const RtcStatsField *rows, uint32_t count,
                                   RtcStatsTailMembers tail);

DODADA_EXTERN_C_END

#ifdef __cplusplus
template <size_t N>
constexpr uint32_t RtcStatsRowCount(const RtcStatsField (&)[N])
{
    return static_cast<uint32_t>(N);
}
#endif

#endif
