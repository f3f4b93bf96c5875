/*
 * Builds H.264 inter prediction blocks from reference samples and widens a picture's edges so that
 * those reads can run past them. Luma kernels are templates on block size and quarter-sample
 * position, chroma kernels on width, and each instance is published through a function table that
 * callers index. The kernels do no bounds checks: a fractional luma block reads two samples before
 * and three after itself, and chroma reads one extra row and column. ExtendPictureBorders
 * therefore has to run on a finished picture before vectors that reach over its edge are predicted
 * from it.
 */
#include "h264/decoder/dec_mc.h"

#include <cstring>

namespace dodada::h264dec {

namespace {

// Border width on each side of a plane, in that plane's own samples. Chroma planes have half the
// luma size, so 16 chroma samples cover the same picture distance as 32 luma samples.
constexpr int32_t kLumaBorderSamples = 32;
constexpr int32_t kChromaBorderSamples = 16;

// Needed because the filter's negative taps overshoot at sharp edges: the samples 0, 0, 255, 255,
// 0, 0 give (10200 + 16) >> 5 = 319, which must saturate to 255 and not wrap.
uint8_t Clip255(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The taps sum to 32, so one pass scales by 32 and two passes by 1024; the callers remove that
// gain with their shifts. The half sample lies between c and d.
int32_t Tap6(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    return a - 5 * b + 20 * c + 20 * d - 5 * e + f;
}

// Half-sample b of an N x N block (stride N).
template <int N>
void HalfH(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        const uint8_t *s = src + y * stride;
        for (int x = 0; x < N; ++x) {
            // Adding 16 rounds the division by 32 to nearest. A flat area of 100 gives (3200 + 16)
            // >> 5 = 100. The row is read from column -2 to column N + 2.
            out[y * N + x] = Clip255((Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]) + 16) >> 5);
        }
    }
}

// Half-sample h.
template <int N>
void HalfV(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const uint8_t *s = src + y * stride + x;
            // The same filter down a column, so rows -2 to N + 2 of the source must be readable.
            out[y * N + x] = Clip255(
                (Tap6(s[-2 * stride], s[-stride], s[0], s[stride], s[2 * stride], s[3 * stride]) + 16) >> 5);
        }
    }
}

// Centre half-sample j: the horizontal filter without rounding on N + 5
// rows, then the vertical filter on those values.
template <int N>
void HalfHV(uint8_t *out, const uint8_t *src, int32_t stride)
{
    // Unrounded first-pass values lie between -10 * 255 = -2550 and 42 * 255 = 10710, so 16 bits
    // hold them.
    int16_t tmp[(N + 5) * N];
    for (int y = 0; y < N + 5; ++y) {
        // Row y of tmp holds source row y - 2, which gives the vertical pass its two rows above
        // and three below the block.
        const uint8_t *s = src + (y - 2) * stride;
        for (int x = 0; x < N; ++x) {
            tmp[y * N + x] = static_cast<int16_t>(Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]));
        }
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            // Skips the two lead-in rows, so t[-2 * N] is tmp row 0 for the first output row and
            // t[3 * N] is tmp row N + 4 for the last.
            const int16_t *t = tmp + (y + 2) * N + x;
            // Both gains come off here at once, 32 * 32 = 1024, hence the shift by 10 and the
            // rounding term 512. Rounding or clipping after the first pass would change the
            // result.
            out[y * N + x] = Clip255((Tap6(t[-2 * N], t[-N], t[0], t[N], t[2 * N], t[3 * N]) + 512) >> 10);
        }
    }
}

// Packs the integer samples to stride N, so they can be averaged index by index with a filtered
// block.
template <int N>
void Full(uint8_t *out, const uint8_t *src, int32_t stride)
{
    for (int y = 0; y < N; ++y) {
        std::memcpy(out + y * N, src + y * stride, N);
    }
}

