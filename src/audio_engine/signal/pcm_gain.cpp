/*
 * Scales a frame in place in two passes: the first finds the peak and lowers a gain that would
 * clip it, the second multiplies, moving from the stream's last gain to the new one over the
 * leading samples.
 */
#include "audio_engine/signal/pcm_gain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int16_t ScaleSample(int16_t sample, double factor)
{
    const double product = std::trunc(static_cast<double>(sample) * factor);
    // The peak check covers only the new gain, so ramp samples under a higher previous gain can
    // still leave the 16-bit range.
    if (product > 32767.0) {
        return 32767;
    }
    if (product < -32768.0) {
        return -32768;
    }
    return static_cast<int16_t>(product);
}

}  // namespace

void VME_PCM_ApplyGain(int16_t *samples, int32_t count, double gain, VME_PCM_GAIN_MEMORY *memory)
{
    if (samples == nullptr || memory == nullptr || count <= 0 || gain == 1.0) {
        return;
    }
    int32_t peak = 0;
    for (int32_t i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(static_cast<int32_t>(samples[i])));
    }
    if (peak > 0 && static_cast<double>(peak) * gain > 32767.0) {
        // A peak of 20000 with gain 2.0 would reach 40000, so the gain drops to about 1.638.
        gain = 32767.0 / peak;
    }
    const double previous = memory->lastGain;
    int32_t i = 0;
    if (gain != previous) {
        for (; i < count && i < kVmePcmGainRampSamples; ++i) {
            // Going from 1.0 to 2.0, the first sample gets 1.1 and the tenth exactly 2.0.
            samples[i] = ScaleSample(samples[i], previous + (gain - previous) * (i + 1) / kVmePcmGainRampSamples);
        }
    }
    for (; i < count; ++i) {
        samples[i] = ScaleSample(samples[i], gain);
    }
    memory->lastGain = gain;
}
