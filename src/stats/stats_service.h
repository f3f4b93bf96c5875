/* Statistics and tracking as the service core uses it: start and stop of
 * the statistics thread, the tracking values of a join, the packet-count
 * records, the traces of media calls and received signals, and the handlers
 * of the statistics-related media-control events (main thread, event's room
 * current; data is the event's data). */
#ifndef DODADA_STATS_STATS_SERVICE_H
#define DODADA_STATS_STATS_SERVICE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 0 on success; a failure does not stop the service. */
uint32_t rtcStatsInit(void);
uint32_t rtcStatsUninit(void);
/* Tracking on or off; returns the value. */
uint32_t rtcStatsSetEnable(uint32_t enable);                          /* 158 */
void RtcServiceStatsResetGlobals(void);
void RtcServiceStatsClearDnsQueryTime(void);

/* Tracking values of a join. */
void RtcServiceSetCriticalBeginTime(uint64_t timeMs);
void RtcServiceSetCorpId(const char *corpId);
uint32_t RtcServiceSetBasicTrackInfo(const void *info);               /* 102, 246 bytes */
/* ready: 1 with the 17-byte network text of message 107; 0 and none after
 * a reconnection. */
void RtcServiceSetNewNetworkReady(uint32_t ready, const char *netType);
uint32_t RtcServiceTrackAudioStreamTimeOut(void);                     /* 227 */

/* Per-SSRC packet records from the current room's receive or send counts. */
uint32_t RtcServiceStatsRscvPacket(void);
uint32_t RtcServiceStatsSendPacket(void);

/* Trace callbacks registered with media control: the call trace takes
 * ownership of the parameter and result texts, the event trace of the
 * payload text (the name text stays the caller's). */
uint32_t RtcServiceTrackCallMediaApi(const char *traceId, const char *label, char *params, uint64_t startMs,
                                     uint64_t endMs, char *result);
uint32_t RtcServiceTrackMediaOnNotifyCallBack(const char *traceId, const char *label, char *name, char *payload,
                                              uint64_t startMs, uint64_t endMs);
/* Trace of a received signal (kind and received record); non-zero on
 * failure. */
uint32_t RtcTaviTrackRecvSignal(uint32_t kind, const void *record);

/* Media-control events (event type in the comment). */
uint32_t RtcServiceMediaDotdataDispatch(uint32_t kind, void *data);  /* 3, 4, 9 */
uint32_t RtcServiceTrackMediaException(void *data);                  /* 11 */
uint32_t RtcServiceTrackStartCapture(void *data);                    /* 13 */
uint32_t RtcServiceAudioStatNotify(void *data);                      /* 14 */
uint32_t RtcServiceVideoStatNotifyDisPatch(void *data);              /* 15 */
uint32_t RtcServiceDataStatNotify(void *data);                       /* 16 */
uint32_t RtcServiceTrackPushStreamMsg(void *data);                   /* 30 */
uint32_t RtcServiceTrackPullStreamVideoStats(uint32_t kind, void *data); /* 31 */
uint32_t RtcServiceTrackPullStreamAudio(uint32_t kind, void *data);  /* 32 */
/* Pull-stream records (action 0 start, 1 first data, 2 stop): of a
 * screen-share down stream (a MediaCtrlDownStream), and of an audio down
 * stream (a MediaCtrlAudioDownStream) with the remote audio mode. */
uint32_t RtcServiceTrackPullStreamAuxStats(uint32_t action, void *data);
uint32_t RtcServiceTrackPullStreamAudioStats(uint32_t audioMode, uint32_t action, const void *stream);
/* Audio statistics bookkeeping after each audio subscription attempt. */
void RtcServiceStatsAudioStreamUpdateInfo(void);
void RtcServiceStatsSubscribeChanged(uint32_t count);
/* The access-network type of a media address: changes nothing here and
 * returns 0. */
uint32_t RtcServiceTrackGetUseNet(const char *mediaIp);
/* A TMMBR step of the send-failure statistics: direction (0 up, 1 down),
 * adjust type, media type (1 video, 2 aux). */
uint32_t RtcServiceTrackProcessSendError(uint32_t direction, uint32_t adjustType, uint32_t mediaType);

DODADA_EXTERN_C_END

#endif
