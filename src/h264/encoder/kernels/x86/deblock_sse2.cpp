// SSE2 deblocking kernels (see deblock_sse2.h). Every lane is one line
// across the edge; the decisions and new values of a lane come from its
// samples before the call, as in the portable forms.
#include "h264/encoder/kernels/x86/deblock_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

#include <cstring>

namespace dodada::h264 {
namespace {

// Reads 8 bytes with no alignment requirement and zeroes the upper half, so a row can start at any
// address.
inline __m128i Load64(const void *p)
{
    return _mm_loadl_epi64(static_cast<const __m128i *>(p));
}

inline void Store64(void *p, __m128i v)
{
    _mm_storel_epi64(static_cast<__m128i *>(p), v);
}

inline __m128i Load128(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

inline void Store128(void *p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}

// SSE2 has no 16-bit absolute value, so this takes the larger of the two signed differences.
// Widened samples are 0..255, so neither subtraction can overflow.
inline __m128i AbsDiff16(__m128i a, __m128i b)
{
    return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a));
}

// Works bit by bit, so each mask lane must be all ones or all zeros, as the compare instructions
// produce. A partial mask would mix bits of both values.
inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// If lo exceeds hi the result is lo. That happens with a negative tc, and those lanes are masked
// off by the callers.
inline __m128i Clamp16(__m128i v, __m128i lo, __m128i hi)
{
    return _mm_max_epi16(_mm_min_epi16(v, hi), lo);
}

// The four tc entries, each spread over four byte lanes.
inline __m128i SpreadTc(const int8_t tc[4])
{
    int v;
    // Copying through an int reads the four bytes without assuming that tc is aligned.
    std::memcpy(&v, tc, 4);
    const __m128i t = _mm_cvtsi32_si128(v);
    const __m128i pairs = _mm_unpacklo_epi8(t, t);
    // Two doublings give the spread: {1, 2, 3, 4} becomes 1 1 2 2 3 3 4 4, then 1 1 1 1 2 2 2 2
    // and so on, one entry for four neighbouring lines.
    return _mm_unpacklo_epi16(pairs, pairs);
}

// Samples of eight lines (16-bit lanes), index i = p_i or q_i.
struct Side {
    __m128i s[4];
};

// The compares are strict, so an alpha or beta of 0 leaves all lanes unfiltered. The result is all
// ones in lanes to be filtered and zero elsewhere, ready for masking or Select.
inline __m128i ActiveMask(const Side &p, const Side &q, __m128i alpha, __m128i beta)
{
    const __m128i a = _mm_cmplt_epi16(AbsDiff16(p.s[0], q.s[0]), alpha);
    const __m128i b = _mm_cmplt_epi16(AbsDiff16(p.s[1], p.s[0]), beta);
    const __m128i c = _mm_cmplt_epi16(AbsDiff16(q.s[1], q.s[0]), beta);
    return _mm_and_si128(a, _mm_and_si128(b, c));
}

// (4 (q0 - p0) + (p1 - q1) + 4) >> 3, clamped to -tc..tc.
inline __m128i NormalDelta(const Side &p, const Side &q, __m128i tc)
{
    const __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q.s[0], p.s[0]), 2), _mm_sub_epi16(p.s[1], q.s[1]));
    // With p1 = 58, p0 = 60, q0 = 70, q1 = 72 the sum is 40 - 14 + 4 = 30, and 30 >> 3 = 3; a tc
    // of 2 then limits it to 2. The shift must be arithmetic because the sum can be negative.
    const __m128i delta = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3);
    return Clamp16(delta, _mm_sub_epi16(_mm_setzero_si128(), tc), tc);
}

