// Address masking (single addresses and the local address inside texts),
// key masking and URL escaping.
#include <gtest/gtest.h>

#include "common/case_name.h"

#include <cstring>
#include <string>

#include "signalling/rtc_adapter.h"
#include "signalling/rtc_addr_mask.h"
#include "support/kavo_mem.h"

namespace {

// Exercises the helpers that hide addresses and secrets in texts and escape characters for URLs.
// One masks a single address into the caller's buffer, one returns a heap copy of a text with the
// stored local address masked, one overwrites values in place, and one writes escapes into a
// buffer of fixed size. The replacement depends on an address stored beforehand and shared between
// calls, so its fixture clears it after each test. Most cases are tables of input and expected
// output.
struct MaskCase {
    const char *src;
    const char *masked;  // null: masking fails
};

std::string MaskCaseName(const ::testing::TestParamInfo<MaskCase> &info)
{
    return dodada_test::CaseName(info.index, info.param.src);
}

class AddrFilterTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(AddrFilterTest, MasksOrRefuses)
{
    const MaskCase &c = GetParam();
    char dst[64];
    // Leaves the buffer without any NUL, so the empty string expected on failure must have been
    // written by the function.
    std::memset(dst, 'x', sizeof(dst));
    uint32_t ret = RTC_TRANS_Filter_ipaddr_str(c.src, dst, sizeof(dst));
    if (c.masked == nullptr) {
        EXPECT_EQ(ret, 1U);
        EXPECT_STREQ(dst, "");
    } else {
        EXPECT_EQ(ret, 0U);
        EXPECT_STREQ(dst, c.masked);
    }
    // The adapter's entry gives the same.
    char viaAdapter[64] = {0};
    EXPECT_EQ(RtcAdapterFilterAddress(c.src, viaAdapter, sizeof(viaAdapter)), ret);
    EXPECT_STREQ(viaAdapter, dst);
}

INSTANTIATE_TEST_SUITE_P(
    Ipv4, AddrFilterTest,
    ::testing::Values(MaskCase{"192.168.10.20", "192.**.**.20"}, MaskCase{"10.0.0.1", "10.**.**.1"},
                      MaskCase{"255.255.255.255", "255.**.**.255"}, MaskCase{"10.20.30", nullptr},
                      MaskCase{"1.2.3", nullptr}, MaskCase{"1234.5.6.7", nullptr}, MaskCase{"1.2.3.4:8080", nullptr},
                      MaskCase{"1.2.3.4.5", "1.**.**.4"}, MaskCase{"1..2.3.4", "1.**.**.4"},
                      MaskCase{"host.example", nullptr}, MaskCase{"nodots", nullptr}),
    &MaskCaseName);

// Groups three to six are starred and the others stay, so 1:2:3:4:5:6:7:8 keeps 1:2 and 7:8. The
// shortened form with a double colon is refused, as is a group of five characters.
INSTANTIATE_TEST_SUITE_P(
    Ipv6, AddrFilterTest,
    ::testing::Values(MaskCase{"2409:8a00:6c1d:81c0:1c2d:3e4f:5a6b:7c8d", "2409:8a00:****:****:****:****:5a6b:7c8d"},
                      MaskCase{"1:2:3:4:5:6:7:8", "1:2:****:****:****:****:7:8"},
                      MaskCase{"a:b:c:d:e:f:1:2:3:4", "a:b:****:****:****:****:1:2:3:4"},
                      MaskCase{"fe80::1c2d:3e4f:5a6b:7c8d", nullptr}, MaskCase{"1:2:3:4:5:6:7:8:9", nullptr},
                      MaskCase{"12345:2:3:4:5:6:7:8", nullptr},
                      MaskCase{"2409:8a00:6c1d:81c0:1c2d:3e4f:5a6b:7c8d:1:2:3", nullptr}),
    &MaskCaseName);

TEST(AddrFilterLimitsTest, RefusesSmallDestinationAndNullArguments)
{
    // The destination needs 46 bytes, the usual size for an IPv6 text, whatever the input. The
    // masked form here has only 10 characters, yet 45 bytes are refused.
    char small[45];
    EXPECT_EQ(RTC_TRANS_Filter_ipaddr_str("10.0.0.1", small, sizeof(small)), 1U);
    char dst[46];
    EXPECT_EQ(RTC_TRANS_Filter_ipaddr_str("10.0.0.1", dst, sizeof(dst)), 0U);
    EXPECT_EQ(RTC_TRANS_Filter_ipaddr_str(nullptr, dst, sizeof(dst)), 1U);
    EXPECT_EQ(RTC_TRANS_Filter_ipaddr_str("10.0.0.1", nullptr, 46), 1U);
}

class ReplaceLocalAddrTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        (void)RTC_TRANS_SetLocalIp("");
    }

    // Copies the result and frees the heap text, which belongs to the caller. On failure the
    // pointer must still be null, so there is nothing to free.
    static std::string Replace(const char *text, uint32_t *ret)
    {
        char *out = nullptr;
        int32_t len = -1;
        *ret = RTC_TRANS_Replace_ipaddr_str(text, &out, &len);
        if (*ret != 0) {
            EXPECT_EQ(out, nullptr);
            return "";
        }
        std::string result(out);
        // The reported length leaves out the terminating NUL.
        EXPECT_EQ(static_cast<size_t>(len), result.size());
        KAVO_FREE(out);
        return result;
    }
};