// The fifteen fractional positions (clause 8.4.2.2.1, Table 8-12 by
// composition): each is one block, or the rounding-up average of two blocks.
template <int N, int X, int Y>
void LumaMcFrac(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride)
{
    // Scratch blocks with stride N. When two becomes false, b is left unwritten and the final loop
    // does not read it.
    uint8_t a[N * N];
    uint8_t b[N * N];
    bool two = true;
    if constexpr (Y == 0) {  // a, b, c
        HalfH<N>(a, src, stride);
        if constexpr (X == 2) {
            two = false;
        } else {
            // Quarter positions average the half sample with the nearer integer sample: the left
            // one for X = 1, the right one for X = 3.
            Full<N>(b, src + (X == 3 ? 1 : 0), stride);
        }
    } else if constexpr (X == 0) {  // d, h, n
        HalfV<N>(a, src, stride);
        if constexpr (Y == 2) {
            two = false;
        } else {
            // Vertical counterpart: Y = 1 pairs with the integer sample above, Y = 3 with the one
            // a row below.
            Full<N>(b, src + (Y == 3 ? stride : 0), stride);
        }
    } else if constexpr (X == 2 && Y == 2) {  // j
        HalfHV<N>(a, src, stride);
        two = false;
    } else if constexpr (X == 2) {  // f, q
        HalfHV<N>(a, src, stride);
        // The centre sample is averaged with the horizontal half sample above it, or for Y = 3
        // with the one a row below.
        HalfH<N>(b, src + (Y == 3 ? stride : 0), stride);
    } else if constexpr (Y == 2) {  // i, k
        HalfHV<N>(a, src, stride);
        // Here the partner is the vertical half sample in the left column, or for X = 3 in the
        // next column.
        HalfV<N>(b, src + (X == 3 ? 1 : 0), stride);
    } else {  // e, g, p, r
        // Diagonal positions average the nearest horizontal and vertical half samples without the
        // centre one. For X = 3, Y = 1 that is the horizontal one of the same row and the vertical
        // one a column to the right.
        HalfH<N>(a, src + (Y == 3 ? stride : 0), stride);
        HalfV<N>(b, src + (X == 3 ? 1 : 0), stride);
    }
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const int i = y * N + x;
            // The average rounds up on ties: 10 and 13 give (10 + 13 + 1) >> 1 = 12.
            dst[y * dstStride + x] = two ? static_cast<uint8_t>((a[i] + b[i] + 1) >> 1) : a[i];
        }
    }
}

// The integer position is a plain copy straight to the output; the others
// go through the interpolation above.
template <int N, int X, int Y>
void LumaMc(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride)
{
    // Decided at compile time, so the integer position reads nothing outside the N x N block.
    if constexpr (X == 0 && Y == 0) {
        for (int y = 0; y < N; ++y) {
            std::memcpy(dst + y * dstStride, src + y * stride, N);
        }
    } else {
        LumaMcFrac<N, X, Y>(dst, dstStride, src, stride);
    }
}

// Bilinear interpolation in eighths of a sample; fx and fy are expected in 0..7. The height is a
// run-time argument, so one width serves blocks of several heights.
template <int W>
void ChromaMc(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride, int32_t height, int32_t fx,
              int32_t fy)
{
    // The four weights sum to 64. For fx = 2, fy = 4 they are 24, 8, 24 and 8.
    const int32_t w00 = (8 - fx) * (8 - fy);
    const int32_t w10 = fx * (8 - fy);
    const int32_t w01 = (8 - fx) * fy;
    const int32_t w11 = fx * fy;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + y * stride;
        for (int x = 0; x < W; ++x) {
            // The right and lower neighbours are read even when their weight is 0, so W + 1
            // columns and height + 1 rows must be readable.
            const int32_t v = w00 * s[x] + w10 * s[x + 1] + w01 * s[x + stride] + w11 * s[x + stride + 1];
            // No clip is needed: non-negative weights summing to 64 keep the result at or below
            // (64 * 255 + 32) >> 6 = 255.
            dst[y * dstStride + x] = static_cast<uint8_t>((v + 32) >> 6);
        }
    }
}

