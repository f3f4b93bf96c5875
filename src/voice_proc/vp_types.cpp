/*
 * Derives the FFT size, hop and bin count from a sample rate, and the nearest bin from a
 * frequency.
 */
#include "voice_proc/vp_types.h"

namespace dodada::voice_proc {

int VP_FftSizeForRate(int sampleRate)
{
    switch (sampleRate) {
        case 8000:
            return 256;
        case 32000:
        case 44100:
            return 1024;
        case 48000:
            return 1536;
        case 96000:
            return 2048;
        default:
            return 512;
    }
}

VPFrameGeometry VP_GeometryForRate(int sampleRate)
{
    VPFrameGeometry g{};
    g.sampleRate = sampleRate;
    g.fftSize = VP_FftSizeForRate(sampleRate);
    // Fractions of a sample are dropped: 11025 Hz gives 110, not 110.25.
    g.frameLen = static_cast<int>(static_cast<float>(sampleRate) * 0.01f);
    g.bins = g.fftSize / 2 + 1;
    return g;
}

int VP_FreqToBin(float freqHz, int fftSize, int sampleRate)
{
    // 100 Hz with 512 at 16 kHz is 3.7, so bin 3.
    return static_cast<int>(freqHz * static_cast<float>(fftSize) / static_cast<float>(sampleRate) + 0.5f);
}

}  // namespace dodada::voice_proc
