/* The audio statistics record carried by the dot-data and UI-statistics
 * events (6 and 10): the device's clock-buffer figures, the microphone and
 * speaker values, one encoder entry for the up stream and up to 17 decoder
 * entries for the down streams. Media control reads it field by field, so
 * the layout is fixed (4624 bytes). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATS_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATS_RECORDS_H

#include "media_layer/common/media_types.h"
#include "media_layer/common/media_audio_stats_fields.h"

DODADA_EXTERN_C_BEGIN

#define AUDIO_REC_PLAY_VALUES 19
#define AUDIO_LEVEL_MEANS 5
#define AUDIO_DEC_DOTDATA_MAX 17

typedef struct MicDotdataStatistics {
    AUDIO_MIC_DOTDATA_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    int32_t aiMicSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiMicNoise[AUDIO_LEVEL_MEANS];
} MicDotdataStatistics;

typedef struct SpeakerDotdataStatistics {
    AUDIO_SPEAKER_DOTDATA_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    int32_t aiDownSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiDownNoise[AUDIO_LEVEL_MEANS];
} SpeakerDotdataStatistics;

typedef struct EncDotDataStatistics {
    AUDIO_ENC_DOTDATA_HEAD_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    int32_t aiSendSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiSendNoise[AUDIO_LEVEL_MEANS];
    AUDIO_ENC_DOTDATA_TAIL_FIELDS(MEDIA_STATS_DECLARE_FIELD)
} EncDotDataStatistics;

typedef struct DecDotdataStatistics {
    AUDIO_DEC_DOTDATA_HEAD_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    int32_t aiRcvSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiRcvNoise[AUDIO_LEVEL_MEANS];
    AUDIO_DEC_DOTDATA_BODY_FIELDS(MEDIA_STATS_DECLARE_FIELD)
    uint32_t uiFreezeTime;
    uint32_t uiFreezeLossTime;
    uint32_t uiPlayTotalTime;
} DecDotdataStatistics;

typedef struct AudioDotdataStatistics {
    int32_t aiRecPlayStats[AUDIO_REC_PLAY_VALUES];
    MicDotdataStatistics stMicDotdataStatistics;
    SpeakerDotdataStatistics stSpeakerDotdataStatistics;
    uint32_t uiReserved;
    uint32_t uiTotalSendBitRate;
    uint32_t uiCount;
    EncDotDataStatistics stEncDotDataStatistics;
    uint32_t uiTotalRecvBitRate;
    uint32_t uiDecCount;
    DecDotdataStatistics stDecDotdataStatistics[AUDIO_DEC_DOTDATA_MAX];
} AudioDotdataStatistics;

static_assert(sizeof(MicDotdataStatistics) == 60, "microphone block is 60 bytes");
static_assert(sizeof(SpeakerDotdataStatistics) == 60, "speaker block is 60 bytes");
static_assert(sizeof(EncDotDataStatistics) == 192, "encoder entry is 192 bytes");
static_assert(sizeof(DecDotdataStatistics) == 248, "decoder entry is 248 bytes");
static_assert(sizeof(AudioDotdataStatistics) == 4624, "audio statistics record is 4624 bytes");

DODADA_EXTERN_C_END

#endif
