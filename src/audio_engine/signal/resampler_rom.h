// Filter tables of the resampler, designed by tools/resampler_tables (see
// there for how) and generated into resampler_rom.cpp.
#ifndef DODADA_AUDIO_ENGINE_RESAMPLER_ROM_H
#define DODADA_AUDIO_ENGINE_RESAMPLER_ROM_H

#include <cstdint>

constexpr int32_t kResamplerFracPhases = 144;
constexpr int32_t kResamplerDownTaps = 12;
constexpr int32_t kResamplerMaxFracs = 3;

// Second-order AR pre-filter (a1, a2, DC gain 1 + a1 + a2; Q14) and the
// 12-tap FIR of each fractional phase (Q15).
struct ResamplerDownTable {
    int32_t ar[3];
    int32_t fracs;
    int16_t fir[kResamplerMaxFracs][kResamplerDownTaps];
};

// Fourth-order ARMA pre-filter: two biquads {b0, b1, b2, a1, a2} (Q14).
struct ResamplerArmaTable {
    int32_t section[2][5];
};

extern const int16_t kResamplerFracFir144[kResamplerFracPhases][3];
extern const ResamplerDownTable kResamplerDown3_4;
extern const ResamplerDownTable kResamplerDown2_3;
extern const ResamplerDownTable kResamplerDown1_2;
extern const ResamplerDownTable kResamplerDown3_8;
extern const ResamplerDownTable kResamplerDown1_3;
extern const ResamplerArmaTable kResamplerArma80Over441;
extern const ResamplerArmaTable kResamplerArma120Over441;
extern const ResamplerArmaTable kResamplerArma160Over441;
extern const ResamplerArmaTable kResamplerArma240Over441;
extern const ResamplerArmaTable kResamplerArma320Over441;

#endif
