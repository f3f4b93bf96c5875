// CAVLC residual blocks read by the decoder from hand-built bit strings:
// empty blocks, trailing ones, the level escape, coefficients that the runs
// would place past the block's end, and code words no table holds; random
// bits (short and long, sparse and dense) read as a plain linear search of
// the code tables reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "h264/decoder/dec_bitstream.h"
#include "h264/decoder/dec_cavlc.h"
#include "h264/common/cavlc_tables.h"
#include "h264_header_writer.h"

namespace {

using dodada::h264::COEFF_TOKEN_TABLE;
using dodada::h264::RUN_BEFORE_TABLE;
using dodada::h264::TOTAL_ZEROS_DC_TABLE;
using dodada::h264::TOTAL_ZEROS_TABLE;
using dodada::h264::VlcCode;
using dodada::h264dec::DecBitstream;

// Writes a table entry as the bits the decoder has to recognise, so the tests name a syntax
// element by its table indices instead of spelling out its code word.
void Put(dodada_fixture::BitWriter &w, const VlcCode &code)
{
    w.U(code.code, code.length);
}

struct Result {
    int32_t total;
    std::vector<int32_t> levels;
};

// Appends padding to w, then decodes one block from its start. The levels start at 99, a value no
// test expects, so an entry the decoder leaves unwritten shows up in a comparison with zero.
Result Read(dodada_fixture::BitWriter &w, int32_t nC, int32_t maxCoeff)
{
    w.U(0xFFFF, 16);  // bits behind the block
    std::vector<uint8_t> bytes = w.Bytes();
    DecBitstream bs{};
    dodada::h264dec::bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    Result r{0, std::vector<int32_t>(16, 99)};
    r.total = dodada::h264dec::residual_block_cavlc_full(&bs, nC, maxCoeff, r.levels.data());
    return r;
}

// The residual block read the straightforward way: each code word found by
// trying the table's entries in order, bits read one at a time.
namespace linear {

using dodada::h264dec::bs_show_bits;
using dodada::h264dec::bs_u;

// Returns the index of the matching entry, which callers use as the decoded value itself, or -1.
// Length 0 marks an entry without a code word. Bits are only peeked at until an entry matches, so
// a miss consumes nothing; this matters because the random test compares the bits consumed after a
// refusal too.
int32_t Match(DecBitstream *bs, const VlcCode *table, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int len = table[i].length;
        if (len != 0 && bs_show_bits(bs, len) == table[i].code) {
            (void)bs_u(bs, len);
            return i;
        }
    }
    return -1;
}

// Fills level[] in bitstream order, highest frequency first, trailing ones before the rest. False
// means the block is refused.
bool Levels(DecBitstream *bs, int32_t totalCoeff, int32_t trailingOnes, int32_t *level)
{
    int32_t suffixLength = (totalCoeff > 10 && trailingOnes < 3) ? 1 : 0;
    for (int32_t i = 0; i < totalCoeff; ++i) {
        if (i < trailingOnes) {
            // The sign bit alone codes a trailing one: 0 gives +1, 1 gives -1.
            level[i] = 1 - 2 * static_cast<int32_t>(bs_u(bs, 1));
            continue;
        }
        int32_t prefix = 0;
        // Counts the zeros before the first one bit; the 33rd zero refuses the block, which bounds
        // the loop.
        while (bs_u(bs, 1) == 0) {
            if (++prefix > 32) {
                return false;
            }
        }
        int64_t levelCode = int64_t{prefix < 15 ? prefix : 15} << suffixLength;
        int32_t suffixSize = suffixLength;
        // Without a suffix length, prefix 14 still carries four bits and covers level codes 14 to
        // 29. Prefix 15 continues at 30: 15 from the prefix plus the 15 added below.
        if (prefix == 14 && suffixLength == 0) {
            suffixSize = 4;
        } else if (prefix >= 15) {
            suffixSize = prefix - 3;
        }
        // Prefix 32 would need 29 suffix bits and is refused here, after its closing one bit has
        // been read.
        if (suffixSize > 28) {
            return false;
        }
        if (suffixSize > 0) {
            levelCode += bs_u(bs, suffixSize);
        }
        if (prefix >= 15 && suffixLength == 0) {
            levelCode += 15;
        }
        // Continues where the shorter escape stops: prefix 15 has 12 suffix bits and so 4096
        // codes, and prefix 16 adds 8192 - 4096 = 4096.
        if (prefix >= 16) {
            levelCode += (int64_t{1} << (prefix - 3)) - 4096;
        }
        // With fewer than three trailing ones the first other level cannot be +1 or -1, as it
        // would have been counted as a trailing one. The codes therefore start at magnitude 2.
        if (i == trailingOnes && trailingOnes < 3) {
            levelCode += 2;
        }
        // Even codes are positive and odd ones negative: 0, 1, 2, 3 give 1, -1, 2, -2. Zero never
        // results, so a block has exactly as many non-zero levels as its total.
        const int64_t value = (levelCode % 2 == 0) ? (levelCode + 2) >> 1 : (-levelCode - 1) >> 1;
        if (value > 0x7FFFFF || value < -0x7FFFFF) {
            return false;
        }
        level[i] = static_cast<int32_t>(value);
        // Raising 0 to 1 must come before the magnitude test: a first level of 4 then exceeds 3
        // and moves the length straight from 0 to 2.
        suffixLength = suffixLength == 0 ? 1 : suffixLength;
        const int32_t magnitude = level[i] < 0 ? -level[i] : level[i];
        if (magnitude > (3 << (suffixLength - 1)) && suffixLength < 6) {
            ++suffixLength;
        }
    }
    return true;
}

// Returns the number of coefficients, or -1 for a refused block. On refusal levels may be partly
// written, so only the count and the bits consumed are comparable then.
int32_t Block(DecBitstream *bs, int32_t nC, int32_t maxCoeff, int32_t *levels)
{
    std::memset(levels, 0, sizeof(int32_t) * static_cast<size_t>(maxCoeff));
    const int32_t cls = nC < 0 ? 4 : (nC < 2 ? 0 : (nC < 4 ? 1 : (nC < 8 ? 2 : 3)));
    // Searches the class's rows as one flat array, four entries per total, so index 5 means one
    // coefficient that is a trailing one. Class 4 has rows only for totals 0 to 4.
    const int32_t index = Match(bs, &COEFF_TOKEN_TABLE[cls][0][0], (cls == 4 ? 5 : 17) * 4);
    if (index < 0 || index / 4 > maxCoeff) {
        return -1;
    }
    const int32_t total = index / 4;
    if (total == 0) {
        return 0;
    }
    int32_t level[16];
    if (!Levels(bs, total, index % 4, level)) {
        return -1;
    }
    int32_t zerosLeft = 0;
    // A full block has no room for zeros, so no total_zeros code is present and none may be read.
    if (total < maxCoeff) {
        zerosLeft = cls == 4 ? Match(bs, TOTAL_ZEROS_DC_TABLE[total - 1], 4) : Match(bs, TOTAL_ZEROS_TABLE[total - 1], 16);
        if (zerosLeft < 0 || zerosLeft > maxCoeff - total) {
            return -1;
        }
    }
    int32_t run[16];
    for (int32_t i = 0; i < total - 1; ++i) {
        run[i] = 0;
        if (zerosLeft > 0) {
            // The rows are chosen by the zeros still left, with 7 and more sharing the last one.
            run[i] = Match(bs, RUN_BEFORE_TABLE[(zerosLeft < 7 ? zerosLeft : 7) - 1], 15);
            if (run[i] < 0 || run[i] > zerosLeft) {
                return -1;
            }
            zerosLeft -= run[i];
        }
    }
    // The last coefficient read has no run code; it takes all the zeros that remain.
    run[total - 1] = zerosLeft;
    // Walks back from the lowest frequency. Two levels with runs 1 and 2 put level[1] at position
    // 2 and level[0] at position 4.
    int32_t position = -1;
    for (int32_t i = total - 1; i >= 0; --i) {
        position += run[i] + 1;
        if (position >= maxCoeff) {
            return -1;
        }
        levels[position] = level[i];
    }
    return total;
}

}  // namespace linear

