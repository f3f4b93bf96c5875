/* The frame record of the raw-data callback (RtcRawDataCallback::callback):
 *
 *   uint32_t callback(uint32_t roomHandle, const char *userId, uint32_t type,
 *                     MediaCtrlRawDataFrame *frame);
 *
 * type: 0 captured local video, 1 decoded remote video (userId is the
 * remote user), 2 played-out audio after processing (roomHandle
 * 0xFFFFFFFF), 3 mixed remote audio, 4 captured local audio before
 * encoding. The record and the data it points at are valid during the call
 * only; the result is ignored. The audio form carries no data length: it is
 * samples x bytes per sample x channels. */
#ifndef DODADA_RTC_RAW_DATA_FRAME_H
#define DODADA_RTC_RAW_DATA_FRAME_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct MediaCtrlRawVideoForm {
    uint32_t mediaType; /* 1 */
    uint32_t reserved0;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t reserved1;
    uint64_t pcData;
    uint32_t uiDataLen;
    uint32_t streamWidth;  /* type 1: size of the watched stream */
    uint32_t streamHeight;
    uint32_t reserved2[5];
} MediaCtrlRawVideoForm;

typedef struct MediaCtrlRawAudioForm {
    uint32_t mediaType; /* 0 */
    uint32_t reserved0;
    uint32_t frameType; /* 0 */
    uint32_t iSamples;
    uint32_t iSamplesPerSec;
    uint32_t iBytesPerSample;
    uint32_t iChannels;
    uint32_t reserved1;
    uint64_t pBuffer;
    uint32_t reserved2[6];
} MediaCtrlRawAudioForm;

/* The first word (mediaType) chooses the form. */
typedef union MediaCtrlRawDataFrame {
    uint32_t mediaType;
    MediaCtrlRawVideoForm video;
    MediaCtrlRawAudioForm audio;
} MediaCtrlRawDataFrame;

typedef uint32_t (*MediaCtrlRawDataCallback)(uint32_t roomHandle, const char *userId, uint32_t type,
                                             MediaCtrlRawDataFrame *frame);

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(MediaCtrlRawDataFrame) == 64, "raw data frame is 64 bytes");
static_assert(sizeof(MediaCtrlRawVideoForm) == 64 && sizeof(MediaCtrlRawAudioForm) == 64, "both forms are 64 bytes");
#else
_Static_assert(sizeof(MediaCtrlRawDataFrame) == 64, "raw data frame is 64 bytes");
#endif

#endif
