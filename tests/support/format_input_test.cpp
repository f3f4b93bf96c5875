/*
 * Checks sscanf_s and vsscanf_s: the returned field count, the exact bytes stored, and what stays
 * untouched after a failure. Tables drive the integer and character conversions, while single
 * tests cover directive order, floats, empty text and wide characters. Destinations are often
 * filled with a marker first, so that a write outside the expected range shows up. Where the
 * behaviour is meant to match glibc, the same input also goes through sscanf and the results are
 * compared. String, character and scanset destinations are followed by an unsigned size argument,
 * which the glibc calls do not take.
 */
#include <gtest/gtest.h>

#include "common/case_name.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "support/securec.h"

namespace {

// Fill value for destinations before a call; a byte that still holds it counts as unwritten.
constexpr unsigned char kCanary = 0xA5;

/* ---- Integer storage per destination width and signedness ------------ */

struct IntegerCase {
    const char *format;
    const char *input;
    // 1 when the field was stored, 0 when the text did not match, -1 when the text ended too
    // early.
    int result;
    size_t bytes;       /* width of the destination */
    // May be wider than the destination, because the test masks it to the low bytes. It is not
    // looked at when result is not 1.
    uint64_t expected;  /* bit pattern stored in those bytes */
    bool sameAsGlibc;   /* glibc sscanf gives the same result and bytes */
};

// Lets GoogleTest print a failing case as its format and input instead of a raw byte dump.
std::ostream &operator<<(std::ostream &os, const IntegerCase &c)
{
    return os << '"' << c.format << "\" on \"" << c.input << '"';
}

std::string IntegerCaseName(const ::testing::TestParamInfo<IntegerCase> &info)
{
    return dodada_test::CaseName(info.index, info.param.format, info.param.input);
}

class IntegerStorage : public ::testing::TestWithParam<IntegerCase> {};

// The destination is larger than the widest integer, so the bytes behind the stored value can be
// checked for the canary. A case with a result other than 1 must leave the destination as it was.
TEST_P(IntegerStorage, StoresExactBitsAndNothingBeyondTheDestination)
{
    const IntegerCase &c = GetParam();
    unsigned char dest[16];
    memset(dest, kCanary, sizeof(dest));
    EXPECT_EQ(sscanf_s(c.input, c.format, dest), c.result);
    if (c.result == 1) {
        // Starting from zero and copying into the lowest addresses gives the value directly on a
        // little-endian machine, which the comparison below relies on.
        uint64_t stored = 0;
        memcpy(&stored, dest, c.bytes);
        // Shifting a 64-bit value by 64 is undefined, so eight bytes get their own branch. For two
        // bytes the mask is (1 << 16) - 1 = 0xFFFF.
        const uint64_t mask = c.bytes == 8 ? UINT64_MAX : ((uint64_t{1} << (c.bytes * 8)) - 1);
        EXPECT_EQ(stored, c.expected & mask);
    } else {
        EXPECT_EQ(dest[0], kCanary);
    }
    for (size_t i = c.bytes; i < sizeof(dest); ++i) {
        ASSERT_EQ(dest[i], kCanary) << "byte " << i << " written";
    }
    if (c.sameAsGlibc) {
        unsigned char ref[16];
        memset(ref, kCanary, sizeof(ref));
        EXPECT_EQ(sscanf(c.input, c.format, ref), c.result);
        // Compares all 16 bytes, so both functions must also agree on which bytes they leave
        // alone.
        EXPECT_EQ(memcmp(dest, ref, sizeof(dest)), 0);
    }
}

constexpr uint64_t kAllOnes = UINT64_MAX;
constexpr const char *kTwentyDigits = "99999999999999999999";  // above 2^64 - 1

// The number is first limited to the signed 64-bit range and then cut to 32 bits. 2147483648 fits
// in 64 bits and keeps its low half, 0x80000000. 9223372036854775808 is limited to
// 0x7FFFFFFFFFFFFFFF, whose low half is all ones, and numbers below the negative limit become
// 0x8000000000000000, whose low half is 0.
INSTANTIATE_TEST_SUITE_P(
    SignedInt, IntegerStorage,
    ::testing::Values(IntegerCase{"%d", "42abc", 1, 4, 42, true},
                      IntegerCase{"%d", "  -17", 1, 4, static_cast<uint64_t>(-17), true},
                      IntegerCase{"%d", "+8", 1, 4, 8, true},
                      IntegerCase{"%d", "2147483648", 1, 4, 0x80000000u, true},
                      IntegerCase{"%d", "-2147483649", 1, 4, 0x7FFFFFFFu, true},
                      IntegerCase{"%d", "9223372036854775808", 1, 4, kAllOnes, true},
                      IntegerCase{"%d", "-9223372036854775809", 1, 4, 0, true},
                      IntegerCase{"%d", kTwentyDigits, 1, 4, kAllOnes, true},
                      IntegerCase{"%d", "-99999999999999999999", 1, 4, 0, true},
                      IntegerCase{"%i", "-0x10", 1, 4, static_cast<uint64_t>(-16), true}),
    &IntegerCaseName);

// Positive values keep their low 32 bits, so 4294967301, which is 2^32 + 5, stores 5. A negative
// magnitude of exactly 2^32 still gives 0, and the next cases show where saturation sets in. Octal
// input stops at the first digit that is not octal: "78" stores 7.
INSTANTIATE_TEST_SUITE_P(
    UnsignedInt, IntegerStorage,
    ::testing::Values(IntegerCase{"%u", "-1", 1, 4, 0xFFFFFFFFu, true},
                      IntegerCase{"%u", "4294967296", 1, 4, 0, true},
                      IntegerCase{"%u", "4294967301", 1, 4, 5, true},
                      IntegerCase{"%u", "-4294967296", 1, 4, 0, true},
                      IntegerCase{"%u", kTwentyDigits, 1, 4, 0xFFFFFFFFu, true},
                      // Negative magnitudes above 2^32 saturate here; glibc wraps.
                      IntegerCase{"%u", "-4294967298", 1, 4, 0xFFFFFFFFu, false},
                      IntegerCase{"%u", "-18446744073709551615", 1, 4, 0xFFFFFFFFu, false},
                      IntegerCase{"%o", "777", 1, 4, 511, true},
                      IntegerCase{"%o", "-10", 1, 4, 0xFFFFFFF8u, true},
                      IntegerCase{"%o", "78", 1, 4, 7, true}),
    &IntegerCaseName);

INSTANTIATE_TEST_SUITE_P(
    Wide64, IntegerStorage,
    ::testing::Values(IntegerCase{"%ld", kTwentyDigits, 1, 8, 0x7FFFFFFFFFFFFFFFull, true},
                      IntegerCase{"%lld", "-99999999999999999999", 1, 8, 0x8000000000000000ull, true},
                      IntegerCase{"%lld", "-9223372036854775809", 1, 8, 0x8000000000000000ull, true},
                      IntegerCase{"%lld", "-9223372036854775808", 1, 8, 0x8000000000000000ull, true},
                      IntegerCase{"%lld", "9223372036854775807", 1, 8, 0x7FFFFFFFFFFFFFFFull, true},
                      IntegerCase{"%lu", "-1", 1, 8, kAllOnes, true},
                      IntegerCase{"%llu", "18446744073709551615", 1, 8, kAllOnes, true},
                      IntegerCase{"%llu", kTwentyDigits, 1, 8, kAllOnes, true},
                      IntegerCase{"%llu", "-99999999999999999999", 1, 8, kAllOnes, true},
                      IntegerCase{"%lu", "-18446744073709551615", 1, 8, 1, true},
                      IntegerCase{"%jd", "-1", 1, 8, kAllOnes, true},
                      IntegerCase{"%zu", "5000000000", 1, 8, 5000000000ull, true},
                      IntegerCase{"%td", "-5000000000", 1, 8, static_cast<uint64_t>(-5000000000ll), true},
                      IntegerCase{"%qd", "7", 1, 8, 7, true},
                      IntegerCase{"%Ld", "-7", 1, 8, static_cast<uint64_t>(-7), true},
                      IntegerCase{"%I64d", "-5000000000", 1, 8, static_cast<uint64_t>(-5000000000ll), false},
                      IntegerCase{"%Iu", "5000000000", 1, 8, 5000000000ull, false},
                      IntegerCase{"%I", "0x10", 1, 8, 16, false},
                      IntegerCase{"%I", "017", 1, 8, 15, false},
                      IntegerCase{"%lI32d", "5000000000", 1, 4, 705032704, false}),
    &IntegerCaseName);

// Narrow destinations take the low bits of the value after the 64-bit limiting. 300 - 256 = 44 for
// one byte and 70000 - 65536 = 4464 for two. The canary check matters most here, because a store
// of full int width would overwrite the bytes next to the destination.
INSTANTIATE_TEST_SUITE_P(
    ShortAndChar, IntegerStorage,
    ::testing::Values(IntegerCase{"%hhd", "300", 1, 1, 44, true},
                      IntegerCase{"%hhd", "-129", 1, 1, 127, true},
                      IntegerCase{"%hhd", "9223372036854775808", 1, 1, 0xFF, true},
                      IntegerCase{"%hhd", "-99999999999999999999", 1, 1, 0, true},
                      IntegerCase{"%hhu", "-1", 1, 1, 0xFF, true},
                      IntegerCase{"%hhu", kTwentyDigits, 1, 1, 0xFF, true},
                      IntegerCase{"%hd", "70000", 1, 2, 4464, true},
                      IntegerCase{"%hd", "9223372036854775808", 1, 2, 0xFFFF, true},
                      IntegerCase{"%hd", "-99999999999999999999", 1, 2, 0, true},
                      IntegerCase{"%hu", kTwentyDigits, 1, 2, 0xFFFF, true},
                      IntegerCase{"%hu", "-65537", 1, 2, 0xFFFF, true},
                      IntegerCase{"%hx", "0x12345", 1, 2, 0x2345, true}),
    &IntegerCaseName);

// A prefix with no digit behind it still counts as the number 0, as in "0xg". With %i a leading 0
// selects octal, so "08" stops before the 8 and stores 0. The F and N modifiers leave the
// destination at four bytes.
INSTANTIATE_TEST_SUITE_P(
    HexOctalPrefixes, IntegerStorage,
    ::testing::Values(IntegerCase{"%x", "0x1F", 1, 4, 31, true},
                      IntegerCase{"%X", "0X1f", 1, 4, 31, true},
                      IntegerCase{"%x", "1fz", 1, 4, 31, true},
                      IntegerCase{"%x", "0", 1, 4, 0, true},
                      IntegerCase{"%x", "0xg", 1, 4, 0, true},
                      IntegerCase{"%x", "-0x1", 1, 4, 0xFFFFFFFFu, true},
                      IntegerCase{"%i", "0x1F", 1, 4, 31, true},
                      IntegerCase{"%i", "017", 1, 4, 15, true},
                      IntegerCase{"%i", "17", 1, 4, 17, true},
                      IntegerCase{"%i", "08", 1, 4, 0, true},
                      IntegerCase{"%D", "12", 1, 4, 12, false},
                      IntegerCase{"%Fd", "12", 1, 4, 12, false},
                      IntegerCase{"%Nd", "12", 1, 4, 12, false},
                      // %p keeps the 0x: the field is the lone 0.
                      IntegerCase{"%p", "0x1F", 1, 8, 0, false},
                      IntegerCase{"%p", "1F", 1, 8, 31, true},
                      IntegerCase{"%p", "-1", 1, 8, kAllOnes, false}),
    &IntegerCaseName);

// The sign and the 0x prefix use up width. %3x on "0x1F" sees "0x1" and stores 1, %2i sees just
// "0x" and stores 0, and %1d on "-5" has no room left for a digit and fails. A width of 0 is a
// failure here. Text that is empty or all blanks gives -1 rather than 0.
INSTANTIATE_TEST_SUITE_P(
    WidthsAndFailures, IntegerStorage,
    ::testing::Values(IntegerCase{"%2d", "12345", 1, 4, 12, true},
                      IntegerCase{"%3x", "0x1F", 1, 4, 1, true},
                      IntegerCase{"%2i", "0x1F", 1, 4, 0, true},
                      IntegerCase{"%1d", "-5", 0, 4, 0, true},
                      IntegerCase{"%0d", "5", 0, 4, 0, false},
                      IntegerCase{"%d", "abc", 0, 4, 0, true},
                      IntegerCase{"%d", "   ", -1, 4, 0, true},
                      IntegerCase{"%d", "", -1, 4, 0, true},
                      // A field cut short by the end of the text: nothing completed.
                      IntegerCase{"%d", "-", -1, 4, 0, false},
                      IntegerCase{"x%d", "y5", 0, 4, 0, true},
                      IntegerCase{"%o", "9", 0, 4, 0, true}),
    &IntegerCaseName);

/* ---- Directive sequencing and the result ----------------------------- */

TEST(ScanResult, DottedAddressStoresCountOnlyWhenAllFourNumbersAreThere)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    int n = -1;
    // %n stores the number of characters read so far and does not add to the result, so the result
    // is 4 and n is 8.
    EXPECT_EQ(sscanf_s("10.1.2.3", "%u.%u.%u.%u%n", &a, &b, &c, &d, &n), 4);
    EXPECT_EQ(a, 10u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(d, 3u);
    EXPECT_EQ(n, 8);

    n = -1;
    EXPECT_EQ(sscanf_s("192.168.100.200 rest", "%u.%u.%u.%u%n", &a, &b, &c, &d, &n), 4);
    EXPECT_EQ(n, 15);

    // Fresh marker values, since the earlier calls filled these variables and old results could
    // hide a missing store.
    a = b = c = d = 99;
    n = -1;
    EXPECT_EQ(sscanf_s("10.1.2", "%u.%u.%u.%u%n", &a, &b, &c, &d, &n), 3);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(d, 99u);
    // %n is reached only after everything before it has matched, so a caller can preset n to -1
    // and use it to tell a complete address from a partial one.
    EXPECT_EQ(n, -1);
}

TEST(ScanResult, CountConversionStoresWithItsModifierWidth)
{
    unsigned char bytes[16];
    memset(bytes, kCanary, sizeof(bytes));
    // The suppressed %*3c reads three characters without storing or counting them, and %hhn then
    // writes the 3 as a single byte. The result is 0 because neither directive counts as a field.
    EXPECT_EQ(sscanf_s("abcdef", "%*3c%hhn", bytes), 0);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], kCanary);

    memset(bytes, kCanary, sizeof(bytes));
    EXPECT_EQ(sscanf_s("abcdef", "%*4c%lln", bytes), 0);
    int64_t wide = 0;
    memcpy(&wide, bytes, sizeof(wide));
    EXPECT_EQ(wide, 4);
    EXPECT_EQ(bytes[8], kCanary);

    short s = -1;
    EXPECT_EQ(sscanf_s("12 34", "%*d %hn", &s), 0);
    // Two digits plus the blank matched by the space in the format make 3.
    EXPECT_EQ(s, 3);
}

