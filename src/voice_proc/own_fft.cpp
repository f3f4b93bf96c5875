/*
 * Turns N real samples into a spectrum and back by treating them as N/2 complex points, so that
 * one complex FFT of half the length does most of the work. Going forward, the complex FFT runs
 * first and a split step then separates the two interleaved halves; going backward, the merge
 * comes first and the FFT last. The stage loops are written once as templates and serve both the
 * fixed-length kernels, with inlined butterflies, and the exported stage functions, which call
 * through a pointer. The init function must run before either real transform, because both read
 * the length and the split factors from the state. The complex kernels take their twiddles from
 * constant tables, not from the state.
 */
#include "voice_proc/own_fft.h"

#include "voice_proc/vp_vector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dodada::voice_proc {

namespace {

using C = VLDSU_CPX;
using namespace vp_complex;

// a x (-j) going forward, a x (+j) going backward.
template <bool Forward>
inline C RotQuarter(C a)
{
    // Swapping the parts and negating one is exact and needs no multiplication: going forward, 1 +
    // 2j becomes 2 - 1j.
    return Forward ? C(a.imagPart, -a.realPart) : C(-a.imagPart, a.realPart);
}

constexpr float kSqrtHalf = 0.70710677f;
constexpr float kCos8 = 0.9238795f;   // cos(pi/8)
constexpr float kSin8 = 0.38268343f;  // sin(pi/8)

// 4-point DFT of a, b, c, d.
template <bool Forward>
inline void Dft4(C a, C b, C c, C d, C &x0, C &x1, C &x2, C &x3)
{
    // The inputs are split into sums and differences of points two apart, so the one rotation, of
    // b - d, serves both odd outputs. For the input 0, 1, 0, 0 going forward, d1 is -j and the
    // outputs are 1, -j, -1, j.
    const C s0 = Add(a, c);
    const C d0 = Sub(a, c);
    const C s1 = Add(b, d);
    const C d1 = RotQuarter<Forward>(Sub(b, d));
    x0 = Add(s0, s1);
    x2 = Sub(s0, s1);
    x1 = Add(d0, d1);
    x3 = Sub(d0, d1);
}

// e^(-+j 2 pi e / 8) for e = 1 and 3.
template <bool Forward>
inline C W8One(C a)
{
    // The factor is (1 -+ j) x sqrt(1/2), so two multiplications do the work of a full complex
    // product.
    return Forward ? C(kSqrtHalf * (a.realPart + a.imagPart), kSqrtHalf * (a.imagPart - a.realPart))
                   : C(kSqrtHalf * (a.realPart - a.imagPart), kSqrtHalf * (a.imagPart + a.realPart));
}
template <bool Forward>
inline C W8Three(C a)
{
    return Forward ? C(kSqrtHalf * (a.imagPart - a.realPart), -kSqrtHalf * (a.imagPart + a.realPart))
                   : C(-kSqrtHalf * (a.realPart + a.imagPart), kSqrtHalf * (a.realPart - a.imagPart));
}

template <bool Forward>
inline void Butterfly8(C *out, const C *x)
{
    C e0, e1, e2, e3, o0, o1, o2, o3;
    // Even and odd points get their own 4-point DFT. With O[k] turned by the eighth-root factor of
    // k, output k is E[k] + O[k] and output k + 4 is E[k] - O[k], since that factor changes sign
    // four steps later.
    Dft4<Forward>(x[0], x[2], x[4], x[6], e0, e1, e2, e3);
    Dft4<Forward>(x[1], x[3], x[5], x[7], o0, o1, o2, o3);
    o1 = W8One<Forward>(o1);
    o2 = RotQuarter<Forward>(o2);
    o3 = W8Three<Forward>(o3);
    out[0] = Add(e0, o0);
    out[4] = Sub(e0, o0);
    out[1] = Add(e1, o1);
    out[5] = Sub(e1, o1);
    out[2] = Add(e2, o2);
    out[6] = Sub(e2, o2);
    out[3] = Add(e3, o3);
    out[7] = Sub(e3, o3);
}

// e^(-+j 2 pi e / 16) for e = 0..15 as (cos, -+sin).
template <bool Forward>
inline C W16(int e)
{
    constexpr float c[16] = {1.0f,    kCos8,   kSqrtHalf, kSin8,  0.0f,   -kSin8, -kSqrtHalf, -kCos8,
                             -1.0f,   -kCos8,  -kSqrtHalf, -kSin8, 0.0f,   kSin8,  kSqrtHalf,  kCos8};
    // Adding 12 modulo 16 steps back a quarter turn in the cosine table. For e = 2 it reads c[14]
    // = sqrt(1/2), which is sin(pi/4).
    const float s = c[(e + 12) & 15];  // sin(x) = cos(x - pi/2)
    return Forward ? C(c[e & 15], -s) : C(c[e & 15], s);
}

// 16 points as 4 x 4: DFT4 over m2 of x[m1 + 4 m2], twiddle W16^(m1 k1),
// DFT4 over m1 into X[k1 + 4 k2].
template <bool Forward>
inline void Butterfly16(C *out, const C *x)
{
    // The split works because (m1 + 4 m2)(k1 + 4 k2) = m1 k1 + 4 m2 k1 + 4 m1 k2 + 16 m2 k2: the
    // last term is a whole number of turns, the middle two are the 4-point DFTs and the first is
    // the twiddle.
    C a[4][4];
    for (int m1 = 0; m1 < 4; ++m1) {
        Dft4<Forward>(x[m1], x[m1 + 4], x[m1 + 8], x[m1 + 12], a[m1][0], a[m1][1], a[m1][2], a[m1][3]);
    }
    // Row 0 and column 0 have exponent 0 and are left alone.
    a[1][1] = Mul(a[1][1], W16<Forward>(1));
    a[1][2] = Mul(a[1][2], W16<Forward>(2));
    a[1][3] = Mul(a[1][3], W16<Forward>(3));
    a[2][1] = Mul(a[2][1], W16<Forward>(2));
    // Exponent 2 x 2 = 4 is exactly a quarter turn, so the rotation replaces a rounded product.
    a[2][2] = RotQuarter<Forward>(a[2][2]);
    a[2][3] = Mul(a[2][3], W16<Forward>(6));
    a[3][1] = Mul(a[3][1], W16<Forward>(3));
    a[3][2] = Mul(a[3][2], W16<Forward>(6));
    a[3][3] = Mul(a[3][3], W16<Forward>(9));
    for (int k1 = 0; k1 < 4; ++k1) {
        Dft4<Forward>(a[0][k1], a[1][k1], a[2][k1], a[3][k1], out[k1], out[k1 + 4], out[k1 + 8], out[k1 + 12]);
    }
}

template <int R, bool Forward>
inline void Butterfly(C *out, const C *x)
{
    // R must be 8 or 16. Every value other than 8 takes the 16-point branch, which reads and
    // writes 16 elements whatever R says.
    if constexpr (R == 8) {
        Butterfly8<Forward>(out, x);
    } else {
        Butterfly16<Forward>(out, x);
    }
}

// The stage loops, with the butterfly inlined (a lambda) or called through a
// pointer (the exported stage functions).
template <int R, typename Bf>
void FirstStageLoop(C *out, const C *in, int groups, Bf butterfly)
{
    // The first stage needs no twiddles. With 128 points and groups = 8, group 3 gathers points 3,
    // 11, ..., 123 and fills out[48..63]. This overwrites places that later groups still read, so
    // in and out must be separate areas.
    C x[R];
    for (int g = 0; g < groups; ++g) {
        for (int m = 0; m < R; ++m) {
            x[m] = in[g + m * groups];
        }
        butterfly(out + R * g, x);
    }
}

template <int R, typename Bf>
void OtherStageLoop(const C *in, C *out, const C *tw, int m, int blocks, int inBlock, int inStride, Bf butterfly)
{
    C x[R];
    C y[R];
    for (int b = 0; b < blocks; ++b) {
        // inBlock is the distance between the starts of two blocks in the input and inStride the
        // distance between the points of one butterfly; a caller with a single block can pass 0
        // for inBlock.
        const C *src = in + b * inBlock;
        C *dst = out + b * R * m;
        for (int k = 0; k < m; ++k) {
            // Point 0 has twiddle 1, so the table has no row for it and starts with j = 1. With m
            // = 16, the factor for j = 2 and k = 3 is tw[19].
            x[0] = src[k];
            for (int j = 1; j < R; ++j) {
                x[j] = Mul(src[j * inStride + k], tw[(j - 1) * m + k]);
            }
            butterfly(y, x);
            for (int r = 0; r < R; ++r) {
                // The outputs lie m apart while the butterfly writes them side by side, hence the
                // detour through y.
                dst[k + m * r] = y[r];
            }
        }
    }
}

template <int R, bool Forward>
void FirstStage(C *out, const C *in, int groups)
{
    FirstStageLoop<R>(out, in, groups, [](C *o, const C *x) { Butterfly<R, Forward>(o, x); });
}

template <int R, bool Forward>
void OtherStage(const C *in, C *out, const C *tw, int m, int blocks, int inBlock, int inStride)
{
    OtherStageLoop<R>(in, out, tw, m, blocks, inBlock, inStride, [](C *o, const C *x) { Butterfly<R, Forward>(o, x); });
}

// Relies on VLDSU_CPX being laid out as a real float followed directly by the imaginary one.
inline const C *AsComplex(const float *table) { return reinterpret_cast<const C *>(table); }

// 128 = 16 x 8 and 256 = 16 x 16: a radix-16 first stage, then one stage.
template <int Groups, bool Forward>
void TwoStageKernel(C *out, const C *in, const float *twiddles)
{
    constexpr int n = 16 * Groups;
    // The first stage goes to a stack area, so all of in has been read before out is written; this
    // is what lets the two be the same buffer.
    alignas(64) C tmp[n];
    FirstStage<16, Forward>(tmp, in, Groups);
    // Groups is also the radix of the second stage: 8 completes 128 points and 16 completes 256.
    OtherStage<Groups, Forward>(tmp, out, AsComplex(twiddles), 16, 1, 0, 16);
}

// 512 = 8 x 8 x 8 and 1024 = 16 x 8 x 8: a first stage of radix R1 over 64
// groups (g = a + 8b), then radix 8 over b within each a, then radix 8 over a.
template <int R1, bool Forward>
void ThreeStageKernel(C *out, const C *in, const float *twiddles)
{
    constexpr int n = R1 * 64;
    alignas(64) C first[n];
    alignas(64) C second[n];
    FirstStage<R1, Forward>(first, in, 64);
    const C *tw = AsComplex(twiddles);
    // Group g = a + 8b was stored at R1 x g, so block a starts at a x R1 and its points over b lie
    // 8 x R1 apart. For 512 points, a = 3 and b = 2 is group 19, found at 3 x 8 + 2 x 64 = 152.
    OtherStage<8, Forward>(first, second, tw, R1, 8, R1, 8 * R1);
    // The middle stage used 7 rows of R1 twiddles, and the rows of the last stage follow them in
    // the same table.
    OtherStage<8, Forward>(second, out, tw + 7 * R1, 8 * R1, 1, 0, 8 * R1);
}

// The complex FFT of n points into out, or false when n has no kernel.
bool ComplexFft(int n, bool forward, C *out, const C *in)
{
    // n counts complex points, half the real length. The direction selects the butterfly and the
    // table separately, and the two must agree, or the stages would turn in opposite senses.
    switch (n) {
        case 128:
            forward ? TwoStageKernel<8, true>(out, in, G_R16_X8_LEN_128_FORWARD_TWIDDLES_FLOA_T32.data())
                    : TwoStageKernel<8, false>(out, in, G_R16_X8_LEN_128_BACKWARD_TWIDDLES_FLOA_T32.data());
            return true;
        case 256:
            forward ? TwoStageKernel<16, true>(out, in, G_RADI_X16_LE_N256_FORWARD_TWIDDLES_FLOA_T32.data())
                    : TwoStageKernel<16, false>(out, in, G_RADI_X16_LE_N256_BACKWARD_TWIDDLES_FLOA_T32.data());
            return true;
        case 512:
            forward ? ThreeStageKernel<8, true>(out, in, G_RADI_X8_LE_N512_FORWARD_TWIDDLES_FLOA_T32.data())
                    : ThreeStageKernel<8, false>(out, in, G_RADI_X8_LE_N512_BACKWARD_TWIDDLES_FLOA_T32.data());
            return true;
        case 1024:
            forward ? ThreeStageKernel<16, true>(out, in, G_RADI_X8_LE_N1024_FORWARD_TWIDDLES_FLOA_T32.data())
                    : ThreeStageKernel<16, false>(out, in, G_RADI_X8_LE_N1024_BACKWARD_TWIDDLES_FLOA_T32.data());
            return true;
        default:
            return false;
    }
}

void *Align64(void *p)
{
    // Rounds up to a multiple of 64: address 100 becomes 128, and 128 stays. The pointer moves by
    // at most 63 bytes, which the slack in the work size covers.
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<void *>((address + 63u) & ~static_cast<std::uintptr_t>(63u));
}

bool HasKernel(int complexPoints)
{
    // Must list the same lengths as the switch in ComplexFft. The real transforms test this first
    // and ignore that function's result.
    return complexPoints == 128 || complexPoints == 256 || complexPoints == 512 || complexPoints == 1024;
}

}  // namespace

