/* Room session: what the room tells the application and media control when
 * its remote users come and go, the media states of remote users, and the
 * room's user list on request. Service main thread only, for the current
 * room. */
#ifndef DODADA_ROOM_RTC_ROOM_REMOTE_USERS_H
#define DODADA_ROOM_RTC_ROOM_REMOTE_USERS_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "room/rtc_room_users.h"

DODADA_EXTERN_C_BEGIN

uint32_t RtcServiceMediaStatusAudioVideoEntry(RtcMediaStatusInfo *list, const char *roomId);
uint32_t RtcServiceMediaStatusNotify(const RtcMediaStatusInfo *list, const char *roomId);
uint32_t RtcServiceMediaStatusNotifyOnRemoteOffline(const RtcRoomUser *user);
uint32_t RtcServiceIncUsersStateNotify(const char *userId, const char *userName, uint32_t status);
/* Applies a room's user list with streams (join or user-info answer) as a
 * full user status followed by one push-stream notification per user, and
 * frees it. 1 when there is nothing to apply. */
uint32_t RtcServiceApplyUsersStreamsInfo(RtcAdaptUsersStreamsInfo *users, const char *roomId);

DODADA_EXTERN_C_END

#endif
