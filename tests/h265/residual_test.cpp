// residual_coding against blocks written bin by bin with the H.264
// encoder's CABAC coder: random coefficient blocks of every size, both
// component kinds, the three scans, with and without sign hiding and
// transform skip; the sign hiding distance rule; levels past 16 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cabac_bins.h"
#include "decoder_host.h"
#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_residual.h"

namespace {

using h265_test::CabacBins;
using h265_test::DecoderHost;
using namespace dodada::h265dec;

// Indexed by (y << 2) + x, in 4x4 blocks only. Entry 15 is never read: (3, 3) ends all three
// scans, so it is either the last coefficient, whose significance is implied, or lies behind it.
constexpr uint8_t kCtxIdxMap[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};

// One transform block as WriteBlock codes it. levels holds 1 << (2 * log2) values, at least one of
// them non-zero; hiding has no effect while bypass is set.
struct Block {
    int log2;
    int cIdx;
    int scanIdx;
    bool hiding;
    bool bypass;
    std::vector<int32_t> levels;  // raster
};

// Turns sub-block number and scan position into coordinates and the raster index into levels. In
// an 8x8 block, sub-block (1, 0) with inner position (1, 2) gives x = 5, y = 2 and index 5 + (2 <<
// 3) = 21.
int Position(const Block &b, int sub, int n, int *x, int *y)
{
    const auto *subScan = ScanOrder(b.log2 - 2, b.scanIdx);
    const auto *posScan = ScanOrder(2, b.scanIdx);
    *x = (subScan[sub][0] << 2) + posScan[n][0];
    *y = (subScan[sub][1] << 2) + posScan[n][1];
    return *x + (*y << b.log2);
}

// Truncated unary: prefix ones, then a zero that is dropped when the prefix has its maximum length
// of 2 * log2 - 1. For log2 2, prefix 1 is written as 1 0 and prefix 3 as 1 1 1.
void WritePrefix(CabacBins &bins, int base, int log2, int cIdx, int prefix)
{
    // Each luma size has its own contexts, with neighbouring bins sharing one from 8x8 up: the 7
    // bins of a 16x16 block use offsets 6 to 9. Chroma sizes all start at 15 and differ only in
    // the shift.
    const int offset = cIdx == 0 ? 3 * (log2 - 2) + ((log2 - 1) >> 2) : 15;
    const int shift = cIdx == 0 ? (log2 + 1) >> 2 : log2 - 2;
    for (int i = 0; i < 2 * log2 - 1 && i <= prefix; ++i) {
        bins.Decision(base + offset + (i >> shift), i < prefix ? 1 : 0);
    }
}

// Finds the prefix whose range holds the position, for positions 0 to 31. Prefixes 0 to 3 stand
// for one position each; after that two prefixes share each range size: 4-5, 6-7, 8-11, 12-15,
// 16-23, 24-31. Position 13 gives prefix 7.
int PrefixOf(int position)
{
    int prefix = 0;
    while (prefix < 9) {
        const int bits = prefix > 3 ? (prefix >> 1) - 1 : 0;
        const int low = prefix <= 3 ? prefix : (1 << bits) * (2 + (prefix & 1));
        if (position < low + (1 << bits)) {
            break;
        }
        ++prefix;
    }
    return prefix;
}

// Codes the distance from the start of the prefix's range, which must be the range PrefixOf chose.
// Position 13 with prefix 7 starts at 12 and has 2 bits, so 01 is written; prefixes up to 3
// already name the position.
void WriteSuffix(CabacBins &bins, int position, int prefix)
{
    if (prefix > 3) {
        const int bits = (prefix >> 1) - 1;
        bins.BypassBits(static_cast<uint32_t>(position - (1 << bits) * (2 + (prefix & 1))), bits);
    }
}

// Codes what the greater-than flags left of a level. Small values take a unary quotient and rice
// low bits: rem 5 with rice 1 gives 1 1 0, then 1.
void WriteRemaining(CabacBins &bins, uint64_t rem, int rice)
{
    if ((rem >> rice) <= 3) {
        const int p = static_cast<int>(rem >> rice);
        for (int i = 0; i < p; ++i) {
            bins.Bypass(1);
        }
        bins.Bypass(0);
        bins.BypassBits(static_cast<uint32_t>(rem & ((1u << rice) - 1)), rice);
        return;
    }
    // Longer prefixes cover ranges that double in size and adjoin. With rice 0, p = 4 covers 4-5
    // and p = 5 covers 6-9, so rem 7 is five ones, a zero and 01. As the ranges are tried in
    // ascending order, rem - low cannot wrap below zero here.
    for (int p = 4; p <= 32; ++p) {
        const uint64_t low = ((1ull << (p - 3)) + 2) << rice;
        if (rem - low < (1ull << (p - 3 + rice))) {
            for (int i = 0; i < p; ++i) {
                bins.Bypass(1);
            }
            // A prefix of 32 ones is the longest, so it needs no closing zero.
            if (p < 32) {
                bins.Bypass(0);
            }
            const int bits = p - 3 + rice;
            for (int i = bits - 1; i >= 0; --i) {
                bins.Bypass(static_cast<int>(((rem - low) >> i) & 1));
            }
            return;
        }
    }
}

// Writes the block (its levels already obeying sign hiding).
void WriteBlock(CabacBins &bins, const Block &b)
{
    const int subs = 1 << (2 * (b.log2 - 2));
    // The last significant coefficient in scan order is found first, because coding runs backwards
    // from it. With an all-zero block both stay -1 and would index in front of the scan tables, so
    // callers must supply a non-zero level.
    int lastSub = -1;
    int lastPos = -1;
    for (int sub = 0; sub < subs; ++sub) {
        for (int n = 0; n < 16; ++n) {
            int x = 0;
            int y = 0;
            if (b.levels[static_cast<size_t>(Position(b, sub, n, &x, &y))] != 0) {
                lastSub = sub;
                lastPos = n;
            }
        }
    }
    int lastX = 0;
    int lastY = 0;
    Position(b, lastSub, lastPos, &lastX, &lastY);
    // The vertical scan codes the last position with x and y exchanged. Only the coded pair is
    // swapped; the levels stay in raster order.
    if (b.scanIdx == 2) {
        std::swap(lastX, lastY);
    }
    // Both prefixes go before both suffixes; interleaving them per coordinate would put the bins
    // out of step with the decoder.
    WritePrefix(bins, CTX_LAST_X_PREFIX, b.log2, b.cIdx, PrefixOf(lastX));
    WritePrefix(bins, CTX_LAST_Y_PREFIX, b.log2, b.cIdx, PrefixOf(lastY));
    WriteSuffix(bins, lastX, PrefixOf(lastX));
    WriteSuffix(bins, lastY, PrefixOf(lastY));
    const int sbWidth = 1 << (b.log2 - 2);
    // Coded flags by place in the sub-block grid. Going backwards through any of the scans reaches
    // the right and lower neighbours before the sub-block itself, so their entries are final when
    // read; those behind the last sub-block stay 0.
    std::vector<int> coded(static_cast<size_t>(sbWidth * sbWidth), 0);
    const auto *subScan = ScanOrder(b.log2 - 2, b.scanIdx);
    bool first = true;
    int greater1State = 1;
    const bool chroma = b.cIdx != 0;
    for (int i = lastSub; i >= 0; --i) {
        const int xS = subScan[i][0];
        const int yS = subScan[i][1];
        bool any = false;
        for (int n = 0; n < 16; ++n) {
            int x = 0;
            int y = 0;
            any = any || b.levels[static_cast<size_t>(Position(b, i, n, &x, &y))] != 0;
        }
        const int right = xS + 1 < sbWidth ? coded[static_cast<size_t>(yS * sbWidth + xS + 1)] : 0;
        const int below = yS + 1 < sbWidth ? coded[static_cast<size_t>((yS + 1) * sbWidth + xS)] : 0;
        bool inferDc = false;
        // Only sub-blocks strictly between the first and the last send a flag. Once it says coded,
        // the coefficient at position 0 can be inferred if the 15 others turn out to be zero.
        if (i < lastSub && i > 0) {
            bins.Decision(84 + (chroma ? 2 : 0) + ((right | below) != 0 ? 1 : 0), any ? 1 : 0);
            inferDc = true;
        }
        // The first and last sub-blocks count as coded without a flag. Sub-block 0 may still be
        // all zero, and then sends every significance bin, position 0 included.
        const int isCoded = (i == 0 || i == lastSub) ? 1 : (any ? 1 : 0);
        coded[static_cast<size_t>(yS * sbWidth + xS)] = isCoded;
        const int prevCsbf = right | (below << 1);
        std::vector<int> sig;
        // The last coefficient gets no significance bin, as its position has already been sent.
        if (i == lastSub) {
            sig.push_back(lastPos);
        }
        if (isCoded != 0) {
            for (int n = i == lastSub ? lastPos - 1 : 15; n >= 0; --n) {
                int x = 0;
                int y = 0;
                const bool nonZero = b.levels[static_cast<size_t>(Position(b, i, n, &x, &y))] != 0;
                // A non-zero coefficient found earlier in this sub-block clears inferDc, and
                // position 0 then needs its own bin. Otherwise it must be the non-zero one and is
                // added without a bin.
                if (n > 0 || !inferDc) {
                    int ctx = 0;
                    if (b.log2 == 2) {
                        ctx = kCtxIdxMap[(y << 2) + x];
                    } else if (x + y == 0) {
                        ctx = 0;
                    } else {
                        // The pattern depends on which neighbours are coded. For luma 8x8 in
                        // diagonal scan, (5, 1) with only the lower neighbour coded has xP = 1,
                        // which gives 1, plus 3 outside the first sub-block, plus 9: ctx 13, bin
                        // context 101.
                        const int xP = x & 3;
                        const int yP = y & 3;
                        ctx = prevCsbf == 0   ? (xP + yP == 0 ? 2 : (xP + yP < 3 ? 1 : 0))
                              : prevCsbf == 1 ? (yP == 0 ? 2 : (yP == 1 ? 1 : 0))
                              : prevCsbf == 2 ? (xP == 0 ? 2 : (xP == 1 ? 1 : 0))
                                              : 2;
                        if (!chroma) {
                            ctx += ((x >> 2) + (y >> 2) > 0 ? 3 : 0) + (b.log2 == 3 ? (b.scanIdx == 0 ? 9 : 15) : 21);
                        } else {
                            ctx += b.log2 == 3 ? 9 : 12;
                        }
                    }
                    bins.Decision(88 + (chroma ? 27 : 0) + ctx, nonZero ? 1 : 0);
                    if (nonZero) {
                        sig.push_back(n);
                        inferDc = false;
                    }
                } else {
                    sig.push_back(0);
                }
            }
        }
        // Only sub-block 0 or an uncoded one gets here. Skipping it leaves greater1State as the
        // last non-empty sub-block set it.
        if (sig.empty()) {
            continue;
        }
        // Magnitudes and signs follow sig, which runs from the highest scan position down.
        std::vector<int32_t> abs;
        std::vector<int> neg;
        for (int n : sig) {
            int x = 0;
            int y = 0;
            const int32_t v = b.levels[static_cast<size_t>(Position(b, i, n, &x, &y))];
            abs.push_back(std::abs(v));
            neg.push_back(v < 0 ? 1 : 0);
        }
        // The set moves up by one when the previous non-empty sub-block had a level above 1 among
        // its first eight, which is what a final g1ctx of 0 means.
        int ctxSet = (i == 0 || chroma) ? 0 : 2;
        if (!first && greater1State == 0) {
            ++ctxSet;
        }
        first = false;
        int g1ctx = 1;
        int firstG1 = -1;
        const int numSig = static_cast<int>(sig.size());
        // At most eight levels per sub-block get a greater-than-1 flag. The context climbs to 3
        // over levels of 1 and stays at 0 after the first larger one: levels 1, 1, 2, 1 use
        // contexts 1, 2, 3, 0.
        for (int k = 0; k < numSig && k < 8; ++k) {
            const int g1 = abs[static_cast<size_t>(k)] > 1 ? 1 : 0;
            bins.Decision(130 + (chroma ? 16 : 0) + 4 * ctxSet + g1ctx, g1);
            if (g1 != 0) {
                g1ctx = 0;
                if (firstG1 < 0) {
                    firstG1 = k;
                }
            } else if (g1ctx > 0 && g1ctx < 3) {
                ++g1ctx;
            }
        }
        greater1State = g1ctx;
        // Only the first level above 1 gets a greater-than-2 flag.
        if (firstG1 >= 0) {
            bins.Decision(154 + (chroma ? 4 : 0) + ctxSet, abs[static_cast<size_t>(firstG1)] > 2 ? 1 : 0);
        }
        // The omitted sign is the last in coding order, so it belongs to the lowest scan position,
        // the one ApplySignHiding adjusts.
        const bool hidden = b.hiding && !b.bypass && sig.front() - sig.back() > 3;
        for (int k = 0; k < numSig - (hidden ? 1 : 0); ++k) {
            bins.Bypass(neg[static_cast<size_t>(k)]);
        }
        int rice = 0;
        for (int k = 0; k < numSig; ++k) {
            // base is the magnitude the flags have conveyed and needed the most they could convey;
            // a remainder follows only when they are equal. Levels 5, 2, 1 give base 3, 2, 1
            // against 3, 2, 2, so remainders 2 and 0 are sent and the 1 needs none. From the ninth
            // level on, each sends abs - 1.
            int base = 1;
            int needed = 1;
            if (k < 8) {
                base += abs[static_cast<size_t>(k)] > 1 ? 1 : 0;
                if (k == firstG1) {
                    base += abs[static_cast<size_t>(k)] > 2 ? 1 : 0;
                }
                needed = k == firstG1 ? 3 : 2;
            }
            if (base == needed) {
                WriteRemaining(bins, static_cast<uint64_t>(abs[static_cast<size_t>(k)] - base), rice);
                // The Rice parameter adapts after each remainder, up to 4: a level of 4 raises it
                // from 0 to 1, and it then takes a level above 6 to reach 2.
                if (abs[static_cast<size_t>(k)] > 3 * (1 << rice)) {
                    rice = std::min(rice + 1, 4);
                }
            }
        }
    }
}

// Gives the first significant coefficient of each hiding sub-block the sign
// its parity implies.
void ApplySignHiding(Block *b)
{
    // Must run before WriteBlock, which drops the hidden sign; a sign that disagreed with the
    // parity would not come back. Here n ascends, so firstPos is the lowest scan position.
    // Magnitudes 3 and 4 sum to 7, which is odd, so that coefficient becomes negative; flipping it
    // leaves the sum unchanged.
    if (!b->hiding || b->bypass) {
        return;
    }
    const int subs = 1 << (2 * (b->log2 - 2));
    for (int sub = 0; sub < subs; ++sub) {
        int firstPos = -1;
        int lastPos = -1;
        int64_t sum = 0;
        for (int n = 0; n < 16; ++n) {
            int x = 0;
            int y = 0;
            const int32_t v = b->levels[static_cast<size_t>(Position(*b, sub, n, &x, &y))];
            if (v != 0) {
                if (firstPos < 0) {
                    firstPos = n;
                }
                lastPos = n;
                sum += std::abs(v);
            }
        }
        if (firstPos >= 0 && lastPos - firstPos > 3) {
            int x = 0;
            int y = 0;
            int32_t &v = b->levels[static_cast<size_t>(Position(*b, sub, firstPos, &x, &y))];
            v = (sum & 1) != 0 ? -std::abs(v) : std::abs(v);
        }
    }
}

// Writes the block, then runs residual_coding on the bins and hands back its result. The
// coefficient buffer starts out filled with 0x5555, so a zero that the decoder fails to store
// shows up in a comparison.
uint32_t Decode(const Block &b, std::vector<int16_t> *coeffs, H265D_RESIDUAL_OUT *out, DecoderHost &host,
                bool tskipPresent = false, int tskip = 0)
{
    CabacBins bins(0, 30);
    // Read only outside transquant bypass.
    if (tskipPresent && !b.bypass) {
        bins.Decision(CTX_TRANSFORM_SKIP + (b.cIdx == 0 ? 0 : 1), tskip);
    }
    WriteBlock(bins, b);
    H265D_CABAC cabac{};
    bins.Finish(&cabac);
    coeffs->assign(static_cast<size_t>(1 << (2 * b.log2)), 0x5555);
    H265D_RESIDUAL_PARAMS params{b.hiding ? 1 : 0, tskipPresent ? 1 : 0, 2};
    const uint32_t result = residual_coding(&cabac, params, b.log2, b.bypass ? 1 : 0, b.cIdx, b.scanIdx,
                                            coeffs->data(), out, &host, &DecoderHost::Log);
    // Reading the end flag right behind the block checks that the decoder used up exactly the bins
    // written. After a refusal the read position means nothing, so it is left out.
    if (result == kH265Ok) {
        EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
    }
    return result;
}

TEST(H265Residual, RandomBlocksDecodeToTheirLevels)
{
    // The fixed seed gives the same blocks on every run, so a failing trace can be repeated.
    std::mt19937 random(17);
    int blocks = 0;
    for (int log2 = 2; log2 <= 5; ++log2) {
        for (int cIdx : {0, 1}) {
            for (int scanIdx = 0; scanIdx < (log2 <= 3 ? 3 : 1); ++scanIdx) {
                for (int variant = 0; variant < 24; ++variant) {
                    // The 24 variants reach all eight combinations of hiding, bypass and the low
                    // bit that sets transform skip: 0, 3, 6 and 15 without hiding, 1, 2, 5 and 10
                    // with it.
                    Block b{log2, cIdx, scanIdx, variant % 3 != 0, variant % 5 == 0, {}};
                    const int count = 1 << (2 * log2);
                    b.levels.assign(static_cast<size_t>(count), 0);
                    const int density = 1 + static_cast<int>(random() % 6);
                    for (int32_t &v : b.levels) {
                        if (static_cast<int>(random() % 8) < density) {
                            // Mostly small levels, with about one in ten drawn from the whole
                            // range up to 32767 to reach the long remainder prefixes. Either sign
                            // still fits in 16 bits.
                            const int kind = static_cast<int>(random() % 10);
                            int32_t magnitude = kind < 6 ? 1 + static_cast<int32_t>(random() % 3)
                                                : kind < 9 ? 1 + static_cast<int32_t>(random() % 40)
                                                           : 1 + static_cast<int32_t>(random() % 32767);
                            v = (random() & 1) != 0 ? -magnitude : magnitude;
                        }
                    }
                    // Has to come before ApplySignHiding, since changing a level can change the
                    // parity of its sub-block.
                    b.levels[static_cast<size_t>(random() % static_cast<uint32_t>(count))] = 1;  // never empty
                    ApplySignHiding(&b);
                    SCOPED_TRACE(std::to_string(log2) + "/" + std::to_string(cIdx) + "/" + std::to_string(scanIdx) +
                                 "/" + std::to_string(variant));
                    DecoderHost host;
                    std::vector<int16_t> coeffs;
                    H265D_RESIDUAL_OUT out{};
                    ASSERT_EQ(Decode(b, &coeffs, &out, host, log2 == 2, variant & 1), kH265Ok) << host.AllLogs();
                    int end = 0;
                    for (int k = 0; k < count; ++k) {
                        ASSERT_EQ(coeffs[static_cast<size_t>(k)], b.levels[static_cast<size_t>(k)]) << k;
                        if (b.levels[static_cast<size_t>(k)] != 0) {
                            end = k + 1;
                        }
                    }
                    // nonZeroEnd is one past the last non-zero level in raster order, not in scan
                    // order.
                    EXPECT_EQ(out.nonZeroEnd, end);
                    EXPECT_EQ(out.transformSkip, log2 == 2 && !b.bypass ? (variant & 1) : 0);
                    ++blocks;
                }
            }
        }
    }
    // The loops make 288 blocks for 4x4 and 8x8 with three scans and 96 for the two larger sizes,
    // 384 in all.
    EXPECT_GT(blocks, 300);
}

// Sign hiding needs the first and last significant scan positions more than
// 3 apart, and is off under cu_transquant_bypass_flag: with positions 0 and
// 3 both signs are coded, with 0 and 4 the first one is hidden.
TEST(H265Residual, SignHidingDistance)
{
    struct Case {
        int lastPos;
        bool bypass;
        bool hidden;
    };
    for (const Case tc : {Case{3, false, false}, Case{4, false, true}, Case{4, true, false}}) {
        SCOPED_TRACE(std::to_string(tc.lastPos) + (tc.bypass ? " bypass" : ""));
        Block b{2, 0, 0, true, tc.bypass, std::vector<int32_t>(16, 0)};
        int x = 0;
        int y = 0;
        // Even sum: the hidden sign is positive; coded as negative it shows
        // whether the sign was read.
        b.levels[static_cast<size_t>(Position(b, 0, 0, &x, &y))] = -1;
        b.levels[static_cast<size_t>(Position(b, 0, tc.lastPos, &x, &y))] = 3;
        Block written = b;
        // The magnitudes 1 and 3 sum to 4, so parity gives +1 at position 0. In the other two
        // cases the sign is coded and -1 must return.
        if (tc.hidden) {
            written.levels[static_cast<size_t>(Position(b, 0, 0, &x, &y))] = 1;
        }
        DecoderHost host;
        std::vector<int16_t> coeffs;
        H265D_RESIDUAL_OUT out{};
        ASSERT_EQ(Decode(written, &coeffs, &out, host), kH265Ok);
        EXPECT_EQ(coeffs[static_cast<size_t>(Position(b, 0, 0, &x, &y))], tc.hidden ? 1 : -1);
    }
}

// A last position prefix of 10 cannot come from blocks up to 32x32; coded
// for a larger block it is refused before any coefficient is touched.
TEST(H265Residual, LastPrefixOfTenIsRefused)
{
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        CabacBins bins(0, 30);
        // Log2 6 allows 11 bins, so a prefix of 10 is ten ones and a zero; log2 5 would stop after
        // nine. The bins are written directly because PrefixOf never goes above 9.
        WritePrefix(bins, CTX_LAST_X_PREFIX, 6, 0, which == 0 ? 10 : 0);
        WritePrefix(bins, CTX_LAST_Y_PREFIX, 6, 0, which == 0 ? 0 : 10);
        H265D_CABAC cabac{};
        bins.Finish(&cabac);
        DecoderHost host;
        int16_t untouched = 7;
        H265D_RESIDUAL_OUT out{};
        EXPECT_EQ(residual_coding(&cabac, H265D_RESIDUAL_PARAMS{0, 0, 2}, 6, 0, 0, 0, &untouched, &out, &host,
                                  &DecoderHost::Log),
                  kH265BadSliceData);
        EXPECT_EQ(untouched, 7);
        EXPECT_TRUE(host.Logged(which == 0 ? "last_sig_coeff_x_prefix is 10" : "last_sig_coeff_y_prefix is 10",
                                kLogError))
            << host.AllLogs();
    }
}

TEST(H265Residual, LevelsPast16BitsAreRefused)
{
    // Both sides of each limit: -32768 fits but 32768 does not, so the range check has to take the
    // sign into account, not just the magnitude.
    for (int32_t level : {32767, -32768, 32768, -32769}) {
        SCOPED_TRACE(level);
        Block b{3, 0, 0, false, false, std::vector<int32_t>(64, 0)};
        b.levels[9] = level;
        DecoderHost host;
        std::vector<int16_t> coeffs;
        H265D_RESIDUAL_OUT out{};
        const bool fits = level >= -32768 && level <= 32767;
        EXPECT_EQ(Decode(b, &coeffs, &out, host), fits ? kH265Ok : kH265BadSliceData);
        if (fits) {
            EXPECT_EQ(coeffs[9], level);
        } else {
            EXPECT_TRUE(host.Logged("trans_coeff_level is " + std::to_string(level), kLogError)) << host.AllLogs();
        }
    }
}

}  // namespace
