/* The records and constants the control areas below statistics fill or
 * pass when they report to it through the statistics sink
 * (control_base/rtc_stats_sink.h): the audio subscription, remote-audio and
 * up-stream records, the request results of the watch and subscription
 * records, the kinds of a mute report, the media types and actions of the
 * push and pull records, the trace id width of the call traces, and the
 * join-quality timeline a signalling connection holds with the steps of an
 * attempt. The statistics area's own records and producers are in stats/. */
#ifndef DODADA_CONTROL_BASE_RTC_STATS_REPORT_RECORDS_H
#define DODADA_CONTROL_BASE_RTC_STATS_REPORT_RECORDS_H

#include <stdint.h>

#include "control_base/media_ctrl_stream_tables.h"
#include "dodada/export.h"

/* Width of the trace id of a call or notify trace, terminator included. */
#define RTC_TRACK_TRACE_ID_LEN 39U

/* Request results of the watch and audio-subscribe records. */
#define RTC_STATS_REQUEST_ANSWERED 0U
#define RTC_STATS_REQUEST_NOT_SENT 1U
#define RTC_STATS_REQUEST_REFUSED 2U

#define RTC_STATS_SUBSCRIBE_ID_LEN 65U
#define RTC_STATS_UP_STREAM_LIST_LEN 129U

/* Kinds of RtcServiceTrackMuted. */
#define RTC_STATS_MUTED_FLAG 0U
#define RTC_STATS_MUTED_SCALE 1U

/* Media types and actions of the push and pull records. */
#define RTC_STATS_MEDIA_AUDIO 0U
#define RTC_STATS_MEDIA_VIDEO 1U
#define RTC_STATS_MEDIA_AUX 2U
#define RTC_STATS_ACTION_START 0U
#define RTC_STATS_ACTION_FIRST_DATA 1U
#define RTC_STATS_ACTION_STOP 2U

/* Steps of an attempt: 0 start, 1 name resolution, 2 TCP, 3 TLS, 4 WebSocket
 * upgrade, 5 redirect (kept in the upgrade's entry), 6 waiting for
 * NOTIFY_CONFIG, 7 established (the end marker). */
#define RTC_JOIN_QOS_STATE_INIT 0U
#define RTC_JOIN_QOS_STATE_DNS 1U
#define RTC_JOIN_QOS_STATE_WS_UPGRADE 4U
#define RTC_JOIN_QOS_STATE_REDIRECT 5U
#define RTC_JOIN_QOS_STATE_CONFIG_NOTIFY 6U
/* Join-progress state recorded when NOTIFY_CONFIG arrives. */
#define RTC_JOIN_QOS_STATE_NOTIFY_CONFIG 7U
#define RTC_JOIN_QOS_STEP_COUNT 8U
/* Width of a redirect address, terminator included. */
#define RTC_JOIN_QOS_REDIRECT_LEN 129U

DODADA_EXTERN_C_BEGIN

/* One stream of an audio subscription; a flag of 0 ends the list. */
typedef struct RtcSubscribeDotStream {
    uint8_t inUse;
    uint32_t ssrc;
    char userId[MEDIA_CTRL_ID_LEN];
} RtcSubscribeDotStream;

/* An audio subscription as the subscription code sends it: kept with the
 * request until its answer. */
typedef struct RtcSubscribeDotInfo {
    char requestId[RTC_STATS_SUBSCRIBE_ID_LEN];
    uint32_t audioMode;      /* remote audio mode + 1 */
    uint32_t subscribeType;  /* 0 one, 1 unsubscribe one, 2 several (or a rejoin), 3 unsubscribe several */
    RtcSubscribeDotStream streams[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
} RtcSubscribeDotInfo;

/* A mute-all change of the remote audio (the user id is not recorded). */
typedef struct RtcAppsetAudioDownStreamInfo {
    char requestId[RTC_STATS_SUBSCRIBE_ID_LEN];
    char userId[RTC_STATS_SUBSCRIBE_ID_LEN];
    uint32_t audioMode;      /* media control's remote audio mode after the change + 1 */
    uint16_t topNVoice;
} RtcAppsetAudioDownStreamInfo;

/* An up-stream change (the user id is not recorded). */
typedef struct RtcAppsetVideoUpStreamInfo {
    char requestId[RTC_STATS_SUBSCRIBE_ID_LEN];
    char userId[RTC_STATS_SUBSCRIBE_ID_LEN];
    char streamTypeList[RTC_STATS_UP_STREAM_LIST_LEN]; /* "main,slides" */
    char resolutionList[RTC_STATS_UP_STREAM_LIST_LEN]; /* "1280x720,320x180" */
} RtcAppsetVideoUpStreamInfo;

struct RtcJoinQos;

/* List head of the attempts and their number; zero-filled means empty. */
typedef struct RtcJoinQosTimeline {
    struct RtcJoinQos *first;
    struct RtcJoinQos *last;
    uint32_t count;
    uint32_t finished;
} RtcJoinQosTimeline;

DODADA_EXTERN_C_END

#endif
