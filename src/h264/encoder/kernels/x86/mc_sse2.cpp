// SSE2 averaging, copy, interpolation and layout kernels (see mc_sse2.h).
// Row tails narrower than a vector are done sample by sample, so that no
// form writes or reads beyond what its portable form does.
#include "h264/encoder/kernels/x86/mc_sse2.h"

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

namespace dodada::h264 {
namespace {

// Blends, copies, filters and rearranges 8-bit pixels in vectors of sixteen or eight. The exported
// kernels loop over rows and call small helpers: Load16 and Store16 move 16, 8 or at most 4 bytes,
// so narrow blocks touch only their own bytes. Arithmetic runs in 16-bit lanes, or in 32-bit ones
// where products could overflow, and unsigned saturating packs narrow the results and do the
// clipping. Loads and stores are the unaligned kind, so pointers need no alignment. No kernel
// keeps state between calls; the half-sample filter works in a scratch row given by its caller.
inline __m128i Load16(const void *p, int bytes)
{
    if (bytes == 16) {
        return _mm_loadu_si128(static_cast<const __m128i *>(p));
    }
    if (bytes == 8) {
        return _mm_loadl_epi64(static_cast<const __m128i *>(p));
    }
    // The zero start defines the bytes that a short copy leaves unset. The count must not exceed
    // the four bytes of v.
    int v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return _mm_cvtsi32_si128(v);
}

// Counterpart of Load16: only the low bytes of v are written, so callers may leave anything in the
// upper lanes.
inline void Store16(void *p, __m128i v, int bytes)
{
    if (bytes == 16) {
        _mm_storeu_si128(static_cast<__m128i *>(p), v);
    } else if (bytes == 8) {
        _mm_storel_epi64(static_cast<__m128i *>(p), v);
    } else {
        const int x = _mm_cvtsi128_si32(v);
        std::memcpy(p, &x, static_cast<size_t>(bytes));
    }
}

// (a w + b (64 - w) + 32) >> 6 of eight pixels in 32-bit products, then
// saturated to 0..255 (the portable clip).
inline __m128i WeightHalf(__m128i a, __m128i b, __m128i weights)
{
    // Half of the divisor 64, so the shift rounds to nearest.
    const __m128i round = _mm_set1_epi32(32);
    // Interleaving puts each a beside its b, and the multiply-add gives a w + b (64 - w) in one
    // 32-bit lane. With a = 100, b = 50 and w = 20 that is 2000 + 2200 = 4200, and (4200 + 32) >>
    // 6 = 66. The shift is arithmetic because a weight outside 0..64 can make the sum negative.
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), round), 6);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), round), 6);
    // This narrows to signed 16 bits only; the clip to 0..255 happens in the unsigned pack in
    // WAvg.
    return _mm_packs_epi32(lo, hi);
}

template <int W, int H>
void WAvg(uint8_t *dst, int ds, const uint8_t *a, int sa, const uint8_t *b, int sb, int weight)
{
    // Equal weights reduce to (a + b + 1) >> 1, which is what the byte average computes. For 10
    // and 13 the general formula gives (320 + 416 + 32) >> 6 = 12, and (10 + 13 + 1) >> 1 is 12
    // too.
    if (weight == 32) {
        for (int y = 0; y < H; y++) {
            Store16(dst + y * ds, _mm_avg_epu8(Load16(a + y * sa, W), Load16(b + y * sb, W)), W);
        }
        return;
    }
    // Weight pairs (w, 64 - w) for the multiply-add.
    const __m128i weights = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(64 - weight) << 16) |
                                                            static_cast<uint16_t>(weight)));
    // Interleaving with zero widens the bytes to unsigned 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < H; y++) {
        const __m128i va = Load16(a + y * sa, W);
        const __m128i vb = Load16(b + y * sb, W);
        const __m128i lo = WeightHalf(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), weights);
        // Blocks 8 or 4 wide have all their pixels in the low half. Passing lo twice merely fills
        // the upper bytes, which Store16 does not write for these widths.
        const __m128i hi = W == 16 ? WeightHalf(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), weights) : lo;
        Store16(dst + y * ds, _mm_packus_epi16(lo, hi), W);
    }
}

