// Interpolation, averaging and copy kernels: numeric cases of the portable
// forms and seeded equivalence of the SSE2 forms with them, with canary
// bytes around every destination.
#include "h264/encoder/kernels/mc.h"
#include "h264/encoder/kernels/x86/mc_sse2.h"
#include "kernel_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dodada::h264 {
namespace {

using test::Rng;

// Checks the interpolation, averaging, copy and layout kernels in two stages. The first tests put
// worked numbers and simple patterns through the portable kernels, in two cases with the SSE2 form
// beside them. The SSE2 tests then take the portable result as the reference on seeded random
// planes, so they are worth only as much as the first stage proves. Destinations are mostly planes
// filled with one canary value: whole planes are compared, and a separate scan shows that nothing
// beside the wanted block was written.
constexpr uint8_t kCanary = 0xA5;

// A plane with a margin on every side, filled with the canary.
struct Plane {
    // The margin lets filters and motion vectors read outside the picture area and gives stray
    // writes a place to land where they are seen. The vectors and taps used by these tests must
    // stay within 32 bytes and 32 rows of the area.
    static constexpr int kMargin = 32;
    int stride;
    int rows;
    // Must stay declared after stride and rows: members are initialised in the order of
    // declaration, and the size of this vector is computed from those two.
    std::vector<uint8_t> bytes;
    Plane(int width, int height) : stride(width + 2 * kMargin), rows(height + 2 * kMargin),
                                   bytes(static_cast<size_t>(stride * rows), kCanary) {}
    // Takes picture coordinates, so -32 is the first valid column and row. In a 16 x 8 plane the
    // stride is 80 and (0, 0) lies at byte 32 * 80 + 32 = 2592. Nothing checks the range, and a
    // column that is too large lands in the next row.
    uint8_t *at(int x, int y) { return bytes.data() + (y + kMargin) * stride + x + kMargin; }
};

// True when every byte of the plane outside the w x h block at (x0, y0)
// still holds the canary.
[[maybe_unused]] bool OnlyBlockWritten(Plane &p, int x0, int y0, int w, int h)
{
    for (int y = -Plane::kMargin; y < p.rows - Plane::kMargin; y++) {
        for (int x = -Plane::kMargin; x < p.stride - Plane::kMargin; x++) {
            // With a width and height of 0 no position counts as inside, so the whole plane has to
            // hold the canary. Tests with two output blocks use that: they refill both blocks
            // first and then ask for an empty one.
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            if (!inside && *p.at(x, y) != kCanary) {
                return false;
            }
        }
    }
    return true;
}

// The expected values follow (a * w + b * (64 - w) + 32) >> 6, clipped to a byte. At weight 32
// this is the plain rounded mean: (320 + 352 + 32) >> 6 = 11 for 10 and 11. Weights outside 0 to
// 64 make one factor negative, which is how the two clipped cases arise.
TEST(McKernels, WeightedAverage)
{
    struct Case {
        int a;
        int b;
        int weight;
        int expected;
    };
    const Case cases[] = {
        {10, 11, 32, 11},   // (10 + 11 + 1) >> 1
        {10, 200, 64, 10},  // A
        {10, 200, 0, 200},  // B
        {0, 255, 96, -1},   // (0 - 32 * 255 + 32) >> 6 < 0: clipped to 0
        {255, 0, 96, 255},  // (96 * 255 + 32) >> 6 = 383: clipped to 255
        {100, 50, 16, (1600 + 2400 + 32) >> 6},
    };
    // The table of cases runs once for each entry here, so a further implementation needs just one
    // more line. The name goes into the failure message to tell the forms apart.
    std::vector<std::pair<const char *, PixelAvgFxn>> forms = {{"portable", PixelWAvg8x8}};
#if DODADA_H264_HAVE_SSE2
    forms.push_back({"sse2", vlenc_pixel_avg_8x8_sse2});
#endif
    for (const auto &[name, fn] : forms) {
        for (const Case &c : cases) {
            uint8_t a[8 * 8];
            uint8_t b[8 * 8];
            uint8_t dst[8 * 8];
            std::memset(a, c.a, sizeof(a));
            std::memset(b, c.b, sizeof(b));
            fn(dst, 8, a, 8, b, 8, c.weight);
            // Both inputs are flat, so any sample would do; 27 is row 3, column 3, away from the
            // borders. A negative expected value marks a result below the range, which must come
            // out as 0.
            EXPECT_EQ(dst[27], c.expected < 0 ? 0 : c.expected) << name << " weight " << c.weight;
        }
    }
}

// The plain rounding averages of every size: (A + B + 1) >> 1 over exactly
// the W x H block (no byte beside it), rounding up at .5 and without
// wrapping at 255 + 255; the weighted average at weight 32 gives the same
// bytes.
TEST(McKernels, PlainAverageEverySize)
{
    using PlainAvgFxn = void (*)(uint8_t *, int, const uint8_t *, int, const uint8_t *, int);
    struct Size {
        int w;
        int h;
        PlainAvgFxn plain;
        PixelAvgFxn weighted;
    };
// Builds the two function names from the width and height, so a size added to the shared list is
// tested here without further work, provided both functions exist for it.
#define DODADA_H264_AVG_CASE(W, H) {W, H, VL264E_PixelAvg##W##x##H, PixelWAvg##W##x##H},
    const Size sizes[] = {DODADA_H264_AVG_SIZES(DODADA_H264_AVG_CASE)};
#undef DODADA_H264_AVG_CASE
    Rng rng(21);
    for (const Size &size : sizes) {
        Plane a(24, 24);
        // The two sources differ in size on purpose of the check: their strides are 88 and 84, and
        // the destination has 80, so a kernel that steps one plane by the stride of another gives
        // wrong rows.
        Plane b(20, 20);
        for (int y = 0; y < size.h; y++) {
            for (int x = 0; x < size.w; x++) {
                *a.at(x, y) = static_cast<uint8_t>(rng.Int(0, 255));
                *b.at(x, y) = static_cast<uint8_t>(rng.Int(0, 255));
            }
        }
        *a.at(0, 0) = 10;  // 10 and 11 round up to 11
        *b.at(0, 0) = 11;
        *a.at(size.w - 1, size.h - 1) = 255;  // 255 and 255 stay 255
        *b.at(size.w - 1, size.h - 1) = 255;
        Plane plain(16, 16);
        Plane weighted(16, 16);
        size.plain(plain.at(0, 0), plain.stride, a.at(0, 0), a.stride, b.at(0, 0), b.stride);
        size.weighted(weighted.at(0, 0), weighted.stride, a.at(0, 0), a.stride, b.at(0, 0), b.stride, 32);
        EXPECT_EQ(*plain.at(0, 0), 11) << size.w << "x" << size.h;
        EXPECT_EQ(*plain.at(size.w - 1, size.h - 1), 255) << size.w << "x" << size.h;
        for (int y = 0; y < size.h; y++) {
            for (int x = 0; x < size.w; x++) {
                ASSERT_EQ(*plain.at(x, y), (*a.at(x, y) + *b.at(x, y) + 1) >> 1)
                    << size.w << "x" << size.h << " at " << x << "," << y;
            }
        }
        EXPECT_TRUE(OnlyBlockWritten(plain, 0, 0, size.w, size.h)) << size.w << "x" << size.h;
        // Compares the margins too. Since the plain result was just shown to stay inside its
        // block, equality proves the same for the weighted form.
        EXPECT_EQ(plain.bytes, weighted.bytes) << size.w << "x" << size.h;
    }
}

// The source is a plane of Cb and Cr bytes in turn, so a step of one sample is two bytes. The
// random fill includes the margins, because the vectors and the extra neighbour reach past the
// block.
TEST(McKernels, ChromaInterpolation)
{
    Plane src(32, 16);
    Rng rng(4);
    for (int y = -Plane::kMargin; y < 16 + Plane::kMargin; y++) {
        for (int x = -Plane::kMargin; x < 32 + Plane::kMargin; x++) {
            *src.at(x, y) = static_cast<uint8_t>(rng.Int(0, 255));
        }
    }
    std::vector<std::pair<const char *, McChromaFxn>> forms = {{"portable", McChroma}};
#if DODADA_H264_HAVE_SSE2
    forms.push_back({"sse2", vlenc_mc_chroma_sse2});
#endif
    for (const auto &[name, fn] : forms) {
        for (int width : {2, 4, 8}) {
            // (8, 8): one pair right, one row down, no interpolation.
            uint8_t cb[8 * 8];
            uint8_t cr[8 * 8];
            // Column 4 is even and therefore a Cb byte, with its Cr at column 5. One pair to the
            // right gives columns 6 and 7, which is where the offsets 4 + 2 and 4 + 3 below come
            // from.
            fn(cb, cr, 8, src.at(4, 2), src.stride, 8, 8, width, width);
            for (int y = 0; y < width; y++) {
                for (int x = 0; x < width; x++) {
                    ASSERT_EQ(cb[y * 8 + x], *src.at(4 + 2 + 2 * x, 3 + y)) << name;
                    ASSERT_EQ(cr[y * 8 + x], *src.at(4 + 3 + 2 * x, 3 + y)) << name;
                }
            }
            // (4, 0): the rounded mean of horizontal neighbours of one component.
            fn(cb, cr, 8, src.at(4, 2), src.stride, 4, 0, width, width);
            for (int y = 0; y < width; y++) {
                for (int x = 0; x < width; x++) {
                    // With a horizontal fraction of 4 and no vertical one, the two neighbours
                    // weigh 4 * 8 = 32 each: (32a + 32b + 32) >> 6 is the same as (a + b + 1) >>
                    // 1. The neighbour is two bytes away, as the byte next to it belongs to the
                    // other component.
                    ASSERT_EQ(cb[y * 8 + x], (*src.at(4 + 2 * x, 2 + y) + *src.at(6 + 2 * x, 2 + y) + 1) >> 1) << name;
                    ASSERT_EQ(cr[y * 8 + x], (*src.at(5 + 2 * x, 2 + y) + *src.at(7 + 2 * x, 2 + y) + 1) >> 1) << name;
                }
            }
            // Negative vectors move up and left: (-8, -16) is one pair left, two rows up.
            fn(cb, cr, 8, src.at(8, 4), src.stride, -8, -16, width, width);
            EXPECT_EQ(cb[0], *src.at(6, 2)) << name;
            EXPECT_EQ(cr[0], *src.at(7, 2)) << name;
        }
    }
}

TEST(McKernels, HalfPelFiltersOnFlatAreasAndSteps)
{
    // The taps 1, -5, 20, 20, -5, 1 add up to 32, so a flat area must come back unchanged: (32 *
    // 255 + 16) >> 5 = 255. In the centre plane both directions apply, with a sum of 32 * 32 =
    // 1024. Any wrong tap or rounding term that shifts the level shows here.
    for (int flat : {0, 77, 255}) {
        Plane src(32, 8);
        std::fill(src.bytes.begin(), src.bytes.end(), static_cast<uint8_t>(flat));
        Plane h(32, 8), v(32, 8), c(32, 8);
        // The centre plane is filtered in two steps and needs intermediate sums for two columns
        // before the first and three after the last, hence the width plus 5.
        std::vector<int16_t> scratch(32 + 5);
        HPelFilter(h.at(0, 0), v.at(0, 0), c.at(0, 0), src.at(0, 0), src.stride, 32, 8, scratch.data());
        uint8_t out20[17 * 8], out02[17 * 8], out22[17 * 8];
        // Blocks of 17 columns are one more than a multiple of 16. The output has a stride of 17
        // too, so its rows touch, and a write beyond a row would damage the next one.
        McHorVer20_c(src.at(3, 1), src.stride, out20, 17, 17, 8);
        McHorVer02_c(src.at(3, 1), src.stride, out02, 17, 17, 8);
        McHorVer22_c(src.at(3, 1), src.stride, out22, 17, 17, 8);
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 17; x++) {
                ASSERT_EQ(*h.at(x, y), flat);
                ASSERT_EQ(*v.at(x, y), flat);
                ASSERT_EQ(*c.at(x, y), flat);
                ASSERT_EQ(out20[y * 17 + x], flat);
                ASSERT_EQ(out02[y * 17 + x], flat);
                ASSERT_EQ(out22[y * 17 + x], flat);
            }
        }
    }
    // A step from 0 to 255 between columns 7 and 8 (and rows 3 and 4): the
    // taps overshoot, the results clip. At column 6 the horizontal sum is
    // -5 * 255 + 255 = -1020 -> 0; at column 8 it is 255 * 40 - 5 * 0 ...
    Plane src(16, 8);
    for (int y = -Plane::kMargin; y < 8 + Plane::kMargin; y++) {
        for (int x = -Plane::kMargin; x < 16 + Plane::kMargin; x++) {
            *src.at(x, y) = static_cast<uint8_t>(x >= 8 || y >= 4 ? 255 : 0);
        }
    }
    Plane h(16, 8), v(16, 8), c(16, 8);
    std::vector<int16_t> scratch(16 + 5);
    HPelFilter(h.at(0, 0), v.at(0, 0), c.at(0, 0), src.at(0, 0), src.stride, 16, 8, scratch.data());
    // Row 0, column 5: taps over columns 3..8 = 0, 0, 0, 0, 0, 255 -> (255 + 16) >> 5 = 8.
    EXPECT_EQ(*h.at(5, 0), 8);
    // Column 6: 0, 0, 0, 0, 255, 255 -> (-5 * 255 + 255 + 16) >> 5 < 0 -> 0.
    EXPECT_EQ(*h.at(6, 0), 0);
    // Column 8: 0, 0, 255, 255, 255, 255 -> (255 * (20 + 20 - 5 + 1) + 16) >> 5 = 287 -> 255.
    EXPECT_EQ(*h.at(8, 0), 255);
    // The same step down the rows in the vertical plane.
    EXPECT_EQ(*v.at(0, 1), 8);
    // The taps cover rows 0 to 5 and meet the step at rows 4 and 5, which gives -5 * 255 + 255 =
    // -1020 and so 0 after the clip.
    EXPECT_EQ(*v.at(0, 2), 0);
    // The taps cover rows 2 to 7, and the four rows from 4 on add up to 36 * 255, which is clipped
    // to 255.
    EXPECT_EQ(*v.at(0, 4), 255);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 16; x++) {
            uint8_t one[1];
            // Asks the block functions for one sample at a time, the smallest block there is, and
            // expects the value the plane filter gave at that place. This ties the two families
            // together for all three planes, including the samples near the step that have no
            // worked number above.
            McHorVer20_c(src.at(x, y), src.stride, one, 1, 1, 1);
            EXPECT_EQ(one[0], *h.at(x, y));
            McHorVer02_c(src.at(x, y), src.stride, one, 1, 1, 1);
            EXPECT_EQ(one[0], *v.at(x, y));
            McHorVer22_c(src.at(x, y), src.stride, one, 1, 1, 1);
            EXPECT_EQ(one[0], *c.at(x, y));
        }
    }
    // Nothing written outside the planes' rows.
    EXPECT_EQ(*h.at(-1, 0), kCanary);
    EXPECT_EQ(*h.at(16, 0), kCanary);
    // Row 8 is the first one below the 8 rows asked for. The centre plane is checked here and the
    // horizontal one beside its first and last column.
    EXPECT_EQ(*c.at(0, 8), kCanary);
}

