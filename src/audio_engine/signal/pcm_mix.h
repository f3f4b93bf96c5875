// Mixing of 16-bit frames and the choice of the three loudest conference
// inputs.
#ifndef DODADA_AUDIO_ENGINE_PCM_MIX_H
#define DODADA_AUDIO_ENGINE_PCM_MIX_H

#include <cstdint>

struct VME_PCM_MIX_INPUT_STRU {
    int32_t energy;  // smoothed; compared as unsigned
    int32_t active;  // 1 = mixed
    const int16_t *samples;
};

constexpr int32_t kVmeMixedInputs = 3;

// Mixes two samples without clipping: same-sign pairs are compressed towards
// full scale, opposite-sign pairs (which cannot overflow) are added plainly.
int16_t VME_PCM_MixSamples(int16_t d, int16_t e);

// destination := frames[0] mixed with every further frame, count samples.
void VME_PCM_MixFrames(int32_t count, const int16_t *const *frames, int16_t *destination, int32_t frameCount);

// Marks the (at most) three inputs of highest energy active.
void VME_PCM_SetMixFlags(VME_PCM_MIX_INPUT_STRU *inputs, int32_t inputCount);

// Updates every input's energy from its samples, chooses the active inputs
// and sums their samples into destination (count 32-bit values).
void VME_PCM_MixFrames32(int32_t count, VME_PCM_MIX_INPUT_STRU *inputs, int32_t *destination, int32_t inputCount);

#endif
