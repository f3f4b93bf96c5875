/* The conference's five local play slots: files played into the
 * loudspeaker mix. Index 5 stands for "none free" when allocating and for
 * all five when stopping. Results 0, 0x300C without conference, 0x3001 for
 * a bad or busy index, or the record-and-play layer's code. */
#ifndef DODADA_AUDIO_ENGINE_CONF_VME_CONF_PLAY_H
#define DODADA_AUDIO_ENGINE_CONF_VME_CONF_PLAY_H

#include <stdint.h>

#include "audio_engine/record/vme_record_play.h"

/* Starts a file in a free slot (round robin); *index 5 when none is free. */
uint32_t VME_Conf_PlayPCM(const VME_AUDIO_FILE_STRU *source, const VME_PLAY_FILE_PARAMS_STRU *params, int32_t *index);
/* Starts a file in a reserved slot; a failed start frees the index. */
uint32_t VME_Conf_PlayPCM_Index(int32_t index, const VME_AUDIO_FILE_STRU *source,
                                const VME_PLAY_FILE_PARAMS_STRU *params);
uint32_t VME_Conf_IsPlayingFile(int32_t index, uint32_t *state);
uint32_t VME_Conf_PausePlayingFile(int32_t index, int32_t pause);
uint32_t VME_Conf_SetFilePlayoutScaling(int32_t index, float scale);
/* Closes the file of one slot or all five (index 5). */
void VME_ConfPlay_Stop(int32_t index);
/* Non-zero while a slot holds a file. */
int32_t VME_ConfPlay_AnyFile(void);
/* One 10 ms frame at rate from every slot holding a file into frames[k]
 * (rate / 100 samples each); their pointers go to list from *count on.
 * A file that ended is stopped, its index freed and notify 7 raised. */
void VME_ConfPlay_ReadFrames(uint32_t rate, int16_t frames[][480], const int16_t **list, int32_t *count);
/* Frees the slots (with the conference). */
void VME_ConfPlay_Release(void);

#endif