// Uses the centre plane of the full filter as the reference for a block of 40 columns, much wider
// than the 17 asked for elsewhere. However the block function divides such a width, no seam may
// show, and since whole planes are compared it may not write past column 39 either.
TEST(McKernels, WideCentreBlocksGoStripByStrip)
{
    Rng rng(5);
    Plane src(40, 4);
    // Fills the margins as well, since the taps read two samples before and three after each
    // position in both directions.
    std::generate(src.bytes.begin(), src.bytes.end(), [&rng] { return static_cast<uint8_t>(rng.Int(0, 255)); });
    Plane ref(40, 4), out(40, 4);
    std::vector<int16_t> scratch(40 + 5);
    Plane h(40, 4), v(40, 4);
    HPelFilter(h.at(0, 0), v.at(0, 0), ref.at(0, 0), src.at(0, 0), src.stride, 40, 4, scratch.data());
    McHorVer22_c(src.at(0, 0), src.stride, out.at(0, 0), out.stride, 40, 4);
    EXPECT_EQ(ref.bytes, out.bytes);
}

TEST(McKernels, LowresLayoutAndMemory)
{
    // 10 11 / 12 13: ((10 + 12 + 1) >> 1 = 11, (11 + 13 + 1) >> 1 = 12) -> (11 + 12 + 1) >> 1 = 12.
    const uint8_t src[4] = {10, 11, 12, 13};
    uint8_t dst[1] = {0};
    // One output sample takes a 2 x 2 square, so the source stride is 2 and the other one 1. The
    // means are rounded up twice, first down the columns and then across.
    DownSampleLowres(src, dst, 2, 1, 1, 1);
    EXPECT_EQ(dst[0], 12);

    Rng rng(6);
    uint8_t plane[8 * 64];
    test::FillRandom(plane, sizeof(plane), rng);
    uint8_t cb[8 * 40], cr[8 * 40], back[8 * 64];
    std::memset(back, kCanary, sizeof(back));
    // A width of 30 counts pairs, so 60 of the 64 bytes in a row are split up and joined again.
    // The round trip must restore them, and the canary in byte 60 shows that the joining stops
    // there. The strides 64 and 40 are larger than the rows, which keeps the gaps visible.
    Deinterleave(cb, 40, cr, 40, plane, 64, 30, 8);
    Interleave(back, 64, cb, 40, cr, 40, 30, 8);
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(0, std::memcmp(back + y * 64, plane + y * 64, 60)) << y;
        EXPECT_EQ(back[y * 64 + 60], kCanary) << "width 30 writes 60 bytes";
    }

    // Block buffers: fdec Cb/Cr rows to the interleaved plane and back.
    alignas(16) uint8_t fdec[8 * kFdecStride];
    test::FillRandom(fdec, sizeof(fdec), rng);
    uint8_t inter[8 * 24];
    // In the reconstruction layout Cb starts at column 0 and Cr at column 16 of rows 32 bytes
    // apart. The 8 pairs of a row make 16 bytes of the 24-byte stride in the plane.
    StoreInterleaveCbCr(inter, 24, fdec, fdec + 16, 8);
    alignas(16) uint8_t fdec2[8 * kFdecStride];
    std::memset(fdec2, kCanary, sizeof(fdec2));
    LoadDeinterleaveChromaFdec(fdec2, inter, 24, 8);
    alignas(16) uint8_t fenc[8 * kFencStride];
    // The source layout packs more tightly: rows are 16 bytes apart with Cr right after Cb at
    // column 8. The checks below compare both layouts with the same original bytes.
    LoadDeinterleaveChromaFenc(fenc, inter, 24, 8);
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(0, std::memcmp(fdec2 + y * kFdecStride, fdec + y * kFdecStride, 8));
        EXPECT_EQ(0, std::memcmp(fdec2 + y * kFdecStride + 16, fdec + y * kFdecStride + 16, 8));
        // Column 8 lies between Cb and Cr in the reconstruction layout. The load has to leave it
        // alone, as a store of 16 bytes for a component would not.
        EXPECT_EQ(fdec2[y * kFdecStride + 8], kCanary);
        EXPECT_EQ(0, std::memcmp(fenc + y * kFencStride, fdec + y * kFdecStride, 8));
        EXPECT_EQ(0, std::memcmp(fenc + y * kFencStride + 8, fdec + y * kFdecStride + 16, 8));
    }

    alignas(16) uint8_t mem[160];
    std::memset(mem, kCanary, sizeof(mem));
    MemzeroAligned(mem, 0);
    // Sizes of zero and below must do nothing. A loop that tests its count only at the end would
    // clear 16 bytes and fail the next check.
    MemzeroAligned(mem, -16);
    EXPECT_EQ(mem[0], kCanary);
    MemzeroAligned(mem, 128);
    EXPECT_EQ(mem[127], 0);
    EXPECT_EQ(mem[128], kCanary);
    alignas(16) uint8_t copy[160];
    std::memset(copy, 1, sizeof(copy));
    // The source now holds zeros up to byte 127 and canaries from 128 on, so the 144 bytes contain
    // both values, and neither equals the 1 that marks bytes not copied.
    MemcpyAligned(copy, mem, 144);
    EXPECT_EQ(0, std::memcmp(copy, mem, 144));
    EXPECT_EQ(copy[144], 1);
}