void LumaNormal8(Side &p, Side &q, __m128i alpha, __m128i beta, __m128i tc0)
{
    // A negative tc0 switches its four lines off, but 0 does not: the side tests below can still
    // raise the limit to 1 or 2 and let p0 and q0 move.
    const __m128i mask = _mm_and_si128(ActiveMask(p, q, alpha, beta), _mm_cmpgt_epi16(tc0, _mm_set1_epi16(-1)));
    const __m128i ap = _mm_and_si128(mask, _mm_cmplt_epi16(AbsDiff16(p.s[2], p.s[0]), beta));
    const __m128i aq = _mm_and_si128(mask, _mm_cmplt_epi16(AbsDiff16(q.s[2], q.s[0]), beta));
    // A true mask lane is -1, so subtracting ap and aq adds one for each smooth side. With tc0 = 2
    // and both sides smooth, tc is 4.
    const __m128i tc = _mm_sub_epi16(_mm_sub_epi16(tc0, ap), aq);
    const __m128i delta = _mm_and_si128(mask, NormalDelta(p, q, tc));
    // The average rounds up, (p0 + q0 + 1) >> 1, and is taken from the unfiltered samples, so it
    // has to precede the updates below.
    const __m128i avg = _mm_avg_epu16(p.s[0], q.s[0]);
    const __m128i negTc0 = _mm_sub_epi16(_mm_setzero_si128(), tc0);
    // Subtracting p1 after the shift equals subtracting 2 p1 before it. With p2 = 50, avg = 65 and
    // p1 = 58 this gives 57 - 58 = -1. The limit is tc0, not the raised tc used for delta.
    const __m128i dp1 = Clamp16(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(p.s[2], avg), 1), p.s[1]), negTc0, tc0);
    const __m128i dq1 = Clamp16(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(q.s[2], avg), 1), q.s[1]), negTc0, tc0);
    p.s[1] = _mm_add_epi16(p.s[1], _mm_and_si128(ap, dp1));
    q.s[1] = _mm_add_epi16(q.s[1], _mm_and_si128(aq, dq1));
    // The sum may leave 0..255 here, for example 254 + 3 = 257. The saturating pack in
    // FilterHalves brings it back to 255.
    p.s[0] = _mm_add_epi16(p.s[0], delta);
    q.s[0] = _mm_sub_epi16(q.s[0], delta);
}

void ChromaNormal8(Side &p, Side &q, __m128i alpha, __m128i beta, __m128i tc)
{
    // Unlike luma, a tc of 0 also disables the lane, since nothing raises the limit later. p1 and
    // q1 are read for the decision and the delta but stay unchanged.
    const __m128i mask = _mm_and_si128(ActiveMask(p, q, alpha, beta), _mm_cmpgt_epi16(tc, _mm_setzero_si128()));
    const __m128i delta = _mm_and_si128(mask, NormalDelta(p, q, tc));
    p.s[0] = _mm_add_epi16(p.s[0], delta);
    q.s[0] = _mm_sub_epi16(q.s[0], delta);
}

// (2 a1 + a0 + b1 + 2) >> 2: the weak branch of the strong filters.
inline __m128i StrongWeak(__m128i a0, __m128i a1, __m128i b1)
{
    // With a0 = 64, a1 = 60 and b1 = 70 the sum is 120 + 64 + 70 + 2 = 256, giving 64.
    return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a1, a1), a0), _mm_add_epi16(b1, _mm_set1_epi16(2))),
                          2);
}

// One side of the strong luma filter (a = the side filtered, b = the other).
inline void StrongLumaSide(Side &a, const Side &aOld, const Side &bOld, __m128i mask, __m128i strong)
{
    // Inputs come from the saved copies because a is overwritten below. The largest sum is 8 * 255
    // + 4 = 2044, well inside a 16-bit lane.
    const __m128i a0 = aOld.s[0], a1 = aOld.s[1], a2 = aOld.s[2], a3 = aOld.s[3];
    const __m128i b0 = bOld.s[0], b1 = bOld.s[1];
    const __m128i four = _mm_set1_epi16(4);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i a0b0 = _mm_add_epi16(a0, b0);
    // (a2 + 2a1 + 2a0 + 2b0 + b1 + 4) >> 3
    const __m128i s0 = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a2, b1), _mm_slli_epi16(_mm_add_epi16(a1, a0b0), 1)), four), 3);
    // (a2 + a1 + a0 + b0 + 2) >> 2
    const __m128i s1 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(a2, a1), _mm_add_epi16(a0b0, two)), 2);
    // (2a3 + 3a2 + a1 + a0 + b0 + 4) >> 3
    const __m128i s2 = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(a3, a2), 1), a2), _mm_add_epi16(_mm_add_epi16(a1, a0b0), four)),
        3);
    const __m128i weak = StrongWeak(a0, a1, b1);
    const __m128i useStrong = _mm_and_si128(mask, strong);
    // There are three outcomes per lane: unchanged outside mask, the weak value where strong is
    // off, and s0 where both hold. The second and third samples change just in the strong case.
    a.s[0] = Select(mask, Select(strong, s0, weak), a0);
    a.s[1] = Select(useStrong, s1, a1);
    a.s[2] = Select(useStrong, s2, a2);
}

