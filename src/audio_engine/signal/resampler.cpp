/*
 * Converts 16-bit PCM between rates along a path that Init picks from the rate pair: a copy, 2x
 * all-pass up-sampling, an IIR stage followed by interpolation, or an AR filter followed by a
 * decimating FIR. Process dispatches on that path and cuts the input into batches. The filter
 * histories in the state carry over between batches and calls, so consecutive blocks form one
 * stream, and one state must serve one stream only. The fractional read position is not carried
 * over: it restarts at zero in each batch, which is why Init chooses the batch size and rounds the
 * step with care.
 */
#include "audio_engine/signal/resampler.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "audio_engine/signal/allpass.h"

namespace {

// All-pass coefficients (Q16). A negative value c stands for 1 + c / 65536,
// which does not fit 16 bits directly.
constexpr int32_t kUp2HqBranch0[2] = {4280, -31809};
constexpr int32_t kUp2HqBranch1[2] = {16295, -11521};
constexpr int32_t kUp2LqBranch0 = 8102;
// By the rule above, -28753 stands for 1 - 28753 / 65536, about 0.561.
constexpr int32_t kUp2LqBranch1 = -28753;
// Notch of the high-quality 2x up-sampler, run at the doubled rate just
// above the input's Nyquist, where the all-pass pair rejects least:
// 0.87 (1 + 0.12 z^-1 + z^-2) / (1 + 0.055 z^-1 + 0.8 z^-2). b1, a1 and
// 1 - a2 in Q16, the gain in Q15.
constexpr int32_t kNotchB1 = 7864;
constexpr int32_t kNotchA1 = 3604;
// About 0.2; a2 itself, 0.8, would be 52429 in Q16 and exceed 16 bits.
constexpr int32_t kNotchOneMinusA2 = 13107;
constexpr int32_t kNotchGain = 28508;
constexpr int32_t kDown2Branch0 = 9872;
constexpr int32_t kDown2Branch1 = -25727;

constexpr int32_t kSignalShift = 8;  // filter-internal samples are Q8
// The interpolator reads six neighbouring samples, so five must survive from the previous batch.
constexpr int32_t kInterpHistory = 5;
constexpr int32_t kDownHistory = kResamplerDownTaps - 1;

int16_t Saturate(int64_t v)
{
    if (v > 32767) {
        return 32767;
    }
    if (v < -32768) {
        return -32768;
    }
    return static_cast<int16_t>(v);
}

// Multiplies instead of shifting, because a left shift of a negative value is not defined in every
// C++ standard.
int32_t ToQ8(int16_t s)
{
    return static_cast<int32_t>(s) * (1 << kSignalShift);
}

// Adding half a unit (128) before the shift rounds to nearest: 383 becomes 1 and 384 becomes 2.
int16_t FromQ8(int64_t v)
{
    return Saturate((v + (1 << (kSignalShift - 1))) >> kSignalShift);
}


// The up-sampler's notch on one Q8 sample of the doubled rate, transposed
// direct form II with states s0, s1.
inline int32_t Notch(int32_t x, int32_t &s0, int32_t &s1)
{
    const int64_t y = static_cast<int64_t>(x) + s0;
    // y - 0.2 y gives the 0.8 y of the feedback term.
    const int64_t a2y = y - ((y * kNotchOneMinusA2) >> 16);
    // s0 takes the old s1, so it must be updated first. Both states are built from y before the
    // gain, which is applied only to the returned value.
    s0 = static_cast<int32_t>(((x * static_cast<int64_t>(kNotchB1) - y * kNotchA1) >> 16) + s1);
    s1 = static_cast<int32_t>(x - a2y);
    return static_cast<int32_t>((y * kNotchGain + (1 << 14)) >> 15);
}

// 2x up-sampling into Q8 output: each input sample gives an even sample
// from branch 0 and an odd one from branch 1; the high-quality form then
// runs the notch over both in turn. The states live in locals for the loop
// (out could alias them as far as the compiler knows, which would store and
// reload every state on every sample).
void Up2(VME_RESAMPLER_STATE &st, int32_t *out, const int16_t *in, int32_t count)
{
    // The high-quality form keeps its all-pass states in s[0..3] and the notch states in s[4..5];
    // the other form uses only s[0..1].
    int32_t s[6];
    std::memcpy(s, st.iir, sizeof(s));
    if (st.up2Kind == VME_RESAMPLER_UP2_HQ) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = ToQ8(in[i]);
            const int32_t even = VME_AllPass(VME_AllPass(x, s[0], kUp2HqBranch0[0]), s[1], kUp2HqBranch0[1]);
            const int32_t odd = VME_AllPass(VME_AllPass(x, s[2], kUp2HqBranch1[0]), s[3], kUp2HqBranch1[1]);
            // Even before odd: the notch shares one pair of states across both and must see the
            // samples in output order.
            out[2 * i] = Notch(even, s[4], s[5]);
            out[2 * i + 1] = Notch(odd, s[4], s[5]);
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = ToQ8(in[i]);
            out[2 * i] = VME_AllPass(x, s[0], kUp2LqBranch0);
            out[2 * i + 1] = VME_AllPass(x, s[1], kUp2LqBranch1);
        }
    }
    std::memcpy(st.iir, s, sizeof(s));
}

