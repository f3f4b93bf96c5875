// The bit reader over RBSP bytes: refills of 4-byte groups and short tails,
// reads past the end, byte alignment, more_rbsp_data and Exp-Golomb codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bit_string.h"
#include "h265/syntax/h265d_bitstream.h"

namespace {

using namespace dodada::h265dec;

using dodada_test::BitStringBytes;

// Five bytes make one 4-byte group and a 1-byte tail, so the second 20-bit read joins the last 12
// bits of the group with the 8 of the tail.
TEST(H265BitReader, ReadsEveryBitInOrderAcrossRefillsAndZerosPastTheEnd)
{
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0x9A};
    H265D_BIT_STREAM bs;
    bsInit(&bs, data.data(), 5);
    EXPECT_EQ(H265D_bs_read_n_bits(&bs, 20), 0x12345u);
    EXPECT_EQ(H265D_bs_read_n_bits(&bs, 20), 0x6789Au);
    EXPECT_EQ(bs.consumed, 40u);
    EXPECT_EQ(bs.position, 5);
    // With all 40 bits used, a further read returns 0 rather than failing; the negative
    // windowCount is what records the overrun.
    EXPECT_EQ(H265D_bs_read_1_bits(&bs), 0u);
    EXPECT_LT(bs.windowCount, 0);

    // Every split of 40 bits into reads of 1..32 gives the same bits.
    for (int first = 1; first <= 32; ++first) {
        bsInit(&bs, data.data(), 5);
        const uint64_t a = H265D_bs_read_n_bits(&bs, first);
        // A read takes at most 32 bits, so a first read under 8 bits needs a third. With first =
        // 3, b holds 32 bits and rest is 5, and the pieces are joined as a << 37, b << 5 and the
        // last 5 bits.
        const uint64_t b = H265D_bs_read_n_bits(&bs, 40 - first > 32 ? 32 : 40 - first);
        const int rest = 40 - first - (40 - first > 32 ? 32 : 40 - first);
        uint64_t value = (a << (40 - first)) | (b << rest);
        if (rest > 0) {
            value |= H265D_bs_read_n_bits(&bs, rest);
        }
        EXPECT_EQ(value, 0x123456789Aull) << first;
    }
}

TEST(H265BitReader, AReadOfExactly32BitsLeavesNoStaleWindow)
{
    // Four 0xFF bytes followed by a zero bit: if ones from the used-up group stayed in the window,
    // bit 33 would read as 1.
    const std::vector<uint8_t> data = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80};
    H265D_BIT_STREAM bs;
    bsInit(&bs, data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(H265D_bs_read_n_bits(&bs, 32), 0xFFFFFFFFu);
    EXPECT_EQ(H265D_bs_read_1_bits(&bs), 0u);  // bit 33
    bs_skip_n_bits(&bs, 7);
    // Showing a bit does not consume it: consumed is still 32 + 1 + 7 = 40 afterwards.
    EXPECT_EQ(bs_show_bits_265(&bs, 1), 1u);
    EXPECT_EQ(bs.consumed, 40u);
}

TEST(H265BitReader, AlignsToTheNextByte)
{
    const std::vector<uint8_t> data = {0xA5, 0x3C, 0xFF};
    H265D_BIT_STREAM bs;
    bsInit(&bs, data.data(), 3);
    (void)H265D_bs_read_n_bits(&bs, 3);
    // From bit 3 this moves on 5 bits to bit 8, so the next read gives the whole second byte.
    bs_search_next_byte(&bs);
    EXPECT_EQ(bs.consumed, 8u);
    EXPECT_EQ(H265D_bs_read_n_bits(&bs, 8), 0x3Cu);
    bs_search_next_byte(&bs);  // aligned already
    EXPECT_EQ(bs.consumed, 16u);
}

TEST(H265BitReader, MoreRbspDataFindsTheStopBit)
{
    struct Case {
        std::vector<uint8_t> data;
        int consumeBits;
        int32_t expected;
    };
    // The result is 1 while a data bit stands before the last 1-bit, the stop bit. In 0x90 (1001
    // 0000) the first 1 is data, as another follows; in 0x40 with one bit consumed, the 1 that
    // remains is the stop bit itself.
    const Case cases[] = {
        {{0xAB, 0x80}, 8, 0},   // only the stop bit is left
        {{0xAB, 0xC0}, 8, 1},   // one more 1-bit in the last byte
        {{0xAB, 0x90}, 8, 1},
        {{0xAB, 0x80}, 7, 1},   // a data bit before the last byte
        {{0xAB, 0xCD, 0x80}, 8, 1},  // more than one byte left
        {{0x40}, 1, 0},
        {{0xAB}, 8, 0},         // nothing left
    };
    for (const Case &c : cases) {
        H265D_BIT_STREAM bs;
        bsInit(&bs, c.data.data(), static_cast<int32_t>(c.data.size()));
        bs_skip_n_bits(&bs, c.consumeBits);
        EXPECT_EQ(more_rbsp_data_265(&bs), c.expected) << c.consumeBits << " of " << c.data.size();
    }
}

TEST(H265BitReader, ExpGolombCodes)
{
    struct Case {
        const char *bits;
        uint32_t ue;
        int32_t se;
    };
    // For 00111, two leading zeros give 2^2 - 1 = 3, plus the suffix 3 makes ue 6. Odd ue values
    // map to positive se and even ones to negative, so 6 becomes -3.
    const Case cases[] = {
        {"1", 0, 0}, {"010", 1, 1}, {"011", 2, -1}, {"00100", 3, 2}, {"00101", 4, -2}, {"00111", 6, -3},
        {"0000000000000001000000000000000", 32767, 16384},
        {"00000000000000000000000000000001" "0000000000000000000000000000000", 0x7FFFFFFF + 0u, 0},
    };
    for (const Case &c : cases) {
        // The extra 1 directly after the code shows that the parser consumed exactly the code's
        // length.
        const std::vector<uint8_t> data = BitStringBytes(std::string(c.bits) + "1");
        H265D_BIT_STREAM bs;
        bsInit(&bs, data.data(), static_cast<int32_t>(data.size()));
        EXPECT_EQ(H265Dec_ue_v(&bs), c.ue) << c.bits;
        EXPECT_EQ(H265D_bs_read_1_bits(&bs), 1u) << c.bits;  // the marker after the code
        if (c.ue < 0x7FFFFFFF) {
            bsInit(&bs, data.data(), static_cast<int32_t>(data.size()));
            EXPECT_EQ(H265D_se_v(&bs), c.se) << c.bits;
        }
    }
    // 24 zero bits without a 1 hold no complete prefix, so both parsers must return their failure
    // value; so must an empty buffer.
    const std::vector<uint8_t> zeros = {0, 0, 0};
    H265D_BIT_STREAM bs;
    bsInit(&bs, zeros.data(), 3);
    EXPECT_EQ(H265Dec_ue_v(&bs), kUeFail);
    bsInit(&bs, zeros.data(), 3);
    EXPECT_EQ(H265D_se_v(&bs), kSeFail);
    bsInit(&bs, zeros.data(), 0);
    EXPECT_EQ(H265Dec_ue_v(&bs), kUeFail);
}

TEST(H265BitReader, Log2Table)
{
    EXPECT_EQ(log2_tab[0], 0);
    for (int n = 1; n < 256; ++n) {
        int expected = 0;
        // Finds the floor of log2: for n = 5, 2 and 4 fit but 8 does not, which gives 2.
        while ((2 << expected) <= n) {
            ++expected;
        }
        EXPECT_EQ(log2_tab[n], expected) << n;
    }
}

}  // namespace
