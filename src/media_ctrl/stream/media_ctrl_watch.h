/* Media control: watching remote video by room id: view bindings, mute and
 * unmute of single users, batch additions, the set-all rebuilds, the watch
 * JSON of the room's tables and the server's answers, render settings and
 * the look-ups the service asks of the watched users. Service main thread
 * only. Results are media-control codes (media_ctrl_result.h); a room id
 * that no block holds gives 5. Every JSON text returned is a new
 * allocation the caller frees with KAVO_MemFree. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_WATCH_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_WATCH_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

/* Binds, replaces (a new view) or removes (view 0) the user's view. */
uint32_t MediaCtrlSetRemoteView(const char *roomId, const MediaCtrlWatchViewInfo *request);
/* muted 1 removes the user's down stream, 0 adds or refreshes it; then
 * restarts video. 14 when video is not open or a muted user had none. */
uint32_t MediaCtrlMuteRemoteDownStream(const char *roomId, const MediaCtrlWatchViewInfo *request, uint32_t muted);
uint32_t MediaCtrlMuteAllDownStream(const char *roomId);
/* skip (count entries, may be null) marks requests left out; requests
 * picked in the first two passes are marked in it. */
uint32_t MediaCtrlUnmuteAllDownStream(const char *roomId, const MediaCtrlWatchViewInfo *requests, uint32_t *skip,
                                      uint32_t count);
/* count 1 to 25; skip as above (read only). 14 when nothing changed. */
uint32_t MediaCtrlBatchAddRemoteDownStream(const char *roomId, const MediaCtrlWatchViewInfo *requests,
                                           const uint32_t *skip, uint32_t count);
uint32_t MediaCtrlGetWatchJson(const char *roomId, char **json);
/* One user's video (isAux 0) or screen share (1): 0 with a JSON when a
 * subscription must be sent, 14 when nothing needs signalling. */
uint32_t MediaCtrlSetAndGetWatchJson(const char *roomId, uint32_t isAux, const MediaCtrlWatchViewInfo *request,
                                     char **json);
uint32_t MediaCtrlSetAndGetWatchJsonForReJoinOrConnectRoom(const char *roomId, char **json, uint32_t *auxWatched,
                                                           uint32_t *videoWatched);
/* body: the SUBS_STREAM answer's "body"; results->results is a new
 * allocation the caller frees (KAVO_MemFree). */
uint32_t MediaCtrlWatchStream(const char *roomId, const RtcJson *body, MediaCtrlWatchResultList *results);
/* value: handed to the up-stream start; flag: to the up-stream setter. */
uint32_t MediaCtrlProcessWatchStreamNotify(const char *roomId, const char *watcherId, uint32_t value, uint32_t flag,
                                           const uint32_t *videoSsrcs, uint32_t count, uint32_t audioSsrc);
uint32_t MediaCtrlSetAllRemoteView(const char *roomId, uint32_t count, const MediaCtrlWatchViewInfo *requests,
                                   char **json);
/* streamStr: the sorted "user:ssrc" texts joined by ",", a new allocation. */
uint32_t MediaCtrlSetAllRemoteViewForBatch(const char *roomId, uint32_t count,
                                           const MediaCtrlWatchViewInfo *requests, char **json, char **streamStr);
uint32_t MediaCtrlStopRemoteStreamView(const char *roomId, const char *userId, uint32_t isAux, char **json);
/* kind: MEDIA_CTRL_RENDER_* of media_ctrl_restart.h. */
uint32_t MediaCtrlSetRemoteRenderMode(const char *roomId, const char *userId, uint32_t kind, uint32_t value);
uint32_t MediaCtrlSetRemoteSubRenderMode(const char *roomId, const char *userId, uint32_t kind, uint32_t value);
uint32_t MediaCtrlGetRemoteViewFromUserId(const char *roomId, uint32_t isAux, const char *userId, uint64_t *view);
/* userIds: capacity ids of MEDIA_CTRL_ID_LEN bytes; *count capacity in,
 * number written out. */
uint32_t MediaCtrlGetDownStreamUserList(const char *roomId, char (*userIds)[MEDIA_CTRL_ID_LEN], uint32_t *count);
uint32_t MediaCtrlGetWatchedUserCount(const char *roomId);
uint32_t MediaCtrlGetRecvPacketCount(const char *roomId, uint32_t *audio, uint32_t *video, uint32_t *aux);
uint32_t MediaCtrlUserInWatchStream(const char *roomId, const char *userId);
uint32_t MediaCtrlGetDownStreamStatusByUserId(const char *roomId, const char *userId, uint32_t *muted);
uint32_t MediaCtrlSetWatchStreamDigest(const char *roomId, const char *digest);
uint32_t MediaCtrlGetWatchStreamDigest(const char *roomId, char *digest, uint32_t size);
/* Copies the user's down stream (isAux: the screen-share one when it is the
 * user's); 14 when the user is not watched. */
uint32_t MediaCtrlStopVideoAdapt(const char *roomId, uint32_t isAux, const char *userId, MediaCtrlDownStream *video,
                                 MediaCtrlDownStream *aux);

DODADA_EXTERN_C_END

#endif
