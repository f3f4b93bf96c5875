// Portable interpolation, averaging and copy kernels (see mc.h).
#include "h264/encoder/kernels/mc.h"

#include "h264/common/kernel_common.h"

#include <cstring>

namespace dodada::h264 {
namespace {

// Stateless pixel kernels that address blocks as y * stride + x, with loop counts taken from
// template or call arguments. The luma half-pel path is shared: Tap6 returns an unrounded sum with
// gain 32, and the caller rounds, shifts and clips. The centre position filters vertical sums
// horizontally, so it rounds once, at gain 1024; HPelFilter and McHorVer22_c use the same formula
// and give the same samples. Chroma travels between interleaved CbCr planes and separate Cb and Cr
// blocks. Callers must provide readable margins around the source of the interpolation kernels,
// because no coordinate is clamped.
template <int W, int H>
void Avg(uint8_t *dst, int ds, const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            // The + 1 rounds halves up: 10 and 13 give 24 >> 1 = 12.
            dst[y * ds + x] = static_cast<uint8_t>((a[y * sa + x] + b[y * sb + x] + 1) >> 1);
        }
    }
}

template <int W, int H>
void WAvg(uint8_t *dst, int ds, const uint8_t *a, int sa, const uint8_t *b, int sb, int weight)
{
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const int va = a[y * sa + x];
            const int vb = b[y * sb + x];
            // A weight outside 0..64 makes one factor negative, so the clip is needed: a = 255, b
            // = 0, weight 96 gives 24512 >> 6 = 383, stored as 255.
            dst[y * ds + x] = ClipPixel((va * weight + vb * (64 - weight) + 32) >> 6);
        }
    }
}

void Copy(uint8_t *dst, int ds, const uint8_t *src, int ss, int width, int height)
{
    for (int y = 0; y < height; y++) {
        std::memcpy(dst + y * ds, src + y * ss, static_cast<size_t>(width));
    }
}

// (1, -5, 20, 20, -5, 1) over p[-2 step] .. p[3 step].
inline int Tap6(const uint8_t *p, int step)
{
    // The value lies halfway between p[0] and p[step]. For 8-bit input the sum stays within
    // -2550..10710, which is why callers can keep it in an int16_t.
    return p[-2 * step] - 5 * p[-step] + 20 * p[0] + 20 * p[step] - 5 * p[2 * step] + p[3 * step];
}

// Second pass, over sums of the first. The result can reach several hundred thousand, so it has to
// stay an int until it is shifted down by 10.
inline int Tap6(const int16_t *p)
{
    return p[-2] - 5 * p[-1] + 20 * p[0] + 20 * p[1] - 5 * p[2] + p[3];
}

inline int Avg2(int a, int b)
{
    return (a + b + 1) >> 1;
}

}  // namespace

// Weight 32 (the quarter-pel samples of the motion compensation) takes the
// plain rounding average, the same value as the weighted formula there.
#define DODADA_H264_DEFINE_AVG(W, H)                                                                           \
    void VL264E_PixelAvg##W##x##H(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, \
                                  int strideB)                                                              \
    {                                                                                                        \
        Avg<W, H>(dst, dstStride, a, strideA, b, strideB);                                                   \
    }                                                                                                        \
    void PixelWAvg##W##x##H(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b,   \
                            int strideB, int weight)                                                         \
    {                                                                                                        \
        if (weight == 32) {                                                                                  \
            VL264E_PixelAvg##W##x##H(dst, dstStride, a, strideA, b, strideB);                                \
        } else {                                                                                             \
            WAvg<W, H>(dst, dstStride, a, strideA, b, strideB, weight);                                      \
        }                                                                                                    \
    }
// The header declares the weighted functions from this same list but names the plain ones by hand,
// so a new size needs its plain declaration added there too.
DODADA_H264_AVG_SIZES(DODADA_H264_DEFINE_AVG)
#undef DODADA_H264_DEFINE_AVG

void BlockCopyW16(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height)
{
    Copy(dst, dstStride, src, srcStride, 16, height);
}

void BlockCopyW8(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height)
{
    Copy(dst, dstStride, src, srcStride, 8, height);
}

void BlockCopyW4(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height)
{
    Copy(dst, dstStride, src, srcStride, 4, height);
}

