// Voice activity detector: a filter bank splits the signal into four bands
// (0-1, 1-2, 2-4, 4-8 kHz at 16 kHz), each band's energy is compared with a
// tracked noise level, and the band SNRs give a speech activity, an overall
// SNR, per-band quality and a spectral tilt. Fixed point, 8000 or 16000 Hz,
// frames below 480 samples.
#ifndef DODADA_AUDIO_ENGINE_VAD_H
#define DODADA_AUDIO_ENGINE_VAD_H

#include <cstdint>

constexpr int32_t kVmeVadBands = 4;

struct VME_VAD_STATE {
    int32_t anaState[3][2];      // all-pass states of the three band splits
    int32_t hpState;             // difference filter of the lowest band
    int32_t lastSubframeEnergy[kVmeVadBands];
    int32_t nrgRatioSmoothQ8[kVmeVadBands];
    int32_t noiseLevel[kVmeVadBands];
    int32_t invNoiseLevel[kVmeVadBands];
    int32_t noiseBias[kVmeVadBands];
    int32_t counter;
};

struct VME_VAD_RESULT {
    int32_t speechActivityQ8;    // 0..255
    int32_t snrQ7;               // dB in Q7
    int32_t bandQualityQ15[kVmeVadBands];
    int32_t tiltQ15;
};

// 0, or 1 for a null state.
int32_t VME_Vad_Init(VME_VAD_STATE *state);
// Analyses one frame (count samples, 8 or 16 kHz; count at least 32).
void VME_Vad_Analyse(VME_VAD_STATE *state, VME_VAD_RESULT *result, const int16_t *samples, int32_t count);

// Sigmoid of a Q5 value in Q15 and 128 x log2 of a positive value: the
// detector's own curve helpers, exposed for the tests.
int32_t VME_Vad_SigmoidQ15(int32_t inQ5);
int32_t VME_Vad_Log2Q7(int32_t value);

#endif
