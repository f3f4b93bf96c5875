// The voice processor's own single-precision real FFT for the power-of-two
// sizes 256 to 2048: fixed-length complex kernels of radix 8 and 16 with
// constant twiddle tables, and the split steps that turn a complex FFT of
// N/2 points into a real one. Portable C++; the "Neon" in two names is kept
// for callers written against them and asks for no particular instructions.
//
// Conventions: X[k] = sum x[n] e^(-j 2 pi k n / N), k = 0..N/2; forward
// transforms are unscaled and the inverse returns N times the input.
#ifndef DODADA_VOICE_PROC_OWN_FFT_H
#define DODADA_VOICE_PROC_OWN_FFT_H

#include "voice_proc/vp_types.h"

#include <array>
#include <cstddef>

namespace dodada::voice_proc {

// The transform state (560 bytes) that AudioVqeVoiceFloatFftInitFloat32 fills.
struct AudioVqeVoiceFloatFftState {
    int nfft;
    const void *input;        // set by each transform call
    void *output;             // set by each transform call
    int factors[128];         // stage plan; all zero: the fixed kernels need none
    VLDSU_CPX *twiddles;      // N/2 values, zero-filled
    VLDSU_CPX *superTwiddles; // N/4 values, e^(-j pi i / (N/2)) for i = 1..N/4
    void *work;               // 64-byte-aligned work area of the current call
};

static_assert(sizeof(AudioVqeVoiceFloatFftState) == 560, "the state record keeps its size");

// Bytes a caller supplies for the state's tables and for each call's work
// area (two separate areas): 8 x N plus alignment slack.
constexpr std::size_t AudioVqeVoiceFloatFftWorkBytes(int n) { return 8u * static_cast<std::size_t>(n) + 64u; }

// Sets up the state for N over a work area of AudioVqeVoiceFloatFftWorkBytes(N)
// bytes, which holds the twiddles for as long as the state is used.
void AudioVqeVoiceFloatFftInitFloat32(int n, AudioVqeVoiceFloatFftState *state, void *work);
// Forward real FFT of N samples into N/2 + 1 values. work: a separate area of
// AudioVqeVoiceFloatFftWorkBytes(N) bytes. Sizes other than 256, 512, 1024
// and 2048 compute nothing: the output is left as it is.
void AudioVqeVoiceFloatFftR2cFloat32Neon(const float *in, VLDSU_CPX *out, AudioVqeVoiceFloatFftState *state,
                                                    void *work);
// Inverse real FFT of N/2 + 1 values into N samples, unscaled (N times x).
void AudioVqeVoiceFloatFftC2rFloat32Neon(const VLDSU_CPX *in, float *out, AudioVqeVoiceFloatFftState *state,
                                                    void *work);

// Complex FFTs of fixed length, unscaled; out may be in. work is not needed
// by these kernels (they use stack areas) and may be null.
void AudioVqeVoiceOpenfftC2cLen128Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                    const float *twiddles, void *work);
void AudioVqeVoiceOpenfftC2cLen128Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                     const float *twiddles, void *work);
void AudioVqeVoiceOpenfftC2cLen256Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                    const float *twiddles, void *work);
void AudioVqeVoiceOpenfftC2cLen256Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                     const float *twiddles, void *work);
void AudioVqeVoiceOpenfftC2cLen512Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                    const float *twiddles, void *work);
void AudioVqeVoiceOpenfftC2cLen512Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                     const float *twiddles, void *work);
void AudioVqeVoiceOpenfftC2cLen1024Kernel1dForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                     const float *twiddles, void *work);
void AudioVqeVoiceOpenfftC2cLen1024Kernel1dBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                                      const float *twiddles, void *work);

// Split steps between the complex FFT of n = N/2 points and the real
// spectrum: out[0..n] from in[0..n-1], and back (no halving on the way back).
void AudioVqeVoiceOpenfftR2cSplit1dFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                      const VLDSU_CPX *superTwiddles, int n);
void AudioVqeVoicOpenfftC2rSplit1dFloat32(VLDSU_CPX *out, const VLDSU_CPX *in,
                                                     const VLDSU_CPX *superTwiddles, int n);

// Butterflies: DFTs of 8 and 16 points (in and out may not overlap).
using AudioVqeVoiceOpenfftButterfly = void (*)(VLDSU_CPX *out, const VLDSU_CPX *in);
void AudioVqeVoicOpenfftR8KernelForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in);
void AudioVqeVoicOpenfftR8KernelBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in);
void AudioVqeVoicOpenfftR16KernelForwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in);
void AudioVqeVoicOpenfftR16KernelBackwardFloat32(VLDSU_CPX *out, const VLDSU_CPX *in);

// First stage: for each g < groups, the 16 points in[g + m x groups] through
// the butterfly, stored at out[16g .. 16g + 15].
void AudioVqeVoiceOpenfftR16FirstStageKernelComputeFloat32(VLDSU_CPX *out, const VLDSU_CPX *in, int groups,
                                                                      AudioVqeVoiceOpenfftButterfly butterfly);
// A later stage of radix R (8 or 16) over `blocks` blocks of R x m outputs:
// for block b and k < m the points in[b x inBlock + j x inStride + k]
// (j < R), rows j >= 1 multiplied by twiddles[(j - 1) x m + k], go through
// the butterfly to out[b x R x m + k + m x r] (natural order).
void AudioVqeVoiceOpenfftR8OtherStagesKernelComputeFloat32(const VLDSU_CPX *in, VLDSU_CPX *out,
                                                                      const float *twiddles, int m, int blocks,
                                                                      int inBlock, int inStride,
                                                                      AudioVqeVoiceOpenfftButterfly butterfly);
void AudioVqeVoiceOpenfftR16OtherStageKernelComputeFloat32(const VLDSU_CPX *in, VLDSU_CPX *out,
                                                                      const float *twiddles, int m, int blocks,
                                                                      int inBlock, int inStride,
                                                                      AudioVqeVoiceOpenfftButterfly butterfly);

// Twiddles of a stage plan (plan[0] = stage count, then radix, step and group
// count per stage): for each stage after the first, R - 1 rows of M values
// e^(+j 2 pi s j i / n). An all-zero plan writes nothing.
void AudioVqeVoicOpenfftGenerateTwiddlesFloat32(VLDSU_CPX *twiddles, const int *plan, int n);
// table[i - 1] = (cos(-pi i / (n/2)), sin(-pi i / (n/2))) for i = 1..n/4.
void AudioVqeVoiceOpenfftGenerateSuperTwiddlesFloat32(VLDSU_CPX *table, int n);

// Constant twiddle tables (interleaved re, im). Forward tables hold
// e^(-j 2 pi e / n), backward tables the conjugates; row j of a stage holds
// the exponents e = j x k x s for k < M.
extern const std::array<float, 224> G_R16_X8_LEN_128_FORWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 224> G_R16_X8_LEN_128_BACKWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 224> G_RADI_X16_LE_N128_FORWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 480> G_RADI_X16_LE_N256_FORWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 480> G_RADI_X16_LE_N256_BACKWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 1008> G_RADI_X8_LE_N512_FORWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 1008> G_RADI_X8_LE_N512_BACKWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 2016> G_RADI_X8_LE_N1024_FORWARD_TWIDDLES_FLOA_T32;
extern const std::array<float, 2016> G_RADI_X8_LE_N1024_BACKWARD_TWIDDLES_FLOA_T32;

}  // namespace dodada::voice_proc

#endif
