// The portable interpolation and weighting kernels: flat sources at every
// luma fraction in the three roles (with the -8192 offset only where both
// fractions are non-zero), the filter sums across a step beyond the 8-bit
// range and their clipping, no write beyond a block's width, the fused
// roles against WP followed by the default weighting on random sources,
// and the explicit weighting against the default one; which units may take
// the default path when the slice codes weights.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "h265/kernels/h265d_inter_kernels.h"
#include "h265/recon/h265d_inter_pred.h"

namespace {

namespace hd = dodada::h265dec;

constexpr int kStride = 96;
// HEVC's 8-tap luma filter reads 3 samples before and 4 after each position, so 8 keeps those
// reads inside the buffer. Even a 64-sample block needs 8 + 64 + 8 = 80 of the 96.
constexpr int kMargin = 8;  // source rows and columns around the block

struct Source {
    std::vector<uint8_t> samples = std::vector<uint8_t>(kStride * kStride, 0);
    // Points into the vector at row 8, column 8 (index 776), so the Source has to outlive every
    // use of the pointer.
    const uint8_t *Block() const { return samples.data() + kMargin * kStride + kMargin; }
};

Source Flat(uint8_t value)
{
    Source s;
    s.samples.assign(s.samples.size(), value);
    return s;
}

Source Random(uint32_t seed)
{
    // The standard fixes mt19937's sequence for a given seed, so a failure repeats with the same
    // samples on each run.
    std::mt19937 random(seed);
    Source s;
    for (uint8_t &v : s.samples) {
        v = static_cast<uint8_t>(random() & 0xFF);
    }
    return s;
}

using Pred = std::vector<int16_t>;

Pred LumaWp(int xFrac, int yFrac, const Source &s, int width, int height)
{
    // Zeros outside the block let callers compare whole buffers. The table on the next line is
    // indexed with the horizontal fraction first.
    Pred out(hd::kPredStride * 64, 0);
    hd::apfnQuarterPelWP[xFrac][yFrac](out.data(), hd::kPredStride, s.Block(), kStride, width, height);
    return out;
}

TEST(H265InterKernels, FlatSourceAtEveryLumaFraction)
{
    const Source flat = Flat(255);
    // 16320 is 255 * 64, a white sample at the 14-bit scale of the intermediate predictions,
    // without the -8192 offset.
    const Pred first(hd::kPredStride * 64, 16320);
    for (int xf = 0; xf < 4; ++xf) {
        for (int yf = 0; yf < 4; ++yf) {
            SCOPED_TRACE(testing::Message() << xf << "," << yf);
            std::vector<uint8_t> out(64 * 64, 0);
            hd::apfnQuarterPelUnWP[xf][yf](out.data(), 64, flat.Block(), kStride, 16, 8);
            // The last sample of the 16x8 block is checked, so a kernel that stops short in either
            // direction fails.
            EXPECT_EQ(out[7 * 64 + 15], 255);
            const Pred wp = LumaWp(xf, yf, flat, 16, 8);
            // The filter gain of 64 turns 255 into 16320. With both fractions set, the second pass
            // is scaled back by 64 and the offset applied, leaving 16320 - 8192 = 8128.
            EXPECT_EQ(wp[7 * hd::kPredStride + 15], xf != 0 && yf != 0 ? 8128 : 16320);
            std::fill(out.begin(), out.end(), 0);
            // The final 0 tells the kernel that first carries no offset; whether its own half does
            // follows from the fractions. Averaging gives (16320 + 16320 + 64) >> 7 = 255.
            hd::apfnQuarterPelWpAvg[xf][yf](out.data(), 64, flat.Block(), kStride, first.data(), 16, 8, 0);
            EXPECT_EQ(out[7 * 64 + 15], 255);
        }
    }
    // Chroma at (4, 4) keeps a flat value.
    const Source grey = Flat(77);
    std::vector<uint8_t> out(64 * 64, 0);
    hd::EighthPelUnWP_xy(out.data(), 64, grey.Block(), kStride, 8, 4, 4, 4);
    EXPECT_EQ(out[3 * 64 + 7], 77);
    Pred wp(hd::kPredStride * 64, 0);
    hd::EighthPelWP_xy(wp.data(), hd::kPredStride, grey.Block(), kStride, 8, 4, 4, 4);
    // Unlike luma, chroma carries no -8192 offset even with both fractions set, so the expected
    // value is plainly 4928.
    EXPECT_EQ(wp[3 * hd::kPredStride + 7], 77 * 64);
}

TEST(H265InterKernels, HalfSampleAcrossAStep)
{
    // 0 left of column 4 of the block, 255 from there on.
    Source step;
    // The step fills whole columns, margins included, so it is the same in every row and only
    // horizontal filtering sees it.
    for (int y = 0; y < kStride; ++y) {
        for (int x = kMargin + 4; x < kStride; ++x) {
            step.samples[static_cast<size_t>(y * kStride + x)] = 255;
        }
    }
    const Pred wp = LumaWp(2, 0, step, 8, 4);
    // These are partial sums of the half-sample filter -1, 4, -11, 40, 40, -11, 4, -1 times 255,
    // as one more tap passes the step at each position. At x 0 only the last tap does, giving
    // -255; at x 4 five taps add up to 72, giving 18360; at x 7 all eight give 64 * 255 = 16320.
    const std::array<int, 8> sums = {-255, 765, -2040, 8160, 18360, 15555, 16575, 16320};
    std::vector<uint8_t> out(64 * 64, 0);
    hd::QuarterPelUnWP_20(out.data(), 64, step.Block(), kStride, 8, 4);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(wp[static_cast<size_t>(x)], sums[static_cast<size_t>(x)]) << x;
        // Both clipping ends are reached: -2040 rounds to a negative value and becomes 0, while
        // 18360 gives 287 and becomes 255. In between, 8160 gives exactly 128.
        const int clipped = std::min(255, std::max(0, (sums[static_cast<size_t>(x)] + 32) >> 6));
        EXPECT_EQ(out[static_cast<size_t>(x)], clipped) << x;
    }
}

