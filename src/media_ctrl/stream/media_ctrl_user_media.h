/* Media control: the operations that the handling of remote users, stream
 * notifications and media-state signalling asks of media control for one
 * room (by room id). Service main thread only. Each returns 0 on success. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_USER_MEDIA_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_USER_MEDIA_H

#include <stdint.h>

#include "control_base/rtc_room_user_record.h"
#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_audio_stream_start.h"
#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"
#include "media_ctrl/stream/media_ctrl_up_oper.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_layer/common/media_api.h"

DODADA_EXTERN_C_BEGIN

/* Up-stream video table of a remote user (at most five streams). */
typedef struct MediaCtrlUserStreams {
    uint32_t count;
    RtcRoomUserVideoStream streams[RTC_ROOM_USER_MAX_VIDEO_STREAMS];
} MediaCtrlUserStreams;

/* A watch's stream table from a user's published video streams (count of
 * them; at most five copied, each with its resolution class). */
void MediaCtrlCopyUserStreams(MediaCtrlUpStreamCaps *dst, uint32_t count, const RtcRoomUserVideoStream *streams);
/* A remote user's published video streams changed: a watched user's down
 * stream follows them (flag 1: without restarting video). */
uint32_t MediaCtrlUpdateUserUpStreamCaps(const char *roomId, const char *userId, const MediaCtrlUserStreams *streams,
                                         uint32_t flag);
/* The room's long-term-reference capacity; 3 for a null room id. */
uint32_t MediaCtrlReferenceFrameNotify(const char *roomId, uint32_t capacity);
/* The stream type the application wants of a watched user (streamType 1
 * the low stream, else the high one) chosen from the user's published
 * streams: video restarts and the watch JSON (a new text) comes back; 14
 * when the user is not watched or nothing changed. */
uint32_t MediaCtrlSetUserRemoteStreamType(const char *roomId, const char *userId, uint32_t streamType,
                                          const MediaCtrlUpStreamCaps *streams, char **json);
/* Copies the user's video down stream when video is open and the user is
 * watched; out is left alone otherwise. */
void MediaCtrlGetFirstFrameDownStreamInfo(const char *roomId, const char *userId, MediaCtrlDownStream *out);
/* Copies the user's audio down stream; 1 when the user has none. */
uint32_t MediaCtrlSetAndGetSubscribeAudioInfo(const char *roomId, const char *userId, MediaCtrlAudioDownStream *out);
/* The media layer's audio statistics of the room's media session; its
 * error, 3 for a null output, 19 when the block is not in use. */
uint32_t MediaCtrlGetAudioStreamStats(const char *roomId, MediaAudioStreamStatList *stats);

DODADA_EXTERN_C_END

#endif
