/* Call-trace records: the bodies of the API-call and media-call records
 * (track ids 101, 105), the notify and media-event records (102, 106) and
 * the signalling request and response records (103, 104), and their
 * encoders. Texts travel by pointer: the record owns them from the post on
 * and the encoder frees them. */
#ifndef DODADA_STATS_RTC_STATS_CALL_TRACE_H
#define DODADA_STATS_RTC_STATS_CALL_TRACE_H

#include <stdint.h>

#include "dodada/export.h"
#include "stats/rtc_stats_track.h"

#define RTC_STATS_CALL_ID_LEN 39
#define RTC_STATS_API_NAME_LEN 257
#define RTC_STATS_CALLBACK_TEXT_LEN 129
/* Longest name or callback type copied (characters). */
#define RTC_STATS_TRACE_NAME_MAX 128U
#define RTC_STATS_REQUEST_ID_LEN 65
/* Longest request id copied (characters). */
#define RTC_STATS_REQUEST_ID_MAX 64U

DODADA_EXTERN_C_BEGIN

typedef struct RtcStatsApiCallInfo {
    char callId[RTC_STATS_CALL_ID_LEN];
    char apiName[RTC_STATS_API_NAME_LEN];
    char *params;           /* JSON text, or null ("void") */
    uint64_t startTime;
    uint64_t endTime;
    char *ret;              /* JSON text, or null ("void") */
} RtcStatsApiCallInfo;

typedef struct RtcStatsOnNotifyCallBackInfo {
    char callId[RTC_STATS_CALL_ID_LEN];
    char callbackName[RTC_STATS_CALLBACK_TEXT_LEN];
    char callbackType[RTC_STATS_CALLBACK_TEXT_LEN];
    char *params;
    uint64_t startTime;
    uint64_t endTime;
} RtcStatsOnNotifyCallBackInfo;

typedef struct RtcStatsSignalReqInfo {
    char requestId[RTC_STATS_REQUEST_ID_LEN];
    int32_t result;
    uint64_t sendTime;
    char *body;             /* heap copy of the message */
    int32_t direction;      /* 0: the client started the exchange */
} RtcStatsSignalReqInfo;

typedef struct RtcStatsSignalRspInfo {
    char requestId[RTC_STATS_REQUEST_ID_LEN];
    int32_t result;
    uint64_t recvTime;
    char *body;
    int32_t rspCode;
    int32_t direction;
} RtcStatsSignalRspInfo;

typedef struct RtcStatsApiCallRecord {
    RtcStatsTrackHead head;
    RtcStatsApiCallInfo body;
} RtcStatsApiCallRecord;

typedef struct RtcStatsOnNotifyRecord {
    RtcStatsTrackHead head;
    RtcStatsOnNotifyCallBackInfo body;
} RtcStatsOnNotifyRecord;

typedef struct RtcStatsSignalReqRecord {
    RtcStatsTrackHead head;
    RtcStatsSignalReqInfo body;
} RtcStatsSignalReqRecord;

typedef struct RtcStatsSignalRspRecord {
    RtcStatsTrackHead head;
    RtcStatsSignalRspInfo body;
} RtcStatsSignalRspRecord;

/* Encoders (record in, new unformatted JSON text or null; the record's
 * texts are freed either way). */
char *rtcStatsAdaptJsonApiCallInfo(void *record);
char *rtcStatsAdaptJsonCallMediaApiInfo(void *record);
char *rtcStatsAdaptJsonOnNotifyCallBackInfo(void *record);
char *rtcStatsAdaptJsonMediaNotifyInfo(void *record);
char *rtcStatsAdaptJsonSignalReqInfo(void *record);
char *rtcStatsAdaptJsonSignalRspInfo(void *record);
/* Releases of dropped records. */
void rtcStatsReleaseApiCallInfo(void *record);
void rtcStatsReleaseOnNotifyInfo(void *record);
void rtcStatsReleaseSignalReqInfo(void *record);
void rtcStatsReleaseSignalRspInfo(void *record);

DODADA_EXTERN_C_END

#endif
