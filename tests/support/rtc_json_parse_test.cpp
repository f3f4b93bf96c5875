/*
 * Feeds JSON texts to RtcJsonParse and RtcJsonParseWithLength and checks what comes back, mostly
 * by printing the tree compactly and comparing one string. ParseExact repeats many of the texts
 * from a heap buffer without a terminator, so both ways into the parser see the same input. A
 * JsonTree holds each result, and the nodes that the getters return are borrowed from it, so the
 * tree has to outlive them. Tests that look at log lines create their LogCapture before the parse
 * that should write them.
 */
#include "support/rtc_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/alloc_failure.h"
#include "common/case_name.h"
#include "common/json_tree.h"
#include "common/log_capture.h"
#include "support/rtc_log.h"

using dodada_test::JsonTree;
using dodada_test::PrintJson;

namespace {

// A signalling message of the kind the parser sees from the server.
const char kJoinReply[] =
    "{\"type\":\"JOIN_ROOM_RESP\",\"requestId\":\"a1b2c3d4e5f611111\",\"code\":0,"
    "\"roomId\":\"Room_42\",\"sessionId\":4294967296,\"ts\":-17,"
    "\"config\":{\"holdTime\":30000,\"audio\":true,\"video\":false,\"ratio\":0.750,\"extra\":null},"
    "\"users\":[{\"userId\":\"u\\\"1\\\\\",\"role\":1,\"streams\":[1,2,3]},"
    "{\"userId\":\"caf\xc3\xa9\\n\",\"role\":2,\"streams\":[]}],\"empty\":{}}";

// Parses text through a heap buffer of exactly length bytes, without a
// terminator, so the sanitizer reports any read past the end.
JsonTree ParseExact(const char *text, size_t length)
{
    // An empty text still gets a one-byte buffer and memcpy then copies nothing, so the parser is
    // given a zero length and not a null pointer.
    std::unique_ptr<char[]> copy(new char[length == 0 ? 1 : length]);
    std::memcpy(copy.get(), text, length);
    return JsonTree(RtcJsonParseWithLength(copy.get(), length));
}

// The name becomes part of the googletest case name, so it must be unique in the table and hold
// only letters, digits or underscores.
struct ParseCase {
    const char *name;
    const char *text;
    const char *printed;  // compact print of the result; null when the parse fails
};

class JsonParseCases : public ::testing::TestWithParam<ParseCase> {};

// The compact print covers structure, order, keys and values at once, but not the node type: an
// int and a long long of the same value print alike. JsonNumberCases checks the type for that
// reason.
TEST_P(JsonParseCases, ParsesOrRefusesAsTheSubsetSays)
{
    const ParseCase &c = GetParam();
    JsonTree tree(RtcJsonParse(c.text));
    if (c.printed == nullptr) {
        EXPECT_EQ(tree, nullptr);
        // The same text without a terminator behaves the same.
        EXPECT_EQ(ParseExact(c.text, std::strlen(c.text)), nullptr);
        return;
    }
    ASSERT_NE(tree, nullptr);
    // PrintJson gives an optional string, so a print that fails compares unequal to the expected
    // text.
    EXPECT_EQ(PrintJson(tree.get()), c.printed);
    JsonTree exact = ParseExact(c.text, std::strlen(c.text));
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(PrintJson(exact.get()), c.printed);
}

// Several results depend on where the value stands. At the top level whatever follows a complete
// value is ignored, so "0123" gives 0 and "-12.5" gives -12. Inside a container the next byte must
// be a comma or the closing bracket, so the same leftovers make the whole parse fail. In "[1.2.3]"
// the run "1.2.3" is consumed as one number of value 1.2, which leaves the bracket next and prints
// as 1.200.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonParseCases,
    ::testing::Values(
        ParseCase{"ArrayOfInts", "[1,2]", "[1,2]"},
        ParseCase{"TrailingCommaInArray", "[1,]", nullptr},
        ParseCase{"EmptyArray", "[]", "[]"},
        ParseCase{"EmptyObjectAfterWhitespace", " \t\n\r {}", "{}"},
        ParseCase{"WhitespaceEverywhere", "{ \"a\" :\t[ 1 , 2 ]\n, \"b\" : { } }", "{\"a\":[1,2],\"b\":{}}"},
        ParseCase{"ControlBytesAreWhitespace", "\x01[\x1f" "1\x02]", "[1]"},
        ParseCase{"Float", "12.5", "12.500"},
        ParseCase{"FloatWithPointLast", "[12.]", "[12.000]"},
        ParseCase{"FloatRunOfPointsTakenWhole", "[1.2.3]", "[1.200]"},
        ParseCase{"NegativeFloatMemberFails", "{\"a\":-12.5}", nullptr},
        ParseCase{"NegativeFloatAtTopIsAnInt", "-12.5", "-12"},
        ParseCase{"ExponentMemberFails", "{\"a\":1e3}", nullptr},
        ParseCase{"FloatExponentMemberFails", "{\"a\":1.5e3}", nullptr},
        ParseCase{"UpperExponentInArrayFails", "[1E3]", nullptr},
        ParseCase{"FloatBeyondFloatRangeFails", "[1000000000000000000000000000000000000000000.5]", nullptr},
        ParseCase{"TinyFloatReadsAsZero",
                  "[0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "0000000000000000000000000000000000000000000000000000000000000000000000000000001]",
                  "[0.000]"},
        ParseCase{"LeadingZeroTakenAlone", "0123", "0"},
        ParseCase{"LeadingZeroInArrayFails", "[0123]", nullptr},
        ParseCase{"MinusZero", "-0", "0"},
        ParseCase{"TextAfterValueIgnored", "[1] trailing words", "[1]"},
        ParseCase{"NullPrefix", "nullx", "null"},
        ParseCase{"NullPrefixInArrayFails", "[nullx]", nullptr},
        ParseCase{"Words", "[true,false,null]", "[true,false,null]"},
        ParseCase{"ShortWordFails", "tru", nullptr},
        ParseCase{"ShortNullFails", "[nul]", nullptr},
        ParseCase{"UnicodeEscapeStaysText", "\"\\u0041\"", "\"u0041\""},
        ParseCase{"UnterminatedStringAtTop", "\"abc", "\"abc\""},
        ParseCase{"TrailingBackslashEndsString", "\"ab\\", "\"ab\""},
        ParseCase{"UnterminatedStringMemberFails", "{\"a\":\"b", nullptr},
        ParseCase{"UnquotedKeyFails", "{a:1}", nullptr},
        ParseCase{"MissingColonFails", "{\"a\" 1}", nullptr},
        ParseCase{"MissingCloseFails", "{\"a\":1", nullptr},
        ParseCase{"TrailingCommaInObjectFails", "{\"a\":1,}", nullptr},
        ParseCase{"DuplicateKeysKeptInOrder", "{\"k\":1,\"K\":2,\"k\":3}", "{\"k\":1,\"K\":2,\"k\":3}"},
        ParseCase{"EmptyText", "", nullptr},
        ParseCase{"OnlyWhitespace", " \n\t", nullptr},
        ParseCase{"UnknownStart", "@", nullptr},
        ParseCase{"PlusSignFails", "[+1]", nullptr}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// The type is listed beside the value because the same getter reads both integer types, so the
// value alone would not tell which one the parser chose.
struct NumberCase {
    const char *text;
    int32_t type;
    int64_t value;
};

class JsonNumberCases : public ::testing::TestWithParam<NumberCase> {};

// The choice goes by magnitude, not by what fits: up to 2147483647 either side of zero is
// RTC_JSON_NUMBER, so -2147483648 becomes RTC_JSON_LLONG although an int32_t could hold it.
TEST_P(JsonNumberCases, IntegersPickTheirWidthByMagnitude)
{
    const NumberCase &c = GetParam();
    JsonTree tree(RtcJsonParse(c.text));
    ASSERT_NE(tree, nullptr) << c.text;
    EXPECT_EQ(tree->type, c.type) << c.text;
    int64_t value = 0;
    ASSERT_EQ(RtcJsonGetLLongValue(tree.get(), &value), 1);
    EXPECT_EQ(value, c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonNumberCases,
    ::testing::Values(NumberCase{"-1", RTC_JSON_NUMBER, -1}, NumberCase{"0", RTC_JSON_NUMBER, 0},
                      NumberCase{"2147483647", RTC_JSON_NUMBER, 2147483647},
                      NumberCase{"-2147483647", RTC_JSON_NUMBER, -2147483647},
                      NumberCase{"2147483648", RTC_JSON_LLONG, 2147483648LL},
                      NumberCase{"-2147483648", RTC_JSON_LLONG, -2147483648LL},
                      NumberCase{"4294967296", RTC_JSON_LLONG, 4294967296LL},
                      NumberCase{"9223372036854775807", RTC_JSON_LLONG, INT64_MAX},
                      NumberCase{"-9223372036854775808", RTC_JSON_LLONG, INT64_MIN}),
    [](const ::testing::TestParamInfo<NumberCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // The raw texts cannot serve as case names, since googletest does not accept the minus
        // sign in "-1".
        return dodada_test::CaseName(c.text);
    });

TEST(JsonParse, NumbersBeyondSixtyFourBitsAreRefused)
{
    // The first two texts lie one beyond INT64_MAX and INT64_MIN. The other two put the number in
    // an array and in a member, where its refusal has to fail the whole parse.
    for (const char *text : {"9223372036854775808", "-9223372036854775809", "[99999999999999999999]",
                             "{\"a\":123456789012345678901234567890}"}) {
        // A new capture for each text makes sure the message was written for this text and not for
        // an earlier one.
        dodada_test::LogCapture capture;
        EXPECT_EQ(JsonTree(RtcJsonParse(text)), nullptr) << text;
        EXPECT_TRUE(capture.Contains("number out of range")) << text;
    }
}

// The comparisons are exact on purpose. 12.5 has an exact binary form, but 0.001 has none, so it
// matches only if the parser arrives at the same float as the literal 0.001f.
TEST(JsonParse, FloatNodeHoldsTheNarrowedValue)
{
    JsonTree tree(RtcJsonParse("{\"ratio\":12.5,\"tiny\":0.001}"));
    ASSERT_NE(tree, nullptr);
    const RtcJson *ratio = RtcJsonGetObjectItem(tree.get(), "ratio");
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->type, RTC_JSON_FLOAT);
    EXPECT_EQ(ratio->valueFloat, 12.5f);
    EXPECT_EQ(RtcJsonGetObjectItem(tree.get(), "tiny")->valueFloat, 0.001f);
}

TEST(JsonParse, StringEscapesAreTranslatedAndOtherBytesKept)
{
    JsonTree tree(RtcJsonParse("[\"q\\\"b\\\\s\\/\\b\\f\\n\\r\\t\\x\\u0041\", \"c\x01t\x7f\xc3\xa9\"]"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(RtcJsonGetArraySize(tree.get()), 2);
    EXPECT_STREQ(RtcJsonGetArrayItem(tree.get(), 0)->valueString, "q\"b\\s/\b\f\n\r\txu0041");
    EXPECT_STREQ(RtcJsonGetArrayItem(tree.get(), 1)->valueString, "c\x01t\x7f\xc3\xa9");
}

TEST(JsonParse, MemberKeysKeepTheirCaseAndNodesTheirTypes)
{
    JsonTree tree(RtcJsonParse(kJoinReply));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->type, RTC_JSON_OBJECT);
    const RtcJson *room = RtcJsonGetObjectItem(tree.get(), "roomId");
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->key, "roomId");
    EXPECT_STREQ(room->valueString, "Room_42");
    EXPECT_EQ(RtcJsonGetObjectItem(tree.get(), "sessionId")->type, RTC_JSON_LLONG);
    // 4294967296 is 2 to the power 32, too large for the int node, so the value has to be read
    // from valueLong.
    EXPECT_EQ(RtcJsonGetObjectItem(tree.get(), "sessionId")->valueLong, 4294967296LL);
    EXPECT_EQ(RtcJsonGetNumberValue(tree.get(), "ts"), -17);
    const RtcJson *config = RtcJsonGetObjectItem(tree.get(), "config");
    EXPECT_EQ(RtcJsonGetBoolValue(config, "audio"), 1);
    EXPECT_EQ(RtcJsonGetBoolValue(config, "video"), 0);
    EXPECT_EQ(RtcJsonGetObjectItem(config, "extra")->type, RTC_JSON_NULL);
    const RtcJson *users = RtcJsonGetObjectItem(tree.get(), "users");
    // The size is asserted because the lines below use elements 0 and 1 without checking them for
    // null.
    ASSERT_EQ(RtcJsonGetArraySize(users), 2);
    EXPECT_STREQ(RtcJsonGetStringValue(RtcJsonGetArrayItem(users, 0), "userId"), "u\"1\\");
    EXPECT_STREQ(RtcJsonGetStringValue(RtcJsonGetArrayItem(users, 1), "userId"), "caf\xc3\xa9\n");
    EXPECT_EQ(RtcJsonGetArraySize(RtcJsonGetObjectItem(RtcJsonGetArrayItem(users, 0), "streams")), 3);
    // Siblings are linked both ways.
    const RtcJson *second = RtcJsonGetArrayItem(users, 1);
    EXPECT_EQ(second->prev, RtcJsonGetArrayItem(users, 0));
    EXPECT_EQ(second->next, nullptr);
}

TEST(JsonParse, RefusalsAreLoggedUnderTheStepThatFailed)
{
    dodada_test::LogCapture capture;
    EXPECT_EQ(RtcJsonParse(nullptr), nullptr);
    EXPECT_EQ(RtcJsonParseWithLength(nullptr, 4), nullptr);
    EXPECT_EQ(JsonTree(RtcJsonParse("{a:1}")), nullptr);
    const auto records = capture.Records();
    // Three refusals give exactly three records: the step that finds the error logs it, and its
    // callers add no line of their own. For {a:1} that step is the reading of the key, which does
    // not start with a quote.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].func, "RtcJsonParse");
    EXPECT_EQ(records[0].text, "param error!");
    EXPECT_EQ(records[1].func, "RtcJsonParseWithLength");
    EXPECT_EQ(records[1].text, "param error!");
    EXPECT_EQ(records[2].func, "RtcJsonParseString");
    EXPECT_EQ(records[2].text, "is not string");
    EXPECT_EQ(records[2].level, RTC_LOG_ERROR);
}

// Nested("[", "]", 2) gives "[[1]]". The number in the middle adds no level, so levels is the
// container depth when open holds one bracket and half of it when open holds two.
std::string Nested(const char *open, const char *close, size_t levels)
{
    std::string text;
    for (size_t i = 0; i < levels; ++i) {
        text += open;
    }
    text += "1";
    for (size_t i = 0; i < levels; ++i) {
        text += close;
    }
    return text;
}

TEST(JsonParse, NestingIsLimitedToTheMaximumDepth)
{
    const size_t max = RTC_JSON_MAX_PARSE_DEPTH;
    EXPECT_NE(JsonTree(RtcJsonParse(Nested("[", "]", max).c_str())), nullptr);
    EXPECT_NE(JsonTree(RtcJsonParse(Nested("{\"k\":", "}", max).c_str())), nullptr);
    // Arrays and objects count together.
    EXPECT_NE(JsonTree(RtcJsonParse(Nested("{\"k\":[", "]}", max / 2).c_str())), nullptr);

    dodada_test::LogCapture capture;
    EXPECT_EQ(JsonTree(RtcJsonParse(Nested("[", "]", max + 1).c_str())), nullptr);
    EXPECT_EQ(JsonTree(RtcJsonParse(Nested("{\"k\":", "}", max + 1).c_str())), nullptr);
    // Each repetition opens an object and an array. With the limit of 64 that the message names,
    // 32 repetitions just fit, and 33 make 66 levels and fail.
    EXPECT_EQ(JsonTree(RtcJsonParse(Nested("{\"k\":[", "]}", max / 2 + 1).c_str())), nullptr);
    EXPECT_TRUE(capture.Contains("nesting deeper than 64 levels"));
}

TEST(JsonParse, HostileDepthFailsWithoutExhaustingTheStack)
{
    // Neither text is ever closed, so a null result would be right even without a depth limit.
    // What counts is that the parse returns at all: descending a million levels could use up the
    // stack.
    const std::string brackets(1000000, '[');
    EXPECT_EQ(JsonTree(RtcJsonParse(brackets.c_str())), nullptr);
    std::string members;
    for (int i = 0; i < 200000; ++i) {
        members += "{\"a\":";
    }
    EXPECT_EQ(JsonTree(RtcJsonParse(members.c_str())), nullptr);
}

TEST(JsonParse, TextLengthIsLimited)
{
    // Blanks fill all but the last permitted byte, so the 7 is found only if the parser accepts
    // the full length and reads its final byte.
    std::string longest(RTC_JSON_MAX_TEXT_LEN - 1, ' ');
    longest += '7';
    JsonTree tree(RtcJsonParse(longest.c_str()));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->valueInt, 7);