// 2x decimation by the all-pass half-band pair; count is even.
int32_t Down2(VME_RESAMPLER_STATE &st, int16_t *out, const int16_t *in, int32_t count)
{
    const int32_t n = count / 2;
    for (int32_t i = 0; i < n; ++i) {
        // The later sample of each pair goes through branch 0 and the earlier through branch 1;
        // their mean is the output, summed in 64 bits so that it cannot overflow.
        const int32_t a = VME_AllPass(ToQ8(in[2 * i + 1]), st.down2State[0], kDown2Branch0);
        const int32_t b = VME_AllPass(ToQ8(in[2 * i]), st.down2State[1], kDown2Branch1);
        out[i] = FromQ8((static_cast<int64_t>(a) + b) / 2);
    }
    return n;
}

// Direct-form-I biquad with Q14 coefficients on Q8 samples; state holds
// x[n-1], x[n-2], y[n-1], y[n-2] in two words per sample history pair.
int32_t Biquad(const int32_t c[5], int32_t x, int32_t *xs, int32_t *ys)
{
    // c[0..2] weight the current and past inputs, c[3..4] the past outputs, which are subtracted.
    // Q14 times Q8 is Q22, so the shift by 14 returns to Q8.
    const int64_t acc = static_cast<int64_t>(c[0]) * x + static_cast<int64_t>(c[1]) * xs[0] +
                        static_cast<int64_t>(c[2]) * xs[1] - static_cast<int64_t>(c[3]) * ys[0] -
                        static_cast<int64_t>(c[4]) * ys[1];
    const auto y = static_cast<int32_t>(acc >> 14);
    // The older entry is moved first; otherwise both would end up holding the newest sample.
    xs[1] = xs[0];
    xs[0] = x;
    ys[1] = ys[0];
    ys[0] = y;
    return y;
}

void Arma4(VME_RESAMPLER_STATE &st, int32_t *out, const int16_t *in, int32_t count)
{
    // Init leaves input2x at 0 on this path only when it has found a table, so the pointer is not
    // null here.
    const ResamplerArmaTable &t = *st.armaTable;
    // iir[0..1] and iir[2..3]: input and output history of section 0;
    // section 1's input history is section 0's output history, so it keeps
    // only its output history in iir[4..5].
    for (int32_t i = 0; i < count; ++i) {
        int32_t xs0[2] = {st.iir[0], st.iir[1]};
        int32_t ys0[2] = {st.iir[2], st.iir[3]};
        const int32_t y0 = Biquad(t.section[0], ToQ8(in[i]), xs0, ys0);
        // iir[2..3] is written back only further down, so section 1 still reads section 0's
        // outputs from before y0, which are its own past inputs.
        int32_t xs1[2] = {st.iir[2], st.iir[3]};
        int32_t ys1[2] = {st.iir[4], st.iir[5]};
        out[i] = Biquad(t.section[1], y0, xs1, ys1);
        st.iir[0] = xs0[0];
        st.iir[1] = xs0[1];
        st.iir[2] = ys0[0];
        st.iir[3] = ys0[1];
        st.iir[4] = ys1[0];
        st.iir[5] = ys1[1];
    }
}

