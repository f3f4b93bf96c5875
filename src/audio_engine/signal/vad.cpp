#include "audio_engine/signal/vad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_engine/signal/allpass.h"

namespace {

// Band-split all-pass coefficients (Q16; the negative one stands for
// 1 + c / 65536).
constexpr int32_t kSplitBranch0 = 10788;
constexpr int32_t kSplitBranch1 = -24290;

constexpr int32_t kNoiseStart[kVmeVadBands] = {5000, 2500, 1600, 1200};
constexpr int32_t kInitialRatioQ8 = 100 * 256;  // 20 dB
constexpr int32_t kInitialCounter = 15;
constexpr int32_t kMinSmoothQ16 = 1024;
constexpr int32_t kSnrFactorQ16 = 45000;
constexpr int32_t kNegativeOffsetQ5 = 128;
constexpr int32_t kSnrSmoothQ18 = 4096;
constexpr int32_t kTiltWeights[kVmeVadBands] = {30000, 6000, -12000, -12000};
constexpr int32_t kSubframes = 4;
constexpr int32_t kMaxNoiseLevel = 0x00FFFFFF;


// Splits count samples into low and high halves of count / 2 samples each
// (a quadrature-mirror pair of all-pass branches).
void SplitBands(const int16_t *in, int32_t count, int32_t state[2], int16_t *low, int16_t *high)
{
    for (int32_t i = 0; i < count / 2; ++i) {
        const int32_t a = VME_AllPass(static_cast<int32_t>(in[2 * i + 1]) << 10, state[0], kSplitBranch0);
        const int32_t b = VME_AllPass(static_cast<int32_t>(in[2 * i]) << 10, state[1], kSplitBranch1);
        low[i] = static_cast<int16_t>(std::clamp((a + b + (1 << 10)) >> 11, -32768, 32767));
        high[i] = static_cast<int16_t>(std::clamp((a - b + (1 << 10)) >> 11, -32768, 32767));
    }
}

int32_t Isqrt(int64_t v)
{
    return v <= 0 ? 0 : static_cast<int32_t>(std::sqrt(static_cast<double>(v)));
}

}  // namespace

int32_t VME_Vad_SigmoidQ15(int32_t inQ5)
{
    const double x = inQ5 / 32.0;
    return static_cast<int32_t>(std::lround(std::min(32767.0, 32768.0 / (1.0 + std::exp(-x)))));
}

int32_t VME_Vad_Log2Q7(int32_t value)
{
    if (value <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::lround(128.0 * std::log2(static_cast<double>(value))));
}

int32_t VME_Vad_Init(VME_VAD_STATE *state)
{
    if (state == nullptr) {
        return 1;
    }
    std::memset(state, 0, sizeof(*state));
    for (int32_t b = 0; b < kVmeVadBands; ++b) {
        state->noiseBias[b] = std::max(50 / (b + 1), 1);
        state->noiseLevel[b] = kNoiseStart[b];
        state->invNoiseLevel[b] = 0x7FFFFFFF / kNoiseStart[b];
        state->nrgRatioSmoothQ8[b] = kInitialRatioQ8;
    }
    state->counter = kInitialCounter;
    return 0;
}

namespace {

void UpdateNoiseLevels(VME_VAD_STATE &st, const int32_t energy[kVmeVadBands])
{
    // Fast adaptation during the first frames, then the slow coefficient.
    int32_t minCoefQ16 = kMinSmoothQ16;
    if (st.counter < 1000) {
        minCoefQ16 = std::max(32767 / ((st.counter >> 4) + 1), kMinSmoothQ16);
    }
    for (int32_t b = 0; b < kVmeVadBands; ++b) {
        const int32_t nl = st.noiseLevel[b];
        const int64_t nrg = static_cast<int64_t>(energy[b]) + st.noiseBias[b];
        const auto invNrg = static_cast<int32_t>(0x7FFFFFFF / std::max<int64_t>(nrg, 1));
        int32_t coefQ16;
        if (nrg > (static_cast<int64_t>(nl) << 3)) {
            coefQ16 = kMinSmoothQ16 >> 3;  // much louder than noise: barely move
        } else if (nrg < nl) {
            coefQ16 = minCoefQ16;          // quieter: follow quickly
        } else {
            // In between: the closer to the noise level, the faster.
            const int64_t closeness = (static_cast<int64_t>(invNrg) * nl) >> 16;  // Q15 of nl / nrg
            coefQ16 = static_cast<int32_t>((closeness * minCoefQ16) >> 15);
        }
        int64_t inv = st.invNoiseLevel[b] + (((static_cast<int64_t>(invNrg) - st.invNoiseLevel[b]) * coefQ16) >> 16);
        inv = std::max<int64_t>(inv, 1);
        st.invNoiseLevel[b] = static_cast<int32_t>(inv);
        st.noiseLevel[b] = static_cast<int32_t>(std::min<int64_t>(0x7FFFFFFF / inv, kMaxNoiseLevel));
    }
    ++st.counter;
}

}  // namespace

