#include "support/kavo_string.h"

#include <gtest/gtest.h>

#include "common/case_name.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/kavo_mem.h"

namespace {

// Bytes of a UTF-8 text spelled out, so malformed sequences read plainly.
std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string text;
    for (unsigned value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

struct TableDecodeCase {
    const char *name;
    std::string text;
    uint32_t limit;
    int32_t length;
    uint32_t codePoint;
};

class Utf8ToWcTable : public ::testing::TestWithParam<TableDecodeCase> {};

TEST_P(Utf8ToWcTable, DecodesOrRefuses)
{
    const TableDecodeCase &c = GetParam();
    wchar_t out = static_cast<wchar_t>(0x5A5A);
    EXPECT_EQ(KAVO_Utf8ToWc(&out, c.text.c_str(), c.limit), c.length);
    if (c.length > 0) {
        EXPECT_EQ(static_cast<uint32_t>(out), c.codePoint);
    } else {
        EXPECT_EQ(out, static_cast<wchar_t>(0x5A5A));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToWcTable,
    ::testing::Values(
        TableDecodeCase{"ascii", "A", 1, 1, 0x41},
        TableDecodeCase{"two", Bytes({0xC3, 0xA9}), 2, 2, 0xE9},
        TableDecodeCase{"three", Bytes({0xE4, 0xB8, 0xAD}), 3, 3, 0x4E2D},
        TableDecodeCase{"four", Bytes({0xF0, 0x9F, 0x98, 0x80}), 4, 4, 0x1F600},
        TableDecodeCase{"five", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), 5, 5, 0x200000},
        TableDecodeCase{"six", Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 6, 6, 0x7FFFFFFF},
        TableDecodeCase{"overlongNul", Bytes({0xC0, 0x80}), 2, -1, 0},
        TableDecodeCase{"overlongThree", Bytes({0xE0, 0x81, 0xBF}), 3, -1, 0},
        TableDecodeCase{"overlongFour", Bytes({0xF0, 0x8F, 0xBF, 0xBF}), 4, -1, 0},
        TableDecodeCase{"badContinuation", Bytes({0xC3, 0x41}), 2, -1, 0},
        TableDecodeCase{"strayContinuation", Bytes({0x80}), 1, -1, 0},
        TableDecodeCase{"leadFE", Bytes({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}), 7, -1, 0},
        TableDecodeCase{"beyondLimit", Bytes({0xE4, 0xB8, 0xAD}), 2, -1, 0},
        TableDecodeCase{"cutByTerminator", Bytes({0xE4, 0xB8}), 3, -1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct TableEncodeCase {
    const char *name;
    uint32_t codePoint;
    uint32_t limit;
    int32_t length;
    std::string bytes;
};

class WcToUtf8Table : public ::testing::TestWithParam<TableEncodeCase> {};

TEST_P(WcToUtf8Table, EncodesOrRefuses)
{
    const TableEncodeCase &c = GetParam();
    char out[8] = {0};
    ASSERT_EQ(KAVO_WcToUtf8(out, static_cast<wchar_t>(c.codePoint), c.limit), c.length);
    if (c.length > 0) {
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.length)), c.bytes);
        wchar_t back = 0;
        EXPECT_EQ(KAVO_Utf8ToWc(&back, out, 6), c.length);
        EXPECT_EQ(static_cast<uint32_t>(back), c.codePoint);
    } else {
        EXPECT_EQ(out[0], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WcToUtf8Table,
    ::testing::Values(TableEncodeCase{"ascii", 0x41, 6, 1, "A"},
                      TableEncodeCase{"twoLowest", 0x80, 6, 2, Bytes({0xC2, 0x80})},
                      TableEncodeCase{"two", 0xE9, 6, 2, Bytes({0xC3, 0xA9})},
                      TableEncodeCase{"three", 0x4E2D, 6, 3, Bytes({0xE4, 0xB8, 0xAD})},
                      TableEncodeCase{"four", 0x1F600, 6, 4, Bytes({0xF0, 0x9F, 0x98, 0x80})},
                      TableEncodeCase{"six", 0x7FFFFFFF, 6, 6, Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
                      TableEncodeCase{"limitTooSmall", 0x4E2D, 2, -1, ""},
                      TableEncodeCase{"noRowFits", 0x80000000U, 6, -1, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KavoUtf8, TableCodecNullArguments)
{
    wchar_t out = 0;
    EXPECT_EQ(KAVO_WcToUtf8(nullptr, 0x41, 6), 0);
    EXPECT_EQ(KAVO_Utf8ToWc(&out, nullptr, 6), -1);
}

struct LeadDecodeCase {
    const char *name;
    std::string text;
    int32_t length;
    uint32_t codePoint;
};

class Utf8DecodeCharTable : public ::testing::TestWithParam<LeadDecodeCase> {};

TEST_P(Utf8DecodeCharTable, DecodesByLeadByte)
{
    const LeadDecodeCase &c = GetParam();
    uint32_t codePoint = 0;
    EXPECT_EQ(KAVO_Utf8DecodeChar(c.text.c_str(), &codePoint), c.length);
    EXPECT_EQ(codePoint, c.codePoint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8DecodeCharTable,
    ::testing::Values(LeadDecodeCase{"ascii", "z", 1, 0x7A},
                      LeadDecodeCase{"strayContinuationIsItself", Bytes({0x80}), 1, 0x80},
                      LeadDecodeCase{"two", Bytes({0xC3, 0xA9}), 2, 0xE9},
                      LeadDecodeCase{"three", Bytes({0xE4, 0xB8, 0xAD}), 3, 0x4E2D},
                      LeadDecodeCase{"four", Bytes({0xF0, 0x9F, 0x98, 0x80}), 4, 0x1F600},
                      LeadDecodeCase{"five", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), 5, 0x200000},
                      LeadDecodeCase{"six", Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 6, 0x7FFFFFFF},
                      LeadDecodeCase{"followersNotChecked", Bytes({0xC3, 0x29}), 2, 0xE9},
                      // Never read past the terminator of a text cut inside a sequence.
                      LeadDecodeCase{"cutShort", Bytes({0xE4, 0xB8}), 2, 0x138}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KavoUtf8, EncodeCharMatchesDecodeChar)
{
    for (uint32_t codePoint : {0x41U, 0x7FFU, 0x800U, 0xFFFFU, 0x10000U, 0x1FFFFFU, 0x200000U,
                               0x3FFFFFFU, 0x4000000U, 0x7FFFFFFFU}) {
        char out[8] = {0};
        char *end = KAVO_Utf8EncodeChar(codePoint, out);
        ASSERT_NE(end, nullptr);
        uint32_t back = 0;
        EXPECT_EQ(KAVO_Utf8DecodeChar(out, &back), end - out) << codePoint;
        EXPECT_EQ(back, codePoint);
    }
    EXPECT_EQ(KAVO_Utf8EncodeChar(0x41, nullptr), nullptr);
    uint32_t codePoint = 0;
    EXPECT_EQ(KAVO_Utf8DecodeChar(nullptr, &codePoint), 0);
    EXPECT_EQ(KAVO_Utf8DecodeChar("a", nullptr), 0);
}

TEST(KavoUtf8, WidthAndCodePointTexts)
{
    EXPECT_EQ(KAVO_Utf8Width(nullptr), 0U);
    EXPECT_EQ(KAVO_Utf8Width(""), 0U);
    EXPECT_EQ(KAVO_Utf8Width("\xE4\xB8\xAD"), 2U);
    EXPECT_EQ(KAVO_Utf8Width("a\xC3\xA9"), 2U);
    EXPECT_EQ(KAVO_Utf8Width("\xF0\x9F\x98\x80"), 2U);
    EXPECT_EQ(KAVO_Utf8Width("\xE4"), 2U); // a cut sequence stops at the terminator

    EXPECT_EQ(KAVO_Utf8ToCodePoints(""), nullptr);
    EXPECT_EQ(KAVO_Utf8ToCodePoints(nullptr), nullptr);
    const char *text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    uint32_t *codePoints = KAVO_Utf8ToCodePoints(text);
    ASSERT_NE(codePoints, nullptr);
    EXPECT_EQ(codePoints[0], 0x61U);
    EXPECT_EQ(codePoints[1], 0xE9U);
    EXPECT_EQ(codePoints[2], 0x4E2DU);
    EXPECT_EQ(codePoints[3], 0x1F600U);
    EXPECT_EQ(codePoints[4], 0U);
    EXPECT_EQ(KAVO_CodePointsUtf8Len(codePoints), strlen(text));
    char *back = KAVO_CodePointsToUtf8(codePoints);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, text);
    KAVO_FREE(back);
    KAVO_FREE(codePoints);

    const uint32_t empty[] = {0};
    EXPECT_EQ(KAVO_CodePointsToUtf8(empty), nullptr);
    EXPECT_EQ(KAVO_CodePointsToUtf8(nullptr), nullptr);
    EXPECT_EQ(KAVO_CodePointsUtf8Len(nullptr), 0U);
}

TEST(KavoUtf8, WideTextsSkipWhatDoesNotConvert)
{
    wchar_t *wide = KAVO_Utf8ToWcs("A\xFF" "B");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"AB"));
    KAVO_FREE(wide);

    wide = KAVO_Utf8ToWcs("\xC0\x80x\xE4\xB8\xAD\xE4\xB8");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"x\x4E2D"));
    KAVO_FREE(wide);
    EXPECT_EQ(KAVO_Utf8ToWcs(nullptr), nullptr);

    const wchar_t source[] = {0x41, static_cast<wchar_t>(-5), 0x4E2D, 0};
    char *utf8 = KAVO_WcsToUtf8(source);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "A\xE4\xB8\xAD");
    KAVO_FREE(utf8);
    EXPECT_EQ(KAVO_WcsToUtf8(nullptr), nullptr);

    char *narrow = KAVO_Utf8ToNarrow("a\xC3\xA9\xE4\xB8\xAD");
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow), Bytes({0x61, 0xE9, 0x2D, 0x4E}));
    KAVO_FREE(narrow);
    EXPECT_EQ(KAVO_Utf8ToNarrow(nullptr), nullptr);
}

