/* Signalling parsing: the records handed to the room service for received
 * messages (NOTIFY_CONFIG's is in rtc_adapt_notify_config.h; the parse entry
 * is in rtc_signal_parse_json.h), the member readers with their fallbacks and
 * the readers of stream lists and user status.
 *
 * Member names match without regard to case; kind names in "type" match
 * exactly. A member reader never fails: a missing or mistyped member gives
 * the fallback and a log line. Strings returned by readers point into the
 * tree. Everything runs on the service main thread. */
#ifndef DODADA_SIGNALLING_RTC_SIG_PARSE_H
#define DODADA_SIGNALLING_RTC_SIG_PARSE_H

#include <stdint.h>

#include "control_base/rtc_room_user_record.h"
#include "control_base/rtc_service_event_record.h"
#include "dodada/export.h"
#include "signalling/rtc_adapt_notify_config.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_parse_json.h"
#include "support/rtc_json.h"

#define RTC_ADAPT_TEXT129_LEN 129U
#define RTC_ADAPT_TEXT257_LEN 257U
#define RTC_ADAPT_RTMP_URL_LEN 1024U
#define RTC_ADAPT_RTMP_MAX_URLS 5U
#define RTC_ADAPT_RTMP_TASK_ID_LEN 65U

/* Results of the signalling functions. */
#define RTC_SIG_OK 0U
#define RTC_SIG_ERR 1U
#define RTC_SIG_ERR_PARAM 3U       /* bad argument or missing JSON item */
#define RTC_SIG_ERR_NO_MEM 4U
#define RTC_SIG_ERR_ELEMENT 5U     /* bad JSON element */
#define RTC_SIG_ERR_NO_CONN 6U
#define RTC_SIG_ERR_MISSING 7U     /* missing or bad JSON element */
#define RTC_SIG_ERR_NO_REQUEST 8U  /* no pending request for a response */

DODADA_EXTERN_C_BEGIN

/* One user of a NOTIFY_STATUS: the room service's user record. The parser
 * fills userId, userName ("appData"."nickname"), userUid, role (audience 1),
 * status (exit 1) and trigger (1: filled from a notification). */
typedef RtcRoomUser RtcAdaptUserStatusInfo;

/* NOTIFY_STATUS, allocated for its users. */
typedef struct RtcAdaptNotifyStatusParam {
    RtcServiceEventParam head;         /* kind 14 */
    uint32_t isIncremental;            /* left 0 by the parser */
    uint32_t anyAudience;              /* 1 when a user has the audience role */
    uint32_t userCount;                /* elements of "infos", at least 1 */
    RtcAdaptUserStatusInfo users[];    /* userCount entries */
} RtcAdaptNotifyStatusParam;

/* Stream notifications, kinds 15 to 19; the head's user id is the user whose
 * streams changed. The lists come from the two stream-list readers. */
typedef struct RtcAdaptStreamNotifyParam {
    RtcServiceEventParam head;
    int32_t videoStreamNum;
    RtcAdaptVideoStreamInfo *videoStreams;
    int32_t audioStreamNum;
    RtcAdaptAudioStreamInfo *audioStreams;
} RtcAdaptStreamNotifyParam;

/* APP_DATA_NOTIFY. */
typedef struct RtcAdaptAppDataParam {
    RtcServiceEventParam head;                    /* kind 20 */
    char userId[RTC_EVENT_TEXT_LEN];              /* the sender */
    char nickname[RTC_ADAPT_TEXT257_LEN];
} RtcAdaptAppDataParam;

/* UPLOAD_LOG_NOTIFY. */
typedef struct RtcAdaptLogUploadNotifyParam {
    RtcServiceEventParam head;                    /* kind 30 */
    char commandId[RTC_ADAPT_TEXT129_LEN];        /* "taskId" */
} RtcAdaptLogUploadNotifyParam;

/* One URL entry of PUBLISH_STATUS_NOTIFY. */
typedef struct RtcAdaptRtmpUrlState {
    char url[RTC_ADAPT_RTMP_URL_LEN];
    int32_t status;
    int32_t errCode;
} RtcAdaptRtmpUrlState;