// Walks buf in Q16 steps and writes one sample per step, returning how many. buf holds five
// history samples followed by the available new ones, so the last read, x[5] at i = available - 1,
// is the last filled entry.
int32_t Interpolate(const VME_RESAMPLER_STATE &st, int16_t *out, const int32_t *buf, int32_t available)
{
    const int64_t end = static_cast<int64_t>(available) << 16;
    int32_t n = 0;
    for (int64_t index = 0; index < end; index += st.invRatioQ16) {
        const int32_t i = static_cast<int32_t>(index >> 16);
        // Scales the 16-bit fraction to a table row: a fraction of 32768, half a sample, picks row
        // kResamplerFracPhases / 2.
        const int32_t phase = static_cast<int32_t>(((index & 0xFFFF) * kResamplerFracPhases) >> 16);
        const int16_t *lo = kResamplerFracFir144[phase];
        // Each row holds only three of the six taps. The other three come from the mirrored row
        // read backwards, as the filter for fraction f is the time reverse of the one for 1 - f.
        const int16_t *hi = kResamplerFracFir144[kResamplerFracPhases - 1 - phase];
        const int32_t *x = buf + i;
        const int64_t acc = static_cast<int64_t>(x[0]) * lo[0] + static_cast<int64_t>(x[1]) * lo[1] +
                            static_cast<int64_t>(x[2]) * lo[2] + static_cast<int64_t>(x[3]) * hi[2] +
                            static_cast<int64_t>(x[4]) * hi[1] + static_cast<int64_t>(x[5]) * hi[0];
        out[n++] = FromQ8(acc >> 15);
    }
    return n;
}

int32_t ProcessIirFir(VME_RESAMPLER_STATE &st, int16_t *out, const int16_t *in, int32_t inCount)
{
    // Sized for a full batch after doubling, so batchSize must not exceed kVmeResamplerMaxBatch.
    int32_t buf[kInterpHistory + 2 * kVmeResamplerMaxBatch];
    std::memcpy(buf, st.fir, sizeof(int32_t) * kInterpHistory);
    int32_t produced = 0;
    while (inCount > 0) {
        const int32_t n = std::min(inCount, st.batchSize);
        int32_t filled = n;
        if (st.input2x != 0) {
            Up2(st, buf + kInterpHistory, in, n);
            filled = 2 * n;
        } else {
            Arma4(st, buf + kInterpHistory, in, n);
        }
        produced += Interpolate(st, out + produced, buf, filled);
        // The last five filled samples become the next batch's history. With fewer than five new
        // samples the two ranges overlap, hence memmove.
        std::memmove(buf, buf + filled, sizeof(int32_t) * kInterpHistory);
        in += n;
        inCount -= n;
    }
    std::memcpy(st.fir, buf, sizeof(int32_t) * kInterpHistory);
    return produced;
}

