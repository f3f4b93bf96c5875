// The Sec3 Reed-Solomon code against an independent check (every codeword
// is a multiple of the generator: zero at alpha^1..alpha^p, evaluated with a
// bitwise GF(2^8) multiply), erasure decoding of every loss pattern the code
// can solve, and the RERS flat API over its sliding window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "vrtp/fec/cauchy_rs.h"
#include "vrtp/fec/gf_region.h"
#include "vrtp/fec/rers_codec.h"
#include "vrtp/fec/sec3_rs.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::Sec3Rs;

// Same field as 0x11D, but a stays a byte: the top bit is tested before the shift, and 0x1D is
// what remains of the polynomial once bit 8 is cut off. 0x80 doubled is therefore 0x1D.
uint8_t BitMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            r ^= a;
        }
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1D : 0));
        b >>= 1;
    }
    return r;
}

// Power of alpha = 2 by repeated multiplication; exponent 0 gives 1 and exponent 8 gives 0x1D. The
// cost grows with e, which is at most 12 here.
uint8_t BitPow2(uint32_t e)
{
    uint8_t r = 1;
    for (uint32_t i = 0; i < e; ++i) {
        r = BitMul(r, 2);
    }
    return r;
}

// c(x) at x, symbol 0 the highest power (Horner).
uint8_t Evaluate(const std::vector<uint8_t> &codeword, uint8_t x)
{
    uint8_t acc = 0;
    for (uint8_t c : codeword) {
        // Multiplying before adding makes the first symbol the highest power: {1, 0} at x = 2 goes
        // from 1 to 2.
        acc = static_cast<uint8_t>(BitMul(acc, x) ^ c);
    }
    return acc;
}

struct Code {
    std::vector<std::vector<uint8_t>> symbols;  // k data then p parity
};

// Returns a random codeword, with the data drawn from gen and the parity computed by
// Sec3Rs::Encode.
Code MakeCode(uint32_t k, uint32_t p, uint32_t len, std::mt19937 &gen)
{
    Code c;
    // All symbols get their full size before any pointer is taken, since resizing them later would
    // leave the pointers dangling.
    c.symbols.assign(k + p, std::vector<uint8_t>(len));
    for (uint32_t s = 0; s < k; ++s) {
        for (auto &b : c.symbols[s]) {
            b = static_cast<uint8_t>(gen());
        }
    }
    std::vector<const uint8_t *> data(k);
    std::vector<uint8_t *> parity(p);
    for (uint32_t s = 0; s < k; ++s) {
        data[s] = c.symbols[s].data();
    }
    for (uint32_t i = 0; i < p; ++i) {
        // Encode writes straight into the last p symbols of the result, so nothing has to be
        // copied back.
        parity[i] = c.symbols[k + i].data();
    }
    EXPECT_TRUE(Sec3Rs::Encode(data.data(), k, p, len, parity.data()));
    return c;
}

TEST(FecCodesTest, Sec3CodewordsAreMultiplesOfTheGenerator)
{
    std::mt19937 gen(7);
    for (uint32_t p = 2; p <= 12; p += 2) {
        for (uint32_t k : {1U, 2U, 17U, 40U}) {
            // Lengths through the table tail, 32-byte and 64-byte vector chunks.
            const uint32_t len = k == 17 ? 200 : 33;
            Code c = MakeCode(k, p, len, gen);
            // Each byte position is a codeword of its own, made of byte t of every symbol with
            // data first and parity last.
            for (uint32_t t = 0; t < len; ++t) {
                std::vector<uint8_t> word;
                for (const auto &s : c.symbols) {
                    word.push_back(s[t]);
                }
                // The roots start at alpha^1, not alpha^0; a generator built from the wrong run of
                // powers would fail here even if encoder and decoder agreed with each other.
                for (uint32_t j = 1; j <= p; ++j) {
                    ASSERT_EQ(Evaluate(word, BitPow2(j)), 0) << "k " << k << " p " << p << " t " << t;
                }
            }
        }
    }
    // The per-byte circuit and the region form agree.
    uint8_t logs[13];
    ASSERT_TRUE(Sec3Rs::GeneratorRow(4, logs));
    const uint8_t d[3] = {0x12, 0x00, 0xFE};
    uint8_t state[4] = {};
    // The circuit takes the data bytes in symbol order and carries its state between calls, so the
    // state must start at zero and belongs to a single byte position.
    for (uint8_t b : d) {
        Sec3Rs::EncodeByte(logs, 4, b, state);
    }
    Code c;
    // The same three data bytes as one-byte symbols, followed by room for four parities.
    c.symbols = {{0x12}, {0x00}, {0xFE}, {0}, {0}, {0}, {0}};
    const uint8_t *data[3] = {c.symbols[0].data(), c.symbols[1].data(), c.symbols[2].data()};
    uint8_t *parity[4] = {c.symbols[3].data(), c.symbols[4].data(), c.symbols[5].data(), c.symbols[6].data()};
    ASSERT_TRUE(Sec3Rs::Encode(data, 3, 4, 1, parity));
    for (uint32_t i = 0; i < 4; ++i) {
        // After the last data byte the state is the parity itself, in the same order as the parity
        // symbols.
        EXPECT_EQ(parity[i][0], state[i]);
    }
    // Zero parities and 13, one more than the largest count encoded above, are both refused.
    EXPECT_FALSE(Sec3Rs::GeneratorRow(0, logs));
    EXPECT_FALSE(Sec3Rs::GeneratorRow(13, logs));
}