#if DODADA_H264_HAVE_SSE2

// About one byte in ten is forced to 0 or 255. Even random bytes seldom put extremes next to each
// other, and it is these that drive the filters to overshoot and clip. The margins are filled too,
// because the kernels read into them.
void FillPlane(Plane &p, Rng &rng)
{
    for (int y = -Plane::kMargin; y < p.rows - Plane::kMargin; y++) {
        for (int x = -Plane::kMargin; x < p.stride - Plane::kMargin; x++) {
            *p.at(x, y) = static_cast<uint8_t>(rng.Chance(10) ? (rng.Chance(50) ? 0 : 255) : rng.Int(0, 255));
        }
    }
}

TEST(McKernelsSse2, AveragesAndCopiesMatchThePortableOnes)
{
    struct Avg {
        int w;
        int h;
        PixelAvgFxn plain;
        PixelAvgFxn vec;
    };
    const Avg avgs[] = {{16, 16, PixelWAvg16x16, vlenc_pixel_avg_16x16_sse2}, {16, 8, PixelWAvg16x8, vlenc_pixel_avg_16x8_sse2},
                        {8, 16, PixelWAvg8x16, vlenc_pixel_avg_8x16_sse2},    {8, 8, PixelWAvg8x8, vlenc_pixel_avg_8x8_sse2},
                        {8, 4, PixelWAvg8x4, vlenc_pixel_avg_8x4_sse2},       {4, 8, PixelWAvg4x8, vlenc_pixel_avg_4x8_sse2},
                        {4, 4, PixelWAvg4x4, vlenc_pixel_avg_4x4_sse2},       {4, 2, PixelWAvg4x2, vlenc_pixel_avg_4x2_sse2}};
    Rng rng(10);
    Plane a(32, 32), b(32, 32);
    for (int round = 0; round < 100; round++) {
        FillPlane(a, rng);
        FillPlane(b, rng);
        // Covers the plain mean, both ends where one source counts alone, random weights on either
        // side of the range and inside it, and two fixed weights outside it. At 96 the second
        // factor is 64 - 96 = -32, and at -32 the first one is negative.
        const int weights[] = {32, 0, 64, rng.Int(-64, 128), rng.Int(1, 63), 96, -32};
        for (const Avg &k : avgs) {
            for (int w : weights) {
                Plane x(24, 24), y(24, 24);
                // The two sources start at different columns and rows, so neither address can be
                // taken as aligned, and a kernel that mixes them up is noticed.
                k.plain(x.at(0, 0), x.stride, a.at(1, 2), a.stride, b.at(3, 0), b.stride, w);
                k.vec(y.at(0, 0), y.stride, a.at(1, 2), a.stride, b.at(3, 0), b.stride, w);
                ASSERT_EQ(x.bytes, y.bytes) << k.w << "x" << k.h << " weight " << w;
                // Needed beside the comparison: if both forms wrote the same bytes too far, their
                // planes would still be equal.
                ASSERT_TRUE(OnlyBlockWritten(y, 0, 0, k.w, k.h)) << k.w << "x" << k.h;
            }
        }
        struct Copy {
            int width;
            BlockCopyFxn plain;
            BlockCopyFxn vec;
        };
        const Copy copies[] = {{16, BlockCopyW16, vlenc_mc_copy_w16_sse2},
                               {8, BlockCopyW8, vlenc_mc_copy_w8_sse2},
                               {4, BlockCopyW4, vlenc_mc_copy_w4_sse2}};
        for (const Copy &c : copies) {
            Plane x(24, 24), y(24, 24);
            c.plain(x.at(0, 0), x.stride, a.at(5, 5), a.stride, 16);
            c.vec(y.at(0, 0), y.stride, a.at(5, 5), a.stride, 16);
            ASSERT_EQ(x.bytes, y.bytes);
            ASSERT_TRUE(OnlyBlockWritten(y, 0, 0, c.width, 16)) << c.width;
        }
    }
}

