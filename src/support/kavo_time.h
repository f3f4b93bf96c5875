/* Clocks of the OS adaptation layer: the wall clock (the system's time
 * stamp), the monotonic uptime clock (the time base of queue waits and
 * timers) and broken-down time conversions. */
#ifndef DODADA_SUPPORT_KAVO_TIME_H
#define DODADA_SUPPORT_KAVO_TIME_H

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Wall-clock milliseconds since 1970; 0 when the clock reads negative. */
uint64_t KAVO_GetTimeMs(void);
/* Wall-clock microseconds since 1970. */
int64_t KAVO_GetTimeUs(void);
/* Wall-clock seconds since 1970. */
uint32_t KAVO_GetTimeSec(void);
/* Milliseconds since the system booted, from a monotonic clock (not moved by
 * changes of the wall clock), truncated to 32 bits: users subtract two
 * readings in u32 arithmetic. 0 when the clock cannot be read. */
uint32_t KAVO_GetUpTimeMs(void);
/* Minutes west of UTC of the local time zone. */
int32_t KAVO_GetTimeZoneMinutes(void);
/* The platform's time-of-day call; 0 without effect for a null tv. */
int32_t KAVO_GetTimeOfDay(struct timeval *tv, struct timezone *tz);
/* Seconds since 1970 to LOCAL broken-down time (despite the name);
 * 0, or -1 on failure or a null argument. */
int32_t KAVO_GmTime_S(struct tm *out, const time_t *seconds);
/* Seconds since 1970 to UTC broken-down time; 0 or -1. */
int32_t KAVO_UtcTime_S(struct tm *out, const time_t *seconds);
/* Reads the current time; fills out with the UTC broken-down time when out
 * is not null. Returns the seconds read. */
time_t KAVO_GetUtcTime(struct tm *out);

/* Test clock: replaces the wall clock (milliseconds since 1970, also behind
 * KAVO_GetTimeUs and KAVO_GetTimeSec) and the uptime clock. A null function
 * keeps the real clock for that one. */
typedef uint64_t (*KAVO_WallMsFn)(void);
typedef uint32_t (*KAVO_UpMsFn)(void);
void KAVO_TimeSetTestHooks(KAVO_WallMsFn wallMs, KAVO_UpMsFn upMs);
void KAVO_TimeResetTestHooks(void);

DODADA_EXTERN_C_END

#endif