TEST(FecCodesTest, Sec3SolvesEveryPatternWithinCapacity)
{
    std::mt19937 gen(11);
    for (uint32_t trial = 0; trial < 300; ++trial) {
        const uint32_t k = 1 + gen() % 40;
        const uint32_t m = 1 + gen() % 12;
        // Rounds m up to an even number, so 5 becomes 6 and 6 stays 6. The code is built with p
        // parities, of which m count as sent.
        const uint32_t p = (m + 1) & ~1U;
        if (k + p > Sec3Rs::kMaxSymbols) {
            continue;
        }
        const uint32_t len = 1 + gen() % 300;
        Code c = MakeCode(k, p, len, gen);
        // Up to m of the k + m sent symbols lost; an unsent odd parity is an
        // erasure too.
        std::vector<uint32_t> order(k + m);
        for (uint32_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Shuffling the indexes of the sent symbols and taking the first few gives distinct
        // losses, spread over data and parity.
        std::shuffle(order.begin(), order.end(), gen);
        const uint32_t losses = 1 + gen() % m;
        std::vector<bool> erasedFlags(k + p, false);
        for (uint32_t i = 0; i < losses; ++i) {
            erasedFlags[order[i]] = true;
        }
        // Runs once when m is odd and not at all when it is even. With m = 5 and p = 6, five
        // losses and the unsent parity make six erasures, which is exactly what six parities can
        // solve.
        for (uint32_t i = m; i < p; ++i) {
            erasedFlags[k + i] = true;
        }
        // A deep copy, so c keeps the true bytes for the comparison.
        Code got = c;
        // DecodeErasures is given plain bool flags, and std::vector<bool> packs its bits and has
        // no such array to offer.
        std::unique_ptr<bool[]> erased(new bool[k + p]);
        std::vector<uint8_t *> symbols(k + p);
        for (uint32_t s = 0; s < k + p; ++s) {
            erased[s] = erasedFlags[s];
            if (erased[s]) {
                // Lost symbols hold junk instead of zeros, so a decoder that let their old content
                // into the sums would give wrong bytes.
                std::fill(got.symbols[s].begin(), got.symbols[s].end(), 0xA5);
            }
            symbols[s] = got.symbols[s].data();
        }
        ASSERT_TRUE(Sec3Rs::DecodeErasures(symbols.data(), erased.get(), k + p, p, len))
            << "k " << k << " m " << m << " losses " << losses;
        // Covers every slot: lost data and parity are rebuilt, the unsent parity is filled in, and
        // received symbols stay unchanged.
        for (uint32_t s = 0; s < k + p; ++s) {
            ASSERT_EQ(got.symbols[s], c.symbols[s]) << "k " << k << " m " << m << " slot " << s;
        }
    }
}

TEST(FecCodesTest, Sec3RefusesWhatItCannotSolve)
{
    std::mt19937 gen(3);
    Code c = MakeCode(5, 2, 8, gen);
    std::vector<uint8_t *> symbols;
    for (auto &s : c.symbols) {
        symbols.push_back(s.data());
    }
    bool none[7] = {};
    bool three[7] = {true, false, true, false, false, true, false};
    // With no erasure at all the call also returns false, so a caller should not take false to
    // mean the data is damaged.
    EXPECT_FALSE(Sec3Rs::DecodeErasures(symbols.data(), none, 7, 2, 8));
    // Three erasures against two parities leave more unknowns than equations.
    EXPECT_FALSE(Sec3Rs::DecodeErasures(symbols.data(), three, 7, 2, 8));
    // One erasure at slot 1 is solvable, so the next two refusals come from the length 1501 and
    // the symbol count 53. The buffers here are 8 bytes long and there are seven of them, so both
    // must be refused before any symbol is touched.
    bool one[7] = {false, true};
    EXPECT_FALSE(Sec3Rs::DecodeErasures(symbols.data(), one, 7, 2, 1501));
    EXPECT_FALSE(Sec3Rs::DecodeErasures(symbols.data(), one, 53, 2, 8));
}

// The vector region multiply-add gives the table path's bytes for every
// coefficient, length (tails included) and misalignment.
TEST(FecCodesTest, VectorRegionMatchesTablePath)
{
    // Shows in the log which path ran.
    std::printf("vector path %s\n", vrtp::GfRegionVectorised() ? "on" : "off (table path only)");
    const vrtp::CauchyRS field(8);
    std::mt19937 gen(17);
    // The furthest access is 7 + 1500 = 1507 in the destination and 3 + 1500 = 1503 in the source,
    // both inside 1600. The spare bytes take part in the comparison and would show an overrun.
    std::vector<uint8_t> src(1600);
    for (auto &b : src) {
        b = static_cast<uint8_t>(gen());
    }
    std::vector<uint8_t> start(1600);
    for (auto &b : start) {
        b = static_cast<uint8_t>(gen());
    }
    for (uint32_t c = 0; c < 256; ++c) {
        // The lengths sit on and beside multiples of 32 and 64, where a vector loop hands over to
        // its tail.
        for (uint32_t len : {0U, 1U, 31U, 32U, 63U, 64U, 65U, 95U, 96U, 127U, 200U, 1200U, 1500U}) {
            // The destination offset changes while the source stays at 3, so the two are
            // misaligned by different amounts.
            for (uint32_t offset : {0U, 1U, 7U}) {
                std::vector<uint8_t> a = start;
                std::vector<uint8_t> b = start;
                field.matrix_multiply_add_list(a.data() + offset, static_cast<uint8_t>(c), src.data() + 3, len);
                field.matrix_multiply_add_list_table(b.data() + offset, static_cast<uint8_t>(c), src.data() + 3, len);
                ASSERT_EQ(a, b) << "c " << c << " len " << len << " offset " << offset;
                // And the table path is the field's product.
                if (len == 200 && offset == 0) {
                    for (uint32_t t = 0; t < len; ++t) {
                        // Ties the table path to the bitwise product for each coefficient;
                        // otherwise two paths with the same error would agree.
                        ASSERT_EQ(b[t], static_cast<uint8_t>(start[t] ^ BitMul(static_cast<uint8_t>(c), src[3 + t])));
                    }
                }
            }
        }
    }
}

// RERS through its flat API: a group whose media and parity were lost is
// solved by parity of a group four later, while the window is still the
// initial five groups. The coding length must cover the long symbols of the
// oldest group in the window (a three-group length history truncated them).
TEST(FecCodesTest, RersSolvesFromParityFourGroupsLater)
{
    vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
    void *enc = vrtp::RersEncoderCreate();
    void *dec = vrtp::RersDecoderCreate();
    ASSERT_EQ(vrtp::RersEncoderSetParams(enc, vrtp::kRersBaseParams), 0);
    ASSERT_EQ(vrtp::RersDecoderSetParams(dec, vrtp::kRersBaseParams), 0);
    std::mt19937 gen(13);
    constexpr uint32_t kK = 4;
    constexpr uint32_t kM = 2;
    std::vector<std::vector<uint8_t>> first;
    std::unique_ptr<vrtp::RersBlock[]> blocks(new vrtp::RersBlock[vrtp::kRersSections]);
    uint16_t popped = 0;
    for (uint32_t g = 0; g < 5; ++g) {
        // Just the first group is long. Its 1200 bytes have to set the coding length of later
        // parities for as long as it is in the window.
        const uint32_t len = g == 0 ? 1200 : 100;
        std::vector<std::vector<uint8_t>> media(kK, std::vector<uint8_t>(len));
        for (auto &s : media) {
            for (auto &b : s) {
                b = static_cast<uint8_t>(gen());
            }
        }
        if (g == 0) {
            first = media;
        }
        vrtp::RersBlockCxt cxt[2 * vrtp::kRersColumns] = {};
        for (uint32_t i = 0; i < kK; ++i) {
            // Media contexts fill the array from index 0 and parity contexts start at
            // kRersColumns; marks uses the same layout.
            cxt[i] = vrtp::RersBlockCxt{media[i].data(), len, 0};
        }
        std::vector<std::vector<uint8_t>> parity(kM, std::vector<uint8_t>(1500));
        uint8_t *out[kM] = {parity[0].data(), parity[1].data()};
        const vrtp::RersEcParams params{kK, kM, static_cast<uint16_t>(len), 0, 0, 0};
        ASSERT_EQ(vrtp::RersEncode(enc, params, cxt, out), 0);
        const uint32_t coding = vrtp::RersEncoderCodingLength(enc);
        // Holds for group 4 as well: its own symbols are 100 bytes, but its parity also covers
        // group 0, and at 100 bytes it could not restore the other 1100.
        EXPECT_EQ(coding, 1200u);
        // Received: group 0 lost two media and both parities; groups 1-3
        // lost their parities; group 4 arrived whole.
        int marks[2 * vrtp::kRersColumns];
        for (int &mark : marks) {
            // A mark of -1 means the column did not arrive. Received media carry their own index
            // and received parity carries 1.
            mark = -1;
        }
        vrtp::RersBlockCxt got[2 * vrtp::kRersColumns] = {};
        for (uint32_t i = 0; i < kK; ++i) {
            // Group 0 keeps columns 2 and 3, so two unknowns are carried forward until parity
            // arrives.
            if (g != 0 || i >= 2) {
                marks[i] = static_cast<int>(i);
                got[i] = cxt[i];
            }
        }
        // These two parities are the first to arrive, and they match the two unknowns of group 0
        // exactly.
        if (g == 4) {
            for (uint32_t j = 0; j < kM; ++j) {
                marks[vrtp::kRersColumns + j] = 1;
                got[vrtp::kRersColumns + j] = vrtp::RersBlockCxt{parity[j].data(), coding, 0};
            }
        }
        // The decoder is given the coding length rather than the group's own, because the parity
        // symbols have that length.
        const vrtp::RersEcParams dp{kK, kM, static_cast<uint16_t>(coding), 0, 0, 0};
        (void)vrtp::RersDecode(dec, dp, got, marks, 0, 0, vrtp::RersRedSN{static_cast<uint16_t>(g * 10), 0, 0, kK});
        bool canRecover = true;
        // gtest binds popped by reference and compares after the call has written it, so this
        // checks the return value against the count just stored.
        ASSERT_EQ(vrtp::RersDecoderPopDatatoBlock(dec, 0, blocks.get(), 9, canRecover, popped, nullptr), popped);
        EXPECT_TRUE(canRecover);
        // Groups come out in order, so complete groups 1 to 3 wait behind group 0; once it is
        // solved, all five leave together.
        EXPECT_EQ(popped, g == 4 ? 5 : 0) << "group " << g;
        // The tick comes after the pop and closes the round, so the next decode works on a new
        // section.
        ASSERT_EQ(vrtp::RersDecoderTick(dec), 0);
    }
    ASSERT_EQ(popped, 5);
    for (uint32_t i = 0; i < kK; ++i) {
        // Block 0 is the oldest group. Columns 0 and 1 were rebuilt and 2 and 3 were received, and
        // all are compared over the full 1200 bytes.
        EXPECT_EQ(0, std::memcmp(blocks[0][i], first[i].data(), first[i].size())) << "column " << i;
    }
    // A null handle does nothing.
    bool flag = true;
    // Each call has its own answer for a null handle: no groups popped, -1 from the encoder, and
    // false for the recovery question.
    EXPECT_EQ(vrtp::RersDecoderPopDatatoBlock(nullptr, 0, blocks.get(), 9, flag, popped, nullptr), 0);
    EXPECT_EQ(vrtp::RersEncode(nullptr, vrtp::RersEcParams{}, nullptr, nullptr), -1);
    EXPECT_FALSE(vrtp::RersDecoderCanRecover(nullptr, 0, 0));
    // The create calls hand out untyped handles that the caller owns, so each goes back to the
    // delete function of its own kind.
    vrtp::RersEncoderDelete(enc);
    vrtp::RersDecoderDelete(dec);
}

}  // namespace
