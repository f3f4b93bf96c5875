/* Media control: what the media layer says about the local devices, the
 * local media and the media connection, reported to the service. Service
 * main thread, except MediaNotifyPacketState (the media sockets'
 * packet-notify thread). Results: 0, 3 bad argument or no control block,
 * 15 a value that cannot be converted or copied, 1 a failed text copy of
 * an alarm. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_CONN_STATE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_CONN_STATE_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_layer/common/media_event_records.h"
#include "media_transport/rtc_media_pkt_count.h"

/* Service report types of these handlers. */
#define MEDIA_CTRL_NTF_DEVICE_STATE 5U
#define MEDIA_CTRL_NTF_VOLUME 6U
#define MEDIA_CTRL_NTF_MOBILE_DEVICE 8U
#define MEDIA_CTRL_NTF_EXCEPTION 11U
#define MEDIA_CTRL_NTF_USER_VOLUME 17U
#define MEDIA_CTRL_NTF_DEFAULT_DEVICE 18U
#define MEDIA_CTRL_NTF_FILE_PLAY_FINISHED 19U
#define MEDIA_CTRL_NTF_HOWL 20U
#define MEDIA_CTRL_NTF_LOCAL_AUDIO_STATE 22U
#define MEDIA_CTRL_NTF_LOCAL_VIDEO_STATE 23U
#define MEDIA_CTRL_NTF_MEDIA_CONN_STATE 29U

/* Media connection states (value of report 29). */
#define MEDIA_CTRL_CONN_CONNECTED 0U
#define MEDIA_CTRL_CONN_FAILED 1U
#define MEDIA_CTRL_CONN_INTERRUPTED 2U
#define MEDIA_CTRL_CONN_RECOVERED 3U
#define MEDIA_CTRL_CONN_OPENED 4U

/* Packet states of the media sockets' packet-notify thread. */
#define MEDIA_CTRL_PKT_STATE_ARRIVED RTC_MEDIA_PKT_STATE_ARRIVED
#define MEDIA_CTRL_PKT_STATE_NONE RTC_MEDIA_PKT_STATE_NONE
#define MEDIA_CTRL_PKT_STATE_STOPPED RTC_MEDIA_PKT_STATE_STOPPED
#define MEDIA_CTRL_PKT_STATE_RESUMED RTC_MEDIA_PKT_STATE_RESUMED

#define MEDIA_CTRL_DEVICE_ID_LEN 257U
#define MEDIA_CTRL_EXC_TYPE_DESC_LEN 33U
#define MEDIA_CTRL_EXC_ERR_INFO_LEN 513U
#define MEDIA_CTRL_USER_VOLUME_ENTRIES 17U

DODADA_EXTERN_C_BEGIN

/* Report 5. Device type 0 output audio, 1 input audio, 2 video; state 0
 * or 2. */
typedef struct MediaCtrlDeviceStateInfo {
    char deviceId[MEDIA_CTRL_DEVICE_ID_LEN];
    char deviceName[MEDIA_CTRL_DEVICE_ID_LEN];
    uint16_t deviceType;
    uint16_t deviceState;
} MediaCtrlDeviceStateInfo;

/* Report 6. */
typedef struct MediaCtrlVolumeInfo {
    uint16_t deviceType;
    uint8_t volume;
    uint8_t muted;
} MediaCtrlVolumeInfo;

/* Report 11. Media kind 0 audio, 1 video, 2 screen share. */
typedef struct MediaCtrlExceptionInfo {
    uint32_t mediaKind;
    uint32_t type;
    uint32_t ssrc;
    uint32_t errCode;
    char typeDesc[MEDIA_CTRL_EXC_TYPE_DESC_LEN];
    char errInfo[MEDIA_CTRL_EXC_ERR_INFO_LEN];
} MediaCtrlExceptionInfo;

/* Report 17. */
typedef struct MediaCtrlUserVolumeEntry {
    uint64_t userNo;
    uint8_t energy;
} MediaCtrlUserVolumeEntry;
typedef struct MediaCtrlUserVolumeInfo {
    MediaCtrlUserVolumeEntry entries[MEDIA_CTRL_USER_VOLUME_ENTRIES];
    uint32_t count;
    uint32_t totalVolume;
} MediaCtrlUserVolumeInfo;

/* Report 20: up 1 send direction, 0 receive direction. */
typedef struct MediaCtrlHowlInfo {
    uint32_t isUp;
    int32_t indicator;
} MediaCtrlHowlInfo;

/* Reports 22 and 23, in the service's numbering. */
typedef struct MediaCtrlLocalStateInfo {
    uint32_t state;
    uint32_t reason;
} MediaCtrlLocalStateInfo;

uint32_t MediaCtrlAudioVolumeChanged(uint32_t sessionId, uint32_t deviceType, const MediaVolumeInfo *volume);
uint32_t MediaCtrlAudioDeviceChanged(uint32_t sessionId, uint32_t deviceType, const MediaCameraStateInfo *device);
uint32_t MediaCtrlVideoDeviceChanged(uint32_t sessionId, const MediaCameraStateInfo *device);
uint32_t MediaCtrlMobileDeviceStateChanged(uint32_t status);
uint32_t MediaCtrlEarpieceModeChanged(uint32_t mode);
uint32_t MediaCtrlDefaultAudioDeviceChanged(uint32_t isInput, const char *deviceId);
uint32_t MediaCtrlAudioFilePlayFinished(uint32_t playIndex);
uint32_t MediaCtrlHowlFlag(uint32_t isUp, int32_t indicator);
uint32_t MediaCtrlLocalAudioStateChanged(const MediaLocalStateInfo *info);
uint32_t MediaCtrlLocalVideoStateChanged(const MediaLocalStateInfo *info);
uint32_t MediaCtrlMediaUserVolume(uint32_t eventId, const MediaUserVolumeInfo *info);
uint32_t MediaCtrlVideoDataFrameChange(uint32_t sessionId, uint32_t frameRate);
uint32_t MediaCtrlMediaException(uint32_t eventId, uint32_t sessionId, const MediaAlarmInfo *alarm);
/* Moves the block's media connection state along the heartbeat table and
 * reports a change (type 29). */
uint32_t MediaCtrlHeartbeatEvent(uint32_t sessionId, const MediaHeartbeatEventInfo *info);
/* The new state for the current one and a heartbeat result; a state
 * outside 0..4 stays. */
uint32_t MediaCtrlHeartbeatNextState(uint32_t current, uint32_t lost);
/* Reports a packet state (type 29) with its 64-bit count; the block's
 * state is not changed. The packet-notify thread reaches it through the
 * media sockets' packet-state hook, installed when the library is loaded. */
void MediaNotifyPacketState(uint32_t sessionId, uint32_t state, uint64_t packetCount);

DODADA_EXTERN_C_END

#endif