// Two rows a step (an odd height's first row alone), the pointers moved
// instead of each row's address multiplied out.
template <int W>
void CopyRows(uint8_t *dst, int ds, const uint8_t *src, int ss, int height)
{
    // Strides are widened so that the doubled steps below are computed at pointer width.
    const std::ptrdiff_t d = ds;
    const std::ptrdiff_t s = ss;
    // Taking the odd row first leaves an even count for the loop: a height of 5 copies one row and
    // then two pairs. Height 0 copies nothing.
    if ((height & 1) != 0) {
        Store16(dst, Load16(src, W), W);
        src += s;
        dst += d;
        height--;
    }
    for (; height > 0; height -= 2) {
        const __m128i r0 = Load16(src, W);
        const __m128i r1 = Load16(src + s, W);
        Store16(dst, r0, W);
        Store16(dst + d, r1, W);
        src += 2 * s;
        dst += 2 * d;
    }
}

// Keeps the low byte of each 16-bit lane, which on little-endian x86 is the byte at the even
// address.
const __m128i kEvenBytes = _mm_set1_epi16(0x00FF);

// Even and odd bytes of 32 interleaved bytes as two vectors of 16.
inline void SplitPairs(__m128i first, __m128i second, __m128i &even, __m128i &odd)
{
    // The mask is needed because the pack reads its lanes as signed: bytes 0x50, 0xC8 form the
    // lane 0xC850, which is negative and would saturate to 0. Masked to 0x0050 it packs exactly,
    // and the logical shift for the odd bytes leaves 0x00C8.
    even = _mm_packus_epi16(_mm_and_si128(first, kEvenBytes), _mm_and_si128(second, kEvenBytes));
    odd = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
}

// Splits rows of eight interleaved pairs. Each row reads 16 bytes and writes eight even bytes at
// dst and eight odd bytes crOffset further on, so both planes share one stride.
void LoadDeinterleave(uint8_t *dst, int dstStride, int crOffset, const uint8_t *src, int srcStride, int height)
{
    for (int y = 0; y < height; y++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + y * srcStride));
        __m128i even;
        __m128i odd;
        // With zero as the second vector, the eight wanted bytes land in the low half of each
        // result, ready for the 8-byte stores.
        SplitPairs(v, _mm_setzero_si128(), even, odd);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + y * dstStride), even);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + y * dstStride + crOffset), odd);
    }
}

// Eight 16-bit lanes of the chroma interpolation:
// (wTL TL + wTR TR + wBL BL + wBR BR + 32) >> 6 (the weights sum to 64, so
// every sum fits in 16 bits).
inline __m128i ChromaTaps(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i w0, __m128i w1, __m128i w2,
                          __m128i w3)
{
    // The largest rounded sum is 64 * 255 + 32 = 16352, so keeping the low 16 bits of each product
    // loses nothing.
    __m128i s = _mm_add_epi16(_mm_mullo_epi16(tl, w0), _mm_mullo_epi16(tr, w1));
    s = _mm_add_epi16(s, _mm_add_epi16(_mm_mullo_epi16(bl, w2), _mm_mullo_epi16(br, w3)));
    return _mm_srli_epi16(_mm_add_epi16(s, _mm_set1_epi16(32)), 6);
}

}  // namespace

// Defines one exported function per block size, each passing its arguments to a WAvg instance with
// both dimensions fixed at compile time.
#define DODADA_H264_DEFINE_AVG_SSE2(W, H)                                                                          \
    void vlenc_pixel_avg_##W##x##H##_sse2(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, \
                                          int strideB, int weight)                                               \
    {                                                                                                            \
        WAvg<W, H>(dst, dstStride, a, strideA, b, strideB, weight);                                              \
    }
DODADA_H264_AVG_SIZES_SSE2(DODADA_H264_DEFINE_AVG_SSE2)
#undef DODADA_H264_DEFINE_AVG_SSE2

