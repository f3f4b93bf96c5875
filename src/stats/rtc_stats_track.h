/* Tracking records: the track ids that name a record kind on the statistics
 * thread, the event codes of the record head, and the head every record
 * starts with. The producer fills the head on its own thread with
 * RtcServiceTrackGetHeader; the statistics thread writes it as the first
 * sixteen JSON members with rtcStatsAppendTrackHead. */
#ifndef DODADA_STATS_RTC_STATS_TRACK_H
#define DODADA_STATS_RTC_STATS_TRACK_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

/* The SDK version written into every head: "native-<version>-<commit>". */
#define RTC_STATS_SDK_VERSION "2.0.1.300"
#define RTC_STATS_SDK_COMMIT "8ff6606a79"
#define RTC_STATS_SDK_NAME "rtc"

/* Widths of the head's texts (terminator included). */
#define RTC_STATS_HEAD_TRACE_ID_LEN 65
#define RTC_STATS_HEAD_INSTANCE_ID_LEN 39
#define RTC_STATS_HEAD_ROOM_UID_LEN 65
#define RTC_STATS_HEAD_DOMAIN_LEN 120
#define RTC_STATS_HEAD_APP_ID_LEN 129
#define RTC_STATS_HEAD_CORP_LEN 129
#define RTC_STATS_HEAD_ROOM_ID_LEN 65
#define RTC_STATS_HEAD_USER_ID_LEN 65
#define RTC_STATS_HEAD_VERSION_LEN 65
#define RTC_STATS_HEAD_EVENT_NAME_LEN 129
#define RTC_STATS_HEAD_NAME_LEN 65
#define RTC_STATS_HEAD_OPERATOR_LEN 33
#define RTC_STATS_HEAD_NET_TYPE_LEN 17

DODADA_EXTERN_C_BEGIN

typedef enum RtcStatsTrackId {
    RTC_STATS_TRACK_JOIN_ROOM = 0,
    RTC_STATS_TRACK_LEAVE_ROOM = 1,
    RTC_STATS_TRACK_AUDIO_ENC_DOTDATA = 2,
    RTC_STATS_TRACK_AUDIO_DEC_DOTDATA = 3,
    RTC_STATS_TRACK_VIDEO_ENC_DOTDATA = 4,
    RTC_STATS_TRACK_VIDEO_DEC_DOTDATA = 5,
    RTC_STATS_TRACK_WATCH = 6,
    RTC_STATS_TRACK_MUTE = 7,
    RTC_STATS_TRACK_NETWORK_CHANGED = 8,
    RTC_STATS_TRACK_ENABLE_LOCAL_VIDEO = 9,
    RTC_STATS_TRACK_SET_DEVICE = 10,
    RTC_STATS_TRACK_CRITICAL_TIME = 11,
    RTC_STATS_TRACK_SYS_INFO = 12,
    RTC_STATS_TRACK_CAPTURE_INFO = 13,
    RTC_STATS_TRACK_SPEAKER_INFO = 14,
    RTC_STATS_TRACK_MIC_INFO = 15,
    RTC_STATS_TRACK_DEVICE_LIST = 16,
    RTC_STATS_TRACK_DEVICE_CHANGED = 17,
    RTC_STATS_TRACK_ROLE_CHANGED = 18,
    RTC_STATS_TRACK_SCREEN_SHARE = 19,
    RTC_STATS_TRACK_CONNECT_OTHER_ROOM = 20,
    RTC_STATS_TRACK_VIDEO_OVERALL_ENC = 21,
    RTC_STATS_TRACK_VIDEO_OVERALL_DEC = 22,
    RTC_STATS_TRACK_MEDIA_EXCEPTION = 23,
    RTC_STATS_TRACK_START_SENDING = 24,
    RTC_STATS_TRACK_START_CAPTURE = 25,
    RTC_STATS_TRACK_AUDIO_OVERALL_ENC = 26,
    RTC_STATS_TRACK_AUDIO_OVERALL_DEC = 27,
    RTC_STATS_TRACK_SIGNAL_CHANNEL = 28,
    RTC_STATS_TRACK_AUDIO_SUBSCRIBE = 29,
    RTC_STATS_TRACK_APPSET_VIDEO_UP_STREAM = 30,
    RTC_STATS_TRACK_APPSET_AUDIO_DOWN_STREAM = 31,
    RTC_STATS_TRACK_AUDIO_STREAM_INFO = 32,
    RTC_STATS_TRACK_PACKET_INFO = 33,
    RTC_STATS_TRACK_PACKET_INFO_B = 34,
    RTC_STATS_TRACK_AUDIO_CAP_AND_PLAY = 35,
    RTC_STATS_TRACK_RECV_NET_INFO = 36,
    RTC_STATS_TRACK_SEND_NET_INFO = 37,
    RTC_STATS_TRACK_API_CALL = 101,
    RTC_STATS_TRACK_NOTIFY_CALLBACK = 102,
    RTC_STATS_TRACK_SIGNAL_REQ = 103,
    RTC_STATS_TRACK_SIGNAL_RSP = 104,
    RTC_STATS_TRACK_CALL_MEDIA_API = 105,
    RTC_STATS_TRACK_MEDIA_NOTIFY = 106,
    RTC_STATS_TRACK_PUSH_EXTERNAL_VIDEO_FRAME = 107,
    RTC_STATS_TRACK_PUSH_STREAM = 108,
    RTC_STATS_TRACK_PULL_STREAM = 109,
    RTC_STATS_TRACK_SEND_ERROR = 110,
    RTC_STATS_TRACK_ENTRUCK = 111,
    RTC_STATS_TRACK_FIRST_FRAME = 112,
    RTC_STATS_TRACK_TAVI = 113
} RtcStatsTrackId;

