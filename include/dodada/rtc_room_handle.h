/* Handle of one room connection of the application. */
#ifndef DODADA_RTC_ROOM_HANDLE_H
#define DODADA_RTC_ROOM_HANDLE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* (generation << 8) | (slot + 100): the low byte is 100 to 107, the
 * generation (0 to 8388607) changes each time the slot is released, so a
 * handle of a released connection is never valid again for the slot's next
 * user. 0 is never a valid handle. */
typedef int32_t RtcRoomHandle;

/* No room: service-wide messages and threads without a current room. */
#define RTC_ROOM_HANDLE_NONE ((RtcRoomHandle)-1)

DODADA_EXTERN_C_END

#endif