int32_t ProcessDownFir(VME_RESAMPLER_STATE &st, int16_t *out, const int16_t *in, int32_t inCount)
{
    const ResamplerDownTable &t = *st.downTable;
    int32_t buf[kDownHistory + kVmeResamplerMaxBatch];
    int16_t halved[kVmeResamplerMaxBatch / 2];
    std::memcpy(buf, st.fir, sizeof(int32_t) * kDownHistory);
    int32_t produced = 0;
    while (inCount > 0) {
        const int32_t n = std::min(inCount, st.batchSize);
        const int16_t *src = in;
        int32_t m = n;
        // For the 1:4 and 1:6 ratios the all-pass pair halves the rate first, and the FIR below
        // then only has to do 1:2 or 1:3.
        if (st.down2 != 0) {
            m = Down2(st, halved, in, n);
            src = halved;
        }
        // AR pre-filter with unit gain at DC.
        for (int32_t i = 0; i < m; ++i) {
            // ar[2] scales the input, ar[0] and ar[1] weight the two previous outputs kept in
            // iir[0..1]. The result stays in Q8, and the history is shifted only after acc has
            // used it.
            const int64_t acc = static_cast<int64_t>(t.ar[2]) * ToQ8(src[i]) -
                                static_cast<int64_t>(t.ar[0]) * st.iir[0] - static_cast<int64_t>(t.ar[1]) * st.iir[1];
            st.iir[1] = st.iir[0];
            st.iir[0] = static_cast<int32_t>(acc >> 14);
            buf[kDownHistory + i] = st.iir[0];
        }
        const int64_t end = static_cast<int64_t>(m) << 16;
        for (int64_t index = 0; index < end; index += st.invRatioQ16) {
            const int32_t i = static_cast<int32_t>(index >> 16);
            // The step is rounded up so that the fraction does not fall just short of its row:
            // with three rows, a third arrives as 21846, and 21846 * 3 >> 16 is 1, where 21845
            // would give 0.
            const int32_t phase = static_cast<int32_t>(((index & 0xFFFF) * t.fracs) >> 16);
            const int16_t *c = t.fir[phase];
            int64_t acc = 0;
            for (int32_t k = 0; k < kResamplerDownTaps; ++k) {
                // Runs from the oldest sample to the newest; Q15 coefficients on Q8 samples, so
                // the shift by 15 returns to Q8.
                acc += static_cast<int64_t>(buf[i + k]) * c[k];
            }
            out[produced++] = FromQ8(acc >> 15);
        }
        std::memmove(buf, buf + m, sizeof(int32_t) * kDownHistory);
        in += n;
        inCount -= n;
    }
    std::memcpy(st.fir, buf, sizeof(int32_t) * kDownHistory);
    return produced;
}

// Only 44100 Hz input has tables. Null is no error: Init then falls back to doubling the input
// before interpolating.
const ResamplerArmaTable *ArmaFor(int32_t inRate, int32_t outRate)
{
    if (inRate != 44100) {
        return nullptr;
    }
    switch (outRate) {
        case 8000: return &kResamplerArma80Over441;
        case 12000: return &kResamplerArma120Over441;
        case 16000: return &kResamplerArma160Over441;
        case 24000: return &kResamplerArma240Over441;
        case 32000: return &kResamplerArma320Over441;
        default: return nullptr;
    }
}

}  // namespace

