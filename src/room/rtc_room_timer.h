/* Room session: the relative timers of a room, kept in fields of the room
 * control block or of a user record. A field holds a timer or null. */
#ifndef DODADA_ROOM_RTC_ROOM_TIMER_H
#define DODADA_ROOM_RTC_ROOM_TIMER_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/kavo_timer.h"

DODADA_EXTERN_C_BEGIN

/* Creates a timer of that mode in *slot when it holds none, then starts (or
 * re-arms) it: 0, 1 when it cannot be created (logged with name), or the
 * start's code (the created timer stays in *slot). */
uint32_t RtcRoomTimerStart(KAVO_RelTimer *slot, KAVO_TimerCallback callback, uint32_t mode, uint32_t periodMs,
                           uint64_t param, const char *name);
/* Stops and frees the timer of *slot and empties it; 0 without one, else
 * the result of the free. */
uint32_t RtcRoomTimerRelease(KAVO_RelTimer *slot, const char *name);
/* A timer callback's only work: posts msgId to the main thread for the
 * room handle in param (a failed post is logged). */
void RtcRoomPostTimerMsg(uint32_t msgId, uint64_t param);
/* Stops the timer of *slot without freeing it; 0 without one. */
uint32_t RtcRoomTimerStop(KAVO_RelTimer slot, const char *name);

DODADA_EXTERN_C_END

#endif
