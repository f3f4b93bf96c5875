/* Media control's reports to the service: the report types that the media
 * event handlers raise through the service notify callback, and the records
 * they hand over. A record is valid only during the callback; the service
 * copies what it keeps. The JSON texts of reports 0, 2 and 21 are the
 * exception: the receiving handler takes them and frees them with
 * KAVO_FREE. */
#ifndef DODADA_CONTROL_BASE_MEDIA_CTRL_NOTIFY_RECORDS_H
#define DODADA_CONTROL_BASE_MEDIA_CTRL_NOTIFY_RECORDS_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_audio_stats_records.h"
#include "media_layer/common/media_video_stats_records.h"

/* Report types (MediaCtrlNotifyType). */
enum {
    MEDIA_CTRL_NTF_WATCH_RSP = 0,
    MEDIA_CTRL_NTF_DECODE_SUCCESS = 1,
    MEDIA_CTRL_NTF_SEND_WATCH = 2,
    MEDIA_CTRL_NTF_AUDIO_DOTDATA = 3,
    MEDIA_CTRL_NTF_VIDEO_DOTDATA = 4,
    MEDIA_CTRL_NTF_AUX_DOTDATA = 9,
    MEDIA_CTRL_NTF_ENCODER_START = 12,
    MEDIA_CTRL_NTF_CAPTURE_START = 13,
    MEDIA_CTRL_NTF_AUDIO_UI_STATS = 14,
    MEDIA_CTRL_NTF_VIDEO_UI_STATS = 15,
    MEDIA_CTRL_NTF_AUX_UI_STATS = 16,
    MEDIA_CTRL_NTF_VIDEO_UP_STREAMS = 21,
    MEDIA_CTRL_NTF_VOICE_ACTIVATED = 24,
    MEDIA_CTRL_NTF_RENDER = 25,
    MEDIA_CTRL_NTF_FIRST_REMOTE_AUDIO = 26,
    MEDIA_CTRL_NTF_FIRST_LOCAL_AUDIO = 27,
    MEDIA_CTRL_NTF_FIRST_LOCAL_VIDEO = 28,
    MEDIA_CTRL_NTF_PUSH_STREAM = 30,
    MEDIA_CTRL_NTF_PULL_VIDEO = 31,
    MEDIA_CTRL_NTF_PULL_AUDIO = 32,
    MEDIA_CTRL_NTF_VIDEO_SIZE = 33
};

/* Media kinds of the capture, encoder and push-stream records. */
enum { MEDIA_CTRL_KIND_AUDIO = 0, MEDIA_CTRL_KIND_VIDEO = 1, MEDIA_CTRL_KIND_AUX = 2 };

/* Actions of the push-stream record. */
enum { MEDIA_CTRL_PUSH_START = 0, MEDIA_CTRL_PUSH_ENCODER_STARTED = 1, MEDIA_CTRL_PUSH_STOP = 2 };

/* Ssrc label ("%d-%s" of the SSRC and its user id) and server address. */
#define MEDIA_CTRL_SSRC_LABEL_LEN 76U
#define MEDIA_CTRL_SERVER_ADDR_LEN 129U

DODADA_EXTERN_C_BEGIN

/* Reports 1 and 33. */
typedef struct MediaCtrlVideoDecodeInfo {
    char userId[MEDIA_CTRL_ID_LEN];
    uint32_t width;
    uint32_t height;
    uint32_t isAux;
    uint32_t ssrc;
    uint64_t streamId;
    uint32_t streamType;
} MediaCtrlVideoDecodeInfo;

/* Report 25: the user id, the rest zero. */
typedef MediaCtrlVideoDecodeInfo MediaCtrlRenderInfo;

/* Report 13. */
typedef struct MediaCtrlCaptureStartInfo {
    uint32_t mediaKind;
    char deviceName[MEDIA_CAPTURE_DEVICE_NAME_LEN];
} MediaCtrlCaptureStartInfo;

/* Report 12. */
typedef struct MediaCtrlEncoderStartInfo {
    uint32_t mediaKind;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiSampleRate;
    uint32_t uiSsrc;
} MediaCtrlEncoderStartInfo;

/* Report 30. The resolution level is set for video only. */
typedef struct MediaCtrlPushStreamInfo {
    uint32_t mediaKind;
    uint32_t resolutionLevel;
    uint32_t action;
    uint32_t ssrc;
    uint64_t streamId;
} MediaCtrlPushStreamInfo;

/* Report 0: the watching user and the watch-response JSON text, which the
 * receiving handler frees. */
typedef struct MediaCtrlWatchRspInfo {
    char userId[MEDIA_CTRL_ID_LEN];
    char *json;
} MediaCtrlWatchRspInfo;

/* ---- Quality data (reports 3, 4, 9, 14, 15, 16) ---- */

