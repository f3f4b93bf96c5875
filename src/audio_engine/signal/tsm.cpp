/*
 * Finds where one piece of audio best matches another and uses it to lengthen or shorten a frame
 * without a jump. VME_Tsm_Run fades from the start of the current 20 ms into the matching place,
 * earlier for a stretch and later for a compression, and copies on from there. Errors return
 * before out is written. The input is still read after the fade is stored, so the two buffers must
 * not overlap.
 */
#include "audio_engine/signal/tsm.h"

#include <algorithm>

#include "audio_engine/signal/basic_ops.h"

using namespace vme_ops;

namespace {

// The reference's energy is left out, being the same for each lag, so scores compare only between
// searches with one reference.
int32_t Score(int32_t cross, int32_t energy)
{
    int16_t crossHi = 0;
    int16_t crossLo = 0;
    int16_t invHi = 0;
    int16_t invLo = 0;
    L_Extract(cross, &crossHi, &crossLo);
    L_Extract(Inv_sqrt(energy), &invHi, &invLo);
    return Mpy_32(crossHi, crossLo, invHi, invLo);
}

int32_t SamplesOf(int32_t rate, double ms)
{
    return static_cast<int32_t>(rate / 1000.0 * ms);
}

}  // namespace

// candidates must hold length + range samples. Bad arguments or a nearly silent first position
// return 0 and leave *score as it was.
int32_t VME_Tsm_BestMatch(const int16_t *reference, const int16_t *candidates, int32_t length, int32_t range,
                          int32_t *score)
{
    if (reference == nullptr || candidates == nullptr || length < 2 || range < 0) {
        return 0;
    }
    // Coarse pass on every second sample, scaled down by 3 bits.
    const int32_t h = length / 2;
    const auto x = [&](int32_t k) { return shr(reference[2 * k], 3); };
    const auto y = [&](int32_t k) { return shr(candidates[2 * k], 3); };
    int32_t energy = 0;
    int32_t cross = 0;
    for (int32_t k = 0; k < h; ++k) {
        energy = L_mac(energy, y(k), y(k));
        cross = L_mac(cross, y(k), x(k));
    }
    if (energy <= 3) {
        return 0;
    }
    int32_t best = Score(cross, energy);
    int32_t bestLag = 0;
    // The lag is 2 * j. The energy slides along, dropping one sample and adding one, and stays at
    // 4 or more for the inverse root.
    for (int32_t j = 1; j <= range / 2; ++j) {
        energy = L_msu(energy, y(j - 1), y(j - 1));
        energy = L_mac(energy, y(j - 1 + h), y(j - 1 + h));
        energy = std::max(energy, 4);
        cross = 0;
        for (int32_t k = 0; k < h; ++k) {
            cross = L_mac(cross, y(k + j), x(k));
        }
        const int32_t s = Score(cross, energy);
        if (s >= best) {  // later lags win ties
            best = s;
            bestLag = 2 * j;
        }
    }
    // Fine pass at full rate around the coarse lag, scaled down by 4 bits.
    int32_t fineBest = 0;
    int32_t fineLag = -1;
    // A coarse lag of 30 tests 29, 30 and 31, cut to 0..range; the first is taken even with a
    // negative score.
    for (int32_t lag = std::max(bestLag - 1, 0); lag <= std::min(bestLag + 1, range); ++lag) {
        int32_t e = 0;
        int32_t c = 0;
        for (int32_t k = 0; k < length; ++k) {
            const int16_t yk = shr(candidates[lag + k], 4);
            e = L_mac(e, yk, yk);
            c = L_mac(c, yk, shr(reference[k], 4));
        }
        const int32_t s = Score(c, std::max(e, 1));
        if (fineLag < 0 || s > fineBest) {
            fineBest = s;
            fineLag = lag;
        }
    }
    if (score != nullptr) {
        *score = fineBest;
    }
    return fineLag;
}

void VME_Tsm_CrossFade(const int16_t *a, const int16_t *b, int32_t n, int16_t *out)
{
    if (a == nullptr || b == nullptr || out == nullptr || n <= 0) {
        return;
    }
    // The two gains keep a sum of 32767, so the mix cannot overflow. With n = 40 the step is 819
    // and a still has a gain of 826 at the last sample.
    const int16_t step = n <= 10 ? int16_t{3277} : static_cast<int16_t>(32767 / n);
    int16_t g1 = 32767;
    int16_t g2 = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t mixed = L_add(static_cast<int32_t>(a[i]) * g1, static_cast<int32_t>(b[i]) * g2);
        out[i] = extract_h(L_shl(mixed, 1));
        g1 = sub(g1, step);
        g2 = add(g2, step);
    }
}

int32_t VME_Tsm_Run(const int16_t *input, int16_t *out, int32_t inputCount, int32_t *outCount, int32_t shift,
                    int32_t sampleRate, int32_t capacity)
{
    if (sampleRate < 8000 || sampleRate > 48000) {
        return VME_TSM_ERR_RATE;
    }
    if (input == nullptr || out == nullptr || outCount == nullptr) {
        return VME_TSM_ERR_NULL;
    }
    const int32_t r = sampleRate / 1000;
    if (inputCount != 40 * r) {
        return VME_TSM_ERR_COUNT;
    }
    if (shift == 0 || (shift > 0 && (shift < SamplesOf(sampleRate, 2.5) || shift > SamplesOf(sampleRate, 7.5))) ||
        (shift < 0 && shift != SamplesOf(sampleRate, -2.5))) {
        return VME_TSM_ERR_SHIFT;
    }
    const int32_t overlap = SamplesOf(sampleRate, 7.5);
    const int32_t current = 20 * r;
    int32_t range;
    int32_t start;
    // At 16000 Hz a shift of 60 gives start 60 and range 200, so 380 to 580 samples replace 320; a
    // shift of -40 starts at 360 and gives 280 down to 120, just the length of the fade.
    if (shift > 0) {
        range = SamplesOf(sampleRate, 12.5);
        start = current - range - shift;
        if (20 * r - shift - range < 0) {
            return VME_TSM_ERR_ROOM;
        }
    } else {
        range = 10 * r;
        start = current - shift;
        if (20 * r + shift - range < overlap) {
            return VME_TSM_ERR_ROOM;
        }
    }
    int32_t nearScore = 0;
    int32_t farScore = 0;
    const int32_t nearLag = VME_Tsm_BestMatch(input + current, input + start, overlap, 5 * r, &nearScore);
    const int32_t farLag =
        5 * r + VME_Tsm_BestMatch(input + current, input + start + 5 * r, overlap, range - 5 * r, &farScore);
    int32_t lag;
    // Each case favours the part of the range nearer the current position, which alters the length
    // least, unless its score is below 85 % of the other.
    if (shift < 0) {
        lag = static_cast<double>(nearScore) < 0.85 * farScore ? farLag : nearLag;
    } else {
        lag = static_cast<double>(farScore) < 0.85 * nearScore ? nearLag : farLag;
    }
    const int32_t position = start + lag;
    const int32_t produced = inputCount - position;
    if (produced > capacity) {
        return VME_TSM_ERR_ROOM;
    }
    VME_Tsm_CrossFade(input + current, input + position, overlap, out);
    std::copy(input + position + overlap, input + inputCount, out + overlap);
    *outCount = produced;
    return VME_TSM_OK;
}
