/*
 * Mixes in two ways. Plain frames are folded one after another into a 16-bit destination with a
 * compressing pair mix, while conference inputs are summed into 32-bit values after the loudest
 * have been flagged. The conference mixer sets the flags before it updates the energies, so the
 * choice rests on the energies smoothed up to the previous frame.
 */
#include "audio_engine/signal/pcm_mix.h"

int16_t VME_PCM_MixSamples(int16_t d, int16_t e)
{
    const int32_t a = d;
    const int32_t b = e;
    if (a > 0 && b > 0) {
        // 20000 and 20000 give 40000 - 12207 = 27793; two samples at 32767 give exactly 32767.
        return static_cast<int16_t>(a + b - (a * b) / 32767);
    }
    if (a < 0 && b < 0) {
        // The quotient is negative here, so subtracting it pulls the sum back towards zero: -32768
        // twice gives -32768.
        return static_cast<int16_t>(a + b - (a * b) / -32768);
    }
    return static_cast<int16_t>(a + b);
}

void VME_PCM_MixFrames(int32_t count, const int16_t *const *frames, int16_t *destination, int32_t frameCount)
{
    if (frames == nullptr || destination == nullptr || count <= 0 || frameCount <= 0 || frames[0] == nullptr) {
        return;
    }
    // The destination may be frames[0] itself but no later frame, which this copy would overwrite
    // before it is mixed.
    for (int32_t i = 0; i < count; ++i) {
        destination[i] = frames[0][i];
    }
    for (int32_t f = 1; f < frameCount; ++f) {
        if (frames[f] == nullptr) {
            continue;
        }
        for (int32_t i = 0; i < count; ++i) {
            destination[i] = VME_PCM_MixSamples(destination[i], frames[f][i]);
        }
    }
}

void VME_PCM_SetMixFlags(VME_PCM_MIX_INPUT_STRU *inputs, int32_t inputCount)
{
    if (inputs == nullptr || inputCount <= 0) {
        return;
    }
    for (int32_t i = 0; i < inputCount; ++i) {
        inputs[i].active = (inputCount <= kVmeMixedInputs) ? 1 : 0;
    }
    if (inputCount <= kVmeMixedInputs) {
        return;
    }
    for (int32_t round = 0; round < kVmeMixedInputs; ++round) {
        int32_t best = -1;
        for (int32_t i = 0; i < inputCount; ++i) {
            if (inputs[i].active != 0) {
                continue;
            }
            // ">=": on equal energies the later input wins.
            if (best < 0 || static_cast<uint32_t>(inputs[i].energy) >= static_cast<uint32_t>(inputs[best].energy)) {
                best = i;
            }
        }
        // More inputs than slots exist here, so each round finds an unflagged one and best is a
        // valid index.
        inputs[best].active = 1;
    }
}

void VME_PCM_MixFrames32(int32_t count, VME_PCM_MIX_INPUT_STRU *inputs, int32_t *destination, int32_t inputCount)
{
    if (inputs == nullptr || inputCount <= 0) {
        return;
    }
    if (count <= 0 || destination == nullptr) {
        for (int32_t i = 0; i < inputCount; ++i) {
            // Without output the energies still fade by 1/64 per call, and no samples are read.
            inputs[i].energy -= inputs[i].energy >> 6;
        }
        return;
    }
    VME_PCM_SetMixFlags(inputs, inputCount);
    for (int32_t i = 0; i < count; ++i) {
        destination[i] = 0;
    }
    for (int32_t n = 0; n < inputCount; ++n) {
        VME_PCM_MIX_INPUT_STRU &input = inputs[n];
        if (input.samples == nullptr) {
            // An input without samples adds nothing even when flagged, and its energy fades.
            input.energy -= input.energy >> 6;
            continue;
        }
        int32_t frameEnergy = 0;
        for (int32_t i = 0; i < count; ++i) {
            // Dividing each square before adding keeps the sum within 32 bits, but squares below
            // count vanish: at 160 samples, a 12 gives 144 / 160 = 0.
            frameEnergy += (input.samples[i] * input.samples[i]) / count;
        }
        // Moves the energy 1/64 of the way to this frame's: 6400 followed by a silent frame
        // becomes 6300.
        input.energy -= (input.energy - frameEnergy) >> 6;
        if (input.active != 0) {
            for (int32_t i = 0; i < count; ++i) {
                // Three full-scale inputs can reach 98304 in magnitude, hence the 32-bit
                // destination.
                destination[i] += input.samples[i];
            }
        }
    }
}
