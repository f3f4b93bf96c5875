/*
 * Wraps a resampler state in a heap object that the caller creates, feeds frame by frame and
 * destroys. Resetting clears the filter histories but keeps the rates, so the object can start a
 * new stream.
 */
#include "audio_engine/signal/pcm_resample.h"

#include <new>

int32_t pcm_resample_create(int32_t inRate, int32_t outRate, int32_t inSamples, int32_t outSamples,
                            PCM_RESAMPLE_STRU **handle)
{
    if (handle == nullptr) {
        return 1;
    }
    *handle = nullptr;
    if (inRate <= 0 || outRate <= 0) {
        return 2;
    }
    auto *object = new (std::nothrow) PCM_RESAMPLE_STRU{};
    if (object == nullptr) {
        return 1;
    }
    // Rates outside 8000..48000 are refused here; the object is freed so that a failed create
    // leaves nothing to destroy.
    if (VME_Resampler_Init(&object->state, inRate, outRate) != 0) {
        delete object;
        return 1;
    }
    object->inSamples = inSamples;
    object->outSamples = outSamples;
    object->inRate = inRate;
    object->outRate = outRate;
    *handle = object;
    return 0;
}

void pcm_resample_reset(PCM_RESAMPLE_STRU *handle)
{
    if (handle != nullptr) {
        VME_Resampler_Clear(&handle->state);
    }
}

int32_t pcm_resample_process(const int16_t *input, int16_t *output, PCM_RESAMPLE_STRU *handle)
{
    if (input == nullptr || output == nullptr || handle == nullptr) {
        return 3;
    }
    // Reads inSamples samples as given at creation; outSamples is not consulted, so output must
    // have room for the converted frame.
    return VME_Resampler_Process(&handle->state, output, input, handle->inSamples) == 0 ? 0 : 3;
}

void pcm_resample_destroy(PCM_RESAMPLE_STRU *handle)
{
    delete handle;
}
