// Portable transform kernels (see dct.h).
#include "h264/common/dct.h"

#include "h264/common/kernel_common.h"

namespace dodada::h264 {
namespace {

// The 4x4 core butterfly of the forward transform (exact in integers).
inline void Fdct4Butterfly(int x0, int x1, int x2, int x3, int out[4])
{
    // Folding the input into mirrored sums and differences splits it into an even half (out[0],
    // out[2]) and an odd half (out[1], out[3]). For 4, 3, 2, 1 the sums are 5 and 5, the
    // differences 3 and 1, and the result is 10, 7, 0, 1.
    const int s03 = x0 + x3;
    const int r03 = x0 - x3;
    const int s12 = x1 + x2;
    const int r12 = x1 - x2;
    out[0] = s03 + s12;
    out[1] = 2 * r03 + r12;
    out[2] = s03 - s12;
    out[3] = r03 - 2 * r12;
}

// The standard's 4x4 inverse butterfly.
inline void Idct4Butterfly(int d0, int d1, int d2, int d3, int out[4])
{
    const int e0 = d0 + d2;
    const int e1 = d0 - d2;
    // The halving shifts round down, so the pass is not exactly linear: d1 = 1 alone gives 1, 0,
    // 0, -1, while d1 = -1 alone gives -1, -1, 1, 1. Multiplying or reordering the shifts
    // differently would change reconstructed pixels.
    const int e2 = (d1 >> 1) - d3;
    const int e3 = d1 + (d3 >> 1);
    out[0] = e0 + e3;
    out[1] = e1 + e2;
    out[2] = e1 - e2;
    out[3] = e0 - e3;
}

// One pass of the forward 8x8 transform.
inline void Fdct8Pass(const int x[8], int y[8])
{
    const int s07 = x[0] + x[7];
    const int s16 = x[1] + x[6];
    const int s25 = x[2] + x[5];
    const int s34 = x[3] + x[4];
    const int r07 = x[0] - x[7];
    const int r16 = x[1] - x[6];
    const int r25 = x[2] - x[5];
    const int r34 = x[3] - x[4];
    // The even outputs come from the mirrored sums and form a 4-point transform of their own; the
    // odd outputs come from the differences.
    const int a0 = s07 + s34;
    const int a1 = s16 + s25;
    const int a2 = s07 - s34;
    const int a3 = s16 - s25;
    // The x + (x >> 1) terms are multiplications by 1.5, rounded down. An input of 8 followed by
    // seven zeros gives a4 = 12, a5 = a6 = 8, a7 = 0, and the outputs 8, 12, 8, 10, 8, 6, 4, 3.
    const int a4 = r16 + r25 + (r07 + (r07 >> 1));
    const int a5 = r07 - r34 - (r25 + (r25 >> 1));
    const int a6 = r07 + r34 - (r16 + (r16 >> 1));
    const int a7 = r16 - r25 + (r34 + (r34 >> 1));
    y[0] = a0 + a1;
    y[1] = a4 + (a7 >> 2);
    y[2] = a2 + (a3 >> 1);
    y[3] = a5 + (a6 >> 2);
    y[4] = a0 - a1;
    y[5] = a6 - (a5 >> 2);
    y[6] = (a2 >> 1) - a3;
    y[7] = (a4 >> 2) - a7;
}

// One pass of the standard's 8x8 inverse transform.
inline void Idct8Pass(const int d[8], int g[8])
{
    // Even-index coefficients feed e0, e2, e4, e6 and odd-index ones e1, e3, e5, e7. The two
    // halves meet only in the final sums, where g[i] and g[7 - i] use the same pair with opposite
    // signs. With d[1] = 8 alone the output is 12, 10, 6, 3, -3, -6, -10, -12.
    const int e0 = d[0] + d[4];
    const int e1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
    const int e2 = d[0] - d[4];
    const int e3 = d[1] + d[7] - d[3] - (d[3] >> 1);
    const int e4 = (d[2] >> 1) - d[6];
    const int e5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
    const int e6 = d[2] + (d[6] >> 1);
    const int e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
    const int f0 = e0 + e6;
    const int f1 = e1 + (e7 >> 2);
    const int f2 = e2 + e4;
    const int f3 = e3 + (e5 >> 2);
    const int f4 = e2 - e4;
    const int f5 = (e3 >> 2) - e5;
    const int f6 = e0 - e6;
    const int f7 = e7 - (e1 >> 2);
    g[0] = f0 + f7;
    g[1] = f2 + f5;
    g[2] = f4 + f3;
    g[3] = f6 + f1;
    g[4] = f6 - f1;
    g[5] = f4 - f3;
    g[6] = f2 - f5;
    g[7] = f0 - f7;
}

// Sum of the 16 differences of one 4x4 block (no transform).
int SubDctSum4x4(const uint8_t *fenc, const uint8_t *fdec)
{
    // This equals the DC coefficient that VL264E_SubDct4x4K4 puts in dct[0], without computing the
    // other fifteen. It stays within 16 * 255 = 4080 in magnitude.
    int sum = 0;
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            sum += fenc[y * kFencStride + x] - fdec[y * kFdecStride + x];
        }
    }
    return sum;
}

