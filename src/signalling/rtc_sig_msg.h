/* Signalling messages: the request records the room session and the
 * subscription service fill and the stream entries shared with the parsers.
 * The builders that turn each request record into the JSON text sent to the
 * signalling server are declared in rtc_signal_req_json.h.
 *
 * Every builder is a pure function of its record: it builds a JSON tree,
 * prints it with the formatted printer of the JSON library and returns the
 * text (release with KAVO_MemFree), or null on failure with nothing left
 * allocated. Builders run on the service main thread. */
#ifndef DODADA_SIGNALLING_RTC_SIG_MSG_H
#define DODADA_SIGNALLING_RTC_SIG_MSG_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_user_record.h"
#include "control_base/rtc_service_event_record.h"
#include "dodada/export.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_json.h"

/* Field capacities, terminator included. */
#define RTC_ADAPT_NICKNAME_LEN 257U
#define RTC_ADAPT_CORP_ID_LEN 129U
#define RTC_ADAPT_AUTH_LEN 1025U
#define RTC_ADAPT_WATCH_SSRC_SLOTS 25U
#define RTC_ADAPT_WATCH_MAX_VIDEO_SSRC 5U
#define RTC_ADAPT_ERROR_CODE_LEN 33U
#define RTC_ADAPT_ERROR_MSG_LEN 129U
#define RTC_ADAPT_HOST_ID_LEN 129U
#define RTC_ADAPT_ROOM_UID_LEN 65U
#define RTC_ADAPT_CODEC_LEN 21U

/* Publish (relay) configuration. */
#define RTC_RTMP_TASK_ID_LEN 64U
#define RTC_RTMP_MAX_URLS 5U
#define RTC_RTMP_URL_LEN 1025U
#define RTC_RTMP_MAX_USERS 50U
#define RTC_RTMP_USER_ID_LEN 65U

/* Content types of RtcAdaptResponseParam. */
#define RTC_ADAPT_CONTENT_BODY 1U     /* a received "body" object, printed */
#define RTC_ADAPT_CONTENT_SSRCS 2U    /* the client's watch reply: SSRC lists */
#define RTC_ADAPT_CONTENT_NONE 3U     /* a received message without a body */

DODADA_EXTERN_C_BEGIN

/* JOIN_ROOM. */
typedef struct RtcAdaptJoinParam {
    RtcServiceEventParam head;                 /* kind 0 */
    char nickname[RTC_ADAPT_NICKNAME_LEN];     /* may be empty */
    char corpId[RTC_ADAPT_CORP_ID_LEN];        /* may be empty */
    char *sdp;                                 /* local media description, JSON object text */
    char *upStreams;                           /* auto-push up streams, JSON object text */
    uint32_t speedTestType;                    /* 0 ordinary join; non-zero a speed-test join */
    uint32_t speedTestUpBandwidth;
    uint32_t speedTestDownBandwidth;
    uint32_t portType;
    uint32_t e2eDelayMeasurement;              /* 0 or 1 */
    uint32_t sfuType;
    uint32_t scenario;
} RtcAdaptJoinParam;

/* SWITCH_ROLE. */
typedef struct RtcAdaptReNegoParam {
    RtcServiceEventParam head;                 /* kind 1 */
    uint32_t role;                             /* 0 anchor, 1 audience */
    char *upStreams;                           /* JSON object text, or null */
    char authorization[RTC_ADAPT_AUTH_LEN];
    uint64_t ctime;
} RtcAdaptReNegoParam;

/* PUSH_STREAM_RESULT, STOP_PUSH_STREAM, APP_DATA, PUSH_STREAM_RES_ALL. */
typedef struct RtcAdaptContentParam {
    RtcServiceEventParam head;                 /* kind 7, 8, 5 or 9 */
    uint32_t contentLen;                       /* 0: no content (APP_DATA ignores it) */
    char *content;                             /* JSON text */
} RtcAdaptContentParam;

/* AUDIO_POLICY. */
typedef struct RtcAdaptAudioPolicyParam {
    RtcServiceEventParam head;                 /* kind 23 */
    uint32_t audioPolicy;                      /* 1 mute all remote audio, 2 lift it */
} RtcAdaptAudioPolicyParam;

/* SUBS_STREAM and CANCEL_SUBS_STREAM (sent), WATCH_STREAM_NOTIFY (received). */
typedef struct RtcAdaptWatchParam {
    RtcServiceEventParam head;                 /* kind 10, 11 or 13 */
    uint32_t streamsLen;                       /* 0: no streams */
    char *streams;                             /* "videoUpstreams"/"audioUpstreams" JSON text */
    uint32_t videoSsrcNum;                     /* received: at most 5 */
    uint32_t videoSsrcIds[RTC_ADAPT_WATCH_SSRC_SLOTS];
    uint32_t audioSsrcId;                      /* received */
    uint32_t digestLen;
    uint32_t audioSubType;
    uint32_t videoSubType;                     /* 2 for the batch subscription */
    char *mediaDigest;                         /* batch subscription only */
} RtcAdaptWatchParam;

