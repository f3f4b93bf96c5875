/* Subscriptions and media features: the pull-stream statistics records of
 * watched video, screen-share and subscribed audio streams, reported to the
 * statistics area when a watch or subscription starts, stops, is redone
 * after a rejoin, or its user goes offline. Service main thread; the
 * current room is the thread's current room. */
#ifndef DODADA_MEDIA_FEATURE_RTC_PULL_STATS_H
#define DODADA_MEDIA_FEATURE_RTC_PULL_STATS_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "room/rtc_room_features.h"

DODADA_EXTERN_C_BEGIN

/* One video or audio record handed to the statistics area (a failure is
 * logged and returned). */
uint32_t RtcServiceTrackVideoPullRecord(uint32_t action, const MediaCtrlDownStream *stream);
uint32_t RtcServiceTrackAudioPullRecord(uint32_t mode, uint32_t action, const MediaCtrlAudioDownStream *stream);
/* The watch of one user started (isAux 1: the screen share). */
uint32_t RtcServiceStartVideoPullStreamstats(const char *roomId, const MediaCtrlWatchViewInfo *viewInfo,
                                             uint32_t isAux);
/* The watch of one user stops: its last records (either may be unused). */
void RtcServiceStopVideoPullStreamstats(const MediaCtrlDownStream *video, const MediaCtrlDownStream *aux,
                                        uint32_t isAux);
/* After a rejoin or reconnection every watched stream is reported stopped
 * and started again. */
uint32_t RtcServiceRejoinVideoPullStreamstats(const char *roomId);
/* The set-up-all requests (n view infos) started their watches. */
uint32_t RtcServiceStartAllVideoPullStreamstats(const char *roomId, uint32_t n, const MediaCtrlWatchViewInfo *infos);
uint32_t RtcServiceStartVideoPullStreamstatsForBatch(const char *roomId, uint32_t n,
                                                     const MediaCtrlWatchViewInfo *infos);
/* An audio subscription (muted 0) or its cancel (1) of the changed streams
 * (17 entries) in the remote audio mode. */
void RtcServiceSetSubscribestats(uint32_t mode, uint32_t muted, const MediaCtrlAudioDownStream *changed);
/* A user went offline: its video, screen-share and audio records stop. */
uint32_t RtcServiceUserOfflineStopPullStreamstats(const char *roomId, const char *userId);
/* The room is left: in the top-three audio mode its audio record stops. */
uint32_t RtcServiceStopAudioThreePullStreamstats(void);

DODADA_EXTERN_C_END

#endif