int32_t VME_Resampler_Init(VME_RESAMPLER_STATE *state, int32_t inRate, int32_t outRate)
{
    if (state == nullptr || inRate < 8000 || inRate > 48000 || outRate < 8000 || outRate > 48000) {
        return -1;
    }
    // Comes after the checks, so a refused rate pair leaves an existing state as it was. The zeros
    // also give silent histories, null table pointers and no ready mark.
    std::memset(state, 0, sizeof(*state));
    VME_RESAMPLER_STATE &st = *state;
    st.inRate = inRate;
    st.outRate = outRate;
    if (inRate % 100 == 0) {
        // 10 ms of input, for instance 160 samples at 16000 Hz.
        st.batchSize = inRate / 100;
    } else {
        // The smallest input count that yields a whole number of outputs: for 11025 to 8000 the
        // gcd is 25, so 441 inputs give 320 outputs.
        const int32_t unit = inRate / std::gcd(inRate, outRate);
        const int32_t multiple = kVmeResamplerMaxBatch / unit * unit;
        // If not even one unit fits the buffers, the full buffer size is used.
        st.batchSize = multiple == 0 ? kVmeResamplerMaxBatch : multiple;
    }
    int32_t up2 = 0;
    if (outRate == inRate) {
        st.path = VME_RESAMPLER_COPY;
    } else if (outRate == 2 * inRate) {
        st.path = VME_RESAMPLER_UP2;
        st.up2Kind = VME_RESAMPLER_UP2_HQ;
    } else if (outRate > inRate) {
        st.path = VME_RESAMPLER_IIR_FIR;
        st.input2x = 1;
        up2 = 1;
        st.up2Kind = inRate <= 24000 ? VME_RESAMPLER_UP2_HQ : VME_RESAMPLER_UP2_LQ;
    } else {
        // Ratio out:in reduced to lowest terms.
        const int32_t g = std::gcd(inRate, outRate);
        // Only the ratio selects a table: 48000 to 32000 has gcd 16000 and becomes 2:3.
        const int32_t o = outRate / g;
        const int32_t i = inRate / g;
        st.path = VME_RESAMPLER_DOWN_FIR;
        if (o == 3 && i == 4) {
            st.downTable = &kResamplerDown3_4;
        } else if (o == 2 && i == 3) {
            st.downTable = &kResamplerDown2_3;
        } else if (o == 1 && i == 2) {
            st.downTable = &kResamplerDown1_2;
        } else if (o == 3 && i == 8) {
            st.downTable = &kResamplerDown3_8;
        } else if (o == 1 && i == 3) {
            st.downTable = &kResamplerDown1_3;
        } else if (o == 1 && i == 4) {
            // 32000 to 8000 is halved to 16000 first and then uses the 1:2 table.
            st.down2 = 1;
            st.downTable = &kResamplerDown1_2;
        } else if (o == 1 && i == 6) {
            st.down2 = 1;
            st.downTable = &kResamplerDown1_3;
        } else if ((st.armaTable = ArmaFor(inRate, outRate)) != nullptr) {
            st.path = VME_RESAMPLER_IIR_FIR;
            st.up2Kind = VME_RESAMPLER_NO_UP2;
        } else {
            st.path = VME_RESAMPLER_IIR_FIR;
            st.input2x = 1;
            up2 = 1;
            st.up2Kind = inRate <= 24000 ? VME_RESAMPLER_UP2_HQ : VME_RESAMPLER_UP2_LQ;
        }
        if (st.downTable != nullptr) {
            st.firFracs = st.downTable->fracs;
        }
    }
    const int32_t down2 = st.down2;
    // Input samples per output sample in Q16, counted after any doubling or halving of the input.
    // Shifting by 14 and then by 2 truncates, so this is a lower estimate that the loop raises.
    int64_t inv = ((static_cast<int64_t>(inRate) << (14 + up2 - down2)) / outRate) << 2;
    // Raises the step to the exact ratio or just above. For 16000 to 48000 it ends at 43691, and
    // the 320 doubled samples of a batch give 480 outputs; 43690 would give 481.
    while (((inv * (static_cast<int64_t>(outRate) << down2)) >> 16) < (static_cast<int64_t>(inRate) << up2)) {
        ++inv;
    }
    st.invRatioQ16 = static_cast<int32_t>(inv);
    // Process refuses a state that lacks this mark.
    st.ready = kVmeResamplerReady;
    return 0;
}

void VME_Resampler_Clear(VME_RESAMPLER_STATE *state)
{
    if (state == nullptr) {
        return;
    }
    // Path, tables, step and ready mark stay, so the state can take a new stream without another
    // Init.
    std::memset(state->iir, 0, sizeof(state->iir));
    std::memset(state->fir, 0, sizeof(state->fir));
    std::memset(state->down2State, 0, sizeof(state->down2State));
}

// Returns 0 or -1, not the number of samples written. The caller must size out by the ratio: 160
// samples from 16000 to 48000 Hz need room for 480.
int32_t VME_Resampler_Process(VME_RESAMPLER_STATE *state, int16_t *out, const int16_t *in, int32_t inCount)
{
    if (state == nullptr || state->ready != kVmeResamplerReady || out == nullptr || in == nullptr || inCount < 0) {
        return -1;
    }
    VME_RESAMPLER_STATE &st = *state;
    switch (st.path) {
        case VME_RESAMPLER_COPY:
            // memmove lets in and out be the same buffer on this path.
            std::memmove(out, in, sizeof(int16_t) * static_cast<size_t>(inCount));
            return 0;
        case VME_RESAMPLER_UP2: {
            int32_t buf[2 * kVmeResamplerMaxBatch];
            while (inCount > 0) {
                // Each input gives exactly two outputs, so any split works and batchSize is not
                // needed here.
                const int32_t n = std::min(inCount, kVmeResamplerMaxBatch);
                Up2(st, buf, in, n);
                for (int32_t i = 0; i < 2 * n; ++i) {
                    out[i] = FromQ8(buf[i]);
                }
                in += n;
                out += 2 * n;
                inCount -= n;
            }
            return 0;
        }
        case VME_RESAMPLER_IIR_FIR:
            ProcessIirFir(st, out, in, inCount);
            return 0;
        default:
            ProcessDownFir(st, out, in, inCount);
            return 0;
    }
}