typedef struct MediaCtrlMicDotdata {
    AUDIO_MIC_DOTDATA_FIELDS(MEDIA_STATS_DECLARE_FIELD)
} MediaCtrlMicDotdata;

typedef struct MediaCtrlSpeakerDotdata {
    AUDIO_SPEAKER_DOTDATA_FIELDS(MEDIA_STATS_DECLARE_FIELD)
} MediaCtrlSpeakerDotdata;

/* The audio encoder entry without its speech and noise levels. */
typedef struct MediaCtrlAudioEncDotdata {
    char ssrcLabel[MEDIA_CTRL_SSRC_LABEL_LEN];
    char serverAddr[MEDIA_CTRL_SERVER_ADDR_LEN];
    AUDIO_ENC_DOTDATA_HEAD_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    AUDIO_ENC_DOTDATA_TAIL_FIELDS(MEDIA_STATS_DECLARE_FIELD)
} MediaCtrlAudioEncDotdata;

/* An audio decoder entry without its speech and noise levels, its freeze
 * and play counters replaced by their increase since the last report of
 * the same kind. */
typedef struct MediaCtrlAudioDecDotdata {
    char ssrcLabel[MEDIA_CTRL_SSRC_LABEL_LEN];
    char serverAddr[MEDIA_CTRL_SERVER_ADDR_LEN];
    AUDIO_DEC_DOTDATA_HEAD_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    AUDIO_DEC_DOTDATA_BODY_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    uint32_t uiFreezeTimeInc;
    uint32_t uiFreezeLossTimeInc;
    uint32_t uiPlayTotalTimeInc;
} MediaCtrlAudioDecDotdata;

/* Reports 3 and 14. */
typedef struct MediaCtrlAudioDotdata {
    int32_t aiRecPlayStats[AUDIO_REC_PLAY_VALUES];
    MediaCtrlMicDotdata mic;
    MediaCtrlSpeakerDotdata speaker;
    uint32_t reserved;
    uint32_t uiTotalSendBitRate; /* 0 without an encoder entry */
    uint32_t encCount;           /* at most 1 */
    MediaCtrlAudioEncDotdata enc;
    uint32_t uiTotalRecvBitRate; /* 0 without decoder entries */
    uint32_t decCount;           /* at most 17 */
    MediaCtrlAudioDecDotdata dec[AUDIO_DEC_DOTDATA_MAX];
} MediaCtrlAudioDotdata;

typedef struct MediaCtrlVideoEncDotdata {
    char ssrcLabel[MEDIA_CTRL_SSRC_LABEL_LEN];
    char serverAddr[MEDIA_CTRL_SERVER_ADDR_LEN];
    char expectedUid[MEDIA_CTRL_STREAM_UID_LEN];
    VideoEncDotDataStatistics stats;
    uint32_t expectedWidth;
    uint32_t expectedHeight;
    uint32_t expectedBandwidth;
} MediaCtrlVideoEncDotdata;

typedef struct MediaCtrlVideoDecDotdata {
    char ssrcLabel[MEDIA_CTRL_SSRC_LABEL_LEN];
    char serverAddr[MEDIA_CTRL_SERVER_ADDR_LEN];
    char expectedUid[MEDIA_CTRL_STREAM_UID_LEN];
    VideoDecDotdataStatistics stats;
    uint32_t expectedWidth;
    uint32_t expectedHeight;
    uint32_t expectedBandwidth;
} MediaCtrlVideoDecDotdata;

/* Reports 4, 9, 15 and 16. The words the input marks as not carried are
 * zero; so is the capture part of the screen share. */
typedef struct MediaCtrlVideoDotdata {
    SvcRecvNetInfo recvNetInfo;
    SvcSendNetInfo sendNetInfo;
    SvcCaptureStatistics capture;
    uint32_t encTotals[MEDIA_STATS_TOTALS];
    uint32_t encCount; /* at most 5, 1 for the screen share */
    MediaCtrlVideoEncDotdata enc[MEDIA_STATS_VIDEO_ENCODERS];
    uint32_t decTotals[MEDIA_STATS_TOTALS];
    uint32_t decCount; /* at most 25, 1 for the screen share */
    MediaCtrlVideoDecDotdata dec[MEDIA_STATS_VIDEO_DECODERS];
} MediaCtrlVideoDotdata;

static_assert(sizeof(MediaCtrlAudioEncDotdata) == 360, "audio encoder output entry is 360 bytes");
static_assert(sizeof(MediaCtrlAudioDecDotdata) == 416, "audio decoder output entry is 416 bytes");
static_assert(sizeof(MediaCtrlVideoEncDotdata) == 640, "video encoder output entry is 640 bytes");
static_assert(sizeof(MediaCtrlVideoDecDotdata) == 744, "video decoder output entry is 744 bytes");

DODADA_EXTERN_C_END

#endif
