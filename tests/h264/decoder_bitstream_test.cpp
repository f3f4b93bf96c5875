// The decoder's bit reader: in-place emulation-prevention removal, reads at
// and past the end of the data, Exp-Golomb codes (16-bit look-ahead and the
// 32-bit forms) and the end-of-RBSP test.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/bit_string.h"
#include "h264/decoder/dec_bitstream.h"
#include "h264/decoder/decoder_codes.h"

namespace {

using namespace dodada::h264dec;

using dodada_test::BitStringBytes;

TEST(DecoderBitstream, EmulationPreventionRemovedInPlace)
{
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
        {{0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03}},
        {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00}},
        {{0x00, 0x03, 0x00, 0x03}, {0x00, 0x03, 0x00, 0x03}},
        {{0x00, 0x00, 0x03}, {0x00, 0x00}},
        {{0x12, 0x00, 0x00, 0x03, 0x03}, {0x12, 0x00, 0x00, 0x03}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = c.in;
        int32_t length = static_cast<int32_t>(bytes.size());
        ebsp_to_rbsp(bytes.data(), &length);
        bytes.resize(static_cast<size_t>(length));
        EXPECT_EQ(bytes, c.out);
    }
}

TEST(DecoderBitstream, FixedReadsAtAndPastTheEnd)
{
    std::vector<uint8_t> three = {0xAB, 0xCD, 0xEF};
    DecBitstream bs{};
    bs_init(&bs, three.data(), 3);
    uint32_t value = 0;
    EXPECT_EQ(bs_read_n_bits(&bs, 25, &value), kDecSliceError);
    EXPECT_EQ(value, 0xABCDEFu << 1);
    EXPECT_EQ(bs_consumed(&bs), 24);
    EXPECT_EQ(bs_read_1_bits(&bs, &value), kDecSliceError);
    EXPECT_EQ(value, 0u);

    std::vector<uint8_t> five = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    bs_init(&bs, five.data(), static_cast<int32_t>(five.size()));
    EXPECT_EQ(bs_read_n_bits(&bs, 32, &value), kDecOk);
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_EQ(bs_read_n_bits(&bs, 8, &value), kDecOk);
    EXPECT_EQ(value, 0x05u);
    // Unaligned reads across the cache and reserve words.
    EXPECT_EQ(bs_read_n_bits(&bs, 3, &value), kDecOk);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(bs_read_n_bits(&bs, 29, &value), kDecOk);
    EXPECT_EQ(value, 0x06070809u & 0x1FFFFFFFu);
    EXPECT_EQ(bs_read_n_bits(&bs, 1, &value), kDecSliceError);
    EXPECT_EQ(bs_consumed(&bs), 72);
}

// Random reads of 1..32 bits (shown first, then read by either call) and
// byte alignments over data of every length up to 40 bytes, against the
// bits taken one by one: the values, zeros past the end, the failure of a
// read the data cannot fill, and the bits counted as read.
TEST(DecoderBitstream, RandomReadsMatchTheBitsOneByOne)
{
    std::mt19937 rng(20261229);
    for (int trial = 0; trial < 400; ++trial) {
        const auto length = static_cast<int32_t>(rng() % 41);
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        for (uint8_t &b : bytes) {
            // Some zero bytes, but no 00 00 0x run that the emulation
            // prevention would change.
            b = rng() % 4 == 0 ? 0x00 : static_cast<uint8_t>(rng() | 0x10);
        }
        const std::vector<uint8_t> original = bytes;
        auto bitAt = [&](int64_t i) -> uint32_t {
            return i < 8 * length ? (original[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1u : 0u;
        };
        DecBitstream bs{};
        bs_init(&bs, bytes.data(), length);
        int64_t position = 0;
        for (int step = 0; step < 24 && position < 8 * length + 40; ++step) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " step " + std::to_string(step));
            if (rng() % 8 == 0) {
                bs_byte_align(&bs);
                position = std::min<int64_t>((position + 7) / 8 * 8, 8 * length);
                ASSERT_EQ(bs_consumed(&bs), position);
                continue;
            }
            const int n = 1 + static_cast<int>(rng() % 32);
            uint32_t want = 0;
            for (int i = 0; i < n; ++i) {
                want = (want << 1) | bitAt(position + i);
            }
            const bool fits = position + n <= 8 * length;
            ASSERT_EQ(bs_show_bits(&bs, n), want) << n << " bits at " << position;
            if (rng() % 2 == 0) {
                uint32_t value = 0;
                ASSERT_EQ(bs_read_n_bits(&bs, n, &value), fits ? kDecOk : kDecSliceError);
                ASSERT_EQ(value, want);
            } else {
                ASSERT_EQ(bs_u(&bs, n), want);
            }
            // A read the data cannot fill takes what is left.
            position = fits ? position + n : 8 * length;
            ASSERT_EQ(bs_consumed(&bs), position);
        }
    }
}