void LumaStrong8(Side &p, Side &q, __m128i alpha, __m128i beta, __m128i smallLimit)
{
    // Both sides are filtered from the same original samples. Without the copies, the call for q
    // would read p values already changed by the call for p.
    const Side pOld = p;
    const Side qOld = q;
    const __m128i mask = ActiveMask(pOld, qOld, alpha, beta);
    // The small step across the edge is a condition shared by both sides, while the flatness test
    // is made per side. One side can therefore get the strong filter and the other the weak one.
    const __m128i small = _mm_cmplt_epi16(AbsDiff16(pOld.s[0], qOld.s[0]), smallLimit);
    const __m128i ap = _mm_and_si128(small, _mm_cmplt_epi16(AbsDiff16(pOld.s[2], pOld.s[0]), beta));
    const __m128i aq = _mm_and_si128(small, _mm_cmplt_epi16(AbsDiff16(qOld.s[2], qOld.s[0]), beta));
    StrongLumaSide(p, pOld, qOld, mask, ap);
    StrongLumaSide(q, qOld, pOld, mask, aq);
}

void ChromaStrong8(Side &p, Side &q, __m128i alpha, __m128i beta)
{
    const __m128i mask = ActiveMask(p, q, alpha, beta);
    // Both results are computed before either is stored. Lanes outside the mask keep their old
    // value through Select.
    const __m128i np0 = StrongWeak(p.s[0], p.s[1], q.s[1]);
    const __m128i nq0 = StrongWeak(q.s[0], q.s[1], p.s[1]);
    p.s[0] = Select(mask, np0, p.s[0]);
    q.s[0] = Select(mask, nq0, q.s[0]);
}

// Byte vectors of up to four samples per side (16 lines), filtered as two
// halves of eight 16-bit lanes. n = samples per side that the filter reads.
struct Edge16 {
    __m128i p[4];
    __m128i q[4];
};

// Calls filter(p, q, half) once per eight lines, so a filter with per-line limits can pick the
// matching lanes. Samples at index n and above are left as loaded in e, which the column stores
// rely on.
template <typename Filter>
inline void FilterHalves(Edge16 &e, int n, Filter filter)
{
    const __m128i zero = _mm_setzero_si128();
    Side pl{}, ph{}, ql{}, qh{};
    for (int i = 0; i < n; i++) {
        pl.s[i] = _mm_unpacklo_epi8(e.p[i], zero);
        ph.s[i] = _mm_unpackhi_epi8(e.p[i], zero);
        ql.s[i] = _mm_unpacklo_epi8(e.q[i], zero);
        qh.s[i] = _mm_unpackhi_epi8(e.q[i], zero);
    }
    filter(pl, ql, 0);
    filter(ph, qh, 1);
    for (int i = 0; i < n; i++) {
        // The pack clips to 0..255 and restores the line order, low half first. Samples the filter
        // did not touch come back with the same bytes.
        e.p[i] = _mm_packus_epi16(pl.s[i], ph.s[i]);
        e.q[i] = _mm_packus_epi16(ql.s[i], qh.s[i]);
    }
}

// tc bytes sign-extended to 16-bit lanes: half 0 lanes 0..7, half 1 8..15.
inline __m128i TcHalf(__m128i tcBytes, int half)
{
    // Doubling each byte puts a copy in the high half of its lane, and the arithmetic shift then
    // extends the sign: -1 becomes 0xFFFF and stays -1, while 3 becomes 0x0303 and ends as 3.
    const __m128i t = half == 0 ? _mm_unpacklo_epi8(tcBytes, tcBytes) : _mm_unpackhi_epi8(tcBytes, tcBytes);
    return _mm_srai_epi16(t, 8);
}

void LumaNormalEdge(Edge16 &e, int alpha, int beta, const int8_t tc[4])
{
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(beta));
    const __m128i tcBytes = SpreadTc(tc);
    // Three samples per side are enough: p2 and q2 feed the smoothness tests and the p1 and q1
    // corrections.
    FilterHalves(e, 3, [&](Side &p, Side &q, int half) { LumaNormal8(p, q, a, b, TcHalf(tcBytes, half)); });
}

void LumaStrongEdge(Edge16 &e, int alpha, int beta)
{
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(beta));
    // The limit for the strong filter grows with alpha: alpha = 40 gives 10 + 2 = 12, so a step of
    // 11 qualifies and 12 does not.
    const __m128i small = _mm_set1_epi16(static_cast<int16_t>((alpha >> 2) + 2));
    FilterHalves(e, 4, [&](Side &p, Side &q, int) { LumaStrong8(p, q, a, b, small); });
}