TEST(ScanResult, WidthLeavesTheRestForTheNextDirective)
{
    int first = 0, second = 0;
    EXPECT_EQ(sscanf_s("12345", "%2d%d", &first, &second), 2);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 345);
}

TEST(ScanResult, SuppressedFieldsAreConsumedButNotCounted)
{
    int value = 0;
    EXPECT_EQ(sscanf_s("1 2", "%*d %d", &value), 1);
    EXPECT_EQ(value, 2);
    char word[8] = "x";
    // A suppressed %*s takes neither a pointer nor a size from the arguments, so word and 8u
    // belong to the second directive.
    EXPECT_EQ(sscanf_s("skip keep", "%*s %s", word, 8u), 1);
    EXPECT_STREQ(word, "keep");
}

TEST(ScanResult, NullDestinationIsAFailure)
{
    EXPECT_EQ(sscanf_s("5", "%d", static_cast<int *>(nullptr)), -1);
    int value = 0;
    // The result is -1 and not the count so far, although the first field has already been stored.
    EXPECT_EQ(sscanf_s("5 6", "%d %d", &value, static_cast<int *>(nullptr)), -1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(sscanf_s("abc", "%s", static_cast<char *>(nullptr), 4u), -1);
}

TEST(ScanResult, LiteralConversionMismatchIsAFailureUnlikeOrdinaryText)
{
    int value = 0;
    // "%%" is a conversion: a mismatch fails the whole call.
    EXPECT_EQ(sscanf_s("12 x", "%d %%", &value), -1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(sscanf_s("12 %", "%d %%", &value), 1);
    // Blanks before the percent sign are skipped, and the sign itself is not counted. Both numbers
    // go to the same variable, so the second one, 7, remains.
    EXPECT_EQ(sscanf_s("12  %7", "%d%%%d", &value, &value), 2);
    EXPECT_EQ(value, 7);
    // Ordinary text that does not match just ends the call.
    EXPECT_EQ(sscanf_s("12 y", "%d x", &value), 1);
}

TEST(ScanResult, EndOfInputBeforeAnyDirectiveIsMinusOne)
{
    int a = 0, b = 0;
    EXPECT_EQ(sscanf_s("   ", " %d", &a), -1);
    // Matching ordinary text does not count as progress: if the input ends before the first
    // conversion the result is -1. Once a field has been stored, as in the next call, the count is
    // returned instead.
    EXPECT_EQ(sscanf_s("ab", "ab%d", &a), -1);
    EXPECT_EQ(sscanf_s("7 ", "%d %d", &a, &b), 1);
    // No conversion was attempted here, so a full match of ordinary text gives 0.
    EXPECT_EQ(sscanf_s("x", "x", &a), 0);
}

// A format that breaks off after the percent sign, or after a width and modifier, ends the call
// with the fields stored so far.
TEST(ScanResult, FormatEndingInsideADirectiveStops)
{
    int value = 0;
    EXPECT_EQ(sscanf_s("5 6", "%d %", &value), 1);
    EXPECT_EQ(sscanf_s("5 6", "%d %5l", &value), 1);
}

// Turns a variable argument list into a va_list so that vsscanf_s can be called directly. The
// result is saved first because va_end has to run before returning.
int CallVsscanf(const char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsscanf_s(buffer, format, args);
    va_end(args);
    return result;
}

// The va_list form uses the same argument layout, with a size after each string pointer, and gives
// the same -1 for a null buffer or format.
TEST(ScanResult, ArgumentListFormIsTheSameEngine)
{
    char word[8];
    int number = 0;
    EXPECT_EQ(CallVsscanf("id 42", "%s %d", word, 8u, &number), 2);
    EXPECT_STREQ(word, "id");
    EXPECT_EQ(number, 42);
    EXPECT_EQ(CallVsscanf(nullptr, "%d", &number), -1);
    EXPECT_EQ(CallVsscanf("1", nullptr), -1);
}

/* ---- Character fields ------------------------------------------------ */

struct CharCase {
    const char *format;
    const char *input;
    unsigned size;
    int result;
    const char *expected; /* bytes expected from the start; null: untouched */
    // Includes the terminator where one is written: "abc" read by %s has length 4, but read by %3c
    // it has length 3. An empty string with length 1 stands for a cleared first byte.
    size_t expectedLength;
};

std::ostream &operator<<(std::ostream &os, const CharCase &c)
{
    return os << '"' << c.format << "\" on \"" << c.input << "\" size " << c.size;
}

// The size is part of the name because several cases share a format and an input and differ in
// nothing else.
std::string CharCaseName(const ::testing::TestParamInfo<CharCase> &info)
{
    return dodada_test::CaseName(info.index, info.param.format, info.param.input, "Size", info.param.size);
}

class CharacterField : public ::testing::TestWithParam<CharCase> {};

// Checks the expected bytes from the start and the canary from the given size onward. Bytes
// between the end of the field and the size are not checked.
TEST_P(CharacterField, WritesWithinTheGivenSize)
{
    const CharCase &c = GetParam();
    char dest[32];
    memset(dest, kCanary, sizeof(dest));
    EXPECT_EQ(sscanf_s(c.input, c.format, dest, c.size), c.result);
    if (c.expected == nullptr) {
        for (size_t i = 0; i < sizeof(dest); ++i) {
            // The cast is needed where char is signed: the stored 0xA5 would read as -91 and not
            // compare equal to the canary.
            ASSERT_EQ(static_cast<unsigned char>(dest[i]), kCanary) << "byte " << i;
        }
        return;
    }
    // Both strings are built with an explicit length so that the terminator takes part in the
    // comparison.
    EXPECT_EQ(std::string(dest, c.expectedLength), std::string(c.expected, c.expectedLength));
    const size_t limit = c.size < sizeof(dest) ? c.size : sizeof(dest);
    for (size_t i = limit; i < sizeof(dest); ++i) {
        ASSERT_EQ(static_cast<unsigned char>(dest[i]), kCanary) << "byte " << i << " written";
    }
}

// %s needs room for its terminator: "abc" fits in 4, while "abcd" in 4 gives 0 and a cleared first
// byte. The same holds with a width, so %3s fails with size 3. A size of 0x80000000 is handled
// like 0, leaving the destination alone.
INSTANTIATE_TEST_SUITE_P(
    Strings, CharacterField,
    ::testing::Values(CharCase{"%s", "abc", 4, 1, "abc", 4},
                      CharCase{"%s", "  abc def", 8, 1, "abc", 4},
                      CharCase{"%s", "abcd", 4, 0, "", 1},
                      CharCase{"%s", "abcd", 1, 0, "", 1},
                      // Size 0 means no room at all: the destination is not written.
                      CharCase{"%s", "abcd", 0, 0, nullptr, 0},
                      CharCase{"%s", "abcd", 0x80000000u, 0, nullptr, 0},
                      CharCase{"%3s", "abcdef", 8, 1, "abc", 4},
                      CharCase{"%3s", "abcdef", 3, 0, "", 1},
                      CharCase{"%s", "a\tb", 8, 1, "a", 2},
                      CharCase{"%hs", "abc", 4, 1, "abc", 4},
                      CharCase{"%s", "   ", 8, -1, nullptr, 0},
                      CharCase{"%*s %s", "one two", 4, 1, "two", 4}),
    &CharCaseName);

// %c writes no terminator, so three characters fit in size 3, and it does not skip leading blanks.
// If the text ends early the field still counts: %5c on "ab" stores two bytes and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Characters, CharacterField,
    ::testing::Values(CharCase{"%3c", "abcdef", 3, 1, "abc", 3},
                      CharCase{"%c", "  x", 1, 1, " ", 1},
                      CharCase{"%c", "xyz", 1, 1, "x", 1},
                      CharCase{"%5c", "ab", 8, 1, "ab", 2},
                      CharCase{"%4c", "abcdef", 3, 0, "", 1},
                      CharCase{"%c", "x", 0, 0, nullptr, 0},
                      CharCase{"%[x]", "x", 0, 0, nullptr, 0},
                      CharCase{"%hC", "q", 1, 1, "q", 1}),
    &CharCaseName);

// A ']' directly after the opening bracket or after '^' is a member of the set, and so is a '-' at
// either end. Like %s, a scanset needs room for a terminator, so three digits do not fit in size
// 3. A first character outside the set leaves the destination alone, whereas a set without its
// closing bracket clears the first byte.
INSTANTIATE_TEST_SUITE_P(
    Scansets, CharacterField,
    ::testing::Values(CharCase{"%[a-c]", "abcd", 8, 1, "abc", 4},
                      CharCase{"%[^,]", "Tue, 15", 8, 1, "Tue", 4},
                      CharCase{"%[]a]", "]a]b", 8, 1, "]a]", 4},
                      CharCase{"%[^]]", "ab]c", 8, 1, "ab", 3},
                      CharCase{"%[-a]", "-a-b", 8, 1, "-a-", 4},
                      CharCase{"%[a-]", "a-b", 8, 1, "a-", 3},
                      // A descending pair is three members, not a range.
                      CharCase{"%[z-a]", "z-ab", 8, 1, "z-a", 4},
                      CharCase{"%[z-a]", "m", 8, 0, nullptr, 0},
                      // A '-' right after a range is a member.
                      CharCase{"%[a-c-e]", "b-eed", 8, 1, "b-ee", 5},
                      CharCase{"%[0-9]", "123abc", 3, 0, "", 1},
                      CharCase{"%2[0-9]", "123", 8, 1, "12", 3},
                      CharCase{"%[abc]", "xyz", 8, 0, nullptr, 0},
                      CharCase{"%[ab", "abab", 8, 0, "", 1},
                      CharCase{"%[^ ] %[^ ]", "one", 8, 1, "one", 4}),
    &CharCaseName);

TEST(CharacterFields, DestinationsOfFailedFieldsStayUntouched)
{
    char first[8] = "AAAA";
    char second[8] = "BBBB";
    EXPECT_EQ(sscanf_s("x ", "%s %s", first, 8u, second, 8u), 1);
    EXPECT_STREQ(first, "x");
    EXPECT_STREQ(second, "BBBB");

    // A later field without room ends the call with the fields so far.
    int number = 0;
    EXPECT_EQ(sscanf_s("5 abc", "%d %s", &number, second, 0u), 1);
    EXPECT_EQ(number, 5);
    EXPECT_STREQ(second, "BBBB");
    // "abc" needs four bytes and has three. The call stops there, so the last %d does not run and
    // number keeps 5 instead of becoming 6.
    EXPECT_EQ(sscanf_s("5 abc 6", "%d %s %d", &number, second, 3u, &number), 1);
    EXPECT_EQ(second[0], '\0');
    EXPECT_EQ(number, 5);
}

// Clearing the first byte leaves an empty string, and the remaining seven bytes must still hold
// the marker, so no part of the rejected field may be left behind. %6c fails with size 4 even
// though it needs no terminator.
TEST(CharacterFields, FieldWithoutRoomClearsOnlyTheFirstByte)
{
    const struct {
        const char *format;
        const char *input;
        unsigned size;
    } cases[] = {{"%s", "abcdefgh", 4}, {"%s", "abcd", 4}, {"%6c", "abcdefgh", 4},
                 {"%[a-z]", "abcdefgh", 4}, {"%s", "abcdefgh", 1}};
    for (const auto &c : cases) {
        char dest[8];
        memset(dest, '#', sizeof(dest));
        EXPECT_EQ(sscanf_s(c.input, c.format, dest, c.size), 0) << c.format << " " << c.input;
        EXPECT_EQ(dest[0], '\0') << c.format;
        EXPECT_EQ(std::string(dest + 1, 7), std::string(7, '#')) << c.format;
    }
}

// The two leading blanks put the first character read two bytes ahead of the first one written, so
// the stored word and its terminator overwrite text that has already been read.
TEST(CharacterFields, TextCanBeParsedIntoItsOwnBuffer)
{
    char text[16] = "  word rest";
    EXPECT_EQ(sscanf_s(text, "%s", text, 16u), 1);
    EXPECT_STREQ(text, "word");
}

TEST(CharacterFields, HttpDateHeaderIsTakenApartLikeGlibc)
{
    const char *header = "Tue, 15 Nov 1994 08:12:31 GMT";
    const char *format = "%[^,], %2d %s %4d %2d:%2d:%2d %s";
    char week[8], month[8], zone[8];
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    EXPECT_EQ(sscanf_s(header, format, week, 8u, &day, month, 8u, &year, &hour, &minute, &second,
                       zone, 8u),
              8);
    char refWeek[8], refMonth[8], refZone[8];
    int refDay = 0, refYear = 0, refHour = 0, refMinute = 0, refSecond = 0;
    // The reference call uses the same format but its own argument list without sizes. It is
    // asserted because the comparisons below mean nothing unless all eight fields were read.
    ASSERT_EQ(sscanf(header, format, refWeek, &refDay, refMonth, &refYear, &refHour, &refMinute,
                     &refSecond, refZone),
              8);
    EXPECT_STREQ(week, refWeek);
    EXPECT_STREQ(month, refMonth);
    EXPECT_STREQ(zone, refZone);
    EXPECT_EQ(day, refDay);
    EXPECT_EQ(year, refYear);
    EXPECT_EQ(hour, refHour);
    EXPECT_EQ(minute, refMinute);
    EXPECT_EQ(second, refSecond);
    EXPECT_STREQ(week, "Tue");
    EXPECT_EQ(second, 31);

    // A short week buffer refuses the header at the first field.
    char tiny[3] = "zz";
    // "Tue" needs four bytes with its terminator and gets three, so the call ends before any field
    // is counted.
    EXPECT_EQ(sscanf_s(header, format, tiny, 3u, &day, month, 8u, &year, &hour, &minute, &second,
                       zone, 8u),
              0);
    EXPECT_EQ(tiny[0], '\0');

    // A truncated header reports the fields it got.
    EXPECT_EQ(sscanf_s("Tue, 15 Nov", "%[^,], %2d", week, 8u, &day), 2);
    EXPECT_STREQ(week, "Tue");
    EXPECT_EQ(day, 15);
}

/* ---- Floats ---------------------------------------------------------- */

TEST(FloatFields, StoreDoubleWithLongModifiersAndFloatOtherwise)
{
    double d = 0;
    EXPECT_EQ(sscanf_s("-1.5e3", "%lf", &d), 1);
    EXPECT_EQ(d, -1500.0);
    float f = 0;
    EXPECT_EQ(sscanf_s("-1.5e3", "%f", &f), 1);
    EXPECT_EQ(f, -1500.0f);

    const struct {
        const char *format;
        const char *input;
        double expected;
    } doubles[] = {{"%le", "2.5", 2.5},    {"%lg", ".5", 0.5},      {"%llf", "1.", 1.0},
                   {"%Lf", "1e2", 100.0},  {"%lf", "+3E-1x", 0.3},  {"%3lf", "1.2345", 1.2},
                   {"%lf", "1e", 1.0},     {"%lf", "  7", 7.0},     {"%lE", "1.25E+2", 125.0}};
    // The table covers where a number ends: at a foreign character ("+3E-1x"), at the width
    // ("%3lf" reads "1.2"), and at an exponent without digits ("1e" gives 1).
    for (const auto &c : doubles) {
        double value = -99;
        // Starts at a different value from value, so that two calls which store nothing could not
        // compare equal.
        double ref = -98;
        EXPECT_EQ(sscanf_s(c.input, c.format, &value), 1) << c.format << " " << c.input;
        EXPECT_EQ(value, c.expected) << c.format << " " << c.input;
        // glibc reads %Lf and %llf as long double; here they store a double.
        if (strcmp(c.format, "%Lf") != 0 && strcmp(c.format, "%llf") != 0) {
            EXPECT_EQ(sscanf(c.input, c.format, &ref), 1);
            EXPECT_EQ(value, ref) << c.format << " " << c.input;
        }
    }
}

// A sign, a point or an exponent letter without digits gives 0, not -1, because there was text to
// look at. The destination keeps -99 through all three calls.
TEST(FloatFields, TextWithoutDigitsIsAMatchingFailure)
{
    double d = -99;
    EXPECT_EQ(sscanf_s(".x", "%lf", &d), 0);
    EXPECT_EQ(sscanf_s("e5", "%lf", &d), 0);
    EXPECT_EQ(sscanf_s("-x", "%lf", &d), 0);
    EXPECT_EQ(d, -99);
    int after = 0;
    EXPECT_EQ(sscanf_s("1.5 2", "%*f %d", &after), 1);
    EXPECT_EQ(after, 2);
}

TEST(FloatFields, LongNumberTextGrowsTheScratchArea)
{
    // 0.<1000 zeros>15e1003 is 150: over 1000 characters of one field.
    std::string text = "0." + std::string(1000, '0') + "15e1003 9";
    double value = 0;
    int tail = 0;
    EXPECT_EQ(sscanf_s(text.c_str(), "%lf %d", &value, &tail), 2);
    EXPECT_EQ(value, 150.0);
    EXPECT_EQ(tail, 9);
    double ref = 0;
    ASSERT_EQ(sscanf(text.c_str(), "%lf", &ref), 1);
    EXPECT_EQ(value, ref);

    std::string digits(5000, '1');
    float small = 0;
    EXPECT_EQ(sscanf_s(digits.c_str(), "%f", &small), 1);
    // A number of 5000 digits is far beyond the range of float; the field still counts as read and
    // stores infinity.
    EXPECT_TRUE(std::isinf(small));
}

/* ---- Empty buffers and invalid arguments ------------------------------ */

TEST(InvalidBuffer, NullArgumentsReturnMinusOne)
{
    int value = 0;
    EXPECT_EQ(sscanf_s(nullptr, "%d", &value), -1);
    EXPECT_EQ(sscanf_s("1", nullptr), -1);
}

// With empty text the result is -1 in all cases, but a string, character or scanset destination
// also has its first byte cleared, even behind ordinary text as in "x%s". Nothing is cleared for
// numbers, suppressed fields, an unclosed set, or a size of 0 or 0x80000000.
TEST(InvalidBuffer, EmptyTextClearsAStringOrCharacterDestination)
{
    struct Case {
        const char *format;
        unsigned size;
        bool cleared;
    } cases[] = {
        {"%s", 8, true},        {"%5s", 8, true},   {"%hs", 8, true},   {"%c", 8, true},
        {"%[a-z]", 8, true},    {"x%s", 8, true},   {"%[a-z", 8, false}, {"%d", 8, false},
        {"%*s", 8, false},      {"%s", 0, false},   {"%s", 0x80000000u, false},
    };
    for (const Case &c : cases) {
        char dest[8];
        memset(dest, 'Z', sizeof(dest));
        EXPECT_EQ(sscanf_s("", c.format, dest, c.size), -1) << c.format;
        EXPECT_EQ(dest[0], c.cleared ? '\0' : 'Z') << c.format << " size " << c.size;
        EXPECT_EQ(dest[1], 'Z') << c.format;
    }
    char dest[8] = "Z";
    // A null destination must not be written when the text is empty; the result is still -1.
    EXPECT_EQ(sscanf_s("", "%s", static_cast<char *>(nullptr), 8u), -1);
    EXPECT_EQ(dest[0], 'Z');
}

/* ---- Wide destinations and multibyte text ----------------------------- */

class WideFields : public ::testing::Test {
protected:
    // Multibyte conversion depends on the LC_CTYPE locale, so these tests switch to UTF-8.
    void SetUp() override
    {
        const char *old = setlocale(LC_CTYPE, nullptr);
        // Copied into a string because a later setlocale call may overwrite the returned text. It
        // is saved before the assertion because TearDown runs even when SetUp fails.
        saved_ = old != nullptr ? old : "C";
        ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    void TearDown() override { setlocale(LC_CTYPE, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_F(WideFields, MultibyteTextBecomesWideCharacters)
{
    wchar_t dest[8];
    wmemset(dest, L'#', 8);
    EXPECT_EQ(sscanf_s("h\xC3\xA9llo w", "%ls", dest, 8u), 1);
    EXPECT_EQ(std::wstring(dest), L"h\u00E9llo");

    wmemset(dest, L'#', 8);
    // %S behaves like %ls here. The second character takes four bytes in UTF-8 but one element of
    // dest, which requires a 32-bit wchar_t.
    EXPECT_EQ(sscanf_s("\xE2\x82\xAC\xF0\x9F\x98\x80x", "%S", dest, 8u), 1);
    EXPECT_EQ(std::wstring(dest), L"\u20AC\U0001F600x");

    wmemset(dest, L'#', 8);
    // The width counts characters, not bytes: the two characters come from three bytes of text. As
    // with %c, no terminator follows, so dest[2] keeps its marker.
    EXPECT_EQ(sscanf_s("\xC3\xA9z", "%2lc", dest, 2u), 1);
    EXPECT_EQ(dest[0], L'\u00E9');
    EXPECT_EQ(dest[1], L'z');
    EXPECT_EQ(dest[2], L'#');

    wmemset(dest, L'#', 8);
    EXPECT_EQ(sscanf_s("ab,c", "%w[^,]", dest, 8u), 1);
    EXPECT_EQ(std::wstring(dest), L"ab");
}

TEST_F(WideFields, UnconvertibleSequencesBecomeQuestionMarks)
{
    wchar_t dest[8];
    wmemset(dest, L'#', 8);
    // The literal is split because a hex escape takes in all hex digits that follow it, and "ab"
    // would become part of the number. The byte FF cannot occur in UTF-8 and turns into one
    // question mark.
    EXPECT_EQ(sscanf_s("\xFF" "ab", "%ls", dest, 8u), 1);
    EXPECT_EQ(std::wstring(dest), L"?ab");

    // A broken sequence does not swallow the character that broke it.
    wmemset(dest, L'#', 8);
    EXPECT_EQ(sscanf_s("\xC3" "ab", "%ls", dest, 8u), 1);
    EXPECT_EQ(std::wstring(dest), L"?ab");

    // A sequence cut off by the end of the text.
    wmemset(dest, L'#', 8);
    // The two leftover bytes of a three-byte sequence give a single question mark, not two.
    EXPECT_EQ(sscanf_s("ab\xE2\x82", "%ls", dest, 8u), 1);
    EXPECT_EQ(std::wstring(dest), L"ab?");
}

TEST_F(WideFields, SizesCountWideCharacters)
{
    wchar_t dest[8];
    wmemset(dest, L'#', 8);
    // Four characters and the terminator need five elements, so size 4 is too small. The next call
    // has three characters, which fit with their terminator although they take four bytes of text.
    EXPECT_EQ(sscanf_s("a\xC3\xA9" "cd", "%ls", dest, 4u), 0);
    EXPECT_EQ(dest[0], L'\0');
    EXPECT_EQ(std::wstring(dest + 1, 7), std::wstring(7, L'#'));

    wmemset(dest, L'#', 8);
    EXPECT_EQ(sscanf_s("a\xC3\xA9" "c d", "%ls", dest, 4u), 1);
    EXPECT_EQ(std::wstring(dest), L"a\u00E9c");

    wmemset(dest, L'#', 8);
    EXPECT_EQ(sscanf_s("abcd", "%ls", dest, 0u), 0);
    EXPECT_EQ(dest[0], L'#');

    // Above the wide limit nothing is touched.
    wmemset(dest, L'#', 8);
    // With a four-byte wchar_t, 536870912 elements are 0x80000000 bytes, the same byte count at
    // which the narrow cases refuse the size.
    EXPECT_EQ(sscanf_s("abcd", "%ls", dest, 536870912u), 0);
    EXPECT_EQ(dest[0], L'#');

    // An empty text clears the first wide character.
    wmemset(dest, L'#', 8);
    EXPECT_EQ(sscanf_s("", "%ls", dest, 8u), -1);
    EXPECT_EQ(dest[0], L'\0');
    EXPECT_EQ(dest[1], L'#');
}

TEST_F(WideFields, MultibyteFormatTextIsMatchedWhole)
{
    int value = 0;
    EXPECT_EQ(sscanf_s("\xC3\xA9" "5", "\xC3\xA9%d", &value), 1);
    EXPECT_EQ(value, 5);
    // Both characters start with the byte C3 and differ in the second byte. The mismatch has to be
    // noticed there, so the 6 is not read and value stays 5.
    EXPECT_EQ(sscanf_s("\xC3\xA8" "6", "\xC3\xA9%d", &value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(sscanf_s("\xE2\x82\xAC" "7", "\xE2\x82\xAC%d", &value), 1);
    EXPECT_EQ(value, 7);
}

}  // namespace