void AddDcBlock4x4(uint8_t *fdec, int dc)
{
    // A block with only a DC has the same value at every sample, so one rounded offset serves all
    // sixteen: dc = 96 gives 2, dc = -32 gives 0 and dc = -33 gives -1. The result matches
    // VL264E_AddIDct4x4K4 on a block whose other coefficients are zero.
    const int r = (dc + 32) >> 6;
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            fdec[y * kFdecStride + x] = ClipPixel(fdec[y * kFdecStride + x] + r);
        }
    }
}

}  // namespace

// Rows are transformed first, then columns. The butterfly has no shifts, so here the pass order
// does not affect the result.
void VL264E_SubDct4x4K4(int16_t dct[16], const uint8_t *fenc, const uint8_t *fdec)
{
    int tmp[4][4];  // [row y][horizontal frequency u]
    for (int y = 0; y < 4; y++) {
        const uint8_t *e = fenc + y * kFencStride;
        const uint8_t *d = fdec + y * kFdecStride;
        Fdct4Butterfly(e[0] - d[0], e[1] - d[1], e[2] - d[2], e[3] - d[3], tmp[y]);
    }
    for (int u = 0; u < 4; u++) {
        int out[4];
        Fdct4Butterfly(tmp[0][u], tmp[1][u], tmp[2][u], tmp[3][u], out);
        for (int v = 0; v < 4; v++) {
            // The index 4 * u + v writes the block column-major in frequency. The narrowing loses
            // nothing: each pass grows a value at most 6 times, so the magnitude is at most 36 *
            // 255 = 9180.
            dct[4 * u + v] = static_cast<int16_t>(out[v]);
        }
    }
}

// Blocks go left to right, then down, and VL264E_AddIDct8x8K4 relies on the same order. The two
// buffers have different row strides, so their offsets must be computed separately.
void VL264E_SubDct8x8K4(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec)
{
    VL264E_SubDct4x4K4(dct[0], fenc, fdec);
    VL264E_SubDct4x4K4(dct[1], fenc + 4, fdec + 4);
    VL264E_SubDct4x4K4(dct[2], fenc + 4 * kFencStride, fdec + 4 * kFdecStride);
    VL264E_SubDct4x4K4(dct[3], fenc + 4 * kFencStride + 4, fdec + 4 * kFdecStride + 4);
}

void VL264E_SubDct16x16K4(int16_t dct[16][16], const uint8_t *fenc, const uint8_t *fdec)
{
    // Each quadrant takes four consecutive blocks, so dct[2] is the block at x = 0, y = 4, not the
    // one at x = 8, y = 0.
    VL264E_SubDct8x8K4(&dct[0], fenc, fdec);
    VL264E_SubDct8x8K4(&dct[4], fenc + 8, fdec + 8);
    VL264E_SubDct8x8K4(&dct[8], fenc + 8 * kFencStride, fdec + 8 * kFdecStride);
    VL264E_SubDct8x8K4(&dct[12], fenc + 8 * kFencStride + 8, fdec + 8 * kFdecStride + 8);
}

void VL264E_SubDct8x8K8(int16_t dct[64], const uint8_t *fenc, const uint8_t *fdec)
{
    // Vertical pass first: the shifts make the pass order part of the result.
    int vert[8][8];  // [vertical frequency v][column x]
    for (int x = 0; x < 8; x++) {
        int col[8];
        for (int y = 0; y < 8; y++) {
            // The residual is gathered by column because the first pass runs vertically.
            col[y] = fenc[y * kFencStride + x] - fdec[y * kFdecStride + x];
        }
        int out[8];
        Fdct8Pass(col, out);
        for (int v = 0; v < 8; v++) {
            vert[v][x] = out[v];
        }
    }
    for (int v = 0; v < 8; v++) {
        int out[8];
        Fdct8Pass(vert[v], out);
        for (int u = 0; u < 8; u++) {
            // The horizontal pass yields frequency u for a fixed v, and the store transposes it
            // into the column-major layout. The largest magnitude is the DC's, 64 * 255 = 16320,
            // which fits 16 bits.
            dct[8 * u + v] = static_cast<int16_t>(out[u]);
        }
    }
}

