/* Records of the media layer's set-up: MEDIA_Init and MEDIA_SetMediaLog. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_SETUP_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_SETUP_RECORDS_H

#include "media_layer/common/media_types.h"

DODADA_EXTERN_C_BEGIN

#define MEDIA_DEVICE_SCHEME_LEN 36
/* Longest scheme name the media layer keeps. */
#define MEDIA_DEVICE_SCHEME_MAX_CHARS 31

/* Argument of MEDIA_Init. */
typedef struct MediaInitParam {
    uint32_t bEnableAudio;
    uint32_t bEnableVideo;
    char szDeviceName[MEDIA_DEVICE_SCHEME_LEN]; /* audio device scheme name */
    uint32_t bRtpStackMode; /* not traced; 1: video and data over the RTP stack */
} MediaInitParam;

#define MEDIA_LOG_PATH_LEN 256
/* Longest log folder accepted in file mode. */
#define MEDIA_LOG_PATH_MAX_CHARS 227

/* Log modes of SonaraLogMode. */
#define MEDIA_LOG_MODE_FILE 0
#define MEDIA_LOG_MODE_CALLBACK 1

/* Log sink of the callback mode: (level, text). */
typedef void (*MediaLogCallback)(int32_t level, const char *text);

/* Argument of MEDIA_SetMediaLog. Sizes are in KB. An all-zero record
 * switches the media-layer log off. */
typedef struct MediaFullLogParam {
    char acLogPath[MEDIA_LOG_PATH_LEN];
    int32_t iAudioLogLevel;
    int32_t iAudioLogSize;
    int8_t iAudioTraceMode;
    int32_t iVideoLogLevel;
    int32_t iVideoLogSize;
    int32_t bMediaLogSwitch;
    int8_t SonaraLogMode; /* MEDIA_LOG_MODE_* */
    MediaLogCallback pMediaLogCallback;
    int8_t SonaraLogLevel;
    uint32_t uSonaraLogSize;
    uint32_t uSonaraLogCount;
} MediaFullLogParam;

static_assert(sizeof(MediaInitParam) == 48, "init record is 48 bytes");
static_assert(offsetof(MediaFullLogParam, pMediaLogCallback) == 288, "log callback after the mode byte");
static_assert(sizeof(MediaFullLogParam) == 312, "log record is 312 bytes");

DODADA_EXTERN_C_END

#endif
