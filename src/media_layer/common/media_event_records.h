/* The media events: the event ids the media layer raises through the
 * callback registered with MEDIA_SetCallback, the event record, and the
 * payload records each id carries; also the raw-frame records of the frame
 * callbacks and of MEDIA_CaptureInput. The statistics payloads of ids 6, 10,
 * 1003, 1009, 1500 and 1504 are declared with their processing. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_EVENT_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_EVENT_RECORDS_H

#include "media_layer/common/media_types.h"

DODADA_EXTERN_C_BEGIN

/* RtcMediaNtfType: 0-20 audio, 1000-1018 video, 1500-1504 screen share,
 * 1801 heartbeat. Ids of 2000 and more are private to media control; the
 * media layer never raises them. */
typedef uint32_t RtcMediaNtfType;
enum {
    RTC_MEDIA_NTF_A_INVOLUME_CHANGE = 0,
    RTC_MEDIA_NTF_A_OUTVOLUME_CHANGE = 1,
    RTC_MEDIA_NTF_A_INDEVICE_CHANGE = 2,
    RTC_MEDIA_NTF_A_OUTDEVICE_CHANGE = 3,
    RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE = 4,
    RTC_MEDIA_NTF_A_CURRENT_EARPIECE_MODE = 5,
    RTC_MEDIA_NTF_A_DOTDATA = 6,
    RTC_MEDIA_NTF_A_ALARM = 7,
    RTC_MEDIA_NTF_A_STREAM_CAPTURE_START = 8,
    RTC_MEDIA_NTF_A_STREAM_ENCODER_START = 9,
    RTC_MEDIA_NTF_A_UISTATS = 10,
    RTC_MEDIA_NTF_A_USERID_VOLUME = 11,
    RTC_MEDIA_NTF_A_DEFAULT_INDEVICE_CHANGE = 12,
    RTC_MEDIA_NTF_A_DEFAULT_OUTDEVICE_CHANGE = 13,
    RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY = 14,
    RTC_MEDIA_NTF_A_HOWL_UP_FLAG = 15,
    RTC_MEDIA_NTF_A_HOWL_DOWN_FLAG = 16,
    RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE = 17,
    RTC_MEDIA_NTF_V_DECODE_SUCCESS = 1000,
    RTC_MEDIA_NTF_V_RESP_UP_STREAM = 1001,
    RTC_MEDIA_NTF_V_DEVICE_CHANGE = 1002,
    RTC_MEDIA_NTF_V_DOTDATA = 1003,
    RTC_MEDIA_NTF_V_UPDATE_DATA_FRAMERATE_BYE_CPU = 1004,
    RTC_MEDIA_NTF_V_ALARM = 1005,
    RTC_MEDIA_NTF_V_STREAM_CAPTURE_START = 1006,
    RTC_MEDIA_NTF_V_STREAM_ENCODER_START = 1007,
    RTC_MEDIA_NTF_V_UISTATS = 1009,
    RTC_MEDIA_NTF_V_REMOTE_TMMBR = 1010,
    RTC_MEDIA_NTF_V_LOCAL_TMMBR = 1011,
    RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE = 1012,
    RTC_MEDIA_NTF_V_CAMERA_CAPABILITY_CHANGE = 1018,
    RTC_MEDIA_NTF_D_DOTDATA = 1500,
    RTC_MEDIA_NTF_D_ALARM = 1501,
    RTC_MEDIA_NTF_D_STREAM_CAPTURE_START = 1502,
    RTC_MEDIA_NTF_D_STREAM_ENCODER_START = 1503,
    RTC_MEDIA_NTF_D_UISTATS = 1504
};

