// The Opus implementation of the codec module table: it validates settings,
// maps them to requests of the Opus entry layer and moves data between the
// engine's records and that layer.
#ifndef DODADA_AUDIO_ENGINE_OPUS_PLUGIN_H
#define DODADA_AUDIO_ENGINE_OPUS_PLUGIN_H

#include "audio_engine/codec/codec_types.h"

enum : int32_t {
    VME_OPUS_ERR_CREATE = 202,
    VME_OPUS_ERR_ENCODE = 203,
    VME_OPUS_ERR_NULL_HANDLE = 205,
    VME_OPUS_ERR_PACK_ADD = 209,
    VME_OPUS_ERR_VERSION_BUFFER = 210,
    VME_OPUS_ERR_NULL_RECORD = 211,
    VME_OPUS_ERR_CTL_TYPE = 212,
    VME_OPUS_ERR_SAMPLE_RATE = 213,
    VME_OPUS_ERR_BIT_RATE = 214,
    VME_OPUS_ERR_FRAME_LENGTH = 215,  // also: decoding failed
    VME_OPUS_ERR_DTX = 216,
    VME_OPUS_ERR_COMPLEXITY = 217,
    VME_OPUS_ERR_FEC = 218,
    VME_OPUS_ERR_LOSS = 219,
    VME_OPUS_ERR_INIT = 220,
    VME_OPUS_ERR_NULL_PCM = 221,
    VME_OPUS_ERR_NULL_OUTPUT = 222,
    VME_OPUS_ERR_NULL_FRAMES = 223,
    VME_OPUS_ERR_NULL_PACK_BUFFER = 224,
    VME_OPUS_ERR_NULL_PACK_LENGTH = 225,
    VME_OPUS_ERR_PACK_COUNT = 226,
    VME_OPUS_ERR_POSTPROCESS = 238,
};

constexpr int32_t kVmeOpusCodecId = 201;
constexpr uint8_t kVmeOpusPayloadType = 112;
constexpr int32_t kVmeOpusMaxPacketBytes = 1500;
constexpr int32_t kVmeOpusBitRateLevels = 10;

// Stores the address of the module's table; nothing for a null pointer.
void VME_Codec_Opus_GetOps(const VME_CODEC_OPS_STRU **ops);

#endif
