// The decoder's inverse-transform kernels, called through a portable kernel
// table, against the standard's formulas written out here as plain matrix
// arithmetic: the 4x4 and 8x8 inverse transforms with the final rounding and
// the clipping of prediction plus residual, and the dequantisation with the
// inverse transform of the Intra_16x16 luma DC and the chroma DC levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "h264/decoder/dec_kernels.h"
#include "support/rtc_codec_cpu.h"

namespace {

using namespace dodada::h264dec;

constexpr int kRow = 32;  // row distance of the reconstruction scratch

H264D_KERNEL_TABLE Portable()
{
    H264D_KERNEL_TABLE t;
    std::memset(&t, 0, sizeof(t));
    init_arch(&t, 0);
    return t;
}

uint8_t Clip1(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One-dimensional 4-point inverse transform of clause 8.5.12.2.
void Inverse4(const int32_t d[4], int32_t out[4])
{
    const int32_t e0 = d[0] + d[2];
    const int32_t e1 = d[0] - d[2];
    const int32_t e2 = (d[1] >> 1) - d[3];
    const int32_t e3 = d[1] + (d[3] >> 1);
    out[0] = e0 + e3;
    out[1] = e1 + e2;
    out[2] = e1 - e2;
    out[3] = e0 - e3;
}

// One-dimensional 8-point inverse transform of clause 8.5.13.2.
void Inverse8(const int32_t d[8], int32_t out[8])
{
    const int32_t e0 = d[0] + d[4];
    const int32_t e1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
    const int32_t e2 = d[0] - d[4];
    const int32_t e3 = d[1] + d[7] - d[3] - (d[3] >> 1);
    const int32_t e4 = (d[2] >> 1) - d[6];
    const int32_t e5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
    const int32_t e6 = d[2] + (d[6] >> 1);
    const int32_t e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
    const int32_t f0 = e0 + e6;
    const int32_t f1 = e1 + (e7 >> 2);
    const int32_t f2 = e2 + e4;
    const int32_t f3 = e3 + (e5 >> 2);
    const int32_t f4 = e2 - e4;
    const int32_t f5 = (e3 >> 2) - e5;
    const int32_t f6 = e0 - e6;
    const int32_t f7 = e7 - (e1 >> 2);
    out[0] = f0 + f7;
    out[1] = f2 + f5;
    out[2] = f4 + f3;
    out[3] = f6 + f1;
    out[4] = f6 - f1;
    out[5] = f4 - f3;
    out[6] = f2 - f5;
    out[7] = f0 - f7;
}

// Clauses 8.5.12.2 / 8.5.13.2 and 8.5.14: rows first, then columns,
// r = (h + 32) >> 6, sample = Clip1(prediction + r). coef holds row i,
// column j at element n x j + i.
template <int N>
void ReferenceAdd(uint8_t *pred, const int16_t *coef)
{
    int32_t rows[N][N];
    for (int i = 0; i < N; ++i) {
        int32_t d[N];
        for (int j = 0; j < N; ++j) {
            d[j] = coef[N * j + i];
        }
        N == 4 ? Inverse4(d, rows[i]) : Inverse8(d, rows[i]);
    }
    for (int j = 0; j < N; ++j) {
        int32_t g[N];
        int32_t h[N];
        for (int i = 0; i < N; ++i) {
            g[i] = rows[i][j];
        }
        N == 4 ? Inverse4(g, h) : Inverse8(g, h);
        for (int i = 0; i < N; ++i) {
            pred[i * kRow + j] = Clip1(pred[i * kRow + j] + ((h[i] + 32) >> 6));
        }
    }
}

template <int N>
void ExpectAddMatches(IdctAddFxn add, const int16_t *coef, const uint8_t *prediction, const char *what)
{
    uint8_t ours[kRow * N];
    uint8_t want[kRow * N];
    std::memcpy(ours, prediction, sizeof(ours));
    std::memcpy(want, prediction, sizeof(want));
    int16_t scratch[N * N];
    std::memcpy(scratch, coef, sizeof(scratch));
    add(ours, scratch);
    ReferenceAdd<N>(want, coef);
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            ASSERT_EQ(ours[i * kRow + j], want[i * kRow + j]) << what << " row " << i << " column " << j;
        }
    }
}

