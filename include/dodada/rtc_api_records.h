/* Records the flat functions take or fill. Their layout is part of the flat
 * interface: plain C structures with natural alignment, texts as
 * zero-terminated character arrays of fixed capacity. Callback fields hold
 * the address of an application function; the code that consumes a record
 * calls it with the signature it defines. */
#ifndef DODADA_RTC_API_RECORDS_H
#define DODADA_RTC_API_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_LOG_PARAM_PATH_LEN 228
#define RTC_API_USER_ID_LEN 65
#define RTC_API_ROOM_ID_LEN 65
#define RTC_DEVICE_TEXT_LEN 257
#define RTC_AUDIO_FILE_PATH_LEN 256
#define RTC_SCREEN_SOURCE_NAME_LEN 513
#define RTC_NETWORK_TEST_SIGNATURE_LEN 1025
/* Most remote views one request binds. */
#define RTC_MAX_REMOTE_VIEWS 25U

/* Log settings. */
typedef struct RtcLogParam {
    uint32_t level;                       /* 0 to 3 */
    char path[RTC_LOG_PARAM_PATH_LEN];    /* log folder, 1 to 226 characters */
} RtcLogParam;

/* Local preview target. */
typedef struct RtcLocalViewInfo {
    void *view;
    uint32_t viewMode;
} RtcLocalViewInfo;

/* One remote view binding. */
typedef struct RtcRemoteViewInfo {
    void *view;
    uint32_t streamType;
    char userId[RTC_API_USER_ID_LEN];
    uint32_t disableAdjustRes;            /* 1: do not adapt the resolution to the view */
} RtcRemoteViewInfo;

typedef struct RtcSwitchCameraParam {
    uint32_t captureIndex;
    uint32_t captureRotation;
    uint32_t wndType;
    uint32_t displayRotation;
} RtcSwitchCameraParam;

/* One video encoder setting. */
typedef struct RtcVideoEncParam {
    uint32_t streamType;                  /* 0 to 4 */
    int32_t width;
    int32_t height;
    int32_t frameRate;                    /* 10 to 30 */
    int32_t minFrameRate;                 /* 0 to frameRate */
    int32_t bitrate;                      /* at least 64 and at least minBitrate */
    int32_t minBitrate;                   /* 0 or more */
    uint32_t disableAdjustRes;
    uint32_t dualStreamKind;              /* 2 main stream, 1 small stream, 0 none */
} RtcVideoEncParam;

/* One audio or video device. */
typedef struct RtcDeviceInfo {
    char deviceName[RTC_DEVICE_TEXT_LEN];
    char deviceId[RTC_DEVICE_TEXT_LEN];
} RtcDeviceInfo;

/* A room and the local user's role in it. */
typedef struct RtcRoomRoleInfo {
    char roomId[RTC_API_ROOM_ID_LEN];
    uint32_t role;
} RtcRoomRoleInfo;

/* Device and network description for tracking. */
typedef struct RtcBasicTrackInfo {
    char accessNet[17];
    char carrier[33];
    char platform[33];
    char clientType[65];
    char useragent[65];
    char romVersion[33];
} RtcBasicTrackInfo;

/* One external audio frame. */
typedef struct RtcAudioFrame {
    uint32_t frameType;
    uint32_t samples;                     /* per channel */
    uint32_t samplesPerSec;
    uint32_t bytesPerSample;
    uint32_t channels;
    void *buffer;
} RtcAudioFrame;

/* One external video frame. The four texture fields describe a texture
 * frame (format 5). */
typedef struct RtcVideoFrame {
    uint32_t format;
    uint32_t width;
    uint32_t height;
    void *data;
    uint32_t dataLen;
    uint32_t originWidth;
    uint32_t originHeight;
    uint32_t textureType;
    uint32_t textureId;
    uint32_t textureFormat;
    uint64_t textureContext;
} RtcVideoFrame;

/* An external frame of either kind. */
typedef struct RtcExtMediaFrame {
    uint32_t mediaType;                   /* 0 audio, 1 video */
    union {
        RtcAudioFrame audioFrame;
        RtcVideoFrame videoFrame;
    } param;
} RtcExtMediaFrame;

/* Raw-frame output switch. */
typedef struct RtcExtMediaFrameOutParam {
    int32_t mediaType;                    /* 0 audio (remote only), 1 video, 2 sub-stream video */
    uint32_t remoteEnable;
    uint32_t localEnable;
    uint32_t videoOutOption1;             /* options of the video output, 0 by default */
    uint32_t videoOutOption2;
    void *extMediaFrameOutFun;            /* required when an output is enabled */
} RtcExtMediaFrameOutParam;

