/* Room session: the steps of a rejoin that the join, keep-alive and leave
 * reach (those of the neighbours table are declared there). Service main
 * thread only. */
#ifndef DODADA_ROOM_RTC_ROOM_REJOIN_H
#define DODADA_ROOM_RTC_ROOM_REJOIN_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/kavo_timer.h"

DODADA_EXTERN_C_BEGIN

/* A one-shot timer of the current room (parameter: its handle) in *slot;
 * as RtcRoomTimerStart. */
uint32_t RtcRoomTimerStartOneShot(KAVO_RelTimer *slot, KAVO_TimerCallback callback, uint32_t periodMs,
                                  const char *name);
/* The next login attempt in periodMs; 1 when one is already set. */
uint32_t RtcServiceStartRejoinTimer(uint32_t periodMs);
/* Closes the session for a rejoin, keeping users, views and media
 * control's block; 1 unless the room is joined or rejoining. */
uint32_t RtcServiceLeaveForReJoin(void);
/* The renewed signature goes into the next login, 50 ms from now. */
uint32_t RtcServiceContinueRejoin(void);
void RtcServiceSignatureExpiredNotify(void);

DODADA_EXTERN_C_END

#endif
