// Tests of the masking of user-identifying values in signalling content.
#include "control_base/rtc_user_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "service/rtc_log_service.h"

namespace {

// Runs RtcFilterUserInfo with a destination 200 bytes longer than the text,
// as the signalling content logger does. Returns the result; out receives
// the destination text.
uint32_t Filter(const std::string &json, const std::string &key, std::string *out)
{
    // The 'Z' filling makes an untouched destination recognisable. Such a buffer has no
    // terminator, which is why the length is taken with a bound; the caller then gets the whole
    // filling back.
    std::vector<char> dst(json.size() + 200, 'Z');
    const uint32_t ret = RtcFilterUserInfo(json.c_str(), (uint32_t)json.size(), key.c_str(), (uint32_t)key.size(),
                                           dst.data(), (uint32_t)dst.size());
    *out = std::string(dst.data(), strnlen(dst.data(), dst.size()));
    return ret;
}

// Puts the log state back after each test. OnlyAtTheDebugLevel changes the level, and without the
// reset a later test that masks would be refused.
class UserMaskTest : public ::testing::Test {
protected:
    void TearDown() override { RtcLogStateReset(); }
};

// A text, the key whose values are to be masked, and the complete text expected afterwards.
struct MaskCase {
    std::string json;
    std::string key;
    std::string masked;
};

class FilterTableTest : public UserMaskTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(FilterTableTest, MasksEveryValueOfTheKey)
{
    // States the precondition of the whole table: at any other level the filter refuses to work,
    // as OnlyAtTheDebugLevel shows.
    ASSERT_EQ(RtcLogIsDebugLevel(), 1U);
    std::string out;
    ASSERT_EQ(Filter(GetParam().json, GetParam().key, &out), 0U);
    EXPECT_EQ(out, GetParam().masked);
}

// The number of stars does not depend on the length of the value, so the masked form gives no hint
// of it: "bob-0001" with 8 characters and "Zed Q. Public" with 13 both end up 8 characters long.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterTableTest,
    ::testing::Values(
        // Nine characters: first two, five stars, last one.
        MaskCase{R"({"userId":"abcdefghi","type":"JOIN"})", "userId", R"({"userId":"ab*****i","type":"JOIN"})"},
        // Two characters or less keep the first and get six stars.
        MaskCase{R"({"userId":"ab","x":1})", "userId", R"({"userId":"a******","x":1})"},
        // Every occurrence of a collected value is masked, also under other keys.
        MaskCase{R"({"userId":"alice123","peer":"alice123","n":2})", "userId",
                 R"({"userId":"al*****3","peer":"al*****3","n":2})"},
        // Several members with the key (nested objects in an array).
        MaskCase{R"({"users":[{"userId":"bob-0001","a":1},{"userId":"carol-02","a":2}]})", "userId",
                 R"({"users":[{"userId":"bo*****1","a":1},{"userId":"ca*****2","a":2}]})"},
        // The last member of an object is masked as well.
        MaskCase{R"({"type":"JOIN","userId":"abcdefghi"})", "userId", R"({"type":"JOIN","userId":"ab*****i"})"},
        MaskCase{R"({"a":{"nickname":"Zed Q. Public"}})", "nickname", R"({"a":{"nickname":"Ze*****c"}})"},
        // No occurrence: the text is copied unchanged.
        MaskCase{R"({"type":"PING"})", "userId", R"({"type":"PING"})"}),
    [](const ::testing::TestParamInfo<MaskCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // The index goes into the name because most rows share the key "userId", which would not
        // make the names unique.
        return dodada_test::CaseName(info.index, c.key);
    });

TEST_F(UserMaskTest, FailureLeavesNoUnmaskedText)
{
    dodada_test::LogCapture log;
    std::string out;
    // A key whose value is not a string cannot be masked.
    EXPECT_EQ(Filter(R"({"userId":12345})", "userId", &out), 1U);
    EXPECT_TRUE(log.Contains("MaskUserInfo failed"));
    // The caller may log the destination even after a failure, so the raw value must not be found
    // in it.
    EXPECT_EQ(out.find("12345"), std::string::npos);
    // The key's text occurs here only inside another member's value, so there is nothing to
    // collect and the call fails. This differs from the "PING" row of the table, where the key's
    // text does not occur at all and the text is copied with result 0.
    EXPECT_EQ(Filter(R"({"msg":"see userId"})", "userId", &out), 1U);
    EXPECT_EQ(out.find("see"), std::string::npos);
}

