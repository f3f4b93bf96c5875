// The codec registry: up to 16 codec modules, each a table of functions plus
// the module's default description. Written only by engine initialisation
// and shutdown; read afterwards without a lock.
#ifndef DODADA_AUDIO_ENGINE_CODEC_REGISTRY_H
#define DODADA_AUDIO_ENGINE_CODEC_REGISTRY_H

#include "audio_engine/codec/codec_types.h"

constexpr uint32_t VME_CODEC_MGR_ERR_NULL = 0x6001;
constexpr uint32_t VME_CODEC_MGR_ERR_NOT_FOUND = 0x6002;
constexpr uint32_t VME_CODEC_MGR_ERR_INVALID = 0x6003;
constexpr uint32_t VME_CODEC_MGR_ERR_RESET = 0x6006;

constexpr int32_t kVmeCodecMgrMaxCodecs = 16;

uint32_t VME_Codec_Mgr_Create(const char *text);
uint32_t VME_Codec_Mgr_Delete();
// Registers the engine's built-in codec module; codecField is the codec
// entry field of the initialisation record and is only logged.
uint32_t VME_Codec_Mgr_CallBackRegCodec(void *codecField);
uint32_t VME_Codec_Mgr_GetSupportNum(int32_t *count);
uint32_t VME_Codec_Mgr_GetDefaultInfo(uint32_t index, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options);
uint32_t VME_Codec_Mgr_FindInfo(const VME_CODEC_PARAMS_STRU *codec, VME_CODEC_INFO_STRU *info);
uint32_t VME_Codec_Mgr_CheckEncParams(VME_CODEC_PARAMS_STRU *codec);
uint32_t VME_Codec_Mgr_GetDefaultParams(VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options);
uint32_t VME_Codec_Mgr_GetCodecInfo(const VME_CODEC_PARAMS_STRU *codec, const VME_ENC_MODE_STRU *options,
                                    VME_CODEC_INFO_STRU *info);
uint32_t VME_Codec_Mgr_GetCodec(const char *name, VME_CODEC_INST_STRU **codec);
uint32_t VME_Codec_Mgr_Free(VME_CODEC_INST_STRU *codec);

#endif