/* PUBLISH_STATUS_NOTIFY. The record holds RTC_ADAPT_RTMP_MAX_URLS entries;
 * urlCount never exceeds that. */
typedef struct RtcAdaptRtmpStateParam {
    int32_t urlCount;
    RtcAdaptRtmpUrlState urls[RTC_ADAPT_RTMP_MAX_URLS];
    char traceId[RTC_ADAPT_TEXT129_LEN];
    char requestId[RTC_ADAPT_TEXT129_LEN];
    char taskId[RTC_ADAPT_TEXT129_LEN];
} RtcAdaptRtmpStateParam;

/* ROOM_CAPACITY. */
typedef struct RtcAdaptRoomCapacityParam {
    char requestId[RTC_ADAPT_TEXT129_LEN];
    char traceId[RTC_EVENT_TEXT_LEN];
    char version[RTC_ADAPT_TEXT129_LEN];
    uint32_t ltrFrame;                            /* long-term reference frames */
} RtcAdaptRoomCapacityParam;

/* The publish result of the answers to START/UPDATE/STOP_PUBLISH. */
typedef struct RtcAdaptRtmpResultParam {
    uint32_t resultCode;
    char taskId[RTC_ADAPT_RTMP_TASK_ID_LEN];
} RtcAdaptRtmpResultParam;

/* ---- Member readers ---- */

const char *RtcAdapterJsonParseUserId(const RtcJson *root);
const char *RtcAdapterParseNickName(const RtcJson *root);
const char *RtcAdapterJsonParseRequestId(const RtcJson *root);
const char *RtcAdapterJsonParseTraceId(const RtcJson *root);
/* "v3" or "v1"; "" for any other value. */
const char *RtcAdapterJsonParseVersion(const RtcJson *root);
const char *RtcAdapterJsonParseTaskId(const RtcJson *root);
const char *RtcAdapterJsonParseTaviTraceId(const RtcJson *root);
const char *RtcAdapterJsonParseTaviSpanId(const RtcJson *root);
/* "resultCode": -1 when absent or not a number. */
int32_t RtcAdapterJsonParseResultCode(const RtcJson *root);
/* "resultCode": 1 when absent or not a number. */
int32_t RtcAdapterParseResult(const RtcJson *root);
/* "userUid" (number or 64-bit number): 0 otherwise. */
int64_t RtcAdapterJsonParseUserNo(const RtcJson *root);
/* The "body" object printed as formatted text in a new allocation the caller
 * frees, or the static empty text (not to be freed) when there is none. */
char *RtcAdapterParseBodyStreams(const RtcJson *root);

/* ---- Record fillers ---- */

void RtcAdapterParseErrorInfo(const RtcJson *root, RtcAdaptErrorInfo *errorInfo);
void RtcAdapterParseRoomUuid(const RtcJson *root, RtcAdaptResponseParam *param);
void RtcAdapterParseUserNo(const RtcJson *root, RtcAdaptResponseParam *param);
/* 0, 1 for a bad status, role, user id or user uid, 0xFFFFFFFF when
 * "appData" is missing or not an object. */
uint32_t RtcAdapterJsonParseUserNotifyStatus(const RtcJson *info, RtcAdaptUserStatusInfo *user);
/* Fill the record's video (audio) stream count and a new list (release with
 * KAVO_MemFree). 0 (also without streams), 4 no memory, 7 a bad stream: the
 * list is then released and the record's list is not to be used. */
uint32_t RtcAdapterJsonParseVideoStreams(const RtcJson *user, RtcAdaptStreamNotifyParam *param);
uint32_t RtcAdapterJsonParseAudioStreams(const RtcJson *user, RtcAdaptStreamNotifyParam *param);

/* A JSON number node read as an unsigned 32-bit value: a 32-bit number, or a
 * 64-bit number within 0 to 4294967295 (the parser stores values from 2^31 on
 * as 64-bit numbers). 1 and the value, or 0. */
uint32_t RtcAdapterJsonGetU32(const RtcJson *node, uint32_t *value);

DODADA_EXTERN_C_END

#endif