void ChromaNormalEdge(Edge16 &e, int alpha, int beta, const int8_t tc[4])
{
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(beta));
    const __m128i tcBytes = SpreadTc(tc);
    // Cb and Cr bytes are filtered as independent lanes, so one tc entry covers two chroma
    // positions with both components.
    FilterHalves(e, 2, [&](Side &p, Side &q, int half) { ChromaNormal8(p, q, a, b, TcHalf(tcBytes, half)); });
}

void ChromaStrongEdge(Edge16 &e, int alpha, int beta)
{
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(beta));
    FilterHalves(e, 2, [&](Side &p, Side &q, int) { ChromaStrong8(p, q, a, b); });
}

// A horizontal edge: n rows on each side, 16 bytes along it.
inline void LoadRows(Edge16 &e, const uint8_t *pix, int pitch, int n)
{
    for (int i = 0; i < n; i++) {
        // pix addresses the first row on the q side, so p0 is the row just above it and higher
        // indices move away from the edge.
        e.p[i] = Load128(pix - (i + 1) * pitch);
        e.q[i] = Load128(pix + i * pitch);
    }
}

// n may be smaller than the count loaded, so that rows which were just read as filter input are
// not written.
inline void StoreRows(const Edge16 &e, uint8_t *pix, int pitch, int n)
{
    for (int i = 0; i < n; i++) {
        Store128(pix - (i + 1) * pitch, e.p[i]);
        Store128(pix + i * pitch, e.q[i]);
    }
}

// A luma vertical edge: 16 rows of p3..q3 (8 bytes from pix - 4) transposed
// into eight column vectors and back.
void LoadColumns16x8(Edge16 &e, const uint8_t *pix, int pitch)
{
    __m128i a[8];
    for (int i = 0; i < 8; i++) {
        // Each of the interleave steps doubles the run of rows held per column: 2 rows here, then
        // 4, 8 and finally 16.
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
        // Columns run from left to right as p3 p2 p1 p0 q0 q1 q2 q3, so the p side is reversed to
        // make index 0 the sample next to the edge.
        e.p[i] = col[3 - i];
        e.q[i] = col[4 + i];
    }
}

void StoreColumns16x8(const Edge16 &e, uint8_t *pix, int pitch)
{
    // All eight columns are written back, so e must hold all four samples per side, including
    // those the filter did not use. LoadColumns16x8 fills them.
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
            // Each vector holds two finished rows, the second in its upper half. For h = 1 and j =
            // 2 these are rows 12 and 13.
            uint8_t *row = pix - 4 + (8 * h + 2 * j) * pitch;
            Store64(row, rows[j]);
            Store64(row + pitch, _mm_srli_si128(rows[j], 8));
        }
    }
}

// A chroma vertical edge: 8 rows of (Cb, Cr) pairs p1, p0, q0, q1 (8 bytes
// from pix - 4), transposed in 16-bit units into four vectors whose byte
// 2 row + c is component c of that row.
void LoadColumnsChroma(Edge16 &e, const uint8_t *pix, int pitch)
{
    __m128i a[4];
    for (int i = 0; i < 4; i++) {
        // Interleaving 16-bit units instead of bytes keeps each Cb, Cr pair together, so the
        // filter sees both components of a row as neighbouring lanes.
        a[i] = _mm_unpacklo_epi16(Load64(pix - 4 + (2 * i) * pitch), Load64(pix - 4 + (2 * i + 1) * pitch));
    }
    const __m128i lo01 = _mm_unpacklo_epi32(a[0], a[1]);  // units 0, 1 of rows 0..3
    const __m128i hi01 = _mm_unpackhi_epi32(a[0], a[1]);  // units 2, 3 of rows 0..3
    const __m128i lo23 = _mm_unpacklo_epi32(a[2], a[3]);
    const __m128i hi23 = _mm_unpackhi_epi32(a[2], a[3]);
    // The leftmost pair is p1, which is why index 1 comes from the low half and index 0 from the
    // high half.
    e.p[1] = _mm_unpacklo_epi64(lo01, lo23);
    e.p[0] = _mm_unpackhi_epi64(lo01, lo23);
    e.q[0] = _mm_unpacklo_epi64(hi01, hi23);
    e.q[1] = _mm_unpackhi_epi64(hi01, hi23);
}