void vlenc_mc_copy_w16_sse2(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height)
{
    CopyRows<16>(dst, dstStride, src, srcStride, height);
}

void vlenc_mc_copy_w8_sse2(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height)
{
    CopyRows<8>(dst, dstStride, src, srcStride, height);
}

// Four bytes a row travel through an int in Load16 and Store16, so nothing past the fourth byte is
// read or written.
void vlenc_mc_copy_w4_sse2(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height)
{
    CopyRows<4>(dst, dstStride, src, srcStride, height);
}

// Bilinear chroma prediction at eighth-sample positions. The source holds interleaved Cb, Cr pairs
// and the result goes to two separate planes with a common stride. For each row the four
// neighbours are weighted with both components together, then split. It reads one extra pair to
// the right and one extra row below, even when the fraction is zero.
void vlenc_mc_chroma_sse2(uint8_t *dstCb, uint8_t *dstCr, int dstStride, const uint8_t *src, int srcStride, int mvx,
                          int mvy, int width, int height)
{
    // Load16 handles rows of 16 or 8 interleaved bytes here, so other widths go to the portable
    // form.
    if (width != 8 && width != 4) {
        McChroma(dstCb, dstCr, dstStride, src, srcStride, mvx, mvy, width, height);
        return;
    }
    // The mask and the arithmetic shift below split negative vectors consistently: -3 gives
    // fraction 5 and whole step -1, and -8 + 5 = -3.
    const int dx = mvx & 7;
    const int dy = mvy & 7;
    // The weights always add up to 64. For dx = 3 and dy = 2 they are 30, 18, 10 and 6.
    const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>((8 - dx) * (8 - dy)));
    const __m128i w1 = _mm_set1_epi16(static_cast<int16_t>(dx * (8 - dy)));
    const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>((8 - dx) * dy));
    const __m128i w3 = _mm_set1_epi16(static_cast<int16_t>(dx * dy));
    const __m128i zero = _mm_setzero_si128();
    // The horizontal step is doubled because one chroma position takes two bytes.
    src += (mvy >> 3) * srcStride + (mvx >> 3) * 2;
    const int bytes = 2 * width;  // interleaved Cb, Cr of one row
    for (int y = 0; y < height; y++) {
        const uint8_t *row = src + y * srcStride;
        const uint8_t *next = row + srcStride;
        const __m128i tl = Load16(row, bytes);
        // Two bytes on is the next sample of the same component, so Cb is blended with Cb and Cr
        // with Cr.
        const __m128i tr = Load16(row + 2, bytes);
        const __m128i bl = Load16(next, bytes);
        const __m128i br = Load16(next + 2, bytes);
        const __m128i lo = ChromaTaps(_mm_unpacklo_epi8(tl, zero), _mm_unpacklo_epi8(tr, zero),
                                      _mm_unpacklo_epi8(bl, zero), _mm_unpacklo_epi8(br, zero), w0, w1, w2, w3);
        const __m128i hi = ChromaTaps(_mm_unpackhi_epi8(tl, zero), _mm_unpackhi_epi8(tr, zero),
                                      _mm_unpackhi_epi8(bl, zero), _mm_unpackhi_epi8(br, zero), w0, w1, w2, w3);
        // lo and hi hold Cb, Cr pairs as 16-bit lanes.
        __m128i cb;
        __m128i cr;
        // Each half is packed with zeros before the split, so cb and cr get four samples at byte 0
        // and four at byte 8, with zeros after each group.
        SplitPairs(_mm_packus_epi16(lo, zero), _mm_packus_epi16(hi, zero), cb, cr);
        if (width == 8) {
            // cb = [Cb 0..3 | Cb 4..7] spread as [lo 4 | 0 4 | hi 4 | 0 4].
            cb = _mm_unpacklo_epi32(cb, _mm_srli_si128(cb, 8));
            cr = _mm_unpacklo_epi32(cr, _mm_srli_si128(cr, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dstCb + y * dstStride), cb);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dstCr + y * dstStride), cr);
        } else {
            // At width 4 only eight bytes were loaded, so all four samples are in the lowest 32
            // bits and hi came from zeros.
            const int b = _mm_cvtsi128_si32(cb);
            const int r = _mm_cvtsi128_si32(cr);
            std::memcpy(dstCb + y * dstStride, &b, 4);
            std::memcpy(dstCr + y * dstStride, &r, 4);
        }
    }
}

