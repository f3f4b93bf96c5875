/* Media control: what statistics and tracking need of the streams. Copies
 * of the down streams whose pull-stream records start or stop, the
 * pull-statistics and unmute flags of each down stream, the push-stream
 * stop records of a room being left, and look-ups: the user behind a
 * received SSRC, comma-separated lists of the watched streams, the SFU
 * address and ports. Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_PULL_STATS_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_PULL_STATS_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"

/* Fixed capacities of the caller's list texts of
 * MediaCtrlGetDownStreamStatsInfo (25 items of 11, 65, 6 and 33 bytes,
 * plus one). */
#define MEDIA_CTRL_SSRC_LIST_LEN 276U
#define MEDIA_CTRL_USER_LIST_LEN 1626U
#define MEDIA_CTRL_DIMENSION_LIST_LEN 151U
#define MEDIA_CTRL_STREAM_UID_LIST_LEN 826U
#define MEDIA_CTRL_SFU_ADDR_LEN 129U

DODADA_EXTERN_C_BEGIN

/* A user going offline: the room's remote audio mode and the user's video,
 * screen-share and audio down streams (zero when none). */
typedef struct MediaCtrlUserOfflineStats {
    uint32_t remoteAudioMode;
    MediaCtrlDownStream video;
    MediaCtrlDownStream aux;
    MediaCtrlAudioDownStream audio;
} MediaCtrlUserOfflineStats;

/* A user's media status change: the same without the screen share. */
typedef struct MediaCtrlMediaStatusStats {
    uint32_t remoteAudioMode;
    MediaCtrlDownStream video;
    MediaCtrlAudioDownStream audio;
} MediaCtrlMediaStatusStats;

typedef struct MediaCtrlSfuAddr {
    char addr[MEDIA_CTRL_SFU_ADDR_LEN];
    uint32_t audioPort;
    uint32_t videoPort;
    uint32_t auxPort;
} MediaCtrlSfuAddr;

uint32_t MediaCtrlStartVideoPullStreamstats(const char *roomId, const char *userId, MediaCtrlDownStream *video,
                                            MediaCtrlDownStream *aux);
/* videos: MEDIA_CTRL_DOWN_STREAMS entries, filled at their table index. */
uint32_t MediaCtrlRejoinVideoPullStreamstats(const char *roomId, MediaCtrlDownStream *videos,
                                             MediaCtrlDownStream *aux);
/* The user published other video streams: copies to out the user's in-use
 * down stream whose size is no longer the one its stream type selects
 * among streams (the last such stream when several); out is left as it
 * is when none changed or the room has no block in use. */
void MediaCtrlAppsetPullStreamStopstats(const char *roomId, const char *userId, const MediaCtrlUpStreamCaps *streams,
                                        MediaCtrlDownStream *out);
uint32_t MediaCtrlUserOfflineStopPullStreamstats(const char *roomId, const char *userId,
                                                 MediaCtrlUserOfflineStats *out);
uint32_t MediaCtrlMediaStatusChangePullStreamStats(const char *roomId, const char *userId,
                                                   MediaCtrlMediaStatusStats *out);
uint32_t MediaCtrlSetVideoPullStreamstats(const char *roomId, const char *userId, uint32_t open);
uint32_t MediaCtrlSetAudioPullStreamstats(const char *roomId, const char *userId, uint32_t open);
/* mediaType 1 video, 0 audio. */
uint32_t MediaCtrlMediaSetMuteFlag(const char *roomId, const char *userId, uint32_t mediaType, uint32_t unmuted);
uint32_t MediaCtrlTrackPushStreamOnLeaveRoom(const char *roomId);
/* mediaType 0 audio (nothing copied), 1 video, 2 screen share. */
uint32_t MediaCtrlGetUserIdBySsrc(const char *roomId, uint32_t ssrc, uint32_t mediaType, char *userId,
                                  uint32_t capacity);
/* The four texts must hold the MEDIA_CTRL_*_LIST_LEN capacities. */
uint32_t MediaCtrlGetDownStreamStatsInfo(const char *roomId, char *ssrcs, char *userIds, char *dimensions,
                                         char *streamUids);
uint32_t MediaCtrlGetAuxDownStreamStatsInfo(const char *roomId, char *ssrc, uint32_t ssrcCapacity, char *userId,
                                            uint32_t userIdCapacity);
uint32_t MediaCtrlGetSfuAddr(const char *roomId, MediaCtrlSfuAddr *addr);
/* The set-all rebuilds (single and batch form) from the same requests, for
 * the start records: users keep their SSRCs, video is not restarted, no
 * JSON is made. videos: MEDIA_CTRL_DOWN_STREAMS entries, the streams in
 * use packed from index 0; aux: the screen-share down stream. */
uint32_t MediaCtrlSetAllRemoteViewAdapt(const char *roomId, uint32_t count, const MediaCtrlWatchViewInfo *requests,
                                        MediaCtrlDownStream *videos, MediaCtrlDownStream *aux);
uint32_t MediaCtrlSetAllRemoteViewForBatchAdapt(const char *roomId, uint32_t count,
                                                const MediaCtrlWatchViewInfo *requests, MediaCtrlDownStream *videos);

DODADA_EXTERN_C_END

#endif