TEST(DecoderTransformAdd, DcOnlyRoundingAndClipping)
{
    const H264D_KERNEL_TABLE t = Portable();
    struct Case {
        int16_t dc;
        uint8_t prediction;
        uint8_t expected;  // worked by hand from (dc + 32) >> 6 and Clip1
    };
    const Case cases[] = {
        {-33, 128, 127}, {-32, 128, 128}, {31, 128, 128}, {32, 128, 129}, {0, 77, 77},
        {640, 250, 255},  // +10 past the top
        {-640, 3, 0},     // -10 below zero
        {640, 245, 255}, {-640, 10, 0}, {-96, 0, 0}, {95, 255, 255},
    };
    for (const Case &c : cases) {
        for (int n : {4, 8}) {
            uint8_t block[kRow * 8];
            std::memset(block, c.prediction, sizeof(block));
            int16_t coef[64] = {c.dc};
            (n == 4 ? t.idct4x4Add : t.idct8x8Add)(block, coef);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    ASSERT_EQ(block[i * kRow + j], c.expected) << n << "x" << n << " dc " << c.dc << " prediction "
                                                               << int{c.prediction};
                }
            }
            // Samples beside the block stay.
            EXPECT_EQ(block[n], c.prediction);
            if (n == 4) {
                EXPECT_EQ(block[4 * kRow], c.prediction);
            }
        }
    }
}

// The decoder's DC-only shortcuts (no transform) give the 4x4 and 8x8 add
// slots' bytes, each shortcut in every form the machine runs (portable,
// SSE2, AVX2), for every 16-bit DC over random predictions with the samples
// near both clipping ends.
TEST(DecoderTransformAdd, DcShortcutEqualsTheAddKernels)
{
    const uint32_t detected = dodada::RtcCodecCpuDetected();
    const uint32_t flags[3] = {0, detected & dodada::kRtcCpuSse2, detected};
    H264D_KERNEL_TABLE tables[3];
    for (int v = 0; v < 3; ++v) {
        std::memset(&tables[v], 0, sizeof(tables[v]));
        init_arch(&tables[v], flags[v]);
    }
    std::mt19937 rng(4242);
    for (int32_t dc = -32768; dc <= 32767; dc += (dc > -1100 && dc < 1100) ? 1 : 97) {
        for (int size = 0; size < 2; ++size) {
            const int n = size == 0 ? 4 : 8;
            uint8_t prediction[kRow * 8];
            for (uint8_t &p : prediction) {
                const uint32_t r = rng();
                p = static_cast<uint8_t>(r % 3 == 0 ? r % 8 : (r % 3 == 1 ? 255 - r % 8 : r >> 8));
            }
            uint8_t kernel[kRow * 8];
            std::memcpy(kernel, prediction, sizeof(kernel));
            alignas(16) int16_t coef[64] = {static_cast<int16_t>(dc)};
            (size == 0 ? tables[0].idct4x4Add : tables[0].idct8x8Add)(kernel, coef);
            for (int v = 0; v < 3; ++v) {
                uint8_t shortcut[kRow * 8];
                std::memcpy(shortcut, prediction, sizeof(shortcut));
                tables[v].idctDcAdd[size](shortcut, static_cast<int16_t>(dc));
                ASSERT_EQ(std::memcmp(shortcut, kernel, sizeof(kernel)), 0)
                    << "dc " << dc << " size " << n << " flags " << flags[v];
            }
        }
    }
}

TEST(DecoderTransformAdd, BlocksEqualTheStandardsTransform)
{
    const H264D_KERNEL_TABLE t = Portable();
    std::mt19937 rng(92);
    for (int round = 0; round < 300; ++round) {
        // Small, medium and near-limit coefficients; sparse and dense blocks.
        const int range = round % 3 == 0 ? 40 : (round % 3 == 1 ? 600 : 4000);
        std::uniform_int_distribution<int> level(-range, range);
        std::uniform_int_distribution<int> sample(0, 255);
        std::uniform_int_distribution<int> pick(0, 3);
        uint8_t prediction[kRow * 8];
        for (uint8_t &p : prediction) {
            p = static_cast<uint8_t>(sample(rng));
        }
        int16_t coef[64];
        for (int16_t &c : coef) {
            c = static_cast<int16_t>(round % 2 == 0 || pick(rng) == 0 ? level(rng) : 0);
        }
        ExpectAddMatches<4>(t.idct4x4Add, coef, prediction, "4x4");
        ExpectAddMatches<8>(t.idct8x8Add, coef, prediction, "8x8");
    }
}