namespace {

inline __m128i Widen8(const uint8_t *p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

// The six taps over 16-bit lanes: (a + f) - 5 (b + e) + 20 (c + d); exact in
// 16 bits for 8-bit samples (-2550..10710).
inline __m128i Taps16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f)
{
    // Shifts replace the multiplications: 5 is 4 + 1 and 20 is 16 + 4. The taps sum to 32, so a
    // flat area of 100 gives 3200, and (3200 + 16) >> 5 returns 100.
    const __m128i ce = _mm_add_epi16(c, d);
    const __m128i be = _mm_add_epi16(b, e);
    const __m128i af = _mm_add_epi16(a, f);
    return _mm_add_epi16(_mm_sub_epi16(af, _mm_add_epi16(_mm_slli_epi16(be, 2), be)),
                         _mm_add_epi16(_mm_slli_epi16(ce, 4), _mm_slli_epi16(ce, 2)));
}

// The same six taps for one sample, between p[0] and p[step]. Step 1 filters along the row and
// step equal to the stride filters down the column. It reads from two steps before p to three
// after.
inline int Tap6Scalar(const uint8_t *p, int step)
{
    return p[-2 * step] - 5 * p[-step] + 20 * p[0] + 20 * p[step] - 5 * p[2 * step] + p[3 * step];
}

inline uint8_t Clip255(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The centre taps over the vertical sums in 32 bits (they reach 42 x 10710).
inline __m128i CentreTaps(const int16_t *v)
{
    // Eight results need the thirteen sums v[-2] to v[10], since the last load starts at v + 3.
    auto load = [v](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + k)); };
    const __m128i af = _mm_add_epi16(load(-2), load(3));  // |.| <= 21420
    const __m128i be = _mm_add_epi16(load(-1), load(2));
    const __m128i cd = _mm_add_epi16(load(0), load(1));
    // Pairs (af, be) with weights (1, -5) and (cd, 0) with (20, 0).
    const __m128i w1 = _mm_set1_epi32(static_cast<int>(0xFFFB0001U));
    // As 16-bit halves this is (20, 0), so the zero interleaved with cd adds nothing.
    const __m128i w2 = _mm_set1_epi32(20);
    const __m128i zero = _mm_setzero_si128();
    // Two passes of taps that each sum to 32 scale by 1024, hence the shift by 10 with 512 as the
    // rounding half.
    const __m128i round = _mm_set1_epi32(512);
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(af, be), w1),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(cd, zero), w2));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(af, be), w1),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(cd, zero), w2));
    // The absolute tap weights sum to 52, and 52 * 10710 >> 10 is 543, so this signed pack never
    // saturates. The caller's unsigned pack does the clip.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 10), _mm_srai_epi32(_mm_add_epi32(hi, round), 10));
}

}  // namespace

