/*
 * Turns the quantised levels of a block into residuals and adds them to the prediction already in
 * the destination. Dequantisation rewrites the levels in place; a full inverse transform then runs
 * vertically in place and horizontally into the destination, so it uses up the level buffer.
 * DC-only, transform-skip and bypass blocks have shorter routines that leave the levels as they
 * are. The transform matrix is built at compile time, and no state is kept between calls.
 */
#include "h265/kernels/h265d_transform.h"

namespace dodada::h265dec {

namespace {

// 64·√2·cos(jπ/64) as the standard rounds it, j = 0..32 (row 0 is 64).
constexpr int8_t kCos[33] = {90, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80, 78, 75, 73, 70, 67, 64,
                             61, 57, 54, 50, 46, 43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};

// Extends the quarter-wave table to all angles by symmetry, with a period of 128: j = 48 gives
// -kCos[16] = -64 and j = 63 gives -kCos[1] = -90.
constexpr int8_t CosAt(int32_t j)
{
    j &= 127;
    if (j <= 32) {
        return kCos[j];
    }
    if (j <= 64) {
        return static_cast<int8_t>(-kCos[64 - j]);
    }
    if (j <= 96) {
        return static_cast<int8_t>(-kCos[j - 64]);
    }
    return kCos[128 - j];
}

struct Matrix {
    int8_t m[32][32];
};

constexpr Matrix MakeMatrix()
{
    Matrix t{};
    for (int32_t k = 0; k < 32; ++k) {
        for (int32_t n = 0; n < 32; ++n) {
            // Row 0 needs its own value, since CosAt(0) would give 90 instead of 64. Row 8 starts
            // 83, 36, -36, -83, which is row 1 of the 4-point transform.
            t.m[k][n] = k == 0 ? static_cast<int8_t>(64) : CosAt(k * (2 * n + 1));
        }
    }
    return t;
}

constexpr Matrix kMatrix = MakeMatrix();

constexpr int8_t kDst[4][4] = {{29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};

int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

uint8_t ClipPixel(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One 1-D inverse transform of n inputs (the first `used` may be non-zero)
// spaced `step` apart, through the N-point matrix rows k·32/N.
template <int N>
void Inverse1d(const int16_t *in, int32_t step, int32_t used, int32_t *out)
{
    constexpr int32_t kRow = 32 / N;
    for (int32_t i = 0; i < N; ++i) {
        out[i] = 0;
    }
    for (int32_t k = 0; k < used; ++k) {
        const int32_t c = in[k * step];
        if (c == 0) {
            continue;
        }
        const int8_t *row = kMatrix.m[k * kRow];
        for (int32_t i = 0; i < N; ++i) {
            // 32 bits are enough for the sum: 32 inputs of magnitude 32768 times 90 stay below 95
            // million.
            out[i] += c * row[i];
        }
    }
}

// The rows of kDst are the basis functions, so summing over k down a column of the table applies
// the transpose, which is the inverse transform.
void InverseDst1d(const int16_t *in, int32_t step, int32_t *out)
{
    for (int32_t i = 0; i < 4; ++i) {
        int32_t sum = 0;
        for (int32_t k = 0; k < 4; ++k) {
            sum += in[k * step] * kDst[k][i];
        }
        out[i] = sum;
    }
}

// The last row (plus one) of a column holding a non-zero level.
template <int N>
int32_t UsedRows(const int16_t *coeffs, int32_t column)
{
    for (int32_t k = N; k > 0; --k) {
        if (coeffs[(k - 1) * N + column] != 0) {
            return k;
        }
    }
    return 0;
}

template <int N>
void Transform(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t columns, bool dst4)
{
    // Levels from column `columns` on are read by neither stage, so a non-zero one there would be
    // lost. The first stage stops at the last non-zero row of each column; the second cannot look
    // for zero rows that way, as the first has spread the values downwards, and stops at `columns`
    // instead.
    int32_t tmp[N];
    // First stage, vertical, in place.
    for (int32_t x = 0; x < columns; ++x) {
        const int32_t used = UsedRows<N>(coeffs, x);
        // An all-zero column transforms to zeros, which it already holds.
        if (used == 0) {
            continue;
        }
        if (dst4) {
            InverseDst1d(coeffs + x, N, tmp);
        } else {
            Inverse1d<N>(coeffs + x, N, used, tmp);
        }
        for (int32_t y = 0; y < N; ++y) {
            // The intermediate goes back into the 16-bit coefficient array, hence the saturation
            // here and not only at the end.
            coeffs[y * N + x] = Sat16((static_cast<int64_t>(tmp[y]) + 64) >> 7);
        }
    }
    // Second stage, horizontal, added to the prediction.
    for (int32_t y = 0; y < N; ++y) {
        const int16_t *row = coeffs + y * N;
        if (dst4) {
            InverseDst1d(row, 1, tmp);
        } else {
            Inverse1d<N>(row, 1, columns, tmp);
        }
        uint8_t *d = dst + y * stride;
        for (int32_t x = 0; x < N; ++x) {
            // The second shift is 20 minus the bit depth, so 12 holds for 8-bit samples only.
            const int32_t residual = Sat16((static_cast<int64_t>(tmp[x]) + 2048) >> 12);
            d[x] = ClipPixel(d[x] + residual);
        }
    }
}

// The 4-point DCT of in[0], in[step], in[2 step], in[3 step] through its
// even and odd halves: the same sums of products as the matrix rows
// (64, 64 / 83, 36), in six multiplications instead of sixteen.
void Inverse4(const int16_t *in, int32_t step, int32_t *out)
{
    const int32_t s0 = in[0];
    const int32_t s1 = in[step];
    const int32_t s2 = in[2 * step];
    const int32_t s3 = in[3 * step];
    const int32_t e0 = 64 * (s0 + s2);
    const int32_t e1 = 64 * (s0 - s2);
    const int32_t o0 = 83 * s1 + 36 * s3;
    const int32_t o1 = 36 * s1 - 83 * s3;
    out[0] = e0 + o0;
    out[1] = e1 + o1;
    out[2] = e1 - o1;
    out[3] = e0 - o0;
}

// The 4x4 blocks (DCT or, for intra luma, DST), the most frequent size:
// both stages unrolled over the fixed size.
void Transform4x4(int32_t stride, int16_t *coeffs, uint8_t *dst, bool dst4)
{
    int32_t tmp[4];
    // Unlike Transform, this runs every column, without a search for zero columns or rows.
    for (int32_t x = 0; x < 4; ++x) {
        if (dst4) {
            InverseDst1d(coeffs + x, 4, tmp);
        } else {
            Inverse4(coeffs + x, 4, tmp);
        }
        for (int32_t y = 0; y < 4; ++y) {
            coeffs[y * 4 + x] = Sat16((static_cast<int64_t>(tmp[y]) + 64) >> 7);
        }
    }
    for (int32_t y = 0; y < 4; ++y) {
        if (dst4) {
            InverseDst1d(coeffs + y * 4, 1, tmp);
        } else {
            Inverse4(coeffs + y * 4, 1, tmp);
        }
        uint8_t *d = dst + y * stride;
        for (int32_t x = 0; x < 4; ++x) {
            d[x] = ClipPixel(d[x] + Sat16((static_cast<int64_t>(tmp[x]) + 2048) >> 12));
        }
    }
}

// The shift must be at least 1 for the rounding term to exist. Level 3 of a 4x4 block at scale 64
// gives (3 * 64 + 1) >> 1 = 96.
void FlatQuant(int32_t count, int32_t scale, int32_t shift, int16_t *coeffs)
{
    const int32_t round = 1 << (shift - 1);
    for (int32_t i = 0; i < count; ++i) {
        coeffs[i] = Sat16((static_cast<int64_t>(coeffs[i]) * scale + round) >> shift);
    }
}

// Here qP / 6 arrives separately as per, and bdShift is 4 larger than the flat shift because a
// neutral scaling factor of 16 adds four bits. In a 4x4 block, level 3 with factor 16 * 64 = 1024
// and per 0 gives (3072 + 16) >> 5 = 96, the same as flat dequantisation.
void ScaledQuant(int32_t count, const int16_t *factors, int32_t per, int32_t bdShift, int16_t *coeffs)
{
    for (int32_t i = 0; i < count; ++i) {
        const int64_t product = static_cast<int64_t>(coeffs[i]) * factors[i];
        // Equality belongs in this branch, since the rounding term of the other one would shift by
        // -1. Saturating the product first does not change the result: a value at or beyond a
        // limit still ends at that limit after the left shift.
        if (per >= bdShift) {
            coeffs[i] = Sat16(static_cast<int64_t>(Sat16(product)) << (per - bdShift));
        } else {
            coeffs[i] = Sat16((product + (int64_t{1} << (bdShift - 1 - per))) >> (bdShift - per));
        }
    }
}

}  // namespace

// The pointer leads to static constant data, so it stays valid and nothing has to be freed.
const int8_t (*TransformMatrix())[32]
{
    return kMatrix.m;
}

void IQuant4x4(int32_t count, int32_t scale, int16_t *coeffs)
{
    FlatQuant(count, scale, 1, coeffs);
}
void IQuant8x8(int32_t count, int32_t scale, int16_t *coeffs)
{
    FlatQuant(count, scale, 2, coeffs);
}
void IQuant16x16(int32_t count, int32_t scale, int16_t *coeffs)
{
    FlatQuant(count, scale, 3, coeffs);
}
void IQuant32x32(int32_t count, int32_t scale, int16_t *coeffs)
{
    FlatQuant(count, scale, 4, coeffs);
}

void IQuant4x4_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs)
{
    ScaledQuant(count, factors, per, 5, coeffs);
}
void IQuant8x8_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs)
{
    ScaledQuant(count, factors, per, 6, coeffs);
}
void IQuant16x16_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs)
{
    ScaledQuant(count, factors, per, 7, coeffs);
}
void IQuant32x32_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs)
{
    ScaledQuant(count, factors, per, 8, coeffs);
}