void McChroma(uint8_t *dstCb, uint8_t *dstCr, int dstStride, const uint8_t *src, int srcStride, int mvx, int mvy,
              int width, int height)
{
    // The mask and the arithmetic shift below agree for negative vectors: mvx = -3 gives dx = 5
    // and a whole step of -1, and -1 + 5/8 is -3/8.
    const int dx = mvx & 7;
    const int dy = mvy & 7;
    // The four weights are never negative and sum to 64, so the result needs no clip. With dx = 2
    // and dy = 4 they are 24, 8, 24 and 8.
    const int wTL = (8 - dx) * (8 - dy);
    const int wTR = dx * (8 - dy);
    const int wBL = (8 - dx) * dy;
    const int wBR = dx * dy;
    // A whole chroma sample is a CbCr pair, hence the factor 2 on the horizontal step only.
    src += (mvy >> 3) * srcStride + (mvx >> 3) * 2;
    for (int y = 0; y < height; y++) {
        const uint8_t *row = src + y * srcStride;
        const uint8_t *next = row + srcStride;
        for (int x = 0; x < width; x++) {
            for (int c = 0; c < 2; c++) {
                const int i = 2 * x + c;
                // The right neighbour of the same component is two bytes on. That pair and the
                // next row are read even when their weights are zero, so the source must cover
                // width + 1 pairs and height + 1 rows.
                const int v = (wTL * row[i] + wTR * row[i + 2] + wBL * next[i] + wBR * next[i + 2] + 32) >> 6;
                (c == 0 ? dstCb : dstCr)[y * dstStride + x] = static_cast<uint8_t>(v);
            }
        }
    }
}

void HPelFilter(uint8_t *dstH, uint8_t *dstV, uint8_t *dstC, const uint8_t *src, int stride, int width, int height,
                int16_t *scratch)
{
    int16_t *v = scratch + 2;  // v[-2] .. v[width + 2]
    for (int y = 0; y < height; y++) {
        // The extra columns, two on the left and three on the right, exist only to feed the centre
        // filter; dstV takes just the inner ones.
        for (int x = -2; x < width + 3; x++) {
            const int sum = Tap6(src + x, stride);
            v[x] = static_cast<int16_t>(sum);
            if (x >= 0 && x < width) {
                dstV[x] = ClipPixel((sum + 16) >> 5);
            }
        }
        // This needs its own loop, since the centre sample at x reads v[x + 3], which must already
        // belong to this row.
        for (int x = 0; x < width; x++) {
            // A flat area of 100 gives vertical sums of 3200, then 102400, and (102400 + 512) >>
            // 10 is 100 again.
            dstC[x] = ClipPixel((Tap6(v + x) + 512) >> 10);
            dstH[x] = ClipPixel((Tap6(src + x, 1) + 16) >> 5);
        }
        // One stride serves the source and all three outputs. The outputs must not overlap the
        // source, whose earlier rows are read again as upper taps.
        dstH += stride;
        dstV += stride;
        dstC += stride;
        src += stride;
    }
}

void McHorVer20_c(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height)
{
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The filter can overshoot: pixels 0, 0, 255, 255, 0, 0 sum to 10200, which rounds to
            // 319 and is clipped to 255.
            dst[y * dstStride + x] = ClipPixel((Tap6(src + y * srcStride + x, 1) + 16) >> 5);
        }
    }
}

void McHorVer02_c(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height)
{
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Passing the stride as the step turns the filter vertical, so two rows above and
            // three below the block are read.
            dst[y * dstStride + x] = ClipPixel((Tap6(src + y * srcStride + x, srcStride) + 16) >> 5);
        }
    }
}

void McHorVer22_c(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height)
{
    // Unrounded vertical sums of columns -2 .. w + 2 of a strip of at most
    // 17 columns (the widest block the encoder asks for) in 22 entries;
    // wider blocks are done strip by strip instead of overrunning them.
    constexpr int kStrip = 17;
    int16_t tmp[kStrip + 5];
    int16_t *v = tmp + 2;
    // A width of 20 runs as strips of 17 and 3. Each strip recomputes its margin columns from the
    // source, so no seam appears where strips meet.
    for (int x0 = 0; x0 < width; x0 += kStrip) {
        const int w = width - x0 < kStrip ? width - x0 : kStrip;
        for (int y = 0; y < height; y++) {
            const uint8_t *row = src + y * srcStride + x0;
            for (int x = -2; x < w + 3; x++) {
                v[x] = static_cast<int16_t>(Tap6(row + x, srcStride));
            }
            for (int x = 0; x < w; x++) {
                dst[y * dstStride + x0 + x] = ClipPixel((Tap6(v + x) + 512) >> 10);
            }
        }
    }
}