typedef struct RtcAdaptErrorInfo {
    char errorCode[RTC_ADAPT_ERROR_CODE_LEN];  /* "resultCode" in decimal */
    char errorMsg[RTC_ADAPT_ERROR_MSG_LEN];    /* "resultMessage" */
    char hostId[RTC_ADAPT_HOST_ID_LEN];        /* not filled on receipt */
} RtcAdaptErrorInfo;

/* RESPONSE (received) and the client's reply to WATCH_STREAM_NOTIFY. */
typedef struct RtcAdaptResponseParam {
    RtcServiceEventParam head;                 /* kind 4 (received) or 13 (watch reply) */
    int32_t result;                            /* "resultCode"; 1 when absent */
    RtcAdaptErrorInfo errorInfo;
    char roomUid[RTC_ADAPT_ROOM_UID_LEN];      /* "roomUid" in decimal */
    int64_t userNo;                            /* "userUid" */
    uint32_t contentType;                      /* RTC_ADAPT_CONTENT_* */
    uint32_t contentLen;
    char *contentData;
    uint32_t reserved;
    RtcJson *root;                             /* the received tree, for the answers whose body the room
                                                  service reads itself; valid during the call only */
} RtcAdaptResponseParam;

/* One video stream of a user. */
typedef struct RtcAdaptVideoStreamInfo {
    uint32_t content;                          /* 4 main, 0 slides, 3 middle1, 2 middle2, 1 middle3 */
    uint32_t desktop;                          /* 1 for a screen-share stream */
    uint32_t mute;
    uint32_t width;
    uint32_t height;
    int32_t fps;                               /* -1: not given */
    int64_t maxMbps;
    int64_t minMbps;
    int32_t maxFs;                             /* -1: not given */
    char codec[RTC_ADAPT_CODEC_LEN];
    uint32_t pt;
    int64_t streamUid;
    uint32_t ssrc;
    int64_t createDate;                        /* 0 when absent */
} RtcAdaptVideoStreamInfo;

/* One audio stream of a user. */
typedef struct RtcAdaptAudioStreamInfo {
    uint32_t ssrc;
    uint32_t mute;
    uint32_t bgMusic;                          /* 1 when the stream carries background music */
    int64_t streamUid;
} RtcAdaptAudioStreamInfo;

/* One user entry of a publish configuration. */
typedef struct RTCRtmpUserInfo {
    char userId[RTC_RTMP_USER_ID_LEN];
    int32_t mainVideo;                         /* 1 = include */
    int32_t auxVideo;
    int32_t desktopVideo;
    int32_t audio;
} RTCRtmpUserInfo;

/* Publish (relay) configuration of START_PUBLISH, UPDATE_PUBLISH and
 * STOP_PUBLISH (which fills only the task id). */
typedef struct RTCRtmpConfig {
    char taskId[RTC_RTMP_TASK_ID_LEN];
    int32_t urlCount;                          /* at most 5 */
    char urls[RTC_RTMP_MAX_URLS][RTC_RTMP_URL_LEN];
    int32_t width;
    int32_t height;
    int32_t videoBitrate;
    int32_t videoFramerate;
    int32_t videoGop;
    int32_t audioSampleRate;
    int32_t audioBitrate;
    int32_t audioChannels;
    int32_t tmplate;                           /* layout template number */
    int32_t userCount;                         /* at most 50 */
    RTCRtmpUserInfo users[RTC_RTMP_MAX_USERS];
} RTCRtmpConfig;

/* Query of the current room's remote users used by the publish builders:
 * the room session's (RtcServiceGetAllRemoteUser), which it installs when
 * the library is loaded (RtcSigMsgSetRoomRemoteUserQuery); without one a
 * query fails with 1. Tests install a fake over it (RtcSigMsgSetRemoteUserQuery);
 * null restores the room session's. */
typedef uint32_t (*RtcSigRemoteUserQuery)(RtcRoomUser ***users, uint16_t *count);
void RtcSigMsgSetRemoteUserQuery(RtcSigRemoteUserQuery query);
void RtcSigMsgSetRoomRemoteUserQuery(RtcSigRemoteUserQuery query);

DODADA_EXTERN_C_END

#include "signalling/rtc_signal_req_json.h"

#endif