    dodada_test::LogCapture capture;
    // One more blank brings the text to RTC_JSON_MAX_TEXT_LEN + 1 bytes, the shortest length that
    // must be refused.
    const std::string tooLong = " " + longest;
    EXPECT_EQ(JsonTree(RtcJsonParse(tooLong.c_str())), nullptr);
    EXPECT_EQ(JsonTree(RtcJsonParseWithLength(tooLong.c_str(), tooLong.size())), nullptr);
    EXPECT_TRUE(capture.Contains("text longer than"));
    // A terminator within the limit ends the text, whatever length is given.
    EXPECT_NE(JsonTree(RtcJsonParseWithLength("[1]", SIZE_MAX)), nullptr);
}

TEST(JsonParse, ExplicitLengthIsHonoured)
{
    const char text[] = "[1,2]xyz";
    EXPECT_EQ(JsonTree(RtcJsonParseWithLength(text, 3)), nullptr);    // "[1,"
    EXPECT_NE(JsonTree(RtcJsonParseWithLength(text, 5)), nullptr);    // "[1,2]"
    // Zero means an empty text, not "measure it yourself": valid JSON lies at the pointer, yet
    // nothing may be parsed.
    EXPECT_EQ(JsonTree(RtcJsonParseWithLength(text, 0)), nullptr);
    // A zero byte inside the range ends the text.
    const char withZero[] = "[1]\0garbage";
    // sizeof counts the bytes after the embedded zero and the literal's own terminator, so the
    // given length runs well past the end of the JSON. The temporary tree lives until the full
    // expression ends, which keeps the pointer from get() valid during the print.
    EXPECT_EQ(PrintJson(JsonTree(RtcJsonParseWithLength(withZero, sizeof(withZero))).get()), "[1]");
    // The literal is split because \02 would be read as a single octal escape. The text ends after
    // "[1,", so the array stays open although its closing bracket lies within the given length.
    const char cutAtZero[] = "[1,\0" "2]";
    EXPECT_EQ(JsonTree(RtcJsonParseWithLength(cutAtZero, sizeof(cutAtZero))), nullptr);

    // Texts that end inside a word, a string, an escape or a number are never
    // read past their last byte. A cut word or an open container fails; a
    // string or a number ends where the text ends.
    struct Cut {
        const char *text;
        const char *printed;  // null: no tree
    };
    // A lone minus counts as a number without digits and gives 0, and a quote followed by a
    // backslash gives the empty string. "[1.5" fails because of the open array, not the number.
    for (const Cut &cut : {Cut{"nul", nullptr}, Cut{"tru", nullptr}, Cut{"fals", nullptr}, Cut{"\"abc", "\"abc\""},
                           Cut{"\"ab\\", "\"ab\""}, Cut{"\"\\", "\"\""}, Cut{"12.", "12.000"}, Cut{"-", "0"},
                           Cut{"[1.5", nullptr}, Cut{"{\"a\"", nullptr}}) {
        JsonTree tree = ParseExact(cut.text, std::strlen(cut.text));
        if (cut.printed == nullptr) {
            EXPECT_EQ(tree, nullptr) << cut.text;
        } else {
            ASSERT_NE(tree, nullptr) << cut.text;
            EXPECT_EQ(PrintJson(tree.get()), cut.printed) << cut.text;
        }
    }
}

