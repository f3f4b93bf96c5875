/* Tracking records of what the client receives and sends: watches of
 * remote video (track id 6, declared with the signalling records), audio
 * subscriptions (29), and the application's settings of the audio down
 * streams (31) and video up streams (30). Producers run on the service
 * main thread, return 0 at once while tracking is off, and post the record
 * to the statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_SUBSCRIBE_TRACK_H
#define DODADA_STATS_RTC_STATS_SUBSCRIBE_TRACK_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "control_base/rtc_stats_report_records.h"
#include "stats/rtc_stats_track.h"

/* Event codes of the head. */
#define RTC_STATS_EVENT_WATCH 3U
#define RTC_STATS_EVENT_AUDIO_SUBSCRIBE 16U
#define RTC_STATS_EVENT_APPSET_VIDEO_UP_STREAM 19U
#define RTC_STATS_EVENT_APPSET_AUDIO_DOWN_STREAM 20U

#define RTC_STATS_WATCH_ACTION_LEN 17U
#define RTC_STATS_FAIL_MESSAGE_LEN 257U

DODADA_EXTERN_C_BEGIN

/* Event 3: the room's watched streams as four comma-separated lists. */
typedef struct RtcStatsWatchRecord {
    RtcStatsTrackHead head;
    char action[RTC_STATS_WATCH_ACTION_LEN];
    char requestId[RTC_STATS_SUBSCRIBE_ID_LEN];
    char ssrcList[MEDIA_CTRL_SSRC_LIST_LEN];
    char uidList[MEDIA_CTRL_USER_LIST_LEN];
    char imgList[MEDIA_CTRL_DIMENSION_LIST_LEN];
    char streamUidList[MEDIA_CTRL_STREAM_UID_LIST_LEN];
    char failMessage[RTC_STATS_FAIL_MESSAGE_LEN];
    uint32_t result;
} RtcStatsWatchRecord;

/* Event 16. */
typedef struct RtcStatsAudioSubscribeRecord {
    RtcStatsTrackHead head;
    char requestId[RTC_STATS_SUBSCRIBE_ID_LEN];
    uint32_t policy;
    uint32_t action;
    RtcSubscribeDotStream streams[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    uint32_t result;
} RtcStatsAudioSubscribeRecord;

/* Event 20. */
typedef struct RtcStatsAppsetAudioDownStreamRecord {
    RtcStatsTrackHead head;
    char requestId[RTC_STATS_SUBSCRIBE_ID_LEN];
    uint32_t policy;
    uint16_t topN;
} RtcStatsAppsetAudioDownStreamRecord;

/* Event 19. */
typedef struct RtcStatsAppsetVideoUpStreamRecord {
    RtcStatsTrackHead head;
    char requestId[RTC_STATS_SUBSCRIBE_ID_LEN];
    char resolutionNameList[RTC_STATS_UP_STREAM_LIST_LEN];
    char widthHeightList[RTC_STATS_UP_STREAM_LIST_LEN];
} RtcStatsAppsetVideoUpStreamRecord;

/* Fills a watch record's head, action, result and lists from the current
 * room; 0, 1, or media control's code. */
uint32_t RtcServiceGetWatchTrackInfo(RtcStatsWatchRecord *record, uint32_t batch, uint32_t result);
/* result: RTC_STATS_REQUEST_*; the failure text is not recorded. */
uint32_t RtcServiceTrackSubscribe(const RtcSubscribeDotInfo *info, uint32_t result, const char *text);
uint32_t RtcServiceTrackAppsetAudioDownStream(const RtcAppsetAudioDownStreamInfo *info);
uint32_t RtcServiceTrackAppsetVideoUpStream(const RtcAppsetVideoUpStreamInfo *info);

/* Encoders (statistics thread). */
char *rtcStatsAdaptJsonWatch(void *record);
char *rtcStatsAdaptJsonAudioSubscribe(void *record);
char *rtcStatsAdaptJsonAppsetAudioDownStream(void *record);
char *rtcStatsAdaptJsonAppsetVideoUpStream(void *record);

DODADA_EXTERN_C_END

#endif