TEST_F(ReplaceLocalAddrTest, MasksEveryOccurrence)
{
    ASSERT_EQ(RTC_TRANS_SetLocalIp("10.1.2.3"), 0U);
    uint32_t ret = 1;
    // Only the address itself is replaced; the port behind the second one stays.
    EXPECT_EQ(Replace("{\"a\":\"10.1.2.3\",\"b\":\"10.1.2.3:5000\"}", &ret),
              "{\"a\":\"10.**.**.3\",\"b\":\"10.**.**.3:5000\"}");
    EXPECT_EQ(ret, 0U);
    EXPECT_EQ(Replace("10.1.2.3", &ret), "10.**.**.3");
    // A text without the address is no failure: the caller still gets a copy to free.
    EXPECT_EQ(Replace("no address here", &ret), "no address here");
    EXPECT_EQ(ret, 0U);

    // Storing an address replaces the earlier one.
    ASSERT_EQ(RTC_TRANS_SetLocalIp("2409:8a00:6c1d:81c0:1c2d:3e4f:5a6b:7c8d"), 0U);
    EXPECT_EQ(Replace("x 2409:8a00:6c1d:81c0:1c2d:3e4f:5a6b:7c8d y", &ret),
              "x 2409:8a00:****:****:****:****:5a6b:7c8d y");
}

TEST_F(ReplaceLocalAddrTest, ManyOccurrencesThatOutgrowTheRoomAreCut)
{
    // Every masked occurrence is two characters longer than the address.
    ASSERT_EQ(RTC_TRANS_SetLocalIp("1.2.3.4"), 0U);
    std::string text;
    // Builds 640 characters; fully masked they would need 800, as each item grows from 8 to 10.
    // The result must stay below 740, so its end is lost.
    for (int i = 0; i < 80; ++i) {
        text += "1.2.3.4,";
    }
    uint32_t ret = 1;
    std::string out = Replace(text.c_str(), &ret);
    EXPECT_EQ(ret, 0U);
    EXPECT_LT(out.size(), text.size() + 100);
    // The cut must not leave an unmasked address at the end.
    EXPECT_EQ(out.find("1.2.3.4"), std::string::npos);
    EXPECT_EQ(out.rfind("1.**.**.4,", 0), 0U);
}

TEST_F(ReplaceLocalAddrTest, FailsWithoutStoredAddress)
{
    (void)RTC_TRANS_SetLocalIp("");
    uint32_t ret = 0;
    Replace("10.1.2.3", &ret);
    EXPECT_EQ(ret, 1U);
    // Storing does not check the address. The failure shows at the next replacement, even for a
    // text that contains no address.
    ASSERT_EQ(RTC_TRANS_SetLocalIp("not-an-address"), 0U);
    Replace("text", &ret);
    EXPECT_EQ(ret, 1U);
    ASSERT_EQ(RTC_TRANS_SetLocalIp("10.1.2.3"), 0U);
    Replace("", &ret);
    EXPECT_EQ(ret, 1U);
    char *out = nullptr;
    EXPECT_EQ(RTC_TRANS_Replace_ipaddr_str("x", &out, nullptr), 1U);
}