TEST(H265InterKernels, NothingWrittenBeyondTheBlock)
{
    const Source src = Random(3);
    const Pred first(hd::kPredStride * 64, 100);
    for (int xf = 0; xf < 4; ++xf) {
        for (int yf = 0; yf < 4; ++yf) {
            // The value 1 marks untouched entries. Width 12 is not a multiple of 8, so a kernel
            // that works in steps of 8 or 16 has to handle the remainder without spilling over.
            std::vector<uint8_t> out(64 * 64, 1);
            hd::apfnQuarterPelUnWP[xf][yf](out.data(), 64, src.Block(), kStride, 12, 4);
            hd::apfnQuarterPelWpAvg[xf][yf](out.data(), 64, src.Block(), kStride, first.data(), 12, 4, 0);
            Pred wp(hd::kPredStride * 64, 1);
            hd::apfnQuarterPelWP[xf][yf](wp.data(), hd::kPredStride, src.Block(), kStride, 12, 4);
            // Rows 0 to 3 check the area right of the block; row 4 is the first one below it, and
            // the next loop covers its full width for the sample output.
            for (int y = 0; y < 5; ++y) {
                for (int x = 12; x < 64; ++x) {
                    ASSERT_EQ(out[static_cast<size_t>(y * 64 + x)], 1) << xf << yf << " " << x << "," << y;
                    ASSERT_EQ(wp[static_cast<size_t>(y * hd::kPredStride + x)], 1) << xf << yf;
                }
            }
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(out[static_cast<size_t>(4 * 64 + x)], 1);
            }
        }
    }
    for (int f = 0; f < 8; ++f) {
        std::vector<uint8_t> out(64 * 64, 1);
        // A horizontal fraction of 0 is replaced by 1 here and by 3 below, so both kernels really
        // filter horizontally. The vertical fraction still takes the value 0.
        hd::EighthPelUnWP_xy(out.data(), 64, src.Block(), kStride, 6, 2, f == 0 ? 1 : f, f);
        hd::EighthPelWpAvg_x0(out.data(), 64, src.Block(), kStride, first.data(), 6, 2, f == 0 ? 3 : f);
        for (int y = 0; y < 3; ++y) {
            // Beside the block the check starts at column 6; in row 2, below the block, it starts
            // at column 0.
            for (int x = y < 2 ? 6 : 0; x < 64; ++x) {
                ASSERT_EQ(out[static_cast<size_t>(y * 64 + x)], 1) << f << " " << x << "," << y;
            }
        }
    }
}

