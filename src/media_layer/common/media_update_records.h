/* Records of MEDIA_UpdateStream: the head record naming direction and
 * media type, and its four branches (audio up, audio down, video up, video
 * down; the data stream uses the video branches). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_UPDATE_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_UPDATE_RECORDS_H

#include "media_layer/common/media_types.h"

DODADA_EXTERN_C_BEGIN

/* Argument of MEDIA_UpdateStream. param points to, by (direction, type):
 * (0, 0) MediaAudioStreamParam, (1, 0) MediaAudioDownStreamParam,
 * (0, 1 or 2) MediaVideoUpStreamParam, (1, 1 or 2) MediaVideoDownStreamParam. */
typedef struct MediaStreamUpdateParam {
    uint32_t enMediaStreamDir;  /* MEDIA_STREAM_DIR_* */
    uint32_t enMediaStreamType; /* MediaStreamType */
    void *param;
} MediaStreamUpdateParam;

typedef struct MediaAudioStreamGain {
    uint32_t uiSsrc;
    uint32_t gain; /* playback volume scale; not read for the up stream */
} MediaAudioStreamGain;

/* Audio, direction 0: the local audio send stream. */
typedef struct MediaAudioStreamParam {
    uint32_t uiStreamNum; /* non-zero sends RTP audio, 0 stops */
    uint64_t uiUserNo;
    uint32_t bNeedCallBack; /* 1: report the local audio state (event 17) */
    MediaAudioStreamGain stAudioStream;
} MediaAudioStreamParam;

#define MEDIA_AUDIO_DOWN_STREAMS 17

/* streamMode of MediaAudioDownStreamParam. */
#define MEDIA_AUDIO_STREAM_CLOSE 0U
#define MEDIA_AUDIO_STREAM_OPEN 1U
#define MEDIA_AUDIO_STREAM_UPDATE 2U

/* Audio, direction 1: the remote audio streams. */
typedef struct MediaAudioDownStreamParam {
    uint32_t streamMode;
    uint32_t uiStreamNum; /* valid entries, at most 17 */
    MediaAudioStreamGain stAudioStream[MEDIA_AUDIO_DOWN_STREAMS];
} MediaAudioDownStreamParam;

/* One send layer. */
typedef struct MediaSvcResolution {
    uint32_t uiSsrc;
    uint16_t usHeight;
    uint16_t usWidth;
    uint16_t usBandwidth; /* kbit/s */
    uint16_t usStatus;
    uint32_t enProtocolType;   /* MEDIA_VIDEO_CODEC_* */
    uint32_t enResolutionType; /* stream type 0 to 4; 5 for none */
    uint32_t ulFramerate;
    uint64_t ulStreamId;
    uint32_t eAntiPacket;
    uint32_t bEnableLtrf;
} MediaSvcResolution;

#define MEDIA_SVC_LAYERS 16

typedef struct MediaUpStreamTbl {
    uint32_t uiTableNum; /* valid entries, at most 16 */
    MediaSvcResolution astSvcResolutionTable[MEDIA_SVC_LAYERS];
} MediaUpStreamTbl;

#define MEDIA_SEQ_NO_LEN 136

/* The send layers of the video or data stream; also the payload of event
 * 1001, where the strategy reports its answer in the same layout. */
typedef struct MediaUpStreamInfo {
    char ucSeqNo[MEDIA_SEQ_NO_LEN]; /* request sequence text, at most 128 characters */
    MediaUpStreamTbl stUpStreamTbl;
    uint32_t bSmoothMode;
    uint32_t bdisableAdjustRes;
    uint32_t bUseTexture;  /* not traced; external texture input in use */
    uint32_t bHwEncoder;   /* not traced; read by the data stream as its hardware-codec flag */
} MediaUpStreamInfo;

/* The strategy's report of event 1001 shares the send-layer layout: the
 * description is ucSeqNo, the count uiTableNum, and the status flag of an
 * entry is usStatus. */
typedef MediaUpStreamInfo MediaUpStreamReport;

/* uiParamMask of MediaVideoUpStreamParam. */
#define MEDIA_VIDEO_UP_STREAM_INFO_MASK 0x1U
#define MEDIA_VIDEO_UP_MIRROR_MASK 0x2U

/* Video or data, direction 0. */
typedef struct MediaVideoUpStreamParam {
    uint32_t uiParamMask;
    MediaUpStreamInfo stUpStreamInfo;
    uint32_t bMirrorY;
} MediaVideoUpStreamParam;

/* uiRmtDisplayType values are the media layer's numbering. */
typedef struct MediaVideoDownStreamInfo {
    uint64_t ulRender; /* platform view handle, 0 for none */
    uint32_t ulLable;  /* SSRC of the stream */
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t bSharpness;
    uint32_t ulMaxBandwidth; /* kbit/s */
    uint32_t bIsSynSend;
    uint32_t eRmtRenderMode; /* not traced */
    uint32_t uiRmtDisplayType;
    uint32_t uiRmtRotateType;
    uint32_t uiRmtMirrorType;
    uint32_t uiDevideOrientation;
    uint32_t enProtocolType;
    uint32_t bIsNewWatch;
    uint32_t ulMinBandwidth;        /* kbit/s */
    uint32_t ulDistributeBandwidth; /* not traced; written back by MEDIA_UpdateStream */
    uint32_t bForceRestartRender;   /* not traced */
} MediaVideoDownStreamInfo;

#define MEDIA_VIDEO_DOWN_STREAMS 25

/* Video or data, direction 1. */
typedef struct MediaVideoDownStreamParam {
    uint32_t uiStreamNum; /* valid entries, at most 25 */
    MediaVideoDownStreamInfo stDownStream[MEDIA_VIDEO_DOWN_STREAMS];
    uint32_t bdisableAdjustRes;
} MediaVideoDownStreamParam;

static_assert(sizeof(MediaStreamUpdateParam) == 16, "update head is 16 bytes");
static_assert(sizeof(MediaAudioStreamParam) == 32, "audio up branch is 32 bytes");
static_assert(sizeof(MediaAudioDownStreamParam) == 144, "audio down branch is 144 bytes");
static_assert(sizeof(MediaSvcResolution) == 40, "send layer is 40 bytes");
static_assert(sizeof(MediaUpStreamTbl) == 648, "layer table is 648 bytes");
static_assert(offsetof(MediaUpStreamInfo, stUpStreamTbl) == 136, "layer table follows the sequence text");
static_assert(sizeof(MediaUpStreamInfo) == 800, "up-stream record is 800 bytes");
static_assert(sizeof(MediaVideoUpStreamParam) == 816, "video up branch is 816 bytes");
static_assert(sizeof(MediaVideoDownStreamInfo) == 72, "down-stream entry is 72 bytes");
static_assert(sizeof(MediaVideoDownStreamParam) == 1816, "video down branch is 1816 bytes");

DODADA_EXTERN_C_END

#endif
