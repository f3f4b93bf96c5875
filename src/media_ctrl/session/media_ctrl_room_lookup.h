/* What media control's watch and subscribe JSON reads of the room session
 * and the media features: the room's user records, user uids, the
 * publishers' screen-share SSRCs, and the reset of a room's empty-stream
 * counters after a watch result. Reached through one table that tests
 * replace. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_ROOM_LOOKUP_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_ROOM_LOOKUP_H

#include <stdint.h>

#include "control_base/rtc_room_user_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Resets the empty-stream counters of the room's media session. */
void MediaCtrlResetEmptyStreamCount(const char *roomId);

/* The publisher's screen-share SSRC from the room's table of screen shares
 * (searched by the stream's width and height), -1 when none: the media
 * features' look-up (media_feature/rtc_screen_share.h), which they hand
 * over when the library is loaded. The built-in table's entry calls the
 * look-up given, and answers -1 while none is. */
typedef int32_t (*MediaCtrlAuxSsrcLookup)(const char *userId, uint16_t width, uint16_t height);
void MediaCtrlSetAuxSsrcLookup(MediaCtrlAuxSsrcLookup lookup);

typedef struct MediaCtrlRoomLookups {
    RtcRoomUser *(*RtcServiceFindLocalUserByUserId)(const char *userId);
    int64_t (*RtcServiceGetUserUidByUserId)(const char *userId);
    int32_t (*RtcServiceGetAuxSsrcByUserId)(const char *userId, uint16_t width, uint16_t height);
    void (*MediaCtrlResetEmptyStreamCount)(const char *roomId);
} MediaCtrlRoomLookups;

const MediaCtrlRoomLookups *MediaCtrlGetRoomLookups(void);
/* Installs a copy; null entries keep the built-in function, null restores
 * all. Main thread only, while no JSON is being built. */
void MediaCtrlSetRoomLookups(const MediaCtrlRoomLookups *lookups);
/* The room session's look-ups (the room's record of the user or null, the
 * user's numeric uid or -1 when the user is not in the room's list), given
 * by the room when the library is loaded; until then no user is found. The
 * non-null entries replace the built-in ones. */
void MediaCtrlProvideRoomLookups(const MediaCtrlRoomLookups *lookups);

DODADA_EXTERN_C_END

#endif
