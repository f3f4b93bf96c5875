/* Tracking records of the local devices and media states: selected
 * devices, mute and volume-scale changes, camera switches, audio routes,
 * device lists, devices that come and go, the start of sending and of
 * capturing, media alarms and screen sharing. The producers run on the
 * service main thread and post the record to the statistics thread, where
 * the encoders write the body's members after the head's. Producers return
 * 0 at once while tracking is off. */
#ifndef DODADA_STATS_RTC_STATS_DEVICE_TRACK_H
#define DODADA_STATS_RTC_STATS_DEVICE_TRACK_H

#include <stdint.h>

#include "control_base/rtc_stats_report_records.h"
#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "stats/rtc_stats_track.h"

/* Event codes of the head. */
#define RTC_STATS_EVENT_SET_DEVICE 9U
#define RTC_STATS_EVENT_START_SENDING 12U
#define RTC_STATS_EVENT_START_CAPTURE 13U
#define RTC_STATS_EVENT_SCREEN_SHARE 14U
#define RTC_STATS_EVENT_PLAYBACK_LIST 3001U
#define RTC_STATS_EVENT_CAPTURE_LIST 3002U
#define RTC_STATS_EVENT_RECORDING_LIST 3003U
#define RTC_STATS_EVENT_DEVICE_CHANGED 3004U
#define RTC_STATS_EVENT_MEDIA_EXCEPTION 3005U

/* Set-device opt codes. */
#define RTC_STATS_OPT_MUTED 0U
#define RTC_STATS_OPT_SCALE_ZERO 1U
#define RTC_STATS_OPT_UNMUTED 2U
#define RTC_STATS_OPT_SCALE_BACK 3U
#define RTC_STATS_OPT_VIDEO_DISABLED 4U
#define RTC_STATS_OPT_VIDEO_ENABLED 5U
#define RTC_STATS_OPT_SELECTED 6U

#define RTC_STATS_DEVICE_NAME_LEN 257U
#define RTC_STATS_DEVICE_LIST_LEN 2057U
#define RTC_STATS_DEVICE_LIST_MAX 20U
#define RTC_STATS_SENDING_OPT_LEN 33U
#define RTC_STATS_USER_ID_LEN 65U
#define RTC_STATS_TYPE_DESC_LEN 33U
#define RTC_STATS_ERR_LOG_LEN 513U
#define RTC_STATS_SHARE_REQUEST_ID_LEN 64U

/* Alarm classes of RtcServiceSortMediaExceptionAlarmType. */
#define RTC_STATS_ALARM_OTHER 0U
#define RTC_STATS_ALARM_LOCAL 1U
#define RTC_STATS_ALARM_REMOTE 2U

DODADA_EXTERN_C_BEGIN

/* Event 9: type (device type), name, opt, result. */
typedef struct RtcStatsSetDeviceRecord {
    RtcStatsTrackHead head;
    uint16_t type;
    char name[RTC_STATS_DEVICE_NAME_LEN];
    uint32_t opt;
    uint32_t result;
} RtcStatsSetDeviceRecord;

/* Events 3001 to 3003: the count and the names joined by ",". */
typedef struct RtcStatsDeviceListRecord {
    RtcStatsTrackHead head;
    uint32_t deviceNums;
    char deviceList[RTC_STATS_DEVICE_LIST_LEN];
} RtcStatsDeviceListRecord;

/* Event 3004. */
typedef struct RtcStatsDeviceChangedRecord {
    RtcStatsTrackHead head;
    uint16_t type;
    char name[RTC_STATS_DEVICE_NAME_LEN];
    uint16_t state;
} RtcStatsDeviceChangedRecord;

/* Event 12: media type and the sample rate (audio) or "ssrc:height*width". */
typedef struct RtcStatsStartSendingRecord {
    RtcStatsTrackHead head;
    uint8_t type;
    char opt[RTC_STATS_SENDING_OPT_LEN];
} RtcStatsStartSendingRecord;

/* Event 13. */
typedef struct RtcStatsStartCaptureRecord {
    RtcStatsTrackHead head;
    uint8_t type;
    char devName[RTC_STATS_DEVICE_NAME_LEN];
} RtcStatsStartCaptureRecord;