// In these fixed-length entry points the direction is part of the butterflies, so the caller has
// to pass the twiddle table of the same direction and length.
void AudioVqeVoiceOpenfftC2cLen128Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                         void *)
{
    TwoStageKernel<8, true>(out, in, twiddles);
}
void AudioVqeVoiceOpenfftC2cLen128Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                          void *)
{
    TwoStageKernel<8, false>(out, in, twiddles);
}
void AudioVqeVoiceOpenfftC2cLen256Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                         void *)
{
    TwoStageKernel<16, true>(out, in, twiddles);
}
void AudioVqeVoiceOpenfftC2cLen256Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                          void *)
{
    TwoStageKernel<16, false>(out, in, twiddles);
}
// The table for this length holds two stages back to back: 7 x 8 values, then 7 x 64, together 504
// complex values or 1008 floats.
void AudioVqeVoiceOpenfftC2cLen512Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                         void *)
{
    ThreeStageKernel<8, true>(out, in, twiddles);
}
void AudioVqeVoiceOpenfftC2cLen512Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                          void *)
{
    ThreeStageKernel<8, false>(out, in, twiddles);
}
void AudioVqeVoiceOpenfftC2cLen1024Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                          void *)
{
    ThreeStageKernel<16, true>(out, in, twiddles);
}
void AudioVqeVoiceOpenfftC2cLen1024Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const float *twiddles,
                                                           void *)
{
    ThreeStageKernel<16, false>(out, in, twiddles);
}

