// The decoder's inter prediction pieces against the standard's own
// formulation: vector prediction of P partitions and P_Skip on hand-filled
// neighbour grids, the luma and chroma interpolation kernels against a
// per-sample reference with coordinate clipping, and the vector limit with
// the picture border.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "h264/decoder/dec_mc.h"
#include "h264/decoder/dec_mv_pred.h"

namespace {

using namespace dodada::h264dec;

MvCache EmptyCache()
{
    MvCache c{};
    std::memset(c.ref_cache, kRefUnavailable, sizeof(c.ref_cache));
    return c;
}

void Set(MvCache *c, int pos, int ref, int x, int y)
{
    c->ref_cache[pos] = static_cast<int8_t>(ref);
    c->mv_cache[pos][0] = static_cast<int16_t>(x);
    c->mv_cache[pos][1] = static_cast<int16_t>(y);
}

// Grid positions of the neighbours of the 16x16 macroblock.
constexpr int kA = MvGridPos(-1, 0);
constexpr int kB = MvGridPos(0, -1);
constexpr int kC = MvGridPos(4, -1);
constexpr int kD = MvGridPos(-1, -1);

TEST(DecoderMvPred, PredictorRules)
{
    struct Case {
        const char *what;
        int refA, refB, refC, refD;
        int ref;
        int wantX, wantY;
    };
    // Vectors: A (1, 10), B (2, 20), C (3, 30), D (4, 40).
    const Case cases[] = {
        {"median of three", 0, 0, 0, 0, 0, 2, 20},
        {"only A matches", 0, 1, 1, 1, 0, 1, 10},
        {"only B matches", 1, 0, 1, 1, 0, 2, 20},
        {"only C matches", 1, 1, 0, 1, 0, 3, 30},
        {"none match: median", 1, 1, 1, 1, 0, 2, 20},
        {"intra neighbours count as present", -1, -1, 0, 0, 0, 3, 30},
        {"C missing: D stands in", 0, 1, -2, 0, 0, 2, 20},
        {"C and D missing: median with zero", 0, 0, -2, -2, 0, 1, 10},
        {"B and C missing: A whatever its ref", 5, -2, -2, -2, 0, 1, 10},
        {"only A missing: median", -2, 0, 0, 0, 0, 2, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MvCache cache = EmptyCache();
        Set(&cache, kA, c.refA, 1, 10);
        Set(&cache, kB, c.refB, 2, 20);
        Set(&cache, kC, c.refC, 3, 30);
        Set(&cache, kD, c.refD, 4, 40);
        for (int pos : {kA, kB, kC, kD}) {
            if (cache.ref_cache[pos] == kRefUnavailable || cache.ref_cache[pos] == kRefIntra) {
                cache.mv_cache[pos][0] = 0;
                cache.mv_cache[pos][1] = 0;
            }
        }
        const Mv mv = get_mvp(cache, c.ref, 0, 0, 4, MvShape::kNone);
        EXPECT_EQ(mv.x, c.wantX);
        EXPECT_EQ(mv.y, c.wantY);
    }
}

TEST(DecoderMvPred, DirectionalPartitions)
{
    MvCache cache = EmptyCache();
    // Left column: rows 0-1 ref 1 (5, 5), rows 2-3 ref 0 (6, 6); top row ref 0
    // (7, 7); top-right ref 1 (8, 8); top-left ref 0 (9, 9).
    for (int y = 0; y < 4; ++y) {
        Set(&cache, MvGridPos(-1, y), y < 2 ? 1 : 0, y < 2 ? 5 : 6, y < 2 ? 5 : 6);
        Set(&cache, MvGridPos(y, -1), 0, 7, 7);
    }
    Set(&cache, kC, 1, 8, 8);
    Set(&cache, kD, 0, 9, 9);
    // 16x8 upper: B has the same reference.
    Mv mv = get_mvp(cache, 0, 0, 0, 4, MvShape::k16x8);
    EXPECT_EQ(mv.x, 7);
    // 16x8 upper with reference 1: B differs, so the general rule: A and C
    // match, the median of 5, 7, 8.
    mv = get_mvp(cache, 1, 0, 0, 4, MvShape::k16x8);
    EXPECT_EQ(mv.x, 7);
    // 16x8 lower: A (row 2) has reference 0. Fill the upper partition first.
    FillMvCache(&cache, 0, 0, 4, 2, 1, {11, 11});
    mv = get_mvp(cache, 0, 0, 2, 4, MvShape::k16x8);
    EXPECT_EQ(mv.x, 6);
    // Lower with reference 1: A differs; C is inside the macroblock's right
    // column (missing), so D (left row 1, ref 1) stands in; B (upper
    // partition, ref 1) matches too: median of A 6, B 11, D 5.
    mv = get_mvp(cache, 1, 0, 2, 4, MvShape::k16x8);
    EXPECT_EQ(mv.x, 6);

    MvCache cache2 = EmptyCache();
    for (int y = 0; y < 4; ++y) {
        Set(&cache2, MvGridPos(-1, y), 0, 5, 5);
        Set(&cache2, MvGridPos(y, -1), 1, 7, 7);
    }
    Set(&cache2, kC, 0, 8, 8);
    // 8x16 left: A has reference 0.
    mv = get_mvp(cache2, 0, 0, 0, 2, MvShape::k8x16);
    EXPECT_EQ(mv.x, 5);
    // 8x16 right: C (top-right macroblock) has reference 0.
    FillMvCache(&cache2, 0, 0, 2, 4, 1, {12, 12});
    mv = get_mvp(cache2, 0, 2, 0, 2, MvShape::k8x16);
    EXPECT_EQ(mv.x, 8);
    // Right with reference 1: C differs; A (left partition) and B both 1:
    // median of 12, 7, 8.
    mv = get_mvp(cache2, 1, 2, 0, 2, MvShape::k8x16);
    EXPECT_EQ(mv.x, 8);
}

TEST(DecoderMvPred, SkipVector)
{
    MvCache cache = EmptyCache();
    Set(&cache, kA, 0, 4, 4);
    Set(&cache, kB, 0, 8, 8);
    Set(&cache, kC, 0, 12, 12);
    Mv mv = PredictSkipMv(cache, true, true);
    EXPECT_EQ(mv.x, 8);
    // A missing macroblock on the left or the top gives the zero vector.
    EXPECT_EQ(PredictSkipMv(cache, false, true).x, 0);
    EXPECT_EQ(PredictSkipMv(cache, true, false).x, 0);
    // A zero vector on reference 0 left or above gives zero.
    Set(&cache, kA, 0, 0, 0);
    EXPECT_EQ(PredictSkipMv(cache, true, true).x, 0);
    // An intra neighbour with its zero vector is not reference 0: predicted.
    Set(&cache, kA, kRefIntra, 0, 0);
    mv = PredictSkipMv(cache, true, true);
    EXPECT_EQ(mv.x, 8);  // B and C match: median of 0, 8, 12
}

// A picture with its border, and the standard's interpolation per sample with
// coordinates clipped into the picture.
struct Picture {
    int w, h, stride;
    std::vector<uint8_t> buf;
    uint8_t *origin;
    Picture(int width, int height, int border, uint32_t seed) : w(width), h(height), stride(width + 2 * border)
    {
        buf.assign(static_cast<size_t>(stride) * (height + 2 * border), 0);
        origin = buf.data() + border * stride + border;
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                origin[y * stride + x] = static_cast<uint8_t>(rng() & 255);
            }
        }
    }
    int At(int x, int y) const
    {
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        return origin[y * stride + x];
    }
};

