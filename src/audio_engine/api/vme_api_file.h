/* Local file playout: up to five files (memory, path or callback source)
 * mixed into the loudspeaker, and the microphone-check switch. Every
 * function answers 0 or -1, the reason being the last error. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_FILE_H
#define DODADA_AUDIO_ENGINE_API_VME_API_FILE_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/file/vme_file.h"

/* iLoop -1 for ever, 0 once, n more times; iFileFormat 0 raw PCM, 1 WAV,
 * 3 a compressed file; scaling 0..10. Code 7 when five files play. */
int32_t VME_PlayPCM(uint32_t *index, const VME_AUDIO_FILE_STRU *source, int32_t iLoop, uint32_t iFileFormat,
                    float fVolumeScaling);
int32_t VME_PlayPCM_EX(void);
int32_t VME_PlayPCM_CreateIndex(int32_t *index);
int32_t VME_PlayPCM_StartDevice(uint32_t index, const VME_AUDIO_FILE_STRU *source, int32_t iLoop,
                                uint32_t iFileFormat, float fVolumeScaling);
int32_t VME_IsPlayingFile(uint32_t index, uint32_t *state);
int32_t VME_PausePlayingFile(uint32_t index, int32_t pause);
int32_t VME_SetFilePlayoutScaling(uint32_t index, float scale);
/* 0..4 one slot, 5 all. */
int32_t VME_StopPlayingFile(uint32_t index);
/* The processed microphone looped to the loudspeaker; always 0. */
int32_t VME_EnableMicCheck(int32_t enable);

#endif