void ITransform4x4Luma(int32_t stride, int16_t *coeffs, uint8_t *dst)
{
    Transform4x4(stride, coeffs, dst, true);
}
void ITransform4x4(int32_t stride, int16_t *coeffs, uint8_t *dst)
{
    Transform4x4(stride, coeffs, dst, false);
}
void ITransform8x8(int32_t stride, int16_t *coeffs, uint8_t *dst)
{
    Transform<8>(stride, coeffs, dst, 8, false);
}
void ITransform16x16(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t columns)
{
    // A count above 16 would index past the row and past the matrix, so it is cut; 0 is raised to
    // 1.
    Transform<16>(stride, coeffs, dst, columns < 1 ? 1 : (columns > 16 ? 16 : columns), false);
}
void ITransform32x32(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t columns)
{
    Transform<32>(stride, coeffs, dst, columns < 1 ? 1 : (columns > 32 ? 32 : columns), false);
}

// With dc 64 the first stage gives (4096 + 64) >> 7 = 32 and the second (2048 + 2048) >> 12 = 1,
// so 1 is added to every sample.
void ITransformDcOnly(int32_t stride, int16_t dc, uint8_t *dst, int32_t size)
{
    // Row 0 of the matrix is 64 throughout.
    const int16_t first = Sat16((static_cast<int64_t>(dc) * 64 + 64) >> 7);
    const int32_t residual = Sat16((static_cast<int64_t>(first) * 64 + 2048) >> 12);
    for (int32_t y = 0; y < size; ++y) {
        uint8_t *d = dst + y * stride;
        for (int32_t x = 0; x < size; ++x) {
            d[x] = ClipPixel(d[x] + residual);
        }
    }
}

void ITransformSkip(int32_t stride, const int16_t *coeffs, uint8_t *dst, int32_t size)
{
    // k is log2(size) - 2, so the shift shrinks as blocks grow: level 96 gives (96 + 16) >> 5 = 3
    // in a 4x4 block, but (96 + 2) >> 2 = 24 in a 32x32 one.
    int32_t k = 0;
    while ((4 << k) < size) {
        ++k;
    }
    const int32_t shift = 5 - k;
    const int32_t round = 1 << (4 - k);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const int32_t residual = (coeffs[y * size + x] + round) >> shift;
            dst[y * stride + x] = ClipPixel(dst[y * stride + x] + residual);
        }
    }
}

void TransquantBypass(int32_t stride, const int16_t *coeffs, uint8_t *dst, int32_t size)
{
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            // No scaling or rounding applies here; the clip matters only when the sum leaves
            // 0..255.
            dst[y * stride + x] = ClipPixel(dst[y * stride + x] + coeffs[y * size + x]);
        }
    }
}

}  // namespace dodada::h265dec