// The locale conversions take the character type from the environment.
class KavoLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = getenv("LC_ALL");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        setenv("LC_ALL", "C.UTF-8", 1);
        if (setlocale(LC_CTYPE, "") == nullptr) {
            GTEST_SKIP() << "C.UTF-8 locale not available";
        }
        (void)setlocale(LC_CTYPE, "C");
    }
    void TearDown() override
    {
        if (hadOld_) {
            setenv("LC_ALL", old_.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        (void)setlocale(LC_CTYPE, "C");
    }
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(KavoLocaleTest, MultibyteRoundTrips)
{
    // Starts in the "C" locale, where non-ASCII bytes cannot be measured: the
    // text must still convert, in the environment's locale.
    wchar_t *wide = KAVO_MbsToWcs("a\xC3\xA9\xE4\xB8\xAD");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"a\xE9\x4E2D"));
    char *mbs = KAVO_WcsToMbs(wide);
    ASSERT_NE(mbs, nullptr);
    EXPECT_STREQ(mbs, "a\xC3\xA9\xE4\xB8\xAD");
    KAVO_FREE(mbs);
    KAVO_FREE(wide);

    char *utf8 = KAVO_MbsToUtf8("x\xE4\xB8\xAD");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "x\xE4\xB8\xAD");
    KAVO_FREE(utf8);
    mbs = KAVO_Utf8ToMbs("\xC3\xA9y");
    ASSERT_NE(mbs, nullptr);
    EXPECT_STREQ(mbs, "\xC3\xA9y");
    KAVO_FREE(mbs);

    EXPECT_EQ(KAVO_MbsToWcs("\xFF"), nullptr);
    const wchar_t surrogate[] = {static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(KAVO_WcsToMbs(surrogate), nullptr);
    EXPECT_EQ(KAVO_MbsToWcs(nullptr), nullptr);
    EXPECT_EQ(KAVO_WcsToMbs(nullptr), nullptr);
    EXPECT_EQ(KAVO_MbsToUtf8(nullptr), nullptr);
    EXPECT_EQ(KAVO_Utf8ToMbs(nullptr), nullptr);
}

