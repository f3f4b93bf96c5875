/* Room session: the record of one user of a room (control_base/
 * rtc_room_user_record.h), and the query of the room's remote users. */
#ifndef DODADA_ROOM_RTC_ROOM_USER_H
#define DODADA_ROOM_RTC_ROOM_USER_H

#include <stdint.h>

#include "control_base/rtc_room_user_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The current room's users other than the local user that are not marked
 * gone: 0 with a new array of record pointers (the caller frees the array,
 * not the records) and its count; with no such user the count is 0 and the
 * array is not to be used. 90000003 when the array cannot be allocated. */
uint32_t RtcServiceGetAllRemoteUser(RtcRoomUser ***users, uint16_t *count);

DODADA_EXTERN_C_END

#endif