// The portable luma members by block size and fractional position, mcXY
// with X = xFrac and Y = yFrac.
constexpr LumaMcFxn vldec_put_h264_qpel16_mc00_c = &LumaMc<16, 0, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc10_c = &LumaMc<16, 1, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc20_c = &LumaMc<16, 2, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc30_c = &LumaMc<16, 3, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc01_c = &LumaMc<16, 0, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc11_c = &LumaMc<16, 1, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc21_c = &LumaMc<16, 2, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc31_c = &LumaMc<16, 3, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc02_c = &LumaMc<16, 0, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc12_c = &LumaMc<16, 1, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc22_c = &LumaMc<16, 2, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc32_c = &LumaMc<16, 3, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc03_c = &LumaMc<16, 0, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc13_c = &LumaMc<16, 1, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc23_c = &LumaMc<16, 2, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel16_mc33_c = &LumaMc<16, 3, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc00_c = &LumaMc<8, 0, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc10_c = &LumaMc<8, 1, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc20_c = &LumaMc<8, 2, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc30_c = &LumaMc<8, 3, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc01_c = &LumaMc<8, 0, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc11_c = &LumaMc<8, 1, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc21_c = &LumaMc<8, 2, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc31_c = &LumaMc<8, 3, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc02_c = &LumaMc<8, 0, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc12_c = &LumaMc<8, 1, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc22_c = &LumaMc<8, 2, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc32_c = &LumaMc<8, 3, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc03_c = &LumaMc<8, 0, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc13_c = &LumaMc<8, 1, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc23_c = &LumaMc<8, 2, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel8_mc33_c = &LumaMc<8, 3, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc00_c = &LumaMc<4, 0, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc10_c = &LumaMc<4, 1, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc20_c = &LumaMc<4, 2, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc30_c = &LumaMc<4, 3, 0>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc01_c = &LumaMc<4, 0, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc11_c = &LumaMc<4, 1, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc21_c = &LumaMc<4, 2, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc31_c = &LumaMc<4, 3, 1>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc02_c = &LumaMc<4, 0, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc12_c = &LumaMc<4, 1, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc22_c = &LumaMc<4, 2, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc32_c = &LumaMc<4, 3, 2>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc03_c = &LumaMc<4, 0, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc13_c = &LumaMc<4, 1, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc23_c = &LumaMc<4, 2, 3>;
constexpr LumaMcFxn vldec_put_h264_qpel4_mc33_c = &LumaMc<4, 3, 3>;

// The portable chroma members by block width.
constexpr ChromaMcFxn vldec_put_h264_chroma_mc8_c = &ChromaMc<8>;
constexpr ChromaMcFxn vldec_put_h264_chroma_mc4_c = &ChromaMc<4>;
constexpr ChromaMcFxn vldec_put_h264_chroma_mc2_c = &ChromaMc<2>;

// Repeats the edge samples outwards. plane points at the first picture sample inside a larger
// buffer, which must have border rows above and below and a stride of at least width + 2 * border;
// otherwise one row's right border would run into the next row's left one.
void ExtendPlane(uint8_t *plane, int32_t width, int32_t height, int32_t stride, int32_t border)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = plane + y * stride;
        std::memset(row - border, row[0], static_cast<size_t>(border));
        std::memset(row + width, row[width - 1], static_cast<size_t>(border));
    }
    // The sides are filled first, so copying whole widened rows also fills the four corners with
    // the corner samples.
    const size_t rowBytes = static_cast<size_t>(width + 2 * border);
    const uint8_t *top = plane - border;
    const uint8_t *bottom = plane + (height - 1) * stride - border;
    for (int32_t y = 1; y <= border; ++y) {
        std::memcpy(plane - y * stride - border, top, rowBytes);
        std::memcpy(plane + (height - 1 + y) * stride - border, bottom, rowBytes);
    }
}

}  // namespace