// One value to hide: it starts right after the key and runs up to the terminator, which is kept.
// With withKey set, the key is starred as well, so "k=v;" becomes "\*\*\*;".
struct KeyCase {
    const char *text;
    const char *key;
    const char *terminator;
    int withKey;
    const char *expected;
};

class MaskKeyValueTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MaskKeyValueTest, OverwritesValuesInPlace)
{
    const KeyCase &c = GetParam();
    // The function writes into the text it is given, so it needs a copy and not the literal.
    std::string text = c.text;
    EXPECT_EQ(RTC_TRANS_MaskKeyValue(text.data(), c.key, c.terminator, c.withKey), 0U);
    EXPECT_EQ(text, c.expected);
}

// One star replaces one character, so the text keeps its length. In the case with two keys, the
// tab, quotes and comma count too: the first value gives six stars and the second, without a
// comma, five.
INSTANTIATE_TEST_SUITE_P(
    Uses, MaskKeyValueTest,
    ::testing::Values(
        KeyCase{"/sig?Authorization=abc123&appid=x", "Authorization=", "&", 0, "/sig?Authorization=******&appid=x"},
        KeyCase{"/sig?appid=x&Authorization=abc123", "Authorization=", "&", 0, "/sig?appid=x&Authorization=abc123"},
        KeyCase{"a=1&Authorization=&b=2", "Authorization=", "&", 0, "a=1&Authorization=&b=2"},
        KeyCase{"{\n\t\"key\":\t\"k1\",\n\t\"key\":\t\"k2\"\n}", "\"key\":", "\n", 0,
                "{\n\t\"key\":******\n\t\"key\":*****\n}"},
        KeyCase{"x\\\"key\\\":\\\"v\\\"\\ny", "\\\"key\\\"", "\\n", 0, "x\\\"key\\\"******\\ny"},
        KeyCase{"k=v;", "k=", ";", 1, "***;"}),
    [](const ::testing::TestParamInfo<KeyCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(info.index, c.key, c.withKey != 0 ? "WithKey" : "ValueOnly");
    });

TEST(CharEscapeTest, EscapesReservedCharacters)
{
    char dst[64] = {0};
    EXPECT_EQ(RTC_TRANS_CharEscape("a b&c", 5, dst, sizeof(dst)), 0U);
    EXPECT_STREQ(dst, "a b%26c");

    std::memset(dst, 0, sizeof(dst));
    const char *all = "#$%&+:;<=>?@[]^{}|,";
    // Nineteen characters that each become three, 57 in all, which fits the 64 bytes.
    EXPECT_EQ(RTC_TRANS_CharEscape(all, 19, dst, sizeof(dst)), 0U);
    EXPECT_STREQ(dst, "%23%24%25%26%2B%3A%3B%3C%3D%3E%3F%40%5B%5D%5E%7B%7D%7C%2C");

    // srcLen bounds the walk; so does a NUL.
    std::memset(dst, 0, sizeof(dst));
    EXPECT_EQ(RTC_TRANS_CharEscape("ab&cd", 2, dst, sizeof(dst)), 0U);
    EXPECT_STREQ(dst, "ab");

    // An escape that does not fit fails and keeps what was written.
    char small[4] = {0};
    // The two letters and the escape need five bytes, so four are too few and the escape is not
    // begun.
    EXPECT_EQ(RTC_TRANS_CharEscape("ab&", 3, small, 4), 1U);
    EXPECT_EQ(std::string(small, 2), "ab");
    // Five bytes are enough because no NUL is added. A caller who wants a string must keep a
    // zeroed byte spare, as the larger buffers here do.
    char exact[5] = {0};
    EXPECT_EQ(RTC_TRANS_CharEscape("ab&", 3, exact, 5), 0U);
    EXPECT_EQ(std::string(exact, 5), "ab%26");
    // Plain text longer than the output is cut without an error.
    char cut[3] = {0};
    // A return of 0 therefore does not prove that the whole source was written.
    EXPECT_EQ(RTC_TRANS_CharEscape("abcdef", 6, cut, 3), 0U);
    EXPECT_EQ(std::string(cut, 3), "abc");

    EXPECT_EQ(RTC_TRANS_CharEscape(nullptr, 1, dst, sizeof(dst)), 1U);
    EXPECT_EQ(RTC_TRANS_CharEscape("a", 1, nullptr, 4), 1U);
}

}  // namespace