int Clip(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int Tap(int a, int b, int c, int d, int e, int f)
{
    return a - 5 * b + 20 * c + 20 * d - 5 * e + f;
}

// Clause 8.4.2.2.1, sample by sample: G at (x, y), fractions fx, fy.
int LumaReference(const Picture &p, int x, int y, int fx, int fy)
{
    auto b1 = [&](int xx, int yy) {
        return Tap(p.At(xx - 2, yy), p.At(xx - 1, yy), p.At(xx, yy), p.At(xx + 1, yy), p.At(xx + 2, yy),
                   p.At(xx + 3, yy));
    };
    auto h1 = [&](int xx, int yy) {
        return Tap(p.At(xx, yy - 2), p.At(xx, yy - 1), p.At(xx, yy), p.At(xx, yy + 1), p.At(xx, yy + 2),
                   p.At(xx, yy + 3));
    };
    const int G = p.At(x, y);
    const int H = p.At(x + 1, y);
    const int M = p.At(x, y + 1);
    const int b = Clip((b1(x, y) + 16) >> 5);
    const int h = Clip((h1(x, y) + 16) >> 5);
    const int s = Clip((b1(x, y + 1) + 16) >> 5);
    const int m = Clip((h1(x + 1, y) + 16) >> 5);
    const int j1 = Tap(b1(x, y - 2), b1(x, y - 1), b1(x, y), b1(x, y + 1), b1(x, y + 2), b1(x, y + 3));
    const int j = Clip((j1 + 512) >> 10);
    const int table[4][4] = {
        // [fy][fx]
        {G, (G + b + 1) >> 1, b, (H + b + 1) >> 1},
        {(G + h + 1) >> 1, (b + h + 1) >> 1, (b + j + 1) >> 1, (b + m + 1) >> 1},
        {h, (h + j + 1) >> 1, j, (j + m + 1) >> 1},
        {(M + h + 1) >> 1, (h + s + 1) >> 1, (j + s + 1) >> 1, (m + s + 1) >> 1},
    };
    return table[fy][fx];
}

TEST(DecoderInterpolation, LumaKernelsEqualTheStandardPerSample)
{
    Picture pic(48, 48, 32, 7);
    const int sizes[3] = {16, 8, 4};
    for (int cls = 0; cls < 3; ++cls) {
        const int n = sizes[cls];
        for (int pos = 0; pos < 16; ++pos) {
            SCOPED_TRACE(testing::Message() << "size " << n << " position " << pos);
            const int fx = pos % 4;
            const int fy = pos / 4;
            const int bx = 13;
            const int by = 11;
            uint8_t dst[16 * 16];
            kLumaMc[16 * cls + pos](dst, 16, pic.origin + by * pic.stride + bx, pic.stride);
            int bad = 0;
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    bad += dst[y * 16 + x] != LumaReference(pic, bx + x, by + y, fx, fy) ? 1 : 0;
                }
            }
            EXPECT_EQ(bad, 0);
        }
    }
}