TEST(McKernelsSse2, InterpolationMatchesThePortableOnes)
{
    Rng rng(11);
    Plane src(64, 24);
    for (int round = 0; round < 300; round++) {
        FillPlane(src, rng);
        for (int width : {2, 4, 8}) {
            const int mvx = rng.Int(-40, 40);
            const int mvy = rng.Int(-40, 40);
            Plane x(16, 16), y(16, 16);
            // Cb and Cr go into one plane, 8 columns apart. At width 8 the two blocks touch, so a
            // store that is too wide for Cb runs into Cr. Vectors up to 40 eighths move the block
            // by five pairs or rows at most, which the margin covers.
            McChroma(x.at(0, 0), x.at(8, 0), x.stride, src.at(16, 8), src.stride, mvx, mvy, width, width);
            vlenc_mc_chroma_sse2(y.at(0, 0), y.at(8, 0), y.stride, src.at(16, 8), src.stride, mvx, mvy, width, width);
            ASSERT_EQ(x.bytes, y.bytes) << "mc_chroma width " << width << " mv " << mvx << ", " << mvy;
            // Cb at column 0 and Cr at column 8, width x width each.
            for (int row = 0; row < width; row++) {
                // Puts the canary back over the two blocks that were meant to be written. This
                // must come after the comparison of the planes, which needs the results.
                std::memset(y.at(0, row), kCanary, static_cast<size_t>(width));
                std::memset(y.at(8, row), kCanary, static_cast<size_t>(width));
            }
            ASSERT_TRUE(OnlyBlockWritten(y, 0, 0, 0, 0)) << "mc_chroma width " << width;
        }
        // Widths around the vector step, including ones that leave a tail.
        const int width = rng.Int(1, 40);
        const int height = rng.Int(1, 6);
        Plane h0(64, 24), v0(64, 24), c0(64, 24), h1(64, 24), v1(64, 24), c1(64, 24);
        // The size follows the width of the round, and each form has its own buffer, so the second
        // can't profit from sums the first left behind.
        std::vector<int16_t> s0(static_cast<size_t>(width + 5)), s1(static_cast<size_t>(width + 5));
        HPelFilter(h0.at(0, 0), v0.at(0, 0), c0.at(0, 0), src.at(3, 2), src.stride, width, height, s0.data());
        vlenc_hpel_filter_sse2(h1.at(0, 0), v1.at(0, 0), c1.at(0, 0), src.at(3, 2), src.stride, width, height,
                               s1.data());
        ASSERT_EQ(h0.bytes, h1.bytes) << "width " << width;
        ASSERT_EQ(v0.bytes, v1.bytes) << "width " << width;
        ASSERT_EQ(c0.bytes, c1.bytes) << "width " << width;
        ASSERT_TRUE(OnlyBlockWritten(h1, 0, 0, width, height) && OnlyBlockWritten(v1, 0, 0, width, height) &&
                    OnlyBlockWritten(c1, 0, 0, width, height))
            << "hpel width " << width;
        // Each output sample uses two source columns and rows, so 28 x 8 samples take 56 columns
        // and 16 rows from the 64 x 24 source.
        const int lw = rng.Int(1, 28);
        const int lh = rng.Int(1, 8);
        Plane l0(32, 16), l1(32, 16);
        DownSampleLowres(src.at(0, 0), l0.at(0, 0), src.stride, l0.stride, lw, lh);
        vlenc_frame_init_lowres_core_sse2(src.at(0, 0), l1.at(0, 0), src.stride, l1.stride, lw, lh);
        ASSERT_EQ(l0.bytes, l1.bytes) << "lowres " << lw << "x" << lh;
        ASSERT_TRUE(OnlyBlockWritten(l1, 0, 0, lw, lh)) << "lowres " << lw << "x" << lh;
    }
}