/* Ids the vocabulary leaves without a name (traced as their number). */
enum {
    MEDIA_EVENT_A_FIRST_DECODED_PACKET = 18, /* 8 bytes naming the remote audio decoder */
    MEDIA_EVENT_A_SEI_SENT = 19,             /* the bytes of the sent SEI message */
    MEDIA_EVENT_A_SEI_RECEIVED = 20,         /* MediaSeiRecvInfo */
    MEDIA_EVENT_V_STREAM_ID_CHANGE = 1013,   /* MediaStreamIdChangeInfo */
    MEDIA_EVENT_V_RENDER_SIZE_CHANGE = 1014, /* MediaDecodeSuccessInfo layout */
    MEDIA_EVENT_V_LOCAL_RENDER_START = 1015, /* u32 ms of the first rendered local frame */
    MEDIA_EVENT_V_ENCODER_TEXTURE = 1016,    /* u32 flag */
    MEDIA_EVENT_V_DECODER_TEXTURE = 1017,    /* u32 flag */
    MEDIA_EVENT_HEARTBEAT = 1801             /* MediaHeartbeatEventInfo */
};

/* First id private to media control. */
#define MEDIA_EVENT_PRIVATE_FIRST 2000U

/* The record handed to the event callback; it and its payload live only
 * for the duration of the call. */
typedef struct MediaEventRecord {
    uint32_t uiEventId;   /* RtcMediaNtfType */
    MediaSessionId uiSessionId; /* 0 for the events raised without a session */
    void *pParam;         /* payload, owned by the raiser */
    uint32_t uiParamLen;  /* payload length in bytes */
} MediaEventRecord;

/* The event callback: (user context, record, then for event 11 the session
 * id, payload and length again, else 0, null, 0). Runs on the raising
 * thread. */
typedef void (*MediaEventCallback)(void *userContext, const MediaEventRecord *record, uint32_t sessionId,
                                   void *param, uint32_t paramLen);

/* ---- Payload records ---- */

/* Ids 0 and 1. */
typedef struct MediaVolumeInfo {
    uint8_t uiVolume;
    uint32_t bMute;
} MediaVolumeInfo;

#define MEDIA_DEVICE_NAME_LEN 256

/* Ids 2, 3 and 1002: a device's name and state (1 or 2). */
typedef struct MediaCameraStateInfo {
    char strName[MEDIA_DEVICE_NAME_LEN];
    uint32_t uiDeviceID;
    uint32_t enCameraState;
} MediaCameraStateInfo;

#define MEDIA_ALARM_TYPE_DESC_LEN 32
#define MEDIA_ALARM_ERR_INFO_LEN 512

/* Ids 7, 1005 and 1501. Type 500 on a video alarm: the capture stopped. */
typedef struct MediaAlarmInfo {
    uint32_t type;
    uint32_t ssrc;
    int32_t errCode;
    char typeDesc[MEDIA_ALARM_TYPE_DESC_LEN];
    char errInfo[MEDIA_ALARM_ERR_INFO_LEN];
} MediaAlarmInfo;

#define MEDIA_CAPTURE_DEVICE_NAME_LEN 257

/* Ids 8, 1006 and 1502. */
typedef struct MediaCaptureStartInfo {
    char InputDevice[MEDIA_CAPTURE_DEVICE_NAME_LEN];
} MediaCaptureStartInfo;

/* Ids 9, 1007 and 1503 (uiSampleRate 0 for video). */
typedef struct MediaStreamStartInfo {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiSampleRate;
    uint32_t uiSsrc;
} MediaStreamStartInfo;

/* Entries of MediaUserVolumeInfo. */
#define MEDIA_USER_VOLUME_ENTRIES 18

typedef struct MediaUserEnergy {
    uint64_t ulUserNo;
    uint8_t ucEnergy;
} MediaUserEnergy;

/* Id 11. ucTtlUserCnt counts the valid entries; a raiser may report more
 * than fit, readers take at most MEDIA_USER_VOLUME_ENTRIES. */
typedef struct MediaUserVolumeInfo {
    uint8_t ucDownTtlVol;
    uint8_t ucTtlUserCnt;
    MediaUserEnergy stUserIdEnergy[MEDIA_USER_VOLUME_ENTRIES];
} MediaUserVolumeInfo;

/* Id 1012 (video: state and error, 8 bytes). */
typedef struct MediaLocalStateInfo {
    uint32_t state;
    uint32_t error;
} MediaLocalStateInfo;

/* Id 17 (audio: state, error and the device type, 12 bytes). */
typedef struct MediaAudioLocalStateInfo {
    uint32_t state;
    uint32_t error;
    uint32_t uiDeviceType;
} MediaAudioLocalStateInfo;