// Computes three half-sample planes: dstH between horizontal neighbours, dstV between vertical
// ones and dstC in the middle of four. For each row the vertical sums are stored first, and the
// centre is then filtered across them. One stride serves all four planes. The source must be
// readable two samples before and three after the area in both directions, and must not be
// overwritten by the outputs, because later rows read it again.
void vlenc_hpel_filter_sse2(uint8_t *dstH, uint8_t *dstV, uint8_t *dstC, const uint8_t *src, int stride, int width,
                            int height, int16_t *scratch)
{
    // The offset lets v be indexed by column from -2. The scratch therefore needs width + 5
    // entries, and each row overwrites them.
    int16_t *v = scratch + 2;  // v[-2] .. v[width + 2]
    const __m128i sixteen = _mm_set1_epi16(16);
    for (int y = 0; y < height; y++) {
        // Vertical sums of columns -2 .. width + 2.
        int x = -2;
        // The bound covers the three extra columns on the right. With width 16 the steps start at
        // -2 and 6, and the scalar loop finishes columns 14 to 18.
        for (; x + 8 <= width + 3; x += 8) {
            const uint8_t *p = src + x;
            const __m128i sum = Taps16(Widen8(p - 2 * stride), Widen8(p - stride), Widen8(p), Widen8(p + stride),
                                       Widen8(p + 2 * stride), Widen8(p + 3 * stride));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(v + x), sum);
        }
        for (; x < width + 3; x++) {
            v[x] = static_cast<int16_t>(Tap6Scalar(src + x, stride));
        }
        // The second pass starts only when the sums of the whole row are ready, because the centre
        // at x uses sums up to three columns to the right.
        x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i vert = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x));
            // Rounding goes into a new value and v stays unrounded, since the centre filter needs
            // the full sums and rounds just once at the end.
            const __m128i vOut = _mm_srai_epi16(_mm_add_epi16(vert, sixteen), 5);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dstV + x), _mm_packus_epi16(vOut, vOut));
            const __m128i centre = CentreTaps(v + x);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dstC + x), _mm_packus_epi16(centre, centre));
            const uint8_t *p = src + x;
            // The last load ends at column x + 10, which the loop bound keeps within width + 2.
            const __m128i hor = Taps16(Widen8(p - 2), Widen8(p - 1), Widen8(p), Widen8(p + 1), Widen8(p + 2), Widen8(p + 3));
            const __m128i hOut = _mm_srai_epi16(_mm_add_epi16(hor, sixteen), 5);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dstH + x), _mm_packus_epi16(hOut, hOut));
        }
        // The remaining columns use the same taps, rounding and clip, so a pixel's value does not
        // depend on which loop produced it.
        for (; x < width; x++) {
            dstV[x] = Clip255((v[x] + 16) >> 5);
            const int c = v[x - 2] - 5 * v[x - 1] + 20 * v[x] + 20 * v[x + 1] - 5 * v[x + 2] + v[x + 3];
            dstC[x] = Clip255((c + 512) >> 10);
            dstH[x] = Clip255((Tap6Scalar(src + x, 1) + 16) >> 5);
        }
        dstH += stride;
        dstV += stride;
        dstC += stride;
        src += stride;
    }
}

// Halves a plane in both directions, each output pixel coming from a 2x2 group. Width and height
// are those of the output, so the source must supply twice as many columns and rows.
void vlenc_frame_init_lowres_core_sse2(const uint8_t *src, uint8_t *dst, int srcStride, int dstStride, int width,
                                       int height)
{
    for (int y = 0; y < height; y++) {
        const uint8_t *r0 = src + 2 * y * srcStride;
        const uint8_t *r1 = r0 + srcStride;
        uint8_t *out = dst + y * dstStride;
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + 2 * x));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + 2 * x + 16));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + 2 * x));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + 2 * x + 16));
            // Vertical rounding averages, then of the even and odd columns.
            __m128i even;
            __m128i odd;
            // The order of the two rounding averages matters. For rows 1, 2 and 1, 0, vertical
            // first gives 1 and 1, then 1; horizontal first would give 2 and 1, then 2. The scalar
            // loop keeps the same order.
            SplitPairs(_mm_avg_epu8(a0, b0), _mm_avg_epu8(a1, b1), even, odd);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_avg_epu8(even, odd));
        }
        for (; x < width; x++) {
            const int left = (r0[2 * x] + r1[2 * x] + 1) >> 1;
            const int right = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
            out[x] = static_cast<uint8_t>((left + right + 1) >> 1);
        }
    }
}