// UnWP and WpAvg must equal WP followed by the default weighting, and the
// explicit weighting with weight 1 and offset 0 the default one.
TEST(H265InterKernels, FusedRolesAndWeighting)
{
    const Source a = Random(11);
    const Source b = Random(12);
    constexpr int kW = 16;
    constexpr int kH = 8;
    for (int xf = 0; xf < 4; ++xf) {
        for (int yf = 0; yf < 4; ++yf) {
            SCOPED_TRACE(testing::Message() << xf << "," << yf);
            // Mirrors the rule for when the luma prediction holds the -8192 offset. The weighting
            // functions must be told, or they would leave the samples 128 too low.
            const int flag = xf != 0 && yf != 0 ? 1 : 0;
            const Pred pa = LumaWp(xf, yf, a, kW, kH);
            std::vector<uint8_t> fused(64 * 64, 0), weighted(64 * 64, 0), coeff(64 * 64, 0);
            hd::apfnQuarterPelUnWP[xf][yf](fused.data(), 64, a.Block(), kStride, kW, kH);
            hd::UnWeightedPred(weighted.data(), 64, pa.data(), hd::kPredStride, kW, kH, flag);
            // The leading arguments are the log2 denominator, the weight and the offset.
            hd::CoeffWeightedPred(0, 1, 0, coeff.data(), 64, pa.data(), hd::kPredStride, kW, kH, flag);
            EXPECT_EQ(fused, weighted);
            EXPECT_EQ(coeff, weighted);
            // The first prediction from the other fraction set, so that the
            // two offset flags differ.
            const Pred pc = LumaWp(3 - xf, 3 - yf, b, kW, kH);
            // At (0, 0) the first prediction sits at (3, 3), so cflag is 1 and flag 0; at (1, 1)
            // it sits at (2, 2) and both are 1.
            const int cflag = (3 - xf) != 0 && (3 - yf) != 0 ? 1 : 0;
            hd::apfnQuarterPelWpAvg[xf][yf](fused.data(), 64, a.Block(), kStride, pc.data(), kW, kH, cflag);
            // Predictions and flags go in the same order, pc before pa. Swapping just one pair
            // would take the offset from the wrong prediction wherever the flags differ.
            hd::WeightedPredAvg(weighted.data(), 64, pc.data(), pa.data(), hd::kPredStride, kW, kH, cflag, flag);
            hd::CoeffWeightedPredAvg(0, 1, 1, 0, 0, coeff.data(), 64, pc.data(), pa.data(), hd::kPredStride, kW, kH,
                                     cflag, flag);
            EXPECT_EQ(fused, weighted);
            EXPECT_EQ(coeff, weighted);
        }
    }
    for (int xf = 0; xf < 8; ++xf) {
        for (int yf = 0; yf < 8; ++yf) {
            SCOPED_TRACE(testing::Message() << "chroma " << xf << "," << yf);
            Pred pa(hd::kPredStride * 64, 0), pb(hd::kPredStride * 64, 0);
            std::vector<uint8_t> fused(64 * 64, 0), weighted(64 * 64, 0);
            // Chroma is called through separate functions here, so the lambda selects one by which
            // fractions are non-zero, reading xf and yf from the enclosing loops.
            auto wp = [&](const Source &s, Pred &p) {
                if (xf != 0 && yf != 0) {
                    hd::EighthPelWP_xy(p.data(), hd::kPredStride, s.Block(), kStride, 8, 4, xf, yf);
                } else if (xf != 0) {
                    hd::EighthPelWP_x0(p.data(), hd::kPredStride, s.Block(), kStride, 8, 4, xf);
                } else if (yf != 0) {
                    hd::EighthPelWP_0y(p.data(), hd::kPredStride, s.Block(), kStride, 8, 4, yf);
                } else {
                    hd::EighthPelWP_00(p.data(), hd::kPredStride, s.Block(), kStride, 8, 4);
                }
            };
            wp(a, pa);
            wp(b, pb);
            if (xf != 0 && yf != 0) {
                hd::EighthPelUnWP_xy(fused.data(), 64, a.Block(), kStride, 8, 4, xf, yf);
                // The offset flag is 0 although both fractions are set, since the chroma
                // predictions hold no offset.
                hd::UnWeightedPred(weighted.data(), 64, pa.data(), hd::kPredStride, 8, 4, 0);
                EXPECT_EQ(fused, weighted);
                hd::EighthPelWpAvg_xy(fused.data(), 64, a.Block(), kStride, pb.data(), 8, 4, xf, yf);
            } else if (xf != 0) {
                hd::EighthPelWpAvg_x0(fused.data(), 64, a.Block(), kStride, pb.data(), 8, 4, xf);
            } else if (yf != 0) {
                hd::EighthPelWpAvg_0y(fused.data(), 64, a.Block(), kStride, pb.data(), 8, 4, yf);
            } else {
                hd::EighthPelWpAvg_00(fused.data(), 64, a.Block(), kStride, pb.data(), 8, 4);
            }
            // Shared by all four branches: whichever WpAvg kernel ran last into fused is compared
            // here, with pb as the first prediction and pa as the second.
            hd::WeightedPredAvg(weighted.data(), 64, pb.data(), pa.data(), hd::kPredStride, 8, 4, 0, 0);
            EXPECT_EQ(fused, weighted);
        }
    }
    // Explicit weights: w 3 of denominator 1 with offset -5 on a known value.
    const Pred one(hd::kPredStride, 6400);  // sample 100 at 14 bits
    std::vector<uint8_t> out(64, 0);
    // In 14-bit terms, (6400 * 3 + 64) >> 7 = 150, and the offset is added after the shift, giving
    // 145.
    hd::CoeffWeightedPred(1, 3, -5, out.data(), 64, one.data(), hd::kPredStride, 4, 1, 0);
    EXPECT_EQ(out[0], 145);  // 100 * 3 / 2 - 5
    // The weighted sum is 6400 * (2 + 6) = 51200. The offsets add (4 - 10 + 1) * 256 = -1280, and
    // 49920 >> 9 is 97.
    hd::CoeffWeightedPredAvg(2, 2, 6, 4, -10, out.data(), 64, one.data(), one.data(), hd::kPredStride, 4, 1, 0, 0);
    EXPECT_EQ(out[0], 97);  // weights 2/4 and 6/4 average to 100, offsets (4 - 10) / 2
}