typedef struct RtcCaptureParam {
    uint32_t captureIndex;
    uint32_t captureRotation;
} RtcCaptureParam;

typedef struct RtcRenderParam {
    uint32_t wndType;
    uint32_t displayType;
    uint32_t rotation;
    uint32_t mirrorType;
    uint32_t devideOrientation;
} RtcRenderParam;

typedef struct RtcStartAudioFileParam {
    char fullFilePath[RTC_AUDIO_FILE_PATH_LEN];
    uint32_t playMode;
    uint32_t cycle;
    uint32_t replace;
} RtcStartAudioFileParam;

/* A rectangle in pixels. */
typedef struct RtcRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RtcRect;

typedef struct RtcScreenShareTarget {
    uint32_t type;                        /* screen or window */
    void *view;
    uint32_t m_bCaptureMouse;
    RtcRect rect;
    char sourceName[RTC_SCREEN_SOURCE_NAME_LEN];
} RtcScreenShareTarget;

typedef struct RtcSysInfoCallbacks {
    void *getSysMemoryValue;
    void *getAppCpuValue;
} RtcSysInfoCallbacks;

/* Network test: a join of a test room with its own signature. */
typedef struct RtcNetworkTestConfig {
    char userId[RTC_API_USER_ID_LEN];
    char roomId[RTC_API_ROOM_ID_LEN];
    char signature[RTC_NETWORK_TEST_SIGNATURE_LEN];
    uint64_t ctime;
    uint32_t enableUplinkTest;
    uint32_t enableDownlinkTest;
    uint32_t expectedUplinkBitrate;       /* 0, or 100000 to 5000000 */
    uint32_t expectedDownlinkBitrate;     /* 0, or 100000 to 5000000 */
} RtcNetworkTestConfig;

/* Encoder setting of the sub-stream (screen share). */
typedef struct RtcSubStreamEncParam {
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t bitrate;
} RtcSubStreamEncParam;

typedef struct RtcBufferInfo {
    void *buffer;
    uint32_t bufferSize;
} RtcBufferInfo;

typedef struct RtcExtEncryptionConfig {
    uint32_t enableExtEncrypt;
    void *encryptCallback;
    void *decryptCallback;
} RtcExtEncryptionConfig;

/* Pre- and post-processing switch of one kind of media. */
typedef struct RtcMediaProcessEnableParam {
    int32_t type;
    uint32_t preEnable;
    uint32_t postEnable;
    uint32_t reserved;
} RtcMediaProcessEnableParam;

DODADA_EXTERN_C_END

#ifdef __cplusplus
#define DODADA_RECORD_SIZE(type, size) static_assert(sizeof(type) == (size), #type " is " #size " bytes")
#else
#define DODADA_RECORD_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " is " #size " bytes")
#endif

DODADA_RECORD_SIZE(RtcLogParam, 232);
DODADA_RECORD_SIZE(RtcLocalViewInfo, 16);
DODADA_RECORD_SIZE(RtcRemoteViewInfo, 88);
DODADA_RECORD_SIZE(RtcSwitchCameraParam, 16);
DODADA_RECORD_SIZE(RtcVideoEncParam, 36);
DODADA_RECORD_SIZE(RtcDeviceInfo, 514);
DODADA_RECORD_SIZE(RtcRoomRoleInfo, 72);
DODADA_RECORD_SIZE(RtcBasicTrackInfo, 246);
DODADA_RECORD_SIZE(RtcAudioFrame, 32);
DODADA_RECORD_SIZE(RtcVideoFrame, 56);
DODADA_RECORD_SIZE(RtcExtMediaFrame, 64);
DODADA_RECORD_SIZE(RtcExtMediaFrameOutParam, 32);
DODADA_RECORD_SIZE(RtcCaptureParam, 8);
DODADA_RECORD_SIZE(RtcRenderParam, 20);
DODADA_RECORD_SIZE(RtcStartAudioFileParam, 268);
DODADA_RECORD_SIZE(RtcRect, 16);
DODADA_RECORD_SIZE(RtcScreenShareTarget, 552);
DODADA_RECORD_SIZE(RtcSysInfoCallbacks, 16);
DODADA_RECORD_SIZE(RtcNetworkTestConfig, 1184);
DODADA_RECORD_SIZE(RtcSubStreamEncParam, 16);
DODADA_RECORD_SIZE(RtcBufferInfo, 16);
DODADA_RECORD_SIZE(RtcExtEncryptionConfig, 24);
DODADA_RECORD_SIZE(RtcMediaProcessEnableParam, 16);

#endif
