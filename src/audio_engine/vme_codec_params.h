/* The public codec record through which every codec setting travels. */
#ifndef DODADA_AUDIO_ENGINE_VME_CODEC_PARAMS_H
#define DODADA_AUDIO_ENGINE_VME_CODEC_PARAMS_H

#include <stdint.h>

#define VME_CODEC_NAME_LEN 32
/* Value of the FEC switch and loss percentage when not set. */
#define VME_CODEC_UNSET 255

typedef struct {
    char cCodecName[VME_CODEC_NAME_LEN];
    int32_t iPayloadType;
    int32_t iSampleFreq;
    int32_t iChannels;
    int32_t iRate;
    int32_t iPacketSize;
    int32_t iComplexity;
    uint8_t ucFec;
    uint8_t ucLossPercent;
} VME_CODEC_PARAMS_STRU;

#endif
