/* Numbered resamplers over the audio engine's resampler, each converting
 * one 10 ms mono 16-bit frame per call. Ids run 1, 2, 3 ... and are never
 * reused. Every function answers 0 or 0xFFFFFFFF and may be called from any
 * thread: a close waits for an apply or clear of the same resampler that is
 * under way, and a resampler closed meanwhile is refused as unknown. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_RESAMPLE_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_RESAMPLE_H

#include "media_layer/common/media_event_records.h"

uint32_t Audio_ResampleCreate(int32_t inRate, int32_t outRate, int32_t *id);
uint32_t Audio_ResampleClear(int32_t id);
uint32_t Audio_ResampleApply(const MediaAudioFrame *source, MediaAudioFrame *destination, int32_t id);
uint32_t Audio_ResampleClose(int32_t id);

#endif