void StoreColumnsChroma(const Edge16 &e, uint8_t *pix, int pitch)
{
    const __m128i pLo = _mm_unpacklo_epi16(e.p[1], e.p[0]);  // rows 0..3: p1, p0
    const __m128i pHi = _mm_unpackhi_epi16(e.p[1], e.p[0]);  // rows 4..7
    const __m128i qLo = _mm_unpacklo_epi16(e.q[0], e.q[1]);
    const __m128i qHi = _mm_unpackhi_epi16(e.q[0], e.q[1]);
    // Joining the p pairs with the q pairs in 32-bit units rebuilds whole rows in memory order p1,
    // p0, q0, q1, with rows 2j and 2j + 1 in vector j.
    const __m128i rows[4] = {_mm_unpacklo_epi32(pLo, qLo), _mm_unpackhi_epi32(pLo, qLo), _mm_unpacklo_epi32(pHi, qHi),
                             _mm_unpackhi_epi32(pHi, qHi)};
    for (int j = 0; j < 4; j++) {
        uint8_t *row = pix - 4 + 2 * j * pitch;
        Store64(row, rows[j]);
        Store64(row + pitch, _mm_srli_si128(rows[j], 8));
    }
}

inline bool AllNegative(const int8_t tc[4])
{
    // The sign bit survives the AND just when all four entries have it: {-1, -1, -1, 0} gives 0,
    // so the edge is still processed and the negative entries are masked per lane in LumaNormal8.
    return (tc[0] & tc[1] & tc[2] & tc[3]) < 0;
}

// The chroma early exit also covers 0, matching the mask in ChromaNormal8, where such lanes never
// change.
inline bool NoneAbove0(const int8_t tc[4])
{
    return tc[0] <= 0 && tc[1] <= 0 && tc[2] <= 0 && tc[3] <= 0;
}

}  // namespace

void vlenc_deblock_v_luma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (AllNegative(tc)) {
        return;
    }
    Edge16 e{};
    LoadRows(e, pix, pitch, 3);
    LumaNormalEdge(e, alpha, beta, tc);
    // Three rows per side are read but two are written, because the normal filter changes at most
    // p1, p0, q0 and q1.
    StoreRows(e, pix, pitch, 2);
}

// pix is the first column right of the edge. Columns pix - 4 to pix + 3 of 16 rows are read and
// rewritten, the outermost ones with their old values.
void vlenc_deblock_h_luma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (AllNegative(tc)) {
        return;
    }
    Edge16 e{};
    LoadColumns16x8(e, pix, pitch);
    LumaNormalEdge(e, alpha, beta, tc);
    StoreColumns16x8(e, pix, pitch);
}

void vlenc_deblock_v_luma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    Edge16 e{};
    LoadRows(e, pix, pitch, 4);
    LumaStrongEdge(e, alpha, beta);
    // The fourth row on each side is an input to the new p2 and q2 and is never modified, so it is
    // not stored.
    StoreRows(e, pix, pitch, 3);
}

void vlenc_deblock_h_luma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    Edge16 e{};
    LoadColumns16x8(e, pix, pitch);
    LumaStrongEdge(e, alpha, beta);
    StoreColumns16x8(e, pix, pitch);
}

// Covers 16 bytes along the edge, reading two rows per side and writing back the nearest one.
void vlenc_deblock_v_chroma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoneAbove0(tc)) {
        return;
    }
    Edge16 e{};
    LoadRows(e, pix, pitch, 2);
    ChromaNormalEdge(e, alpha, beta, tc);
    StoreRows(e, pix, pitch, 1);
}

// Works on 8 rows of 8 bytes around pix. p1 and q1 are rewritten unchanged along with p0 and q0,
// because the transpose stores whole rows.
void vlenc_deblock_h_chroma_sse2(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    if (NoneAbove0(tc)) {
        return;
    }
    Edge16 e{};
    LoadColumnsChroma(e, pix, pitch);
    ChromaNormalEdge(e, alpha, beta, tc);
    StoreColumnsChroma(e, pix, pitch);
}

// The intra forms take no tc, so there is no early exit; alpha and beta alone decide which lanes
// change.
void vlenc_deblock_v_chroma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    Edge16 e{};
    LoadRows(e, pix, pitch, 2);
    ChromaStrongEdge(e, alpha, beta);
    StoreRows(e, pix, pitch, 1);
}

void vlenc_deblock_h_chroma_intra_sse2(uint8_t *pix, int pitch, int alpha, int beta)
{
    Edge16 e{};
    LoadColumnsChroma(e, pix, pitch);
    ChromaStrongEdge(e, alpha, beta);
    StoreColumnsChroma(e, pix, pitch);
}

}  // namespace dodada::h264

#endif