TEST(DecoderCavlc, BlocksFromHandBuiltBits)
{
    {
        dodada_fixture::BitWriter w;  // TotalCoeff 0
        Put(w, COEFF_TOKEN_TABLE[0][0][0]);
        const Result r = Read(w, 0, 16);
        EXPECT_EQ(r.total, 0);
        EXPECT_EQ(r.levels, std::vector<int32_t>(16, 0));
    }
    {
        dodada_fixture::BitWriter w;  // one trailing one, negative, at scan position 0
        Put(w, COEFF_TOKEN_TABLE[0][1][1]);
        w.U(1, 1);
        Put(w, TOTAL_ZEROS_TABLE[0][0]);
        const Result r = Read(w, 1, 16);
        EXPECT_EQ(r.total, 1);
        EXPECT_EQ(r.levels[0], -1);
        EXPECT_EQ(r.levels[1], 0);
    }
    {
        dodada_fixture::BitWriter w;  // level 20 through the prefix-15 escape
        Put(w, COEFF_TOKEN_TABLE[0][1][0]);
        w.U(1, 16);   // level_prefix 15
        w.U(6, 12);   // level_suffix: levelCode 15 + 6 + 15, then + 2 -> 38 -> +20
        // Three zeros before the only coefficient put it at scan position 3.
        Put(w, TOTAL_ZEROS_TABLE[0][3]);
        const Result r = Read(w, 0, 16);
        EXPECT_EQ(r.total, 1);
        EXPECT_EQ(r.levels[3], 20);
    }
}