TEST_F(UserMaskTest, DestinationMustHoldTheMaskedTextAndItsTerminator)
{
    dodada_test::LogCapture log;
    const std::string json = R"({"userId":"abcdefghi"})";  // masked: 1 character shorter
    const std::string masked = R"({"userId":"ab*****i"})";
    // Exactly the 21 characters of the masked text, with no room for the terminator. This must be
    // refused, and 22 bytes must be enough.
    std::vector<char> dst(masked.size(), 'Z');
    EXPECT_EQ(RtcFilterUserInfo(json.c_str(), (uint32_t)json.size(), "userId", 6, dst.data(), (uint32_t)dst.size()),
              1U);
    EXPECT_TRUE(log.Contains("maskDstLen is not long enough"));
    // The string is built from the iterators because the untouched buffer has no terminator to
    // stop at.
    EXPECT_EQ(std::string(dst.begin(), dst.end()), std::string(masked.size(), 'Z')) << "destination untouched";
    dst.assign(masked.size() + 1, 'Z');
    EXPECT_EQ(RtcFilterUserInfo(json.c_str(), (uint32_t)json.size(), "userId", 6, dst.data(), (uint32_t)dst.size()),
              0U);
    EXPECT_STREQ(dst.data(), masked.c_str());
}

TEST_F(UserMaskTest, OnlyAtTheDebugLevel)
{
    // Moves the log away from the debug level; the next line confirms it before the filter is
    // tried.
    ASSERT_EQ(RtcLogSetLogParam(1, 2, "/tmp/dodada-mask-test"), 0U);
    ASSERT_EQ(RtcLogIsDebugLevel(), 0U);
    std::string out;
    EXPECT_EQ(Filter(R"({"userId":"abcdefghi","x":1})", "userId", &out), 1U);
    EXPECT_EQ(out, std::string(out.size(), 'Z')) << "destination untouched";
}

TEST_F(UserMaskTest, MaskInPlaceWithinCapacity)
{
    // "ab" becomes "a******", 2 characters turning into 7, so a text masked in place can need more
    // room than it had.
    char text[64] = R"({"userId":"ab","x":1})";  // grows by 5 characters
    EXPECT_EQ(MaskUserInfo(text, sizeof(text), "userId"), 0U);
    EXPECT_STREQ(text, R"({"userId":"a******","x":1})");
    // The array is just large enough for the original: 21 characters and the terminator. The
    // masked text needs 26 and the terminator, so the call fails and must leave the text as it
    // was.
    char tight[sizeof(R"({"userId":"ab","x":1})")] = R"({"userId":"ab","x":1})";
    EXPECT_EQ(MaskUserInfo(tight, sizeof(tight), "userId"), 1U) << "the result would not fit";
    EXPECT_STREQ(tight, R"({"userId":"ab","x":1})");
}

// A plain value, without any JSON around it, and its masked form.
struct ValueCase {
    std::string value;
    std::string masked;
};

class MaskValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MaskValueTest, PlainMaskedForm)
{
    // Takes the longest value of the table, 64 characters, with its terminator.
    char dst[65] = {0};
    ASSERT_EQ(RtcMaskUserVal(GetParam().value.c_str(), (uint32_t)GetParam().value.size(), dst, sizeof(dst)), 0U);
    EXPECT_STREQ(dst, GetParam().masked.c_str());
}

// Covers both sides of the boundary between two characters, which keep only the first, and three,
// which keep the first two and the last. "a" and "ab" give the same result, so their lengths
// cannot be told apart.
INSTANTIATE_TEST_SUITE_P(Values, MaskValueTest,
                         ::testing::Values(ValueCase{"abcdefghi", "ab*****i"}, ValueCase{"abc", "ab*****c"},
                                           ValueCase{"ab", "a******"}, ValueCase{"a", "a******"},
                                           ValueCase{std::string(64, 'u'), "uu*****u"}),
    [](const ::testing::TestParamInfo<ValueCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // The length is the only part of the name that varies, so each row needs a value of a
        // different length.
        return dodada_test::CaseName("Length", c.value.size());
    });

TEST(MaskValueRefusalTest, DestinationBelowTheValueLength)
{
    dodada_test::LogCapture log;
    // The masked form of these nine characters is 8 long and needs 9 bytes with its terminator,
    // one more than there is.
    char dst[8] = {0};
    EXPECT_EQ(RtcMaskUserVal("abcdefghi", 9, dst, sizeof(dst)), 1U);
    EXPECT_TRUE(log.Contains("maskDstLen is not long enough"));
    // The value itself would fit into 4 bytes with its terminator, but masking lengthens "abc" to
    // "ab*****c", which needs 9.
    char small[4] = {0};
    EXPECT_EQ(RtcMaskUserVal("abc", 3, small, sizeof(small)), 1U) << "the masked form does not fit";
}

}  // namespace