struct TruncateCase {
    const char *name;
    std::string text;
    uint32_t limit;
    int32_t result;
    std::string after;
};

class Utf8TruncateTable : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(Utf8TruncateTable, CutsAtCharacterBoundary)
{
    const TruncateCase &c = GetParam();
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    EXPECT_EQ(KAVO_Utf8Truncate(buffer.data(), c.limit), c.result);
    EXPECT_EQ(std::string(buffer.data()), c.after);
    EXPECT_LE(strlen(buffer.data()) + 1, std::max<size_t>(c.limit, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8TruncateTable,
    ::testing::Values(TruncateCase{"cutLastLetter", "abc", 3, 1, "ab"},
                      TruncateCase{"fits", "abc", 4, 0, "abc"},
                      TruncateCase{"limitOne", "abc", 1, 1, ""},
                      TruncateCase{"wideCharSpansLimit", "a\xE4\xB8\xAD" "b", 4, 1, "a"},
                      TruncateCase{"wideCharFitsExactly", "a\xE4\xB8\xAD", 5, 0, "a\xE4\xB8\xAD"},
                      TruncateCase{"wideCharThenCut", "a\xE4\xB8\xAD" "bc", 6, 1, "a\xE4\xB8\xAD" "b"},
                      TruncateCase{"cutSequenceAtEnd", "a\xE4", 3, 0, "a\xE4"},
                      TruncateCase{"empty", "", 1, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KavoUtf8, TruncateNullOrZeroLimit)
{
    char text[] = "abc";
    EXPECT_EQ(KAVO_Utf8Truncate(nullptr, 3), 1);
    EXPECT_EQ(KAVO_Utf8Truncate(text, 0), 1);
    EXPECT_STREQ(text, "abc");
}

TEST(KavoString, SearchAndCompare)
{
    const char *text = "hello world";
    EXPECT_EQ(KAVO_StrStr(text, ""), nullptr);
    EXPECT_EQ(KAVO_StrStr(nullptr, "a"), nullptr);
    EXPECT_EQ(KAVO_StrStr(text, "world"), text + 6);
    EXPECT_EQ(KAVO_StrStr(text, "xyz"), nullptr);
    EXPECT_EQ(KAVO_StrChr(text, 'o'), text + 4);
    EXPECT_EQ(KAVO_StrRChr(text, 'o'), text + 7);
    EXPECT_EQ(KAVO_StrLen(nullptr), 0U);
    EXPECT_EQ(KAVO_StrLen(text), 11U);
    EXPECT_EQ(KAVO_StrCaseCmp("AbC", "aBc"), 0);
    EXPECT_EQ(KAVO_StrNCaseCmp("AbCx", "aBcy", 3), 0);
    EXPECT_LT(KAVO_StrCmp("a", "b"), 0);
    EXPECT_EQ(KAVO_StrNCmp("abx", "aby", 2), 0);
    EXPECT_EQ(KAVO_ToLower('Q'), 'q');
    EXPECT_EQ(KAVO_ToUpper('q'), 'Q');
    char *copy = KAVO_StrDup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, text);
    free(copy);
}

struct StrToIntCase {
    const char *text;
    int32_t result;
    int32_t value;
};

class StrToIntTable : public ::testing::TestWithParam<StrToIntCase> {};

TEST_P(StrToIntTable, ConvertsByPrefix)
{
    const StrToIntCase &c = GetParam();
    int32_t value = -77;
    errno = 0;
    EXPECT_EQ(KAVO_StrToInt(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.result == 0 ? c.value : -77) << c.text;
    EXPECT_EQ(errno, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrToIntTable,
                         ::testing::Values(StrToIntCase{"42", 0, 42}, StrToIntCase{"-17", 0, -17},
                                           StrToIntCase{"0x1F", 0, 31}, StrToIntCase{"010", 0, 8},
                                           StrToIntCase{"12abc", 0, 12}, StrToIntCase{"abc", 1, 0},
                                           StrToIntCase{"", 1, 0},
                                           StrToIntCase{"99999999999999999999", 1, 0},
                                           StrToIntCase{"4294967296", 1, 0}),
    [](const ::testing::TestParamInfo<StrToIntCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.text);
    });

TEST(KavoString, NumbersToText)
{
    char buffer[16];
    EXPECT_EQ(KAVO_IntToStr(5, buffer, 10), nullptr);
    EXPECT_EQ(KAVO_IntToStr(4294967295U, buffer, 11), buffer);
    EXPECT_STREQ(buffer, "-1");
    EXPECT_EQ(KAVO_IntToStr(123456, buffer, sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, "123456");

    EXPECT_EQ(KAVO_FloatToStr(buffer, 10, 1.5F), nullptr);
    EXPECT_EQ(KAVO_FloatToStr(buffer, sizeof(buffer), 1.5F), buffer);
    EXPECT_STREQ(buffer, "1.500000");

    EXPECT_EQ(KAVO_UIntToStrBase(buffer, sizeof(buffer), 8, 8), 2);
    EXPECT_STREQ(buffer, "10");
    EXPECT_EQ(KAVO_UIntToStrBase(buffer, sizeof(buffer), 255, 16), 2);
    EXPECT_STREQ(buffer, "ff");
    EXPECT_EQ(KAVO_UIntToStrBase(buffer, sizeof(buffer), 4294967295U, 10), 10);
    EXPECT_STREQ(buffer, "4294967295");
    EXPECT_EQ(KAVO_UIntToStrBase(buffer, sizeof(buffer), 4294967295U, 8), 11);
    EXPECT_STREQ(buffer, "37777777777");
    EXPECT_EQ(KAVO_UIntToStrBase(buffer, 0, 1, 10), -1);
    EXPECT_EQ(KAVO_UIntToStrBase(buffer, 3, 12345, 10), -1);

    EXPECT_EQ(KAVO_Atoi("  -12x"), -12);
    EXPECT_FLOAT_EQ(KAVO_Atof("2.25"), 2.25F);
    char *end = nullptr;
    EXPECT_EQ(KAVO_StrToL("ff;", &end, 16), 255);
    EXPECT_EQ(*end, ';');
    EXPECT_EQ(KAVO_StrToUL("4294967295", nullptr, 10), 4294967295UL);
}

}  // namespace
