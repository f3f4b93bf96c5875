// The parts of the x86 deblocking kernels that every vector width shares:
// the 16 lines of an edge as byte vectors (rows of a horizontal edge, or
// the columns of a luma or interleaved chroma vertical edge transposed
// through registers), and the early exits of the filters.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_DEBLOCK_X86_EDGE_H
#define DODADA_H264_ENCODER_KERNELS_X86_DEBLOCK_X86_EDGE_H

#include "h264/common/kernel_common.h"

#include <cstdint>
#include <cstring>

#if DODADA_H264_HAVE_SSE2

#include "h264/common/x86/sse2_memory.h"

#include <emmintrin.h>

namespace dodada::h264::deblock_x86 {

using sse2_memory::Load128;
using sse2_memory::Load64;
using sse2_memory::Store128;
using sse2_memory::Store64;

// The four tc entries, each spread over four byte lanes.
inline __m128i SpreadTc(const int8_t tc[4])
{
    int v;
    std::memcpy(&v, tc, 4);
    const __m128i t = _mm_cvtsi32_si128(v);
    const __m128i pairs = _mm_unpacklo_epi8(t, t);
    return _mm_unpacklo_epi16(pairs, pairs);
}

// Byte vectors of up to four samples per side (16 lines).
struct Edge16 {
    __m128i p[4];
    __m128i q[4];
};

// A horizontal edge: n rows on each side, 16 bytes along it.
inline void LoadRows(Edge16 &e, const uint8_t *pix, int pitch, int n)
{
    for (int i = 0; i < n; i++) {
        e.p[i] = Load128(pix - (i + 1) * pitch);
        e.q[i] = Load128(pix + i * pitch);
    }
}

inline void StoreRows(const Edge16 &e, uint8_t *pix, int pitch, int n)
{
    for (int i = 0; i < n; i++) {
        Store128(pix - (i + 1) * pitch, e.p[i]);
        Store128(pix + i * pitch, e.q[i]);
    }
}

// A luma vertical edge: 16 rows of p3..q3 (8 bytes from pix - 4) transposed
// into eight column vectors and back.
inline void LoadColumns16x8(Edge16 &e, const uint8_t *pix, int pitch)
{
    __m128i a[8];
    for (int i = 0; i < 8; i++) {
        a[i] = _mm_unpacklo_epi8(Load64(pix - 4 + (2 * i) * pitch), Load64(pix - 4 + (2 * i + 1) * pitch));
    }
    __m128i b[8];  // b[2g] bytes 0..3, b[2g+1] bytes 4..7 of rows 4g..4g+3
    for (int g = 0; g < 4; g++) {
        b[2 * g] = _mm_unpacklo_epi16(a[2 * g], a[2 * g + 1]);
        b[2 * g + 1] = _mm_unpackhi_epi16(a[2 * g], a[2 * g + 1]);
    }
    __m128i c[8];  // c[h * 4 + k]: rows 8h..8h+7, bytes 2k and 2k + 1
    for (int h = 0; h < 2; h++) {
        c[4 * h] = _mm_unpacklo_epi32(b[4 * h], b[4 * h + 2]);
        c[4 * h + 1] = _mm_unpackhi_epi32(b[4 * h], b[4 * h + 2]);
        c[4 * h + 2] = _mm_unpacklo_epi32(b[4 * h + 1], b[4 * h + 3]);
        c[4 * h + 3] = _mm_unpackhi_epi32(b[4 * h + 1], b[4 * h + 3]);
    }
    __m128i col[8];
    for (int k = 0; k < 4; k++) {
        col[2 * k] = _mm_unpacklo_epi64(c[k], c[4 + k]);
        col[2 * k + 1] = _mm_unpackhi_epi64(c[k], c[4 + k]);
    }
    for (int i = 0; i < 4; i++) {
        e.p[i] = col[3 - i];
        e.q[i] = col[4 + i];
    }
}

inline void StoreColumns16x8(const Edge16 &e, uint8_t *pix, int pitch)
{
    __m128i col[8];
    for (int i = 0; i < 4; i++) {
        col[3 - i] = e.p[i];
        col[4 + i] = e.q[i];
    }
    __m128i a[8];  // a[2k]: rows 0..7 of columns 2k, 2k+1; a[2k+1]: rows 8..15
    for (int k = 0; k < 4; k++) {
        a[2 * k] = _mm_unpacklo_epi8(col[2 * k], col[2 * k + 1]);
        a[2 * k + 1] = _mm_unpackhi_epi8(col[2 * k], col[2 * k + 1]);
    }
    for (int h = 0; h < 2; h++) {
        // Columns 0..3 and 4..7 of rows 8h..8h+7, four rows per vector.
        const __m128i l0 = _mm_unpacklo_epi16(a[h], a[2 + h]);
        const __m128i l1 = _mm_unpackhi_epi16(a[h], a[2 + h]);
        const __m128i r0 = _mm_unpacklo_epi16(a[4 + h], a[6 + h]);
        const __m128i r1 = _mm_unpackhi_epi16(a[4 + h], a[6 + h]);
        const __m128i rows[4] = {_mm_unpacklo_epi32(l0, r0), _mm_unpackhi_epi32(l0, r0), _mm_unpacklo_epi32(l1, r1),
                                 _mm_unpackhi_epi32(l1, r1)};
        for (int j = 0; j < 4; j++) {
            uint8_t *row = pix - 4 + (8 * h + 2 * j) * pitch;
            Store64(row, rows[j]);
            Store64(row + pitch, _mm_srli_si128(rows[j], 8));
        }
    }
}

// A chroma vertical edge: 8 rows of (Cb, Cr) pairs p1, p0, q0, q1 (8 bytes
// from pix - 4), transposed in 16-bit units into four vectors whose byte
// 2 row + c is component c of that row.
inline void LoadColumnsChroma(Edge16 &e, const uint8_t *pix, int pitch)
{
    __m128i a[4];
    for (int i = 0; i < 4; i++) {
        a[i] = _mm_unpacklo_epi16(Load64(pix - 4 + (2 * i) * pitch), Load64(pix - 4 + (2 * i + 1) * pitch));
    }
    const __m128i lo01 = _mm_unpacklo_epi32(a[0], a[1]);  // units 0, 1 of rows 0..3
    const __m128i hi01 = _mm_unpackhi_epi32(a[0], a[1]);  // units 2, 3 of rows 0..3
    const __m128i lo23 = _mm_unpacklo_epi32(a[2], a[3]);
    const __m128i hi23 = _mm_unpackhi_epi32(a[2], a[3]);
    e.p[1] = _mm_unpacklo_epi64(lo01, lo23);
    e.p[0] = _mm_unpackhi_epi64(lo01, lo23);
    e.q[0] = _mm_unpacklo_epi64(hi01, hi23);
    e.q[1] = _mm_unpackhi_epi64(hi01, hi23);
}

inline void StoreColumnsChroma(const Edge16 &e, uint8_t *pix, int pitch)
{
    const __m128i pLo = _mm_unpacklo_epi16(e.p[1], e.p[0]);  // rows 0..3: p1, p0
    const __m128i pHi = _mm_unpackhi_epi16(e.p[1], e.p[0]);  // rows 4..7
    const __m128i qLo = _mm_unpacklo_epi16(e.q[0], e.q[1]);
    const __m128i qHi = _mm_unpackhi_epi16(e.q[0], e.q[1]);
    const __m128i rows[4] = {_mm_unpacklo_epi32(pLo, qLo), _mm_unpackhi_epi32(pLo, qLo), _mm_unpacklo_epi32(pHi, qHi),
                             _mm_unpackhi_epi32(pHi, qHi)};
    for (int j = 0; j < 4; j++) {
        uint8_t *row = pix - 4 + 2 * j * pitch;
        Store64(row, rows[j]);
        Store64(row + pitch, _mm_srli_si128(rows[j], 8));
    }
}

// Nothing to filter: a zero threshold passes no line, and tc entries can
// switch every group off.
inline bool NoThresholds(int alpha, int beta)
{
    return alpha <= 0 || beta <= 0;
}

inline bool AllNegative(const int8_t tc[4])
{
    return (tc[0] & tc[1] & tc[2] & tc[3]) < 0;
}

inline bool NoneAbove0(const int8_t tc[4])
{
    return tc[0] <= 0 && tc[1] <= 0 && tc[2] <= 0 && tc[3] <= 0;
}

}  // namespace dodada::h264::deblock_x86

#endif
#endif