TEST(DecoderInterpolation, FlatAreasClippingAndRounding)
{
    // A flat area gives its level at every position and chroma fraction.
    std::vector<uint8_t> flat(64 * 64, 77);
    const uint8_t *src = flat.data() + 16 * 64 + 16;
    for (int i = 0; i < 48; ++i) {
        uint8_t dst[16 * 16];
        std::memset(dst, 0, sizeof(dst));
        kLumaMc[i](dst, 16, src, 64);
        const int n = i < 16 ? 16 : (i < 32 ? 8 : 4);
        EXPECT_EQ(dst[(n - 1) * 16 + n - 1], 77) << i;
        EXPECT_EQ(dst[0], 77) << i;
    }
    for (int fx = 0; fx < 8; ++fx) {
        for (int fy = 0; fy < 8; ++fy) {
            uint8_t dst[8 * 8] = {};
            kChromaMc[0](dst, 8, src, 64, 8, fx, fy);
            EXPECT_EQ(dst[63], 77) << fx << "," << fy;
        }
    }
    // The six-tap filter's clipping: 0 0 255 255 0 0 gives 255 between the
    // 255s (unclipped 319); 255 255 0 0 255 255 gives 0 (unclipped -64).
    struct Row {
        uint8_t v[6];
        int want;
    };
    const Row rows[] = {{{0, 0, 255, 255, 0, 0}, 255}, {{255, 255, 0, 0, 255, 255}, 0}};
    for (const Row &r : rows) {
        std::vector<uint8_t> plane(32 * 32, 0);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 6; ++x) {
                plane[y * 32 + 8 + x] = r.v[x];
            }
        }
        uint8_t dst[4 * 4];
        kLumaMc[32 + 2](dst, 4, plane.data() + 8 * 32 + 10, 32);  // mc20 between samples 2 and 3
        EXPECT_EQ(dst[0], r.want);
    }
    // Quarter samples round upwards: G 10 beside b 11 (a row of 10 10 10 10
    // 12 10 around: b = (10 - 50 + 200 + 240 - 50 + 10 + 16) >> 5 = 11).
    std::vector<uint8_t> plane(32 * 32, 10);
    for (int y = 0; y < 32; ++y) {
        plane[y * 32 + 11] = 12;
    }
    uint8_t dst[4 * 4];
    kLumaMc[32 + 2](dst, 4, plane.data() + 8 * 32 + 10, 32);
    ASSERT_EQ(dst[0], 11);
    kLumaMc[32 + 1](dst, 4, plane.data() + 8 * 32 + 10, 32);  // mc10: (10 + 11 + 1) >> 1
    EXPECT_EQ(dst[0], 11);
}

