// The butterflies of the H.264 4x4 and 8x8 transforms (forward, inverse,
// and the 4-point Hadamard) across SSE2 vectors whose lanes are independent
// lines, written once for 16- and 32-bit lanes: the encoder's SSE2
// transforms and the decoder's 16-bit-lane 4x4 add take them.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_DCT_SSE2_BUTTERFLIES_H
#define DODADA_H264_ENCODER_KERNELS_X86_DCT_SSE2_BUTTERFLIES_H

#include "h264/common/kernel_common.h"

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

namespace dodada::h264::dct_sse2 {

// Lane operations of one width, so that one butterfly serves 16- and 32-bit
// lanes.
struct Lanes16 {
    // Addition wraps modulo 2^16 rather than saturating, so a caller must bound its inputs: 30000
    // + 10000 would give -25536.
    static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
    static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
    // N is a template argument because the shift intrinsic wants a compile-time count. The sign is
    // shifted in, so results round toward minus infinity: -3 shifted by 1 is -2, not -1.
    template <int N>
    static __m128i Sra(__m128i a)
    {
        return _mm_srai_epi16(a, N);
    }
};

// Has the same member names as Lanes16, which is all the butterflies require of L. Input must
// already be widened to four 32-bit lanes per vector.
struct Lanes32 {
    static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
    static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
    template <int N>
    static __m128i Sra(__m128i a)
    {
        return _mm_srai_epi32(a, N);
    }
};

// The forward 4x4 butterfly across four vectors.
template <typename L>
inline void Fdct4(__m128i x0, __m128i x1, __m128i x2, __m128i x3, __m128i out[4])
{
    const __m128i s03 = L::Add(x0, x3);
    const __m128i r03 = L::Sub(x0, x3);
    const __m128i s12 = L::Add(x1, x2);
    const __m128i r12 = L::Sub(x1, x2);
    out[0] = L::Add(s03, s12);
    // Doubling is done by addition, so L needs no left shift. Inputs 1, 2, 3, 4 give r03 = -3 and
    // r12 = -1, hence outputs 10, -7, 0, -1. One pass grows magnitudes at most 6 times, so two
    // passes over residuals up to 255 stay within 9180.
    out[1] = L::Add(L::Add(r03, r03), r12);
    out[2] = L::Sub(s03, s12);
    out[3] = L::Sub(r03, L::Add(r12, r12));
}

// The inverse 4-point butterfly, without final rounding or scaling, which is left to the caller.
// The halvings drop a bit, so the order of row and column passes matters: an input of 1 in d1
// gives 1, 0, 0, -1, while -1 gives -1, -1, 1, 1.
template <typename L>
inline void Idct4(__m128i d0, __m128i d1, __m128i d2, __m128i d3, __m128i out[4])
{
    const __m128i e0 = L::Add(d0, d2);
    const __m128i e1 = L::Sub(d0, d2);
    const __m128i e2 = L::Sub(L::template Sra<1>(d1), d3);
    const __m128i e3 = L::Add(d1, L::template Sra<1>(d3));
    out[0] = L::Add(e0, e3);
    out[1] = L::Add(e1, e2);
    out[2] = L::Sub(e1, e2);
    out[3] = L::Sub(e0, e3);
}

// Outputs run by rising number of sign changes: ++++, ++--, +--+, +-+-. That matrix is symmetric,
// so the same function serves both directions; applying it twice returns 4 times the input, and
// scaling is left to the caller.
template <typename L>
inline void Hadamard4(__m128i x0, __m128i x1, __m128i x2, __m128i x3, __m128i out[4])
{
    const __m128i s01 = L::Add(x0, x1);
    const __m128i d01 = L::Sub(x0, x1);
    const __m128i s23 = L::Add(x2, x3);
    const __m128i d23 = L::Sub(x2, x3);
    out[0] = L::Add(s01, s23);
    out[1] = L::Sub(s01, s23);
    out[2] = L::Sub(d01, d23);
    out[3] = L::Add(d01, d23);
}

// Sums of mirrored inputs feed the even outputs and differences the odd ones. All of x is read
// before y is written, so both may be the same array.
template <typename L>
inline void Fdct8(const __m128i x[8], __m128i y[8])
{
    const __m128i s07 = L::Add(x[0], x[7]);
    const __m128i s16 = L::Add(x[1], x[6]);
    const __m128i s25 = L::Add(x[2], x[5]);
    const __m128i s34 = L::Add(x[3], x[4]);
    const __m128i r07 = L::Sub(x[0], x[7]);
    const __m128i r16 = L::Sub(x[1], x[6]);
    const __m128i r25 = L::Sub(x[2], x[5]);
    const __m128i r34 = L::Sub(x[3], x[4]);
    const __m128i a0 = L::Add(s07, s34);
    const __m128i a1 = L::Add(s16, s25);
    const __m128i a2 = L::Sub(s07, s34);
    const __m128i a3 = L::Sub(s16, s25);
    // r07 + (r07 >> 1) is 1.5 times r07 rounded down: 3 gives 4, -3 gives -5.
    const __m128i a4 = L::Add(L::Add(r16, r25), L::Add(r07, L::template Sra<1>(r07)));
    const __m128i a5 = L::Sub(L::Sub(r07, r34), L::Add(r25, L::template Sra<1>(r25)));
    const __m128i a6 = L::Sub(L::Add(r07, r34), L::Add(r16, L::template Sra<1>(r16)));
    const __m128i a7 = L::Add(L::Sub(r16, r25), L::Add(r34, L::template Sra<1>(r34)));
    y[0] = L::Add(a0, a1);
    y[1] = L::Add(a4, L::template Sra<2>(a7));
    y[2] = L::Add(a2, L::template Sra<1>(a3));
    y[3] = L::Add(a5, L::template Sra<2>(a6));
    y[4] = L::Sub(a0, a1);
    y[5] = L::Sub(a6, L::template Sra<2>(a5));
    y[6] = L::Sub(L::template Sra<1>(a2), a3);
    y[7] = L::Sub(L::template Sra<2>(a4), a7);
}

// The inverse 8-point butterfly, also usable in place and also unscaled. A lone d[0] of 64 yields
// 64 in all eight outputs.
template <typename L>
inline void Idct8(const __m128i d[8], __m128i g[8])
{
    const __m128i e0 = L::Add(d[0], d[4]);
    // Subtract d[7] and its half separately: for d[7] = 1 this gives -1, whereas (-3 * d[7]) >> 1
    // would give -2.
    const __m128i e1 = L::Sub(L::Sub(L::Sub(d[5], d[3]), d[7]), L::template Sra<1>(d[7]));
    const __m128i e2 = L::Sub(d[0], d[4]);
    const __m128i e3 = L::Sub(L::Sub(L::Add(d[1], d[7]), d[3]), L::template Sra<1>(d[3]));
    const __m128i e4 = L::Sub(L::template Sra<1>(d[2]), d[6]);
    const __m128i e5 = L::Add(L::Add(L::Sub(d[7], d[1]), d[5]), L::template Sra<1>(d[5]));
    const __m128i e6 = L::Add(d[2], L::template Sra<1>(d[6]));
    const __m128i e7 = L::Add(L::Add(L::Add(d[3], d[5]), d[1]), L::template Sra<1>(d[1]));
    const __m128i f0 = L::Add(e0, e6);
    const __m128i f1 = L::Add(e1, L::template Sra<2>(e7));
    const __m128i f2 = L::Add(e2, e4);
    const __m128i f3 = L::Add(e3, L::template Sra<2>(e5));
    const __m128i f4 = L::Sub(e2, e4);
    const __m128i f5 = L::Sub(L::template Sra<2>(e3), e5);
    const __m128i f6 = L::Sub(e0, e6);
    const __m128i f7 = L::Sub(e7, L::template Sra<2>(e1));
    // Each even term pairs with one odd term, added for g[k] and subtracted for g[7 - k]. A lone
    // d[1] of 4 gives f7, f5, f3, f1 = 6, 5, 3, 1, so g is 6, 5, 3, 1, -1, -3, -5, -6.
    g[0] = L::Add(f0, f7);
    g[1] = L::Add(f2, f5);
    g[2] = L::Add(f4, f3);
    g[3] = L::Add(f6, f1);
    g[4] = L::Sub(f6, f1);
    g[5] = L::Sub(f4, f3);
    g[6] = L::Sub(f2, f5);
    g[7] = L::Sub(f0, f7);
}

}  // namespace dodada::h264::dct_sse2

#endif
#endif
