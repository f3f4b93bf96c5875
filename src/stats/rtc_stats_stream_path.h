/* Tracking records that follow a media stream from its publication or pull
 * to its first decoded frame: push (track id 108), pull (109), the two
 * first-frame spans (112) and the sampled external video frames (107).
 * Producers run on the service main thread (the external frame on the
 * application's pushing thread) and post by value; encoders run on the
 * statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_STREAM_PATH_H
#define DODADA_STATS_RTC_STATS_STREAM_PATH_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "control_base/rtc_stats_report_records.h"
#include "stats/rtc_stats_track.h"

/* Event codes of the head. */
#define RTC_STATS_EVENT_PUSH_EXTERNAL_VIDEO_FRAME 21U
#define RTC_STATS_EVENT_PUSH_STREAM 22U
#define RTC_STATS_EVENT_PULL_STREAM 23U
#define RTC_STATS_EVENT_FIRST_FRAME 606U

#define RTC_STATS_STREAM_ADDR_LEN 129U
#define RTC_STATS_STREAM_TYPE_LEN 9U
#define RTC_STATS_STREAM_USER_ID_LEN 65U
#define RTC_STATS_FRAME_TYPE_LEN 8U
#define RTC_STATS_FIRST_FRAME_TEXT_LEN 65U

DODADA_EXTERN_C_BEGIN

/* Event 22. */
typedef struct RtcStatsPushStreamRecord {
    RtcStatsTrackHead head;
    uint32_t type;
    uint8_t result;
    int32_t action;
    uint32_t ssrc;
    uint64_t streamUid;
    char accessAddr[RTC_STATS_STREAM_ADDR_LEN];
    char sfuAddr[RTC_STATS_STREAM_ADDR_LEN];
    char streamType[RTC_STATS_STREAM_TYPE_LEN];
} RtcStatsPushStreamRecord;

/* Event 23. */
typedef struct RtcStatsPullStreamRecord {
    RtcStatsTrackHead head;
    uint8_t type;
    uint8_t result;
    uint8_t action;
    uint32_t ssrc;
    uint64_t streamUid;
    char accessAddr[RTC_STATS_STREAM_ADDR_LEN];
    char sfuAddr[RTC_STATS_STREAM_ADDR_LEN];
    char streamType[RTC_STATS_STREAM_TYPE_LEN];
    char userId[RTC_STATS_STREAM_USER_ID_LEN];
    int32_t audioPolicy; /* the remote audio mode (audio only) */
} RtcStatsPullStreamRecord;

/* Event 606: one span, written inside "startupqos". */
typedef struct RtcStatsFirstFrameRecord {
    RtcStatsTrackHead head;
    uint64_t timestamp;
    uint64_t duration;
    char traceId[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char spanId[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char originIntfName[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char interfaceName[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char source[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char target[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char resultCode[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char successFlag[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char async[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char externInfo[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char reqMsgSize[RTC_STATS_FIRST_FRAME_TEXT_LEN];
    char rspMsgSize[RTC_STATS_FIRST_FRAME_TEXT_LEN];
} RtcStatsFirstFrameRecord;

/* Event 21. */
typedef struct RtcStatsPushExternalVideoFrameRecord {
    RtcStatsTrackHead head;
    int32_t result;
    uint32_t width;
    uint32_t height;
    uint32_t length;
    char type[RTC_STATS_FRAME_TYPE_LEN];
} RtcStatsPushExternalVideoFrameRecord;

/* Push record: media type, action (0 start, 2 stop), SSRC, video level
 * (5 or more: no name) and stream id (video; 0 asks media control). A
 * repeated audio or screen-share action of the room is not posted. 0, 1
 * or the post's code. */
uint32_t RtcServiceTrackPushStream(uint32_t mediaType, uint32_t action, uint32_t ssrc, uint32_t level,
                                   uint64_t streamId);
/* The pull records' producers are declared with the service's handlers
 * (stats/stats_service.h). */
/* The two first-frame spans of a watched stream's first decoded frame. 0,
 * or 1 when the head fails or a time is not set. */
uint32_t RtcServiceTrackFirstFrame(const MediaCtrlDownStream *stream);
/* A sampled pushed frame with the push's result. */
uint32_t RtcServiceTrackPushExternalVideoFrame(const RtcVideoFrame *frame, uint32_t result);

/* Encoders (statistics thread). */
char *rtcStatsAdaptJsonPushStream(void *record);
char *rtcStatsAdaptJsonPullStream(void *record);
char *rtcStatsAdaptJsonFirstFrame(void *record);
char *rtcStatsAdaptJsonPushExternalVideoFrame(void *record);

DODADA_EXTERN_C_END

#endif