TEST(DecoderBitstream, ExpGolombCodes)
{
    struct Case {
        const char *bits;
        int64_t ue;
        int64_t se;
        int consumed;
    };
    const Case cases[] = {
        {"1", 0, 0, 1},
        {"010", 1, 1, 3},
        {"011", 2, -1, 3},
        {"00100", 3, 2, 5},
        {"00111", 6, -3, 5},
        {"00000000100010101", 276, -138, 17},
        {"0000000000000001000000000000000", 32767, 16384, 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<uint8_t> bytes = BitStringBytes(std::string(c.bits) + "1");
        DecBitstream bs{};
        bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(ue_v(&bs), c.ue);
        EXPECT_EQ(bs_consumed(&bs), c.consumed);
        bytes = BitStringBytes(std::string(c.bits) + "1");
        bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(se_v(&bs), c.se);
        bytes = BitStringBytes(std::string(c.bits) + "1");
        bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
        int32_t signedValue = 0;
        uint32_t unsignedValue = 0;
        EXPECT_EQ(se_v32bit(&bs, &signedValue), kDecOk);
        EXPECT_EQ(signedValue, c.se);
        bytes = BitStringBytes(std::string(c.bits) + "1");
        bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(ue_v32bit(&bs, &unsignedValue), kDecOk);
        EXPECT_EQ(unsignedValue, c.ue);
    }
    // te(v) with a range below 2 is one inverted bit.
    std::vector<uint8_t> bytes = BitStringBytes("01");
    DecBitstream bs{};
    bs_init(&bs, bytes.data(), 1);
    EXPECT_EQ(te_v(&bs, 1), 1u);
    EXPECT_EQ(te_v(&bs, 1), 0u);
}

TEST(DecoderBitstream, LongCodesAndOverruns)
{
    // 31 leading zeros: 2^31 - 1 + info, beyond the 16-bit look-ahead.
    std::vector<uint8_t> bytes = BitStringBytes(std::string(31, '0') + "1" + std::string(30, '0') + "1");
    DecBitstream bs{};
    bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    int32_t value = 0;
    EXPECT_EQ(se_v32bit(&bs, &value), kDecOk);
    EXPECT_EQ(value, -1073741824);  // codeNum 2^31: -(2^31 / 2)

    // 33 zero bits: no 32-bit code.
    bytes = BitStringBytes(std::string(40, '0'));
    bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(se_v32bit(&bs, &value), kDecSliceError);

    // Cut short inside the info bits.
    bytes = {0x00, 0x01};
    bs_init(&bs, bytes.data(), 2);
    EXPECT_EQ(se_v32bit(&bs, &value), kDecSliceError);

    // ue_v over zeros only does not fail: the value is left to range checks.
    bytes = {0x00, 0x00, 0x00};
    bs_init(&bs, bytes.data(), 3);
    EXPECT_GT(ue_v(&bs), 31u);
}

TEST(DecoderBitstream, MoreRbspData)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int skipBits;
        bool more;
    };
    const Case cases[] = {
        {{0x80}, 0, false},
        {{0xC0}, 0, true},
        {{0x00, 0x80}, 0, true},
        {{0x00, 0x00}, 0, true},
        {{0xFF, 0x80}, 8, false},
        {{0xFF, 0x40}, 9, false},
        {{0xFF, 0x40}, 8, true},
        {{0xFF, 0x00}, 8, true},
        {{0xFF, 0x01}, 15, false},
        {{0xFF, 0x01}, 16, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        DecBitstream bs{};
        bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
        if (c.skipBits > 0) {
            (void)bs_u(&bs, c.skipBits);
        }
        EXPECT_EQ(more_rbsp_data(&bs), c.more) << "case of " << bytes.size() << " bytes, skip " << c.skipBits;
    }
}

}  // namespace