void VME_Vad_Analyse(VME_VAD_STATE *state, VME_VAD_RESULT *result, const int16_t *samples, int32_t count)
{
    if (state == nullptr || result == nullptr || samples == nullptr || count < 32 || count >= 480) {
        return;
    }
    VME_VAD_STATE &st = *state;
    // Three halvings: [0, 1/2) and [1/2, 1) of Nyquist, then the low half
    // again twice. Band lengths: count/8, count/8, count/4, count/2.
    int16_t x[4][240];
    int16_t low1[240];
    int16_t low2[120];
    SplitBands(samples, count, st.anaState[0], low1, x[3]);
    SplitBands(low1, count / 2, st.anaState[1], low2, x[2]);
    SplitBands(low2, count / 4, st.anaState[2], x[0], x[1]);
    const int32_t lengths[kVmeVadBands] = {count / 8, count / 8, count / 4, count / 2};

    // The lowest band is differentiated to drop DC and rumble.
    for (int32_t i = 0; i < lengths[0]; ++i) {
        const int32_t v = x[0][i];
        x[0][i] = static_cast<int16_t>(std::clamp((v - st.hpState) / 2, -32768, 32767));
        st.hpState = v;
    }

    // Band energies over four sub-frames: the previous frame's last sub-frame
    // and this frame's last one at half weight.
    int32_t energy[kVmeVadBands];
    for (int32_t b = 0; b < kVmeVadBands; ++b) {
        const int32_t sub = lengths[b] / kSubframes;
        int64_t total = st.lastSubframeEnergy[b] / 2;
        for (int32_t s = 0; s < kSubframes; ++s) {
            const int32_t begin = s * sub;
            const int32_t end = s == kSubframes - 1 ? lengths[b] : begin + sub;
            int64_t e = 0;
            for (int32_t i = begin; i < end; ++i) {
                const int32_t v = x[b][i] >> 3;
                e += static_cast<int64_t>(v) * v;
            }
            e = std::min<int64_t>(e, 0x3FFFFFFF);
            if (s < kSubframes - 1) {
                total += e;
            } else {
                total += e / 2;
                st.lastSubframeEnergy[b] = static_cast<int32_t>(e);
            }
        }
        energy[b] = static_cast<int32_t>(std::min<int64_t>(total, 0x7FFFFFFF));
    }

    UpdateNoiseLevels(st, energy);

    int64_t sumSquared = 0;
    int64_t tilt = 0;
    int32_t ratioQ8[kVmeVadBands];
    for (int32_t b = 0; b < kVmeVadBands; ++b) {
        const int64_t excess = static_cast<int64_t>(energy[b]) - st.noiseLevel[b];
        if (excess > 0) {
            ratioQ8[b] = static_cast<int32_t>(
                std::min<int64_t>((static_cast<int64_t>(energy[b]) << 8) / (st.noiseLevel[b] + 1), 0x7FFFFFFF));
            int64_t snrQ7 = VME_Vad_Log2Q7(ratioQ8[b]) - 8 * 128;
            if (b == 0) {
                snrQ7 *= 2;  // the lowest band weighs double
            }
            // Weak bands count less: scale by the root of their energy.
            if (energy[b] < (1 << 20)) {
                snrQ7 = (snrQ7 * (static_cast<int64_t>(Isqrt(energy[b])) << 6)) >> 16;
            }
            sumSquared += snrQ7 * snrQ7;
            tilt += kTiltWeights[b] * snrQ7;
        } else {
            ratioQ8[b] = 256;
        }
    }
    sumSquared /= kVmeVadBands;
    // Mean band SNR in dB (Q7): about 3 dB per doubling of the ratio.
    const int32_t snrDbQ7 = static_cast<int32_t>(3 * Isqrt(sumSquared));
    int32_t activityQ15 =
        VME_Vad_SigmoidQ15(static_cast<int32_t>((static_cast<int64_t>(kSnrFactorQ16) * snrDbQ7) >> 16) -
                           kNegativeOffsetQ5);
    result->tiltQ15 = (VME_Vad_SigmoidQ15(static_cast<int32_t>(tilt >> 16)) - 16384) * 2;

    // Low speech energy lowers the activity.
    int64_t speechEnergy = 0;
    for (int32_t b = 0; b < kVmeVadBands; ++b) {
        speechEnergy += static_cast<int64_t>(b + 1) * ((energy[b] - st.noiseLevel[b]) >> 4);
    }
    if (speechEnergy <= 0) {
        activityQ15 >>= 1;
    } else if (speechEnergy < 32768) {
        const int64_t root = Isqrt(speechEnergy << 15);
        activityQ15 = static_cast<int32_t>((activityQ15 * (root + 32768)) >> 16);
    }
    result->speechActivityQ8 = std::min(activityQ15 >> 7, 255);
    result->snrQ7 = snrDbQ7;

    // Band quality from smoothed energy-to-noise ratios; the smoothing is
    // faster when speech is likely.
    const int64_t smoothQ16 =
        (static_cast<int64_t>(kSnrSmoothQ18) * ((static_cast<int64_t>(activityQ15) * activityQ15) >> 16)) >> 16;
    for (int32_t b = 0; b < kVmeVadBands; ++b) {
        st.nrgRatioSmoothQ8[b] +=
            static_cast<int32_t>(((static_cast<int64_t>(ratioQ8[b]) - st.nrgRatioSmoothQ8[b]) * smoothQ16) >> 16);
        const int32_t snrQ7 = 3 * (VME_Vad_Log2Q7(st.nrgRatioSmoothQ8[b]) - 8 * 128);
        result->bandQualityQ15[b] = VME_Vad_SigmoidQ15((snrQ7 - 16 * 128) >> 4);
    }
}