// Index is size * 16 + yFrac * 4 + xFrac, with size 0, 1, 2 for 16, 8 and 4. An 8 x 8 block at
// xFrac 1, yFrac 2 uses entry 16 + 8 + 1 = 25. The order must stay in step with that formula.
const LumaMcFxn kLumaMc[48] = {
    vldec_put_h264_qpel16_mc00_c, vldec_put_h264_qpel16_mc10_c,
    vldec_put_h264_qpel16_mc20_c, vldec_put_h264_qpel16_mc30_c,
    vldec_put_h264_qpel16_mc01_c, vldec_put_h264_qpel16_mc11_c,
    vldec_put_h264_qpel16_mc21_c, vldec_put_h264_qpel16_mc31_c,
    vldec_put_h264_qpel16_mc02_c, vldec_put_h264_qpel16_mc12_c,
    vldec_put_h264_qpel16_mc22_c, vldec_put_h264_qpel16_mc32_c,
    vldec_put_h264_qpel16_mc03_c, vldec_put_h264_qpel16_mc13_c,
    vldec_put_h264_qpel16_mc23_c, vldec_put_h264_qpel16_mc33_c,
    vldec_put_h264_qpel8_mc00_c, vldec_put_h264_qpel8_mc10_c, vldec_put_h264_qpel8_mc20_c, vldec_put_h264_qpel8_mc30_c,
    vldec_put_h264_qpel8_mc01_c, vldec_put_h264_qpel8_mc11_c, vldec_put_h264_qpel8_mc21_c, vldec_put_h264_qpel8_mc31_c,
    vldec_put_h264_qpel8_mc02_c, vldec_put_h264_qpel8_mc12_c, vldec_put_h264_qpel8_mc22_c, vldec_put_h264_qpel8_mc32_c,
    vldec_put_h264_qpel8_mc03_c, vldec_put_h264_qpel8_mc13_c, vldec_put_h264_qpel8_mc23_c, vldec_put_h264_qpel8_mc33_c,
    vldec_put_h264_qpel4_mc00_c, vldec_put_h264_qpel4_mc10_c, vldec_put_h264_qpel4_mc20_c, vldec_put_h264_qpel4_mc30_c,
    vldec_put_h264_qpel4_mc01_c, vldec_put_h264_qpel4_mc11_c, vldec_put_h264_qpel4_mc21_c, vldec_put_h264_qpel4_mc31_c,
    vldec_put_h264_qpel4_mc02_c, vldec_put_h264_qpel4_mc12_c, vldec_put_h264_qpel4_mc22_c, vldec_put_h264_qpel4_mc32_c,
    vldec_put_h264_qpel4_mc03_c, vldec_put_h264_qpel4_mc13_c, vldec_put_h264_qpel4_mc23_c, vldec_put_h264_qpel4_mc33_c,
};

// Ordered by falling width: index 0, 1, 2 for 8, 4 and 2 samples, half the luma block widths in
// the table above.
const ChromaMcFxn kChromaMc[3] = {vldec_put_h264_chroma_mc8_c, vldec_put_h264_chroma_mc4_c,
                                  vldec_put_h264_chroma_mc2_c};

// Width and height are in luma samples. Samples changed after this call are not carried into the
// border.
void ExtendPictureBorders(uint8_t *const planes[3], int32_t width, int32_t height, int32_t lumaStride,
                          int32_t chromaStride)
{
    ExtendPlane(planes[0], width, height, lumaStride, kLumaBorderSamples);
    // Halving both dimensions assumes 4:2:0 chroma; the two chroma planes share one stride.
    ExtendPlane(planes[1], width / 2, height / 2, chromaStride, kChromaBorderSamples);
    ExtendPlane(planes[2], width / 2, height / 2, chromaStride, kChromaBorderSamples);
}

}  // namespace dodada::h264dec