// A unit may skip the explicit weighting only when every weight and offset
// of the lists it uses, at its reference indices, is the default one; an
// unused list and the other indices do not count.
TEST(H265InterKernels, DefaultWeightsOnlyWhereEveryUsedWeightIsTheDefault)
{
    struct Case {
        const char *name;
        bool bi;
        int list;       // the list changed (0 or 1)
        int index;      // the reference index changed
        int field;      // 0 luma weight, 1 luma offset, 2/3 chroma weight Cb/Cr, 4/5 chroma offset Cb/Cr
        bool expected;  // DefaultWeights after the change
    };
    // The unit under test uses list 0 at index 1 and, when bi is set, list 1 at index 0. A change
    // at one of those entries must give false, a change elsewhere true.
    const Case cases[] = {
        {"luma weight of the used entry", false, 0, 1, 0, false},
        {"luma offset of the used entry", false, 0, 1, 1, false},
        {"Cb weight of the used entry", false, 0, 1, 2, false},
        {"Cr weight of the used entry", false, 0, 1, 3, false},
        {"Cb offset of the used entry", false, 0, 1, 4, false},
        {"Cr offset of the used entry", false, 0, 1, 5, false},
        {"another reference index", false, 0, 2, 0, true},
        {"the unused list", false, 1, 0, 1, true},
        {"second list of a bi unit, luma offset", true, 1, 0, 1, false},
        {"second list of a bi unit, Cr weight", true, 1, 0, 3, false},
        {"second list of a bi unit, another index", true, 1, 1, 0, true},
    };
    for (const Case &c : cases) {
        // The default weight is 1 << denominator, not a constant: 1, 8 and 128 for luma. Chroma
        // has its own denominator, one lower where possible, so its defaults are 1, 4 and 64 and
        // the two can't be confused unnoticed.
        for (const int denom : {0, 3, 7}) {
            hd::H265D_SLICE_HEADER sh{};
            sh.luma_log2_weight_denom = denom;
            sh.ChromaLog2WeightDenom = denom > 0 ? denom - 1 : 0;
            // Every entry needs its default first, because the zeros from the initialisation are
            // not default weights.
            for (auto &w : sh.astWeights) {
                for (int i = 0; i < hd::kMaxRefIdx; ++i) {
                    w.asLumaWeight[i] = static_cast<int16_t>(1 << sh.luma_log2_weight_denom);
                    w.asLumaOffset[i] = 0;
                    for (int k = 0; k < 2; ++k) {
                        w.asChromaWeight[i][k] = static_cast<int16_t>(1 << sh.ChromaLog2WeightDenom);
                        w.asChromaOffset[i][k] = 0;
                    }
                }
            }
            hd::H265D_MV_INFO info{};
            info.predFlag[0] = 1;
            info.refIdx[0] = 1;
            if (c.bi) {
                info.predFlag[1] = 1;
                info.refIdx[1] = 0;
            } else {
                // This index matches the entry changed by "the unused list", so that case passes
                // only if predFlag is consulted before refIdx.
                info.refIdx[1] = 0;  // left over, unused
            }
            // Checked before the change as well, so a false result afterwards is due to the single
            // altered entry.
            EXPECT_TRUE(hd::DefaultWeights(sh, info)) << c.name << ", denominator " << denom;
            auto &w = sh.astWeights[c.list];
            // Every change is a step of one, the smallest there is, so a comparison with any
            // tolerance would fail. Subtracting 2 or 4 from the field number gives the component,
            // 0 for Cb and 1 for Cr.
            switch (c.field) {
            case 0:
                w.asLumaWeight[c.index] = static_cast<int16_t>(w.asLumaWeight[c.index] + 1);
                break;
            case 1:
                w.asLumaOffset[c.index] = -1;
                break;
            case 2:
            case 3:
                w.asChromaWeight[c.index][c.field - 2] = static_cast<int16_t>(w.asChromaWeight[c.index][c.field - 2] - 1);
                break;
            default:
                w.asChromaOffset[c.index][c.field - 4] = 1;
                break;
            }
            EXPECT_EQ(hd::DefaultWeights(sh, info), c.expected) << c.name << ", denominator " << denom;
        }
    }
}

}  // namespace