// The four 8x8 blocks are in raster order, the order VL264E_AddIDct16x16K8 reads them back in.
void VL264E_SubDct16x16K8(int16_t dct[4][64], const uint8_t *fenc, const uint8_t *fdec)
{
    VL264E_SubDct8x8K8(dct[0], fenc, fdec);
    VL264E_SubDct8x8K8(dct[1], fenc + 8, fdec + 8);
    VL264E_SubDct8x8K8(dct[2], fenc + 8 * kFencStride, fdec + 8 * kFdecStride);
    VL264E_SubDct8x8K8(dct[3], fenc + 8 * kFencStride + 8, fdec + 8 * kFdecStride + 8);
}

void VL264E_AddIDct4x4K4(uint8_t *fdec, int16_t dct[16])
{
    // Horizontal pass over each row of coefficients (fixed vertical
    // frequency v), then the vertical pass, all in 32 bits.
    int tmp[4][4];  // [vertical frequency v][column x]
    for (int v = 0; v < 4; v++) {
        // With the column-major layout, entries v, 4 + v, 8 + v and 12 + v are the four horizontal
        // frequencies of one row. The shifts in the butterfly make this horizontal-first order
        // part of the result.
        Idct4Butterfly(dct[v], dct[4 + v], dct[8 + v], dct[12 + v], tmp[v]);
    }
    for (int x = 0; x < 4; x++) {
        int out[4];
        Idct4Butterfly(tmp[0][x], tmp[1][x], tmp[2][x], tmp[3][x], out);
        for (int y = 0; y < 4; y++) {
            uint8_t &p = fdec[y * kFdecStride + x];
            // Rounding happens once, after both passes, and the clip keeps prediction plus
            // residual a valid pixel. A lone dct[0] = 64 reaches every output unchanged and adds
            // (64 + 32) >> 6 = 1 to each sample.
            p = ClipPixel(p + ((out[y] + 32) >> 6));
        }
    }
}

void VL264E_AddIDct8x8K4(uint8_t *fdec, int16_t dct[4][16])
{
    VL264E_AddIDct4x4K4(fdec, dct[0]);
    VL264E_AddIDct4x4K4(fdec + 4, dct[1]);
    VL264E_AddIDct4x4K4(fdec + 4 * kFdecStride, dct[2]);
    VL264E_AddIDct4x4K4(fdec + 4 * kFdecStride + 4, dct[3]);
}

// The quadrant offsets and block indices mirror VL264E_SubDct16x16K4; changing one without the
// other would put residuals in the wrong place.
void VL264E_AddIDct16x16K4(uint8_t *fdec, int16_t dct[16][16])
{
    VL264E_AddIDct8x8K4(fdec, &dct[0]);
    VL264E_AddIDct8x8K4(fdec + 8, &dct[4]);
    VL264E_AddIDct8x8K4(fdec + 8 * kFdecStride, &dct[8]);
    VL264E_AddIDct8x8K4(fdec + 8 * kFdecStride + 8, &dct[12]);
}

void VL264E_AddIDct8x8K8(uint8_t *fdec, int16_t dct[64])
{
    // The rounding term goes into the DC coefficient (weight 1 in every
    // output, no shift on its path); it is added in 32 bits so that a DC
    // near the 16-bit limit does not wrap.
    int tmp[8][8];  // [vertical frequency v][column x]
    for (int v = 0; v < 8; v++) {
        int row[8];
        for (int u = 0; u < 8; u++) {
            // Reading 8 * u + v collects one row of horizontal frequencies out of the column-major
            // block. The copy also leaves the caller's coefficients unmodified.
            row[u] = dct[8 * u + v];
        }
        if (v == 0) {
            row[0] += 32;
        }
        Idct8Pass(row, tmp[v]);
    }
    for (int x = 0; x < 8; x++) {
        int col[8];
        for (int v = 0; v < 8; v++) {
            col[v] = tmp[v][x];
        }
        int out[8];
        Idct8Pass(col, out);
        for (int y = 0; y < 8; y++) {
            uint8_t &p = fdec[y * kFdecStride + x];
            // No rounding term is added here, since the 32 put into the DC has already reached
            // every output.
            p = ClipPixel(p + (out[y] >> 6));
        }
    }
}

void VL264E_AddIDct16x16K8(uint8_t *fdec, int16_t dct[4][64])
{
    VL264E_AddIDct8x8K8(fdec, dct[0]);
    VL264E_AddIDct8x8K8(fdec + 8, dct[1]);
    VL264E_AddIDct8x8K8(fdec + 8 * kFdecStride, dct[2]);
    VL264E_AddIDct8x8K8(fdec + 8 * kFdecStride + 8, dct[3]);
}

void VL264E_Dct2x2Dc(int16_t dc[4])
{
    // The transform works in place, so all four inputs are copied before the first one is
    // overwritten. Inputs 10, 6, 4, 2 give 22, 10, 6, 2.
    const int c0 = dc[0];
    const int c1 = dc[1];
    const int c2 = dc[2];
    const int c3 = dc[3];
    dc[0] = static_cast<int16_t>(c0 + c1 + c2 + c3);
    dc[1] = static_cast<int16_t>((c0 + c1) - (c2 + c3));
    dc[2] = static_cast<int16_t>((c0 - c1) + (c2 - c3));
    dc[3] = static_cast<int16_t>((c0 - c1) - (c2 - c3));
}