// These have the signature of the butterfly pointer, so they can be handed to the stage functions
// below.
void AudioVqeVoicOpenfftR8KernelForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in) { Butterfly8<true>(out, in); }
void AudioVqeVoicOpenfftR8KernelBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in) { Butterfly8<false>(out, in); }
void AudioVqeVoicOpenfftR16KernelForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in) { Butterfly16<true>(out, in); }
void AudioVqeVoicOpenfftR16KernelBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in) { Butterfly16<false>(out, in); }

// The butterfly has to be a 16-point one, because the loop gives it a 16-element array; it also
// decides the direction.
void AudioVqeVoiceOpenfftR16FirstStageKernelComputeFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, int groups,
                                                           AudioVqeVoiceOpenfftButterfly butterfly)
{
    FirstStageLoop<16>(out, in, groups, butterfly);
}

// Takes an 8-point butterfly, whose direction must match that of the twiddles.
void AudioVqeVoiceOpenfftR8OtherStagesKernelComputeFloat32(const VLDSU_CPX *in, VLDSU_CPX *out, const float *twiddles,
                                                           int m, int blocks, int inBlock, int inStride,
                                                           AudioVqeVoiceOpenfftButterfly butterfly)
{
    OtherStageLoop<8>(in, out, AsComplex(twiddles), m, blocks, inBlock, inStride, butterfly);
}

