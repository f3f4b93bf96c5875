// Gain with clipping protection and a short ramp from the previous gain.
#ifndef DODADA_AUDIO_ENGINE_PCM_GAIN_H
#define DODADA_AUDIO_ENGINE_PCM_GAIN_H

#include <cstdint>

// The gain the previous call used. Every stream (microphone, speaker, each
// file, each channel) keeps its own, so a ramp always starts from the
// stream's own last gain and threads never share it.
struct VME_PCM_GAIN_MEMORY {
    double lastGain = 1.0;
};

// Number of leading samples over which a changed gain is ramped in.
constexpr int32_t kVmePcmGainRampSamples = 10;

// Multiplies count samples by gain, lowering the gain so that the frame's
// peak does not clip. Nothing happens for count <= 0 or gain 1.0.
void VME_PCM_ApplyGain(int16_t *samples, int32_t count, double gain, VME_PCM_GAIN_MEMORY *memory);

#endif