// Joins eight Cb and eight Cr samples into 16 bytes per row. Both sources are spaced by
// kFdecStride; only the destination stride is free.
void vlenc_store_interleave_chroma_sse2(uint8_t *dst, int dstStride, const uint8_t *srcCb, const uint8_t *srcCr,
                                        int height)
{
    for (int y = 0; y < height; y++) {
        const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(srcCb + y * kFdecStride));
        const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(srcCr + y * kFdecStride));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + y * dstStride), _mm_unpacklo_epi8(cb, cr));
    }
}

// Cr goes eight bytes after Cb, so the two 8-wide blocks lie side by side without a gap.
void vlenc_load_deinterleave_chroma_fenc_sse2(uint8_t *dst, const uint8_t *src, int srcStride, int height)
{
    LoadDeinterleave(dst, kFencStride, 8, src, srcStride, height);
}

// Cr goes 16 bytes after Cb here, and the eight bytes between the two blocks are left untouched.
void vlenc_load_deinterleave_chroma_fdec_sse2(uint8_t *dst, const uint8_t *src, int srcStride, int height)
{
    LoadDeinterleave(dst, kFdecStride, 16, src, srcStride, height);
}

// Copies n bytes in steps of 64, then 16, then the rest: 100 bytes take one large step, two small
// ones and a tail of 4. A count of zero or less copies nothing.
void vlenc_memcpy_aligned_sse2(void *dst, const void *src, int n)
{
    if (n <= 0) {
        return;
    }
    auto *d = static_cast<uint8_t *>(dst);
    const auto *s = static_cast<const uint8_t *>(src);
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i + 48), e);
    }
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    }
    if (i < n) {
        std::memcpy(d + i, s + i, static_cast<size_t>(n - i));
    }
}

// Clears exactly n bytes, in steps of 16 with a shorter tail: 40 bytes take two steps and a tail
// of 8. Zero or a negative count writes nothing.
void vlenc_memzero_aligned_sse2(void *dst, int n)
{
    if (n <= 0) {
        return;
    }
    auto *d = static_cast<uint8_t *>(dst);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), zero);
    }
    if (i < n) {
        std::memset(d + i, 0, static_cast<size_t>(n - i));
    }
}

// Width counts sample pairs, so a destination row receives 2 * width bytes. A width of 20 takes
// one vector step of 16 pairs and four scalar ones.
void vlenc_plane_copy_interleave_sse2(uint8_t *dst, int dstStride, const uint8_t *srcCb, int strideCb,
                                      const uint8_t *srcCr, int strideCr, int width, int height)
{
    for (int y = 0; y < height; y++) {
        const uint8_t *cb = srcCb + y * strideCb;
        const uint8_t *cr = srcCr + y * strideCr;
        uint8_t *out = dst + y * dstStride;
        int j = 0;
        for (; j + 16 <= width; j += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + j));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + j));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * j), _mm_unpacklo_epi8(b, r));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * j + 16), _mm_unpackhi_epi8(b, r));
        }
        for (; j < width; j++) {
            out[2 * j] = cb[j];
            out[2 * j + 1] = cr[j];
        }
    }
}

// Inverse of the interleaving copy, with width again in pairs and a separate stride for each
// output plane.
void vlenc_plane_copy_deinterleave_sse2(uint8_t *dstCb, int strideCb, uint8_t *dstCr, int strideCr,
                                        const uint8_t *src, int srcStride, int width, int height)
{
    for (int y = 0; y < height; y++) {
        const uint8_t *in = src + y * srcStride;
        uint8_t *cb = dstCb + y * strideCb;
        uint8_t *cr = dstCr + y * strideCr;
        int j = 0;
        for (; j + 16 <= width; j += 16) {
            __m128i even;
            __m128i odd;
            // One step reads 32 bytes for 16 pairs; the bound on j keeps that within the 2 * width
            // bytes of the row.
            SplitPairs(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * j)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * j + 16)), even, odd);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(cb + j), even);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(cr + j), odd);
        }
        for (; j < width; j++) {
            cb[j] = in[2 * j];
            cr[j] = in[2 * j + 1];
        }
    }
}

}  // namespace dodada::h264

#endif