namespace {

// Rows of the 4x4 Hadamard matrix: [1 1 1 1], [1 1 -1 -1], [1 -1 -1 1],
// [1 -1 1 -1].
inline void Hadamard4(int x0, int x1, int x2, int x3, int out[4])
{
    // The matrix is symmetric and its square is 4 times the identity, so the same function serves
    // the forward and the inverse transform. Inputs 4, 3, 2, 1 give 10, 4, 0, 2.
    const int s01 = x0 + x1;
    const int d01 = x0 - x1;
    const int s23 = x2 + x3;
    const int d23 = x2 - x3;
    out[0] = s01 + s23;
    out[1] = s01 - s23;
    out[2] = d01 - d23;
    out[3] = d01 + d23;
}

}  // namespace

void VL264E_Dct4x4Dc(int16_t dc[16])
{
    // The first pass goes wholly into tmp, so the second can overwrite dc while it runs.
    int tmp[4][4];  // [row][horizontal frequency u]
    for (int row = 0; row < 4; row++) {
        Hadamard4(dc[4 * row], dc[4 * row + 1], dc[4 * row + 2], dc[4 * row + 3], tmp[row]);
    }
    for (int u = 0; u < 4; u++) {
        int out[4];
        Hadamard4(tmp[0][u], tmp[1][u], tmp[2][u], tmp[3][u], out);
        for (int v = 0; v < 4; v++) {
            // Halving keeps the result in 16 bits: sixteen block DCs of 4080 sum to 65280, which
            // becomes 32640. The rounding sends 5 to 3 and -5 to -2.
            dc[4 * u + v] = static_cast<int16_t>((out[v] + 1) >> 1);
        }
    }
}

void VL264E_IDct4x4Dc(int16_t dc[16])
{
    int tmp[4][4];  // [vertical frequency v][column]
    for (int v = 0; v < 4; v++) {
        // The input is column-major, so this picks the four horizontal frequencies of one v. The
        // output is row-major by block position, the order VL264E_add16x16_idct_dc expects.
        Hadamard4(dc[v], dc[4 + v], dc[8 + v], dc[12 + v], tmp[v]);
    }
    for (int col = 0; col < 4; col++) {
        int out[4];
        Hadamard4(tmp[0][col], tmp[1][col], tmp[2][col], tmp[3][col], out);
        for (int row = 0; row < 4; row++) {
            // Nothing is scaled down here, so the sums of the sixteen signed inputs must fit 16
            // bits or the cast drops their high bits.
            dc[4 * row + col] = static_cast<int16_t>(out[row]);
        }
    }
}

void VL264E_add8x8_idct_dc(uint8_t *fdec, int16_t dc[4])
{
    for (int i = 0; i < 4; i++) {
        // Bit 1 of i selects the block row and bit 0 the column, so i = 3 lands 4 rows down and 4
        // samples right.
        AddDcBlock4x4(fdec + (i >> 1) * 4 * kFdecStride + (i & 1) * 4, dc[i]);
    }
}

void VL264E_add16x16_idct_dc(uint8_t *fdec, int16_t dc[16])
{
    for (int i = 0; i < 16; i++) {
        // This is raster order, unlike the quadrant order of VL264E_AddIDct16x16K4: i = 2 is the
        // block at x = 8, y = 0 here, but at x = 0, y = 4 there.
        AddDcBlock4x4(fdec + (i >> 2) * 4 * kFdecStride + (i & 3) * 4, dc[i]);
    }
}

void SubDct8x8Dc(int16_t dc[4], const uint8_t *fenc, const uint8_t *fdec)
{
    const int a = SubDctSum4x4(fenc, fdec);
    const int b = SubDctSum4x4(fenc + 4, fdec + 4);
    const int c = SubDctSum4x4(fenc + 4 * kFencStride, fdec + 4 * kFdecStride);
    const int d = SubDctSum4x4(fenc + 4 * kFencStride + 4, fdec + 4 * kFdecStride + 4);
    // Each of a to d is at most 4080 in magnitude, so the combinations reach at most 16320 and the
    // casts lose nothing. dc[1] holds top minus bottom and dc[2] left minus right, as in
    // VL264E_Dct2x2Dc.
    dc[0] = static_cast<int16_t>(a + b + c + d);
    dc[1] = static_cast<int16_t>((a + b) - (c + d));
    dc[2] = static_cast<int16_t>((a - b) + (c - d));
    dc[3] = static_cast<int16_t>((a - b) - (c - d));
}

}  // namespace dodada::h264