/* Event codes (the head's "event") of the records built so far. */
#define RTC_STATS_EVENT_SIGNAL_REQ 401U
#define RTC_STATS_EVENT_SIGNAL_RSP 402U
#define RTC_STATS_EVENT_API_CALL 501U
#define RTC_STATS_EVENT_NOTIFY_CALLBACK 502U
#define RTC_STATS_EVENT_CALL_MEDIA_API 601U
#define RTC_STATS_EVENT_MEDIA_NOTIFY 602U
#define RTC_STATS_EVENT_TAVI 2998U

/* The head of every tracking record, in JSON order. */
typedef struct RtcStatsTrackHead {
    int64_t timestamp;                                  /* ms since 1970 on the server's clock */
    char traceId[RTC_STATS_HEAD_TRACE_ID_LEN];          /* the room's signalling trace id */
    char instanceId[RTC_STATS_HEAD_INSTANCE_ID_LEN];    /* the process's device id */
    char roomUid[RTC_STATS_HEAD_ROOM_UID_LEN];          /* the server's "roomUid", when known */
    char domain[RTC_STATS_HEAD_DOMAIN_LEN];
    char appId[RTC_STATS_HEAD_APP_ID_LEN];
    char corp[RTC_STATS_HEAD_CORP_LEN];                 /* the room's corporation id */
    char roomId[RTC_STATS_HEAD_ROOM_ID_LEN];
    char userId[RTC_STATS_HEAD_USER_ID_LEN];            /* plain here; encrypted in the JSON */
    char sdkVersion[RTC_STATS_HEAD_VERSION_LEN];
    char eventName[RTC_STATS_HEAD_EVENT_NAME_LEN];      /* empty unless the producer names it */
    uint32_t event;                                     /* 16-bit event code */
    char sdkName[RTC_STATS_HEAD_NAME_LEN];
    char serviceName[RTC_STATS_HEAD_NAME_LEN];
    char carrier[RTC_STATS_HEAD_OPERATOR_LEN];          /* "operator" */
    char netType[RTC_STATS_HEAD_NET_TYPE_LEN];
} RtcStatsTrackHead;

/* Fills the head on the producer's thread from the global configuration,
 * the thread's current room and its statistics block: timeMs (0 for now)
 * less the server clock offset. 0, or 1 (the event code is then not
 * written). */
uint32_t RtcServiceTrackGetHeader(RtcStatsTrackHead *head, uint16_t eventCode, uint64_t timeMs);
/* Adds the head's sixteen members to a JSON object, the user
 * id encrypted. 0, or 1 when an argument is null or a member could not be
 * made. */
uint32_t rtcStatsAppendTrackHead(RtcJson *root, const RtcStatsTrackHead *head);
/* Local time of seconds since 1970 as "YYYY-MM-DDThh:mm:ss+hh:00" into buf
 * (at most length - 1 characters). 0 (also for a null buffer or length 0,
 * nothing written), or 1 / the conversion's code. */
uint32_t RtcServiceTrackGetUTCTime(uint32_t seconds, char *buf, uint32_t length);

DODADA_EXTERN_C_END

#endif