void DownSampleLowres(const uint8_t *src, uint8_t *dst, int srcStride, int dstStride, int width, int height)
{
    for (int y = 0; y < height; y++) {
        const uint8_t *r0 = src + 2 * y * srcStride;
        const uint8_t *r1 = r0 + srcStride;
        for (int x = 0; x < width; x++) {
            // Each column pair is averaged before the row direction, and both steps round up, so
            // the order matters: 1 1 over 2 0 gives Avg2(2, 1) = 2, while rows first would give 1.
            dst[y * dstStride + x] =
                static_cast<uint8_t>(Avg2(Avg2(r0[2 * x], r1[2 * x]), Avg2(r0[2 * x + 1], r1[2 * x + 1])));
        }
    }
}

// Reverses LoadDeinterleaveChromaFdec for a block of 8 pairs per row; Cb and Cr share the fixed
// fdec stride.
void StoreInterleaveCbCr(uint8_t *dst, int dstStride, const uint8_t *srcCb, const uint8_t *srcCr, int height)
{
    for (int y = 0; y < height; y++) {
        for (int j = 0; j < 8; j++) {
            dst[y * dstStride + 2 * j] = srcCb[y * kFdecStride + j];
            dst[y * dstStride + 2 * j + 1] = srcCr[y * kFdecStride + j];
        }
    }
}

namespace {

// Both components land in the same destination row, Cr crOffset bytes after Cb, so crOffset must
// be at least 8 to keep them apart.
void LoadDeinterleave(uint8_t *dst, int dstStride, int crOffset, const uint8_t *src, int srcStride, int height)
{
    for (int y = 0; y < height; y++) {
        for (int j = 0; j < 8; j++) {
            dst[y * dstStride + j] = src[y * srcStride + 2 * j];
            dst[y * dstStride + crOffset + j] = src[y * srcStride + 2 * j + 1];
        }
    }
}

}  // namespace

void LoadDeinterleaveChromaFenc(uint8_t *dst, const uint8_t *src, int srcStride, int height)
{
    LoadDeinterleave(dst, kFencStride, 8, src, srcStride, height);
}

void LoadDeinterleaveChromaFdec(uint8_t *dst, const uint8_t *src, int srcStride, int height)
{
    // With Cr at 16, bytes 8..15 of each row are left untouched.
    LoadDeinterleave(dst, kFdecStride, 16, src, srcStride, height);
}

void MemcpyAligned(void *dst, const void *src, int n)
{
    // A negative n cast to size_t would become a huge length, so the test must come before the
    // cast.
    if (n > 0) {
        std::memcpy(dst, src, static_cast<size_t>(n));
    }
}

void MemzeroAligned(void *dst, int n)
{
    if (n > 0) {
        std::memset(dst, 0, static_cast<size_t>(n));
    }
}

// width counts CbCr pairs, so each destination row receives 2 * width bytes and anything beyond
// them up to the stride is left alone.
void Interleave(uint8_t *dst, int dstStride, const uint8_t *srcCb, int strideCb, const uint8_t *srcCr, int strideCr,
                int width, int height)
{
    for (int y = 0; y < height; y++) {
        for (int j = 0; j < width; j++) {
            dst[y * dstStride + 2 * j] = srcCb[y * strideCb + j];
            dst[y * dstStride + 2 * j + 1] = srcCr[y * strideCr + j];
        }
    }
}

// Inverse of Interleave, with width again counted in pairs.
void Deinterleave(uint8_t *dstCb, int strideCb, uint8_t *dstCr, int strideCr, const uint8_t *src, int srcStride,
                  int width, int height)
{
    for (int y = 0; y < height; y++) {
        for (int j = 0; j < width; j++) {
            dstCb[y * strideCb + j] = src[y * srcStride + 2 * j];
            dstCr[y * strideCr + j] = src[y * srcStride + 2 * j + 1];
        }
    }
}

}  // namespace dodada::h264