// normAdjust4x4 at position (0, 0), by QP % 6 (Table 8-14 / clause 8.5.9).
constexpr int32_t kV0[6] = {10, 11, 13, 14, 16, 18};

// LevelScale4x4(QP % 6, 0, 0) with the scaling-list weight at (0, 0).
int32_t LevelScale(int qp, int32_t weight) { return weight * kV0[qp % 6]; }

// The dequantisation factor the residual layer hands the DC kernels.
int32_t Factor(int qp, int32_t weight) { return LevelScale(qp, weight) * (1 << (qp / 6 + 2)); }

// f = H c H with the 4x4 Hadamard matrix of clause 8.5.10, then dcY.
void ReferenceLumaDc(const int32_t c[4][4], int qp, int32_t weight, int64_t dcY[4][4])
{
    constexpr int32_t H[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    int64_t tmp[4][4] = {};
    int64_t f[4][4] = {};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                tmp[i][j] += int64_t{H[i][k]} * c[k][j];
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                f[i][j] += tmp[i][k] * H[k][j];
            }
        }
    }
    const int64_t ls = LevelScale(qp, weight);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (qp >= 36) {
                dcY[i][j] = (f[i][j] * ls) * (int64_t{1} << (qp / 6 - 6));
            } else {
                dcY[i][j] = (f[i][j] * ls + (int64_t{1} << (5 - qp / 6))) >> (6 - qp / 6);
            }
        }
    }
}

// Runs the table's luma DC kernel on c (c[i][j] at element 4j + i) and
// returns dcY of block row i, column j at [i][j].
void OurLumaDc(const H264D_KERNEL_TABLE &t, const int32_t c[4][4], int32_t factor, int32_t out[4][4])
{
    int16_t dc[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            dc[4 * j + i] = static_cast<int16_t>(c[i][j]);
        }
    }
    t.lumaDcDequantIdct(dc, factor);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[i][j] = dc[4 * i + j];
        }
    }
}

TEST(DecoderTransformDc, LumaDcEqualsTheStandardsScaling)
{
    const H264D_KERNEL_TABLE t = Portable();
    int32_t out[4][4];
    // All zero stays zero; a lone c[0][0] = 1 gives (F + 128) >> 8 in all 16.
    const int32_t zero[4][4] = {};
    OurLumaDc(t, zero, Factor(51, 16), out);
    for (const auto &row : out) {
        for (int32_t v : row) {
            EXPECT_EQ(v, 0);
        }
    }
    int32_t one[4][4] = {};
    one[0][0] = 1;
    for (int qp : {0, 20, 28, 35, 36, 51}) {
        const int32_t f = Factor(qp, 16);
        OurLumaDc(t, one, f, out);
        for (const auto &row : out) {
            for (int32_t v : row) {
                EXPECT_EQ(v, (f + 128) >> 8) << "qp " << qp;
            }
        }
    }
    // Every QP, flat and weighted lists, random levels including negatives
    // (floor rounding below QP 36, exact above).
    std::mt19937 rng(1092);
    for (int qp = 0; qp <= 51; ++qp) {
        for (int32_t weight : {16, 6, 45}) {
            for (int round = 0; round < 8; ++round) {
                const int range = 120 >> (qp / 6) > 1 ? 120 >> (qp / 6) : 1;
                std::uniform_int_distribution<int> level(-range, range);
                int32_t c[4][4];
                for (auto &row : c) {
                    for (int32_t &v : row) {
                        v = round < 2 && level(rng) > 0 ? 0 : level(rng);
                    }
                }
                int64_t want[4][4];
                ReferenceLumaDc(c, qp, weight, want);
                OurLumaDc(t, c, Factor(qp, weight), out);
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) {
                        // Saturated where the value leaves 16 bits.
                        const int64_t w = want[i][j] > 32767 ? 32767 : (want[i][j] < -32768 ? -32768 : want[i][j]);
                        ASSERT_EQ(out[i][j], w) << "qp " << qp << " weight " << weight << " [" << i << "]["
                                                         << j << "]";
                    }
                }
            }
        }
    }
    // Results past 16 bits (no conforming stream makes them) saturate.
    int32_t big[4][4];
    for (auto &row : big) {
        for (int32_t &v : row) {
            v = 2000;
        }
    }
    OurLumaDc(t, big, Factor(51, 16), out);
    EXPECT_EQ(out[0][0], 32767);
    EXPECT_EQ(out[1][1], 0);
}

