/* Records and constants shared by every part of the audio engine. */
#ifndef DODADA_AUDIO_ENGINE_VME_TYPES_H
#define DODADA_AUDIO_ENGINE_VME_TYPES_H

#include <stdint.h>

/* Channel slots of the engine; a channel id is a slot index. */
#define VME_MAX_CHANNELS 18

/* One 10 ms frame of 16-bit PCM passed between device, hub, conference,
 * channels and files. */
typedef struct {
    void *pData;
    int32_t iBytes;
    int32_t iFrequency;
    int32_t iBitsPerSample;
    int32_t iChannels;
    int32_t iSamplePos;
    uint32_t uiCaptureTime;
    uint32_t uiProcessDelay;
    uint32_t uiCaptureInterval;
} VME_AUDIO_FRAME_STRU;

#endif