TEST(DecoderCavlc, CoefficientPastTheBlockEndIsRefused)
{
    // The same bits are valid for 16 coefficients, but with 15 only 14 zeros fit beside the one
    // coefficient.
    for (int32_t maxCoeff : {16, 15}) {
        SCOPED_TRACE(maxCoeff);
        dodada_fixture::BitWriter w;  // one coefficient after 15 zeros
        Put(w, COEFF_TOKEN_TABLE[0][1][1]);
        w.U(0, 1);
        Put(w, TOTAL_ZEROS_TABLE[0][15]);
        const Result r = Read(w, 0, maxCoeff);
        if (maxCoeff == 16) {
            EXPECT_EQ(r.total, 1);
            EXPECT_EQ(r.levels[15], 1);
        } else {
            EXPECT_EQ(r.total, -1);
        }
    }
    dodada_fixture::BitWriter w;  // 16 zero bits match no coeff_token of table 0
    w.U(0, 16);
    EXPECT_EQ(Read(w, 0, 16).total, -1);
    dodada_fixture::BitWriter big;  // 16 coefficients do not fit a 15-coefficient block
    // No level bits are needed, since the total alone exceeds the block size.
    Put(big, COEFF_TOKEN_TABLE[0][16][0]);
    EXPECT_EQ(Read(big, 0, 15).total, -1);
}

// Random data, one to 24 bytes with a density of one bits from sparse to
// dense, read block after block until the first refusal: the same counts,
// levels and bits consumed as the linear search.
TEST(DecoderCavlc, RandomBitsReadAsTheLinearSearch)
{
    std::mt19937 rng(20261216);
    // Holds both ends of each bounded nC class, so a wrong class limit picks a different table.
    constexpr int32_t kNc[] = {-1, 0, 1, 2, 3, 4, 6, 7, 8, 16};
    int blocksRead = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<uint8_t> bytes(1 + rng() % 24);
        // Sparse data gives long zero prefixes and so reaches the level escapes.
        const uint32_t density = 1 + rng() % 15;  // of 16
        for (uint8_t &b : bytes) {
            for (int bit = 0; bit < 8; ++bit) {
                b = static_cast<uint8_t>((b << 1) | (rng() % 16 < density ? 1 : 0));
            }
        }
        std::vector<uint8_t> copy = bytes;
        DecBitstream fast{};
        DecBitstream slow{};
        dodada::h264dec::bs_init(&fast, bytes.data(), static_cast<int32_t>(bytes.size()));
        dodada::h264dec::bs_init(&slow, copy.data(), static_cast<int32_t>(copy.size()));
        for (int block = 0; block < 8; ++block) {
            const int32_t nC = kNc[rng() % std::size(kNc)];
            const int32_t maxCoeff = nC < 0 ? 4 : (rng() % 2 == 0 ? 15 : 16);
            int32_t got[16];
            int32_t want[16];
            uint8_t positions[16];
            const int32_t total = dodada::h264dec::residual_block_cavlc_full(&fast, nC, maxCoeff, got, positions);
            const int32_t expected = linear::Block(&slow, nC, maxCoeff, want);
            ASSERT_EQ(total, expected) << "trial " << trial << " block " << block;
            // Checked before the refusal ends the trial, so both readers must also stop at the
            // same bit in a refused block.
            ASSERT_EQ(dodada::h264dec::bs_consumed(&fast), dodada::h264dec::bs_consumed(&slow))
                << "trial " << trial << " block " << block;
            if (total < 0) {
                break;
            }
            ASSERT_EQ(std::vector<int32_t>(got, got + maxCoeff), std::vector<int32_t>(want, want + maxCoeff))
                << "trial " << trial << " block " << block;
            // The positions name exactly the non-zero levels, once each.
            std::vector<int32_t> named;
            for (int32_t k = 0; k < total; ++k) {
                named.push_back(positions[k]);
            }
            // Sorted because the test fixes which positions are named, not their order.
            std::sort(named.begin(), named.end());
            std::vector<int32_t> nonZero;
            for (int32_t i = 0; i < maxCoeff; ++i) {
                if (want[i] != 0) {
                    nonZero.push_back(i);
                }
            }
            ASSERT_EQ(named, nonZero) << "trial " << trial << " block " << block;
            blocksRead += total > 0 ? 1 : 0;
        }
    }
    // Keeps the test from passing on empty and refused blocks alone.
    EXPECT_GT(blocksRead, 5000);  // the data reached past the coeff_token
}

}  // namespace
