/* Media control: the remote audio streams of a block (17 per block) in its
 * remote-audio mode (0 top-N, 1 per-user subscription, 2 top-three), the
 * subscribe results and the audio down direction of the media layer.
 * Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_DOWN_AUDIO_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_DOWN_AUDIO_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"

#define MEDIA_CTRL_AUDIO_MODE_TOP_N 0U
#define MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE 1U
#define MEDIA_CTRL_AUDIO_MODE_TOP_THREE 2U

DODADA_EXTERN_C_BEGIN

/* One user of a subscribe request. */
typedef struct MediaCtrlSubscribeUser {
    char userId[MEDIA_CTRL_ID_LEN];
    char roomId[MEDIA_CTRL_ID_LEN];
} MediaCtrlSubscribeUser;

uint32_t MediaCtrlRefreshAudioDownStreamForSubscribedUsers(MediaCtrlCbId id, const MediaCtrlSubscribeUser *users,
                                                           uint32_t count, uint32_t muted, uint32_t keepExisting,
                                                           uint32_t *changed, MediaCtrlAudioDownStream *out,
                                                           uint32_t *outLen);
uint32_t MediaCtrlRefreshAudioDownStreamForSubscribedAll(MediaCtrlCbId id, const MediaCtrlSubscribeUser *users,
                                                         uint32_t count, uint32_t muted, uint32_t *changed,
                                                         MediaCtrlAudioDownStream *out, uint32_t *outLen);
/* Opens (operation other than 1) or closes (1) exactly the given streams. */
uint32_t MediaCtrlStartAudioDownStreamInc(MediaCtrlCbId id, const MediaCtrlAudioDownStream *streams, uint32_t count,
                                          uint32_t operation);
uint32_t MediaCtrlGetSubscribeResult(MediaCtrlCbId id, const MediaCtrlAudioDownStream *response,
                                     MediaCtrlWatchResultList *out, MediaCtrlAudioDownStream *failed,
                                     uint32_t *failedLen);
uint32_t MediaCtrlStopRemoteAudioProc(MediaCtrlCbId id, const char *roomId, const char *userId);
uint32_t MediaCtrlStopAllRemoteAudioProc(MediaCtrlCbId id);
uint32_t MediaCtrlOperateAudioDownStream(MediaCtrlCbId id, uint32_t enable, uint32_t save);
uint32_t MediaCtrlUpdateAudioDownStream(MediaCtrlCbBlock *block, uint32_t streamMode);

DODADA_EXTERN_C_END

#endif