/* Ids 1000 and 1014. */
typedef struct MediaDecodeSuccessInfo {
    uint32_t uiSsrc;
    uint32_t uiWidth;
    uint32_t uiHeight;
} MediaDecodeSuccessInfo;

/* Id 1013. */
typedef struct MediaStreamIdChangeInfo {
    uint32_t uiSsrc;
    uint64_t ulStreamId;
    uint32_t uiWidth;
    uint32_t uiHeight;
} MediaStreamIdChangeInfo;

#define MEDIA_SEI_TEXT_LEN 501

/* Id 20. */
typedef struct MediaSeiRecvInfo {
    uint64_t ulUserNo;
    char message[MEDIA_SEI_TEXT_LEN];
} MediaSeiRecvInfo;

/* Heartbeat reasons of id 1801. */
#define MEDIA_HEARTBEAT_TIMED_OUT 2U
#define MEDIA_HEARTBEAT_RECEIVED 3U

/* Id 1801. */
typedef struct MediaHeartbeatEventInfo {
    uint32_t mediaChannelType;
    uint32_t isRtcp;
    uint32_t reason;
} MediaHeartbeatEventInfo;

/* ---- Raw frames ---- */

typedef struct MediaAudioFrame {
    uint32_t eFrameType; /* 0 */
    int32_t iSamples;
    int32_t iSamplesPerSec;
    int32_t iBytesPerSample; /* 2 for 16-bit PCM */
    int32_t iChannels;
    uint8_t *pBuffer;
    uint32_t uiDataLen; /* the frame callback may change it */
    uint32_t uiBufferLen;
} MediaAudioFrame;

/* Texture frame format. */
#define MEDIA_FRAME_FORMAT_TEXTURE_2D 401U

typedef struct MediaVideoFrame {
    uint32_t eFormat;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint8_t *pcData;
    uint32_t uiDataLen;
    uint32_t uiBufferLen; /* capacity of pcData */
    uint32_t uiSsrc;
    uint64_t textureContext; /* texture frames (format 401) */
    uint32_t textureId;
} MediaVideoFrame;

/* A frame of a frame callback or of MEDIA_CaptureInput; enMediaType 0 audio,
 * 1 video, 2 data selects the branch (video for 1 and 2). */
typedef struct MediaRawFrame {
    uint32_t enMediaType;
    union {
        MediaAudioFrame stAudioFrame;
        MediaVideoFrame stVideoFrame;
    } param;
} MediaRawFrame;

/* A frame callback: (media session id, frame). */
typedef void (*MediaFrameCallback)(MediaSessionId sessionId, MediaRawFrame *frame);

static_assert(sizeof(MediaVolumeInfo) == 8, "volume payload is 8 bytes");
static_assert(sizeof(MediaCameraStateInfo) == 264, "device state record is 264 bytes");
static_assert(sizeof(MediaAlarmInfo) == 556, "alarm payload is 556 bytes");
static_assert(sizeof(MediaCaptureStartInfo) == 257, "capture-start payload is 257 bytes");
static_assert(sizeof(MediaStreamStartInfo) == 16, "encoder-start payload is 16 bytes");
static_assert(sizeof(MediaUserVolumeInfo) == 296, "user volume payload is 296 bytes");
static_assert(sizeof(MediaLocalStateInfo) == 8, "video local state payload is 8 bytes");
static_assert(sizeof(MediaAudioLocalStateInfo) == 12, "audio local state payload is 12 bytes");
static_assert(sizeof(MediaDecodeSuccessInfo) == 12, "decode payload is 12 bytes");
static_assert(sizeof(MediaStreamIdChangeInfo) == 24, "stream id change payload is 24 bytes");
static_assert(sizeof(MediaSeiRecvInfo) == 512, "received SEI payload is 512 bytes");
static_assert(sizeof(MediaHeartbeatEventInfo) == 12, "heartbeat payload is 12 bytes");
static_assert(sizeof(MediaAudioFrame) == 40, "audio frame is 40 bytes");
static_assert(sizeof(MediaVideoFrame) == 56, "video frame is 56 bytes");
static_assert(sizeof(MediaRawFrame) == 64, "raw frame is 64 bytes");

DODADA_EXTERN_C_END

#endif