/* Event 3005. */
typedef struct RtcStatsMediaExceptionRecord {
    RtcStatsTrackHead head;
    uint8_t type;
    char muid[RTC_STATS_USER_ID_LEN];
    char typeDesc[RTC_STATS_TYPE_DESC_LEN];
    char errLog[RTC_STATS_ERR_LOG_LEN];
} RtcStatsMediaExceptionRecord;

/* Event 14: action 0 start, 1 stop. */
typedef struct RtcStatsScreenShareRecord {
    RtcStatsTrackHead head;
    uint8_t action;
    char requestId[RTC_STATS_SHARE_REQUEST_ID_LEN];
} RtcStatsScreenShareRecord;

/* Kinds with an encoder but no producer (mute and local-video changes are
 * reported as set-device records). */
typedef struct RtcStatsMuteRecord {
    RtcStatsTrackHead head;
    uint16_t opt;
} RtcStatsMuteRecord;

typedef struct RtcStatsEnableLocalVideoRecord {
    RtcStatsTrackHead head;
    char muid[RTC_STATS_USER_ID_LEN];
    uint32_t opt;
} RtcStatsEnableLocalVideoRecord;

/* Set-device records. */
uint32_t RtcServiceTrackEnableLocalVideo(uint32_t enable);
/* Playback and recording: the name is the id, the type's mute state is
 * refreshed first; capture: the camera's name from media control. */
uint32_t RtcServiceTrackSetDevice(uint16_t deviceType, const char *deviceId);
/* mode 1: a switch by the application (an unchanged camera gives no record
 * and 1); any other mode: the last camera switched to, or while none was,
 * the given camera. */
uint32_t RtcServiceTrackSwithCamera(uint32_t captureIndex, uint32_t mode, uint32_t result);
/* Two records: type 0 opt 0, then type 1 opt 6, both named for the route. */
uint32_t RtcServiceTrackMobileRoute(uint32_t route);
/* kind 0: a volume event's muted flag; kind 1: the recording scale just
 * applied. A record only when the kept state changes. */
uint32_t RtcServiceTrackMuted(uint16_t deviceType, uint16_t kind, uint32_t value);

/* Refreshes the kept mute state of a playback or recording device from
 * media control. */
void RtcStatsRefreshMuteState(uint16_t type);

/* Device lists of the three types (stops at the first failing list). */
uint32_t RtcServiceTrackDeviceList(void);
uint32_t RtcServiceTrackDevice(uint16_t deviceType, const RtcDeviceInfo *devices, uint32_t count);
/* removed 1: the current device of its type was disabled or unplugged. */
uint32_t RtcServiceTrackDeviceChanged(const MediaCtrlDeviceStateInfo *info, uint32_t removed);
/* States 0 to 3: bluetooth off, on, headset off, on. */
uint32_t RtcServiceTrackMobileDeviceState(uint32_t state);
/* Media control's encoder-start, capture-start and alarm records. */
uint32_t RtcServiceTrackStartEncoder(void *data);
uint32_t RtcServiceTrackStartCapture(void *data);
uint32_t RtcServiceTrackMediaException(void *data);
/* The alarm class into *cls; 0, or 1 for a null pointer. */
uint32_t RtcServiceSortMediaExceptionAlarmType(uint32_t alarmType, uint8_t *cls);
/* start 1 when sharing starts, 0 when it stops. */
uint32_t RtcServiceTrackScreenShare(uint32_t start, const char *requestId);

/* Encoders (statistics thread). */
char *rtcStatsAdaptJsonSetDevice(void *record);
char *rtcStatsAdaptJsonDeviceListInfo(void *record);
char *rtcStatsAdaptJsonDeviceChanged(void *record);
char *rtcStatsAdaptJsonStartSending(void *record);
char *rtcStatsAdaptJsonStartCapture(void *record);
char *rtcStatsAdaptJsonMediaException(void *record);
char *rtcStatsAdaptJsonScreenShare(void *record);
char *rtcStatsAdaptJsonMute(void *record);
char *rtcStatsAdaptJsonEnableLocalVideo(void *record);

DODADA_EXTERN_C_END

#endif
