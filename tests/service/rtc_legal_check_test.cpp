// Tests of the character rules for user ids, room ids and other texts.
#include "service/rtc_legal_check.h"

#include <gtest/gtest.h>

#include <string>

#include "common/case_name.h"
#include "common/log_capture.h"

namespace {

// Both kinds of id need 1 to 64 bytes of letters, digits, "_" or "-". The rules differ in the dot,
// which only a user id may hold, so "first.last" has two different results.
struct IdCase {
    std::string text;
    bool userIdLegal;
    bool roomIdLegal;
};

class IdRuleTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdRuleTest, UserAndRoomIdRules)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcServiceIsLegalUserId(GetParam().text.c_str()), GetParam().userIdLegal ? 1U : 0U);
    EXPECT_EQ(RtcServiceIsLegalRoomId(GetParam().text.c_str()), GetParam().roomIdLegal ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, IdRuleTest,
    ::testing::Values(IdCase{"user_01-A", true, true}, IdCase{std::string(64, 'a'), true, true},
                      IdCase{std::string(65, 'a'), false, false}, IdCase{"", false, false},
                      IdCase{"first.last", true, false}, IdCase{"with space", false, false},
                      IdCase{"a#b", false, false}, IdCase{"caf\xc3\xa9", false, false},
                      IdCase{"a/b", false, false}),
    [](const ::testing::TestParamInfo<IdCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // The index keeps the names distinct, since the texts alone may be empty or hold
        // characters that a test name cannot carry.
        return dodada_test::CaseName(info.index, c.text);
    });

TEST(IdRuleLogTest, NamesTheFirstOffendingPosition)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcServiceIsLegalUserId("ab cd"), 0U);
    // Positions count from 0. The offending character is printed as it is, so the message ends in
    // the space found at position 2.
    EXPECT_TRUE(log.Contains("invalid userId[2] =  "));
    EXPECT_EQ(RtcServiceIsLegalRoomId("ab.cd"), 0U);
    EXPECT_TRUE(log.Contains("invalid roomId[2]=."));
    EXPECT_EQ(RtcServiceIsLegalUserId(std::string(65, 'u').c_str()), 0U);
    EXPECT_TRUE(log.Contains("invalid userId lenght [65]"));
    // Null is refused like an empty id; for a room id it is logged as length 0.
    EXPECT_EQ(RtcServiceIsLegalUserId(nullptr), 0U);
    EXPECT_EQ(RtcServiceIsLegalRoomId(nullptr), 0U);
    EXPECT_TRUE(log.Contains("roomId Lenght:0"));
}

// The kind picks which punctuation is allowed beside letters and digits: 0 the basic set, 1 that
// set plus "!#$%&()+", and 2 none at all.
struct StringCase {
    std::string text;
    uint32_t size;
    uint32_t kind;
    bool legal;
};

class LegalStringTest : public ::testing::TestWithParam<StringCase> {};

// The size is an upper bound, not the length: "app#1" with 128 ends at its terminator, while "ab
// cd" with 2 is legal because the space at index 2 is not reached.
TEST_P(LegalStringTest, SpecialSets)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcServiceIsLegalString(GetParam().text.c_str(), GetParam().size, GetParam().kind),
              GetParam().legal ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, LegalStringTest,
    ::testing::Values(StringCase{"app#1", 128, 1, true}, StringCase{"app#1", 128, 0, false},
                      StringCase{"app id", 128, 1, false}, StringCase{"app\xe9", 128, 1, false},
                      StringCase{"-:;<=.>?@[]^_{}|~,", 128, 0, true},
                      StringCase{"!#$%&()+-:;<=.>?@[]^_{}|~,", 128, 1, true},
                      StringCase{"!", 128, 0, false}, StringCase{"*", 128, 1, false},
                      StringCase{"'", 128, 1, false}, StringCase{"abc", 128, 2, true},
                      StringCase{"a-c", 128, 2, false},
                      // Only the first size characters are looked at.
                      StringCase{"ab cd", 2, 0, true}, StringCase{"ab cd", 3, 0, false}),
    [](const ::testing::TestParamInfo<StringCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(info.index, c.text, "Kind", c.kind);
    });

TEST(LegalStringTest, RefusesAbsentTextOrSize)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcServiceIsLegalString(nullptr, 10, 0), 0U);
    EXPECT_EQ(RtcServiceIsLegalString("abc", 0, 0), 0U);
    EXPECT_TRUE(log.Contains("param error, str:"));
    // Kind 9 has no set of its own, so the "?" is refused although kind 0 would allow it.
    EXPECT_EQ(RtcServiceIsLegalString("ab?", 10, 9), 0U);
    EXPECT_TRUE(log.Contains("i:2, str:?"));
}

TEST(LegalSpecialCharTest, SetsHave18And26Members)
{
    int basic = 0;
    int extended = 0;
    // Starts at 1 because the terminator is checked separately below. Each call returns 1 or 0, so
    // the sums are the sizes of the sets: 18 basic characters and 8 more in the extended set.
    // Codes above 127 are included and add nothing.
    for (int c = 1; c < 256; ++c) {
        basic += (int)RtcServiceIsLegalSpecialChar((char)c, 0);
        extended += (int)RtcServiceIsLegalSpecialChar((char)c, 1);
        EXPECT_EQ(RtcServiceIsLegalSpecialChar((char)c, 7), 0U);
    }
    EXPECT_EQ(basic, 18);
    EXPECT_EQ(extended, 26);
    EXPECT_EQ(RtcServiceIsLegalSpecialChar('\0', 0), 0U);
}

}  // namespace
