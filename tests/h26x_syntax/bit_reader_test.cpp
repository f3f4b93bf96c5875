// The bounded bit reader (strict and padded reads, skips, bounds) and the
// exp-Golomb codes read through it under each form.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/bit_string.h"
#include "h26x_syntax/h26x_bit_reader.h"
#include "h26x_syntax/h26x_exp_golomb.h"

namespace {

using dodada::h26x::H26X_ReadCodeNum;
using dodada::h26x::H26X_SignedCodeNum;
using dodada::h26x::H26xBitReader;
using dodada::h26x::H26xGolombForm;

using dodada_test::BitStringBytes;

// The first eight bytes are held as one big-endian number to cut the expected values from. The
// furthest read, 32 bits at offset 31, ends at bit 63, so 64 bits cover every case.
TEST(H26xBitReader, StrictReadsGiveEveryWidthAtEveryOffsetAndFailWithoutMoving)
{
    const std::vector<uint8_t> data = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
    uint64_t whole = 0;
    for (int i = 0; i < 8; ++i) {
        whole = (whole << 8) | data[static_cast<size_t>(i)];
    }
    for (uint32_t offset = 0; offset < 32; ++offset) {
        for (uint32_t n = 0; n <= 32; ++n) {
            H26xBitReader reader(data.data(), static_cast<uint32_t>(data.size()));
            reader.SkipBits(offset);
            // Preset to all ones, so that a read of zero bits has to store 0 and not just succeed.
            uint32_t value = 0xFFFFFFFF;
            ASSERT_TRUE(reader.ReadBits(n, value));
            // Offset 4 with n 8 shifts right by 52 and masks with 0xFF, giving 0xEA out of 0xDEAD.
            // Width 0 is taken apart because at offset 0 it would shift a 64-bit value by 64,
            // which C++ leaves undefined.
            const uint64_t expected = n == 0 ? 0 : (whole >> (64 - offset - n)) & ((uint64_t{1} << n) - 1);
            ASSERT_EQ(value, expected) << "offset " << offset << " n " << n;
            ASSERT_EQ(reader.Position(), offset + n);
        }
    }

    H26xBitReader reader(data.data(), 2);
    uint32_t value = 7;
    reader.SkipBits(10);
    // A strict read that asks for too much must leave both the value and the position alone, so
    // that the six bits can still be read below.
    EXPECT_FALSE(reader.ReadBits(7, value));  // 6 left
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(reader.Position(), 10u);
    EXPECT_FALSE(reader.ReadBits(33, value));
    ASSERT_TRUE(reader.ReadBits(6, value));
    EXPECT_EQ(value, 0x2Du);  // the low six bits of 0xAD
    EXPECT_TRUE(reader.Exhausted());
    EXPECT_FALSE(reader.ReadBit(value));
}

TEST(H26xBitReader, PaddedReadsGiveZerosPastTheEndAndSkipsStopThere)
{
    const std::vector<uint8_t> data = {0xF0, 0x0F};
    H26xBitReader reader(data.data(), 2);
    reader.SkipBits(12);
    EXPECT_EQ(reader.ReadBitsPadded(8), 0xF0u);  // 1111 then four zeros
    EXPECT_EQ(reader.Position(), 16u);
    EXPECT_EQ(reader.ReadBitsPadded(40), 0u);  // counts as 32
    EXPECT_EQ(reader.BitsLeft(), 0u);

    H26xBitReader skip(data.data(), 2);
    skip.SkipBits(3);
    // Added in 32 bits, 3 + 0xFFFFFFFF would wrap to position 2; the skip has to stop at the end,
    // 16, instead.
    skip.SkipBits(0xFFFFFFFF);
    EXPECT_EQ(skip.Position(), 16u);

    // A null pointer makes an empty reader whatever size is given with it.
    H26xBitReader empty(nullptr, 100);
    uint32_t value = 0;
    EXPECT_TRUE(empty.Exhausted());
    EXPECT_FALSE(empty.ReadBit(value));
    EXPECT_EQ(empty.ReadBitsPadded(5), 0u);
}

// A reader over a bit string that records the widths asked for.
struct Recorder {
    H26xBitReader reader;
    std::vector<uint32_t> reads;
    // Single-bit reads pass through unrecorded, so the list holds only the suffix widths and not
    // the prefix bits. H26X_ReadCodeNum takes any reader that has these two calls.
    bool ReadBit(uint32_t &bit) { return reader.ReadBit(bit); }
    bool ReadBits(uint32_t n, uint32_t &value)
    {
        // Recorded before the read is tried, so a width whose read fails is listed as well.
        reads.push_back(n);
        return reader.ReadBits(n, value);
    }
};

// The fields are the most leading zeros allowed, whether a longer prefix is scanned to its one bit
// before failing, and whether a long suffix is read in two parts.
constexpr H26xGolombForm kStop31{31, false, false};
constexpr H26xGolombForm kStop32Split{32, false, true};
constexpr H26xGolombForm kScan31{31, true, false};

TEST(H26xExpGolomb, CodeNumbersAndSignedValues)
{
    // With z leading zeros the code number is 2^z - 1 plus the z-bit suffix: 00111 gives 3 + 3 =
    // 6. Odd numbers k map to (k + 1) / 2 and even ones to -k / 2, so 6 is -3. The 32-zero row
    // overflows 32 bits in both columns, hence the 64-bit types.
    struct Code {
        std::string bits;
        uint64_t codeNum;
        int64_t signedValue;
    };
    const Code codes[] = {
        {"1", 0, 0},
        {"010", 1, 1},
        {"011", 2, -1},
        {"00100", 3, 2},
        {"00111", 6, -3},
        {"0001000", 7, 4},
        {std::string(16, '0') + "1" + std::string(16, '1'), 131070, -65535},
        {std::string(17, '0') + "1" + std::string(16, '0') + "1", 131072, -65536},
        {std::string(31, '0') + "1" + std::string(31, '1'), 4294967294u, -2147483647},
        {std::string(32, '0') + "1" + std::string(32, '1'), 8589934590u, -4294967295},
    };
    for (const Code &code : codes) {
        SCOPED_TRACE(code.bits);
        const std::vector<uint8_t> bytes = BitStringBytes(code.bits);
        for (const H26xGolombForm &form : {kStop31, kStop32Split, kScan31}) {
            H26xBitReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
            uint64_t value = 99;
            // The index of the first one equals the number of leading zeros. Only the 32-zero row
            // is too long for the two forms limited to 31.
            const bool fits = code.bits.find('1') <= form.maxZeros;
            ASSERT_EQ(H26X_ReadCodeNum(reader, form, value), fits) << "maxZeros " << form.maxZeros;
            if (fits) {
                EXPECT_EQ(value, code.codeNum);
                EXPECT_EQ(H26X_SignedCodeNum(value), code.signedValue);
                // The position is the length of the code, not of the bytes: the bits that fill up
                // the last byte stay unread.
                EXPECT_EQ(reader.Position(), code.bits.size());
            } else {
                EXPECT_EQ(value, 99u);
            }
        }
    }
}

TEST(H26xExpGolomb, ThePrefixLimitStopsEarlyOrAfterTheWholePrefix)
{
    // 40 zeros then a one: the stopping form gives up after maxZeros + 1
    // zeros, the scanning form reads up to the one first.
    const std::vector<uint8_t> bytes = BitStringBytes(std::string(40, '0') + "1" + std::string(15, '0'));
    uint64_t value = 0;
    H26xBitReader stop(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_FALSE(H26X_ReadCodeNum(stop, kStop31, value));
    EXPECT_EQ(stop.Position(), 32u);
    H26xBitReader scan(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_FALSE(H26X_ReadCodeNum(scan, kScan31, value));
    EXPECT_EQ(scan.Position(), 41u);

    // A prefix that runs out of data fails under every form.
    const std::vector<uint8_t> zeros(2, 0);
    for (const H26xGolombForm &form : {kStop31, kStop32Split, kScan31}) {
        H26xBitReader reader(zeros.data(), 2);
        EXPECT_FALSE(H26X_ReadCodeNum(reader, form, value));
    }
}

TEST(H26xExpGolomb, LongSuffixesAreReadInTwoPartsOnlyWhenAsked)
{
    // The 20-bit suffix is all ones, so the code number is (2^20 - 1) + (2^20 - 1) = 2^21 - 2.
    const std::string code = std::string(20, '0') + "1" + std::string(20, '1');
    const std::vector<uint8_t> bytes = BitStringBytes(code);
    uint64_t value = 0;

    Recorder once{H26xBitReader(bytes.data(), static_cast<uint32_t>(bytes.size())), {}};
    ASSERT_TRUE(H26X_ReadCodeNum(once, kStop31, value));
    EXPECT_EQ(once.reads, std::vector<uint32_t>{20});
    Recorder split{H26xBitReader(bytes.data(), static_cast<uint32_t>(bytes.size())), {}};
    ASSERT_TRUE(H26X_ReadCodeNum(split, kStop32Split, value));
    // The high 4 bits come first and the low 16 after them: 15 * 65536 + 65535 gives back the 20
    // ones.
    EXPECT_EQ(split.reads, (std::vector<uint32_t>{4, 16}));
    EXPECT_EQ(value, (uint64_t{1} << 21) - 2);

    // A suffix cut short fails: after its high part when split.
    const std::vector<uint8_t> cut = BitStringBytes(std::string(20, '0') + "1" + std::string(10, '1'));
    // The 31 bits fill four bytes. After the prefix and its one, 21 bits are used and 11 are left:
    // the high 4 bits can be read, which moves to 25, but the low 16 cannot.
    Recorder shortSplit{H26xBitReader(cut.data(), 4), {}};
    EXPECT_FALSE(H26X_ReadCodeNum(shortSplit, kStop32Split, value));
    EXPECT_EQ(shortSplit.reads, (std::vector<uint32_t>{4, 16}));
    EXPECT_EQ(shortSplit.reader.Position(), 25u);
}

}  // namespace
