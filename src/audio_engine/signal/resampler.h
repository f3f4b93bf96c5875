// Sample-rate converter for rates 8000..48000 Hz, in batches of at most
// 480 input samples. Paths by rate pair:
//  - equal rates: copy;
//  - output = 2 x input: the high-quality 2x up-sampler (two all-pass
//    branches of two sections, then a notch just above the input's
//    Nyquist);
//  - other up-sampling: 2x up-sampling (high quality up to 24000 Hz input,
//    else a one-section all-pass pair), then a 144-phase 6-tap fractional
//    interpolator;
//  - down-sampling by 3:4, 2:3, 1:2, 3:8, 1:3, and by 1:4 and 1:6 after a
//    2x all-pass pre-decimator: a second-order AR pre-filter and a 12-tap
//    FIR per fractional phase;
//  - 80, 120, 160, 240, 320 out of 441 (44100 Hz down to 8000..32000 Hz): a
//    fourth-order ARMA low-pass, then the fractional interpolator;
//  - any other down-sampling: 2x up-sampling and the interpolator.
#ifndef DODADA_AUDIO_ENGINE_RESAMPLER_H
#define DODADA_AUDIO_ENGINE_RESAMPLER_H

#include <cstdint>

#include "audio_engine/signal/resampler_rom.h"

enum VME_RESAMPLER_PATH : int32_t {
    VME_RESAMPLER_COPY = 0,
    VME_RESAMPLER_UP2 = 1,
    VME_RESAMPLER_IIR_FIR = 2,
    VME_RESAMPLER_DOWN_FIR = 3,
};

enum VME_RESAMPLER_UP2_KIND : int32_t {
    VME_RESAMPLER_NO_UP2 = 0,   // the ARMA pre-filter takes its place
    VME_RESAMPLER_UP2_HQ = 1,
    VME_RESAMPLER_UP2_LQ = 2,
};

constexpr int32_t kVmeResamplerMaxBatch = 480;
constexpr int32_t kVmeResamplerReady = 123456789;

struct VME_RESAMPLER_STATE {
    int32_t iir[6];       // all-pass and notch, or AR/ARMA states
    int32_t fir[16];      // history samples of the FIR stage (Q8)
    int32_t down2State[2];  // 2x pre-decimator states
    int32_t path;         // VME_RESAMPLER_PATH
    int32_t up2Kind;      // VME_RESAMPLER_UP2_KIND (IIR/FIR path)
    int32_t down2;        // 1: 2x pre-decimation (down FIR path)
    int32_t batchSize;    // input samples per batch
    int32_t invRatioQ16;  // input samples (after 2x up/down) per output sample
    int32_t firFracs;
    int32_t input2x;
    const ResamplerDownTable *downTable;
    const ResamplerArmaTable *armaTable;
    int32_t inRate;
    int32_t outRate;
    int32_t ready;        // kVmeResamplerReady once initialised
};

// -1 when a rate is outside 8000..48000, else 0.
int32_t VME_Resampler_Init(VME_RESAMPLER_STATE *state, int32_t inRate, int32_t outRate);
// Zeroes the filter states.
void VME_Resampler_Clear(VME_RESAMPLER_STATE *state);
// Converts inCount samples; out receives inCount x outRate / inRate samples
// (per batch rounded up). -1 unless initialised.
int32_t VME_Resampler_Process(VME_RESAMPLER_STATE *state, int16_t *out, const int16_t *in, int32_t inCount);

#endif
