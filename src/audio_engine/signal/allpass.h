// First-order all-pass section (a + z^-1) / (1 + a z^-1), the building block
// of the engine's half-band filters (2x up- and down-sampling, band
// splitting). The coefficient is Q16; a negative value c stands for
// 1 + c / 65536, which does not fit 16 bits directly.
#ifndef DODADA_AUDIO_ENGINE_ALLPASS_H
#define DODADA_AUDIO_ENGINE_ALLPASS_H

#include <cstdint>

inline int32_t VME_AllPass(int32_t x, int32_t &state, int32_t coefficient)
{
    const int64_t y = static_cast<int64_t>(x) - state;
    int64_t step = (y * coefficient) >> 16;
    if (coefficient < 0) {
        step += y;
    }
    const auto out = static_cast<int32_t>(state + step);
    state = static_cast<int32_t>(x + step);
    return out;
}

#endif