TEST(DecoderInterpolation, ChromaKernels)
{
    Picture pic(32, 32, 16, 11);
    const int widths[3] = {8, 4, 2};
    for (int k = 0; k < 3; ++k) {
        for (int fx = 0; fx < 8; ++fx) {
            for (int fy = 0; fy < 8; ++fy) {
                uint8_t dst[8 * 8];
                const int height = 2 * (k + 1);
                kChromaMc[k](dst, 8, pic.origin + 5 * pic.stride + 7, pic.stride, height, fx, fy);
                int bad = 0;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < widths[k]; ++x) {
                        const int px = 7 + x;
                        const int py = 5 + y;
                        const int v = ((8 - fx) * (8 - fy) * pic.At(px, py) + fx * (8 - fy) * pic.At(px + 1, py) +
                                       (8 - fx) * fy * pic.At(px, py + 1) + fx * fy * pic.At(px + 1, py + 1) + 32) >>
                                      6;
                        bad += dst[y * 8 + x] != v ? 1 : 0;
                    }
                }
                EXPECT_EQ(bad, 0) << k << " " << fx << "," << fy;
            }
        }
    }
    // (4, 0): the rounded average of the two horizontal neighbours; (0, 0)
    // copies.
    uint8_t dst[8 * 8];
    kChromaMc[0](dst, 8, pic.origin, pic.stride, 2, 4, 0);
    EXPECT_EQ(dst[3], (pic.At(3, 0) + pic.At(4, 0) + 1) >> 1);
    kChromaMc[2](dst, 8, pic.origin, pic.stride, 2, 0, 0);
    EXPECT_EQ(dst[8 + 1], pic.At(1, 1));
}

TEST(DecoderInterpolation, FarVectorsEqualTheClampedOnes)
{
    // A 64x48 picture with its border extended like a decoded one; blocks
    // predicted with vectors far outside, limited, equal the standard's
    // prediction with coordinate clipping.
    constexpr int W = 64;
    constexpr int H = 48;
    Picture luma(W, H, 32, 3);
    Picture cb(W / 2, H / 2, 16, 4);
    Picture cr(W / 2, H / 2, 16, 5);
    uint8_t *planes[3] = {luma.origin, cb.origin, cr.origin};
    ExtendPictureBorders(planes, W, H, luma.stride, cb.stride);
    EXPECT_EQ(ClampMvComponent(-200 * 4 + 3, 0, W), -24 * 4);
    EXPECT_EQ(ClampMvComponent(200 * 4 + 1, 48, W), (W + 8 - 48) * 4);
    EXPECT_EQ(ClampMvComponent(-24 * 4 + 3, 0, W), -24 * 4 + 3);
    EXPECT_EQ(ClampMvComponent((W + 8) * 4 + 2, 0, W), (W + 8) * 4 + 2);
    struct Case {
        int bx, by, mvx, mvy;
    };
    const Case cases[] = {{0, 0, -800, 5}, {48, 32, 900, -3}, {16, 0, 6, -1000}, {0, 32, -7, 2000},
                          {48, 0, 801, -901}, {16, 16, (W + 8 - 16) * 4 + 3, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mvx << "," << c.mvy);
        const int mvx = ClampMvComponent(c.mvx, c.bx, W);
        const int mvy = ClampMvComponent(c.mvy, c.by, H);
        uint8_t dst[16 * 16];
        kLumaMc[(mvx & 3) + 4 * (mvy & 3)](
            dst, 16, luma.origin + (c.by + (mvy >> 2)) * luma.stride + c.bx + (mvx >> 2), luma.stride);
        int bad = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                bad += dst[y * 16 + x] !=
                               LumaReference(luma, c.bx + x + (c.mvx >> 2), c.by + y + (c.mvy >> 2), c.mvx & 3, c.mvy & 3)
                           ? 1
                           : 0;
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

}  // namespace