void AudioVqeVoiceOpenfftR16OtherStageKernelComputeFloat32(const VLDSU_CPX *in, VLDSU_CPX *out, const float *twiddles,
                                                           int m, int blocks, int inBlock, int inStride,
                                                           AudioVqeVoiceOpenfftButterfly butterfly)
{
    OtherStageLoop<16>(in, out, AsComplex(twiddles), m, blocks, inBlock, inStride, butterfly);
}

void AudioVqeVoiceOpenfftR2cSplit1dFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const VLDSU_CPX *superTwiddles, int n)
{
    // in[0] holds the sum of the even samples as its real part and that of the odd ones as its
    // imaginary part. For the samples 1, 2, 3, 4 it is 4 + 6j, giving 10 for bin 0 and -2 for bin
    // n. in[0] is read again after out[0] is stored, so out must not be in.
    out[0] = C(in[0].realPart + in[0].imagPart, 0.0f);
    out[n] = C(in[0].realPart - in[0].imagPart, 0.0f);
    // Each pass fills bins k and n - k from the same pair. At k = n/2 both are one bin, which is
    // simply written twice with the same value up to rounding.
    for (int k = 1; k <= n / 2; ++k) {
        const C a = in[k];
        const C b = Conj(in[n - k]);
        // a + b is twice the spectrum of the even samples, and a - b turned by -j is twice that of
        // the odd ones; the factor 0.5 below removes the doubling.
        const C f1 = Add(a, b);
        const C t = Mul(RotQuarter<true>(Sub(a, b)), superTwiddles[k - 1]);
        out[k] = Scale(Add(f1, t), 0.5f);
        out[n - k] = Scale(Conj(Sub(f1, t)), 0.5f);
    }
}