TEST(JsonParse, EveryPrefixOfARealMessageFailsCleanly)
{
    JsonTree source(RtcJsonParse(kJoinReply));
    ASSERT_NE(source, nullptr);
    const std::optional<std::string> formatted = PrintJson(source.get(), true);
    ASSERT_TRUE(formatted.has_value());
    // This works only because the message is an object: each proper prefix lacks the final brace.
    // With a string or number at the top level, a prefix could be a complete value.
    for (const std::string &text : {std::string(kJoinReply), *formatted}) {
        for (size_t length = 0; length < text.size(); ++length) {
            EXPECT_EQ(ParseExact(text.data(), length), nullptr) << "prefix of " << length << " bytes";
            const std::string prefix(text, 0, length);
            EXPECT_EQ(JsonTree(RtcJsonParse(prefix.c_str())), nullptr) << "prefix of " << length << " bytes";
        }
        JsonTree whole = ParseExact(text.data(), text.size());
        ASSERT_NE(whole, nullptr);
        // The formatted text must also print back as kJoinReply, so that literal has to stay in
        // the printer's own compact form, for example 0.750 with three decimals.
        EXPECT_EQ(PrintJson(whole.get()), std::string(kJoinReply));
    }
}

// Whichever allocation of a parse fails, the parse returns nothing: no
// partial tree reaches the caller and nothing it made is left behind (the
// leak checker sees every node). Every allocation of the parse is failed in
// turn, until a parse needs no more than those before.
TEST(JsonParse, OutOfMemoryAtAnyStepReturnsNothing)
{
    JsonTree reference(RtcJsonParse(kJoinReply));
    ASSERT_NE(reference, nullptr);
    const std::optional<std::string> expected = PrintJson(reference.get());
    uint32_t failedSteps = 0;
    // The upper bound only stops a parse that would keep failing; the normal way out is the break
    // below.
    for (uint32_t step = 1; step < 10000; ++step) {
        dodada_test::AllocFailure::Plan plan;
        plan.from = step;
        // A single allocation fails and later ones succeed again, so the parser's cleanup runs
        // with a working allocator and a missed error check could go on to build a damaged tree.
        plan.count = 1;
        plan.thisThreadOnly = true;
        auto failure = std::make_unique<dodada_test::AllocFailure>(plan);
        JsonTree tree(RtcJsonParse(kJoinReply));
        const uint32_t failed = failure->Failed();
        // Injection has to end before the checks, since printing and googletest allocate too. The
        // count is read first because reset destroys the object that holds it.
        failure.reset();
        // No failure means this step lies beyond the last allocation of the parse, so the result
        // must be complete and all earlier steps have been covered.
        if (failed == 0) {
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(PrintJson(tree.get()), expected);
            break;
        }
        EXPECT_EQ(tree, nullptr) << "allocation " << step << " failed";
        ++failedSteps;
    }
    // The message has about fifty nodes, each with a key or a text.
    EXPECT_GT(failedSteps, 50U);
}

}  // namespace
