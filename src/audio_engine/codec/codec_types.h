// The records every codec module is reached through (beside the public
// codec record): a module's description of one configuration, its table of
// thirteen functions and the records of its encode, decode and pack slots.
#ifndef DODADA_AUDIO_ENGINE_CODEC_TYPES_H
#define DODADA_AUDIO_ENGINE_CODEC_TYPES_H

#include <cstdint>

#include "audio_engine/vme_codec_params.h"

constexpr uint8_t kVmeCodecNotSet = 255;
constexpr int32_t kVmeCodecNameLength = 30;

// The encoder option pair: DTX and a second switch.
struct VME_ENC_MODE_STRU {
    int32_t iOption[2];
};

enum : uint32_t {
    VME_CODEC_INFO_ENCODER = 0,
    VME_CODEC_INFO_DECODER = 1,
    VME_CODEC_INFO_DEFAULTS = 2,
};

// A module's description of one configuration (defaults, or settings read
// back from an encoder or decoder).
struct VME_CODEC_INFO_STRU {
    uint32_t kind;
    char name[kVmeCodecNameLength];
    uint8_t payloadType;
    uint16_t sampleRate;
    uint32_t channels;
    uint8_t frameLengthCount;
    const int32_t *frameLengths;  // samples; the last entry is the default
    uint8_t bitRateCount;
    const int32_t *bitRates;      // bit/s, lowest first; the last is the default
    int32_t encBitRate;
    uint32_t encFrameLength;
    uint8_t dtx;
    uint8_t secondSwitch;
    int32_t moduleWord1;
    uint8_t moduleByte;
    int32_t decBitRate;
    uint32_t decFrameLength;
    int32_t moduleWord2;
    uint32_t complexity;          // class 0..2
    uint8_t fec;
    uint8_t lossPercent;
    uint8_t postProcessing;
};

struct VME_CODEC_ENCODE_STRU {
    const int16_t *pcm;
    int32_t frameLength;
    uint32_t frameIndicator;  // written by the module
    int32_t unused1;
    unsigned char *output;
    int32_t outputLength;     // written by the module
    int32_t unused2;
};

struct VME_CODEC_DECODE_STRU {
    int16_t *pcm;
    int32_t decodedSamples;   // written by the module
    uint32_t framesDecoded;   // written by the module
    int32_t unused;
    const unsigned char *payload;
    uint32_t payloadLength;
};

struct VME_CODEC_PACK_FRAME_STRU {
    int32_t unused1;
    const unsigned char *payload;
    int32_t payloadLength;
    int32_t unused2;
};

struct VME_CODEC_INST_STRU;

struct VME_CODEC_OPS_STRU {
    void (*getDefaults)(VME_CODEC_INFO_STRU *info);                                       // 0
    int32_t (*getId)();                                                                   // 1
    int32_t (*getVersion)(char *buffer, uint32_t size);                                   // 2
    int32_t (*encCreate)(VME_CODEC_INST_STRU *codec);                                     // 3
    void (*encDestroy)(void *instance);                                                   // 4
    int32_t (*decCreate)(VME_CODEC_INST_STRU *codec);                                     // 5
    void (*decDestroy)(void *instance);                                                   // 6
    int32_t (*encCtl)(void *instance, uint32_t type, VME_CODEC_INFO_STRU *info);          // 7
    int32_t (*pack)(void *instance, const VME_CODEC_PACK_FRAME_STRU *frames, int32_t count,
                    unsigned char *output, int32_t *outputLength);                       // 8
    int32_t (*encode)(void *instance, VME_CODEC_ENCODE_STRU *record);                     // 9
    int32_t (*decCtl)(void *instance, uint32_t type, VME_CODEC_INFO_STRU *info);          // 10
    int32_t (*unpack)(void *instance, const unsigned char *payload, int32_t length, VME_CODEC_INFO_STRU *info,
                      VME_CODEC_PACK_FRAME_STRU *frames, int32_t *flag);                  // 11, may be null
    int32_t (*decode)(void *instance, VME_CODEC_DECODE_STRU *record, int32_t lost);       // 12
};

// A codec instance as a stream holds it.
struct VME_CODEC_INST_STRU {
    void *instance;
    const VME_CODEC_OPS_STRU *ops;
};

enum : uint32_t {
    VME_CODEC_CTL_READ = 0,
    VME_CODEC_CTL_APPLY = 1,
    VME_CODEC_CTL_INIT = 2,
};

#endif