void AudioVqeVoicOpenfftC2rSplit1dFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, const VLDSU_CPX *superTwiddles, int n)
{
    // Packs the two purely real end bins into one complex value; their imaginary parts are
    // ignored. 10 and -2 give 8 + 12j, twice the 4 + 6j that the forward split started from.
    out[0] = C(in[0].realPart + in[n].realPart, in[0].realPart - in[n].realPart);
    for (int k = 1; k <= n / 2; ++k) {
        const C a = in[k];
        const C b = Conj(in[n - k]);
        const C f1 = Add(a, b);
        // The conjugate factor and the opposite rotation undo the forward split. Without the
        // halving, each value comes out doubled.
        const C t = Mul(RotQuarter<false>(Sub(a, b)), Conj(superTwiddles[k - 1]));
        out[k] = Add(f1, t);
        out[n - k] = Conj(Sub(f1, t));
    }
}

void AudioVqeVoicOpenfftGenerateTwiddlesFloat32(VLDSU_CPX *twiddles, const int *plan, int n)
{
    const int stages = plan[0];
    VLDSU_CPX *at = twiddles;
    // Starts at the second stage, whose radix, step and group count are plan[4..6]. With plan[0] =
    // 0 the loop does not run at all.
    for (int stage = 1; stage < stages; ++stage) {
        const int radix = plan[1 + 3 * stage];
        const int step = plan[2 + 3 * stage];
        const int groups = plan[3 + 3 * stage];
        for (int j = 1; j < radix; ++j) {
            for (int i = 0; i < groups; ++i) {
                // The leading 2.0 keeps the whole product in double, so large step, j and i cannot
                // overflow an int, and rounding to float comes last.
                const double angle = 2.0 * M_PI * step * j * i / n;
                *at++ = C(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
            }
        }
    }
}

void AudioVqeVoiceOpenfftGenerateSuperTwiddlesFloat32(VLDSU_CPX *table, int n)
{
    // n is the real length here, whereas the split steps take half of it. Entry 0 belongs to i =
    // 1, as the split handles bin 0 apart. For n = 512 there are 128 entries, the last one about
    // -j.
    const int half = n / 2;
    for (int i = 1; i <= n / 4; ++i) {
        const float angle = static_cast<float>(-M_PI * i / half);
        table[i - 1] = C(std::cos(angle), std::sin(angle));
    }
}

void AudioVqeVoiceFloatFftInitFloat32(int n, AudioVqeVoiceFloatFftState *state, void *work)
{
    // Clearing the record also empties the stage plan in factors, so the twiddle generator called
    // below writes nothing.
    std::memset(state, 0, sizeof(*state));
    state->nfft = n;
    auto *twiddles = static_cast<VLDSU_CPX *>(Align64(work));
    // For n = 512 the first table takes 2048 bytes, a multiple of 64, so this one follows it
    // without a gap.
    auto *super = static_cast<VLDSU_CPX *>(Align64(twiddles + n / 2));
    // Since the generator leaves this table untouched, it is cleared here to give it defined
    // contents.
    for (int i = 0; i < n / 2; ++i) {
        twiddles[i] = C();
    }
    state->twiddles = twiddles;
    state->superTwiddles = super;
    AudioVqeVoicOpenfftGenerateTwiddlesFloat32(twiddles, state->factors, n);
    AudioVqeVoiceOpenfftGenerateSuperTwiddlesFloat32(super, n);
}

void AudioVqeVoiceFloatFftR2cFloat32Neon(const float *in, VLDSU_CPX *out, AudioVqeVoiceFloatFftState *state,
                                         void *work)
{
    const int n = state->nfft / 2;
    // An unsupported length returns before the state, the work area or the output is touched.
    if (!HasKernel(n)) {
        return;
    }
    auto *z = static_cast<VLDSU_CPX *>(Align64(work));
    // These fields only record the current call; the steps below use the local pointers. They are
    // written on every call, so calls sharing one state must not run at the same time.
    state->input = in;
    state->output = out;
    state->work = z;
    // Reads the samples in pairs: x[2m] becomes the real part and x[2m + 1] the imaginary part of
    // point m. All of in is consumed here, before out is first written.
    ComplexFft(n, true, z, reinterpret_cast<const VLDSU_CPX *>(in));
    AudioVqeVoiceOpenfftR2cSplit1dFloat32(out, z, state->superTwiddles, n);
}

void AudioVqeVoiceFloatFftC2rFloat32Neon(const VLDSU_CPX *in, float *out, AudioVqeVoiceFloatFftState *state,
                                         void *work)
{
    const int n = state->nfft / 2;
    if (!HasKernel(n)) {
        return;
    }
    auto *z = static_cast<VLDSU_CPX *>(Align64(work));
    state->input = in;
    state->output = out;
    state->work = z;
    // The merge has to come first and goes to the work area, so the caller's spectrum is not
    // modified.
    AudioVqeVoicOpenfftC2rSplit1dFloat32(z, in, state->superTwiddles, n);
    // The complex results land as x[2m], x[2m + 1], the samples in their order. The merge
    // contributes a factor of 2 and this FFT one of n, so for 512 samples the output is 2 x 256 =
    // 512 times the signal.
    ComplexFft(n, false, reinterpret_cast<VLDSU_CPX *>(out), z);
}

}  // namespace dodada::voice_proc
