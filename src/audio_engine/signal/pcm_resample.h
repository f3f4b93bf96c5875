// The engine's PCM resampler objects: one resampler state and the sizes of
// one 10 ms frame on either side.
#ifndef DODADA_AUDIO_ENGINE_PCM_RESAMPLE_H
#define DODADA_AUDIO_ENGINE_PCM_RESAMPLE_H

#include <cstdint>

#include "audio_engine/signal/resampler.h"

struct PCM_RESAMPLE_STRU {
    VME_RESAMPLER_STATE state;
    int32_t inSamples;   // per 10 ms
    int32_t outSamples;  // per 10 ms
    int32_t inRate;
    int32_t outRate;
};

// 0; 1 for a null out handle, no memory or a refused rate pair (handle
// left null); 2 for a rate <= 0.
int32_t pcm_resample_create(int32_t inRate, int32_t outRate, int32_t inSamples, int32_t outSamples,
                            PCM_RESAMPLE_STRU **handle);
void pcm_resample_reset(PCM_RESAMPLE_STRU *handle);
// Resamples one 10 ms frame; 3 when an argument is null.
int32_t pcm_resample_process(const int16_t *input, int16_t *output, PCM_RESAMPLE_STRU *handle);
void pcm_resample_destroy(PCM_RESAMPLE_STRU *handle);
// Destroys a resampler that may be absent and forgets it.
inline void pcm_resample_release(PCM_RESAMPLE_STRU *&handle)
{
    if (handle != nullptr) {
        pcm_resample_destroy(handle);
        handle = nullptr;
    }
}

#endif
