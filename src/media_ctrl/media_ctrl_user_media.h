/* Media control: the operations that the handling of remote users, stream
 * notifications and media-state signalling asks of media control for one
 * room (by room id). Service main thread only. Each returns 0 on success. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_USER_MEDIA_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_USER_MEDIA_H

#include <stdint.h>

#include "dodada/export.h"
#include "room/rtc_room_user.h"

DODADA_EXTERN_C_BEGIN

/* Up-stream video table of a remote user (at most five streams). */
typedef struct MediaCtrlUserStreams {
    uint32_t count;
    RtcRoomUserVideoStream streams[RTC_ROOM_USER_MAX_VIDEO_STREAMS];
} MediaCtrlUserStreams;

/* A remote user left: its audio down stream goes. */
uint32_t MediaCtrlAudioProcessForUserLeave(const char *roomId, const char *userId);
/* A remote user's published video streams changed. */
uint32_t MediaCtrlUpdateUserUpStreamCaps(const char *roomId, const char *userId, const MediaCtrlUserStreams *streams,
                                         uint32_t flag);
/* Starts or updates the local audio streams: sending, whether other users
 * are in the room, whether one of them is an audience member. */
uint32_t MediaCtrlStartAudioStream(const char *roomId, uint32_t isAudioSending, uint32_t notAlone,
                                   uint32_t anyAudience);
/* The server watches these SSRCs of the local up streams: open or close
 * them, then answer through media-control notify type 0. */
uint32_t MediaCtrlProcessWatchStreamNotify(const char *roomId, const char *requestId, uint32_t isVideoSending,
                                           uint32_t isAudioSending, const uint32_t *videoSsrcs, uint32_t count,
                                           uint32_t audioSsrc);
/* The room's long-term-reference capacity. */
uint32_t MediaCtrlReferenceFrameNotify(const char *roomId, uint32_t capacity);
/* 1 when local audio capture is enabled. */
uint32_t MediaCtrlGetLocalAudioEnabled(void);
/* 1 when local video capture is enabled. */
uint32_t MediaCtrlGetLocalVideoEnabled(void);
/* Starts (1) or stops (0) the room's video up streams. */
uint32_t MediaCtrlStartVideoUpStream(const char *roomId, uint32_t enable);
/* Mutes or unmutes the local audio up stream of the room. */
uint32_t MediaCtrlMuteLocalAudioStream(const char *roomId, uint32_t mute);
/* Remote audio of the room: the top-N count, stopping all remote audio,
 * starting the fixed down streams of the current mode. */
uint32_t MediaCtrlGetTopNVoice(const char *roomId, uint32_t *count);
uint32_t MediaCtrlStopAllRemoteAudio(const char *roomId);
uint32_t MediaCtrlStartFixedAudioDownStream(const char *roomId);
/* 1 when the stream uid is the room's own audio up stream. */
uint32_t MediaCtrlCheckAudioStreamUid(const char *roomId, uint64_t streamUid);
/* 1 when a local video up stream has the stream id. */
uint32_t MediaCtrlUpStreamCapsExistStreamId(const char *roomId, uint64_t streamId);

DODADA_EXTERN_C_END

#endif