TEST(McKernelsSse2, LayoutAndMemoryMatchThePortableOnes)
{
    Rng rng(12);
    Plane src(64, 16);
    for (int round = 0; round < 200; round++) {
        FillPlane(src, rng);
        const int width = rng.Int(1, 32);
        const int height = rng.Int(1, 8);
        {
            Plane x(64, 8), y(64, 8);
            // The two components are read from rows 0 and 8 of one source plane; a height of at
            // most 8 keeps them apart. The width counts pairs, so up to 32 of them fill the 64
            // columns of the destination.
            Interleave(x.at(0, 0), x.stride, src.at(0, 0), src.stride, src.at(0, 8), src.stride, width, height);
            vlenc_plane_copy_interleave_sse2(y.at(0, 0), y.stride, src.at(0, 0), src.stride, src.at(0, 8), src.stride,
                                             width, height);
            ASSERT_EQ(x.bytes, y.bytes) << "interleave " << width;
            ASSERT_TRUE(OnlyBlockWritten(y, 0, 0, 2 * width, height)) << "interleave " << width;
        }
        {
            Plane x(32, 16), y(32, 16);
            // The outputs start at rows 0 and 8 of one plane, so the height limit of 8 also keeps
            // the first from running into the second.
            Deinterleave(x.at(0, 0), x.stride, x.at(0, 8), x.stride, src.at(0, 0), src.stride, width, height);
            vlenc_plane_copy_deinterleave_sse2(y.at(0, 0), y.stride, y.at(0, 8), y.stride, src.at(0, 0), src.stride,
                                               width, height);
            ASSERT_EQ(x.bytes, y.bytes) << "deinterleave " << width;
            for (int row = 0; row < height; row++) {
                std::memset(y.at(0, row), kCanary, static_cast<size_t>(width));
                std::memset(y.at(0, 8 + row), kCanary, static_cast<size_t>(width));
            }
            ASSERT_TRUE(OnlyBlockWritten(y, 0, 0, 0, 0)) << "deinterleave " << width;
        }
        {
            Plane x(32, 8), y(32, 8);
            StoreInterleaveCbCr(x.at(0, 0), x.stride, src.at(0, 0), src.at(16, 0), 8);
            // The Cb and Cr rows are 32 bytes apart in fdec: use a copy with that pitch.
            alignas(16) uint8_t fdec[8 * kFdecStride];
            for (int r = 0; r < 8; r++) {
                // Copies 24 bytes a row, which covers Cb in columns 0 to 7 and Cr in columns 16 to
                // 23, the parts the store reads.
                std::memcpy(fdec + r * kFdecStride, src.at(0, r), 24);
            }
            Plane p(32, 8), q(32, 8);
            StoreInterleaveCbCr(p.at(0, 0), p.stride, fdec, fdec + 16, 8);
            vlenc_store_interleave_chroma_sse2(q.at(0, 0), q.stride, fdec, fdec + 16, 8);
            ASSERT_EQ(p.bytes, q.bytes);
            alignas(16) uint8_t a[8 * kFdecStride];
            alignas(16) uint8_t b[8 * kFdecStride];
            std::memset(a, kCanary, sizeof(a));
            std::memset(b, kCanary, sizeof(b));
            LoadDeinterleaveChromaFdec(a, src.at(0, 0), src.stride, 8);
            vlenc_load_deinterleave_chroma_fdec_sse2(b, src.at(0, 0), src.stride, 8);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
            // Writes over the start of the same buffers. They were just shown to be equal, so a
            // difference after this call comes from this load.
            LoadDeinterleaveChromaFenc(a, src.at(0, 0), src.stride, 8);
            vlenc_load_deinterleave_chroma_fenc_sse2(b, src.at(0, 0), src.stride, 8);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
        }
        {
            // Half of the rounds use multiples of 16 from 0 to 192, the others any size from -5 to
            // 200. Sizes that are negative or leave a remainder must be treated alike by both
            // forms, whether they round or stop early; the 256 bytes leave room to see a write
            // past the size.
            const int n = rng.Chance(50) ? 16 * rng.Int(0, 12) : rng.Int(-5, 200);
            alignas(16) uint8_t x[256];
            alignas(16) uint8_t y[256];
            std::memset(x, kCanary, sizeof(x));
            std::memset(y, kCanary, sizeof(y));
            MemcpyAligned(x, src.at(0, 0), n);
            vlenc_memcpy_aligned_sse2(y, src.at(0, 0), n);
            ASSERT_EQ(0, std::memcmp(x, y, sizeof(x))) << "memcpy " << n;
            // Clears part of the buffers that were just copied into, so the bytes behind the
            // cleared part still hold the earlier content and show how far each form went.
            MemzeroAligned(x, n);
            vlenc_memzero_aligned_sse2(y, n);
            ASSERT_EQ(0, std::memcmp(x, y, sizeof(x))) << "memzero " << n;
        }
    }
}

#endif

}  // namespace
}  // namespace dodada::h264