TEST(DecoderTransformDc, ChromaDcEqualsTheStandardsScaling)
{
    const H264D_KERNEL_TABLE t = Portable();
    // c00 = c01 = c10 = c11 = 1: (4 x F) >> 7 into block 0, 0 elsewhere.
    for (int qp : {0, 29, 39, 51}) {
        const int32_t f = Factor(qp, 16);
        int32_t dc[4] = {1, 1, 1, 1};
        t.chromaDcDequantIdct(dc, f);
        EXPECT_EQ(dc[0], (4 * f) >> 7) << "qp " << qp;
        EXPECT_EQ(dc[1], 0);
        EXPECT_EQ(dc[2], 0);
        EXPECT_EQ(dc[3], 0);
    }
    // A lone -1 at QP 0: f = -1 in every position, -1 x 160 >> 5 = -5.
    int32_t negative[4] = {-1, 0, 0, 0};
    t.chromaDcDequantIdct(negative, Factor(0, 16));
    for (int32_t v : negative) {
        EXPECT_EQ(v, -5);
    }
    // Clause 8.5.11: f = A c A with A = [[1, 1], [1, -1]], then
    // dcC = ((f x LevelScale) << (QP / 6)) >> 5, floor for negative values.
    std::mt19937 rng(2092);
    std::uniform_int_distribution<int> level(-500, 500);
    for (int qp = 0; qp <= 51; ++qp) {
        for (int32_t weight : {16, 7, 60}) {
            for (int round = 0; round < 8; ++round) {
                const int32_t c[2][2] = {{level(rng), level(rng)}, {level(rng), level(rng)}};
                int32_t dc[4] = {c[0][0], c[0][1], c[1][0], c[1][1]};
                t.chromaDcDequantIdct(dc, Factor(qp, weight));
                for (int i = 0; i < 2; ++i) {
                    for (int j = 0; j < 2; ++j) {
                        int64_t f = 0;
                        for (int k = 0; k < 2; ++k) {
                            for (int m = 0; m < 2; ++m) {
                                const int64_t a = i == 1 && k == 1 ? -1 : 1;
                                const int64_t b = m == 1 && j == 1 ? -1 : 1;
                                f += a * c[k][m] * b;
                            }
                        }
                        const int64_t want = ((f * LevelScale(qp, weight)) * (int64_t{1} << (qp / 6))) >> 5;
                        ASSERT_EQ(dc[2 * i + j], want) << "qp " << qp << " weight " << weight;
                    }
                }
            }
        }
    }
}

TEST(DecoderKernelTable, EverySlotIsFilled)
{
    const H264D_KERNEL_TABLE t = Portable();
    for (LumaMcFxn f : t.lumaMc) {
        EXPECT_NE(f, nullptr);
    }
    for (ChromaMcFxn f : t.chromaMc) {
        EXPECT_NE(f, nullptr);
    }
    EXPECT_NE(t.idct4x4Add, nullptr);
    EXPECT_NE(t.idct8x8Add, nullptr);
    EXPECT_NE(t.idctDcAdd[0], nullptr);
    EXPECT_NE(t.idctDcAdd[1], nullptr);
    EXPECT_NE(t.lumaDcDequantIdct, nullptr);
    EXPECT_NE(t.chromaDcDequantIdct, nullptr);
    for (auto f : t.pred16x16) {
        EXPECT_NE(f, nullptr);
    }
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(t.pred8x8[i] == nullptr, i == 2) << "Intra_8x8 slot " << i;  // the DC mode number is no index
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(t.deblockNormal[i], nullptr);
        EXPECT_NE(t.deblockStrong[i], nullptr);
    }
    for (auto f : t.pred4x4) {
        EXPECT_NE(f, nullptr);
    }
    for (auto f : t.predChroma) {
        EXPECT_NE(f, nullptr);
    }
}

}  // namespace
