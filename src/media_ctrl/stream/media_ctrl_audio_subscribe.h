/* Media control: remote audio by room id: the remote audio mode and top-N
 * count, the subscribe JSON with the media-layer increments, the server's
 * answer, the rebuild after a rejoin, the fixed streams and the look-ups of
 * the audio down streams. Service main thread only; results are
 * media-control codes, 5 for a room id no block holds. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_AUDIO_SUBSCRIBE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_AUDIO_SUBSCRIBE_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

uint32_t MediaCtrlGetTopNVoice(const char *roomId, uint32_t *count);
/* users: count entries (at most 17); muted 1 unsubscribes; resubscribe 1
 * lists already subscribed users again. 0 with *json (a new text) and the
 * changed streams (17 entries); 14 when nothing changed. */
uint32_t MediaCtrlSetAndGetSubscribeAudioJson(const char *roomId, const MediaCtrlSubscribeUser *users,
                                              uint32_t count, uint32_t muted, uint32_t resubscribe, char **json,
                                              MediaCtrlAudioDownStream *changed);
/* Renumbers every subscribed stream to the new receive range (first SSRC
 * plus table index) and lists them all. */
uint32_t MediaCtrlSetAndGetSubscribeAudioJsonForRejoin(const char *roomId, char **json,
                                                       MediaCtrlAudioDownStream *streams);
/* body: the answer's "body"; results->results a new allocation. */
uint32_t MediaCtrlProcessSubscribeAudioStreamResult(const char *roomId, const RtcJson *body,
                                                    MediaCtrlWatchResultList *results);
uint32_t MediaCtrlStartFixedAudioDownStream(const char *roomId);
uint32_t MediaCtrlStopAllRemoteAudio(const char *roomId);
uint32_t MediaCtrlAudioProcessForUserLeave(const char *roomId, const char *userRoomId, const char *userId);
uint32_t MediaCtrlGetAudioDownStream(const char *roomId, MediaCtrlAudioDownStream *out);
uint32_t MediaCtrlGetAudioStreamIndex(const char *roomId, const char *userId, uint32_t *index);
/* userIds: capacity ids; *count capacity in, number written out. */
uint32_t MediaCtrlGetAudioDownStreamUserList(const char *roomId, char (*userIds)[MEDIA_CTRL_ID_LEN],
                                             uint32_t *count);
uint32_t MediaCtrlCheckAudioStreamUid(const char *roomId, uint64_t streamUid);
uint32_t MediaCtrlGetMediaCurrentDirection(const char *roomId, uint32_t *direction);

DODADA_EXTERN_C_END

#endif
