/*
 * Compares the printer's output with fixed texts in its two forms, compact and indented with tabs,
 * the latter chosen by passing true to PrintJson. The trees come from the create functions or from
 * the parser, and the round-trip cases send printed text through the parser again to show that
 * nothing changes. A print that fails appears as an empty optional, which differs from an empty
 * text.
 */
#include "support/rtc_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/json_tree.h"
#include "common/log_capture.h"

using dodada_test::JsonTree;
using dodada_test::PrintJson;

namespace {

// {"a":1,"b":[1,2]} built node by node.
JsonTree ExampleObject()
{
    JsonTree object(RtcJsonCreateObject());
    RtcJsonAddItemToObject(object.get(), "a", RtcJsonCreateNumber(1));
    // The array stays a raw pointer because adding it to the object hands it over; only the root
    // belongs in a JsonTree.
    RtcJson *array = RtcJsonCreateArray();
    RtcJsonAddItemToArray(array, RtcJsonCreateNumber(1));
    RtcJsonAddItemToArray(array, RtcJsonCreateNumber(2));
    RtcJsonAddItemToObject(object.get(), "b", array);
    return object;
}

TEST(JsonPrint, ObjectWithArrayInBothForms)
{
    JsonTree object = ExampleObject();
    EXPECT_EQ(PrintJson(object.get()), "{\"a\":1,\"b\":[1,2]}");
    // The formatted form puts each member on its own line and a tab after the colon, while array
    // elements share a line, separated by a comma and a space.
    EXPECT_EQ(PrintJson(object.get(), true), "{\n\t\"a\":\t1,\n\t\"b\":\t[1, 2]\n}");
}

TEST(JsonPrint, FormattedLayoutOfNestedContainers)
{
    JsonTree tree(RtcJsonParse("{\"a\":{\"b\":[1,{\"c\":true}],\"e\":{}},\"f\":[]}"));
    ASSERT_NE(tree, nullptr);
    // An array deepens the indentation although it breaks no line itself. The root's members stand
    // at one tab and those of "a" at two; the array in "b" takes the third level, so "c" gets four
    // tabs and its closing brace three.
    EXPECT_EQ(PrintJson(tree.get(), true),
              "{\n"
              "\t\"a\":\t{\n"
              "\t\t\"b\":\t[1, {\n"
              "\t\t\t\t\"c\":\ttrue\n"
              "\t\t\t}],\n"
              "\t\t\"e\":\t{\n"
              "\t\t}\n"
              "\t},\n"
              "\t\"f\":\t[]\n"
              "}");
}

TEST(JsonPrint, SingleMemberAndEmptyObjects)
{
    JsonTree one(RtcJsonParse("{\"a\":true}"));
    EXPECT_EQ(PrintJson(one.get(), true), "{\n\t\"a\":\ttrue\n}");
    JsonTree empty(RtcJsonCreateObject());
    // An empty object keeps its line break in the formatted form, whereas an empty array stays on
    // one line.
    EXPECT_EQ(PrintJson(empty.get(), true), "{\n}");
    EXPECT_EQ(PrintJson(empty.get()), "{}");
    JsonTree emptyArray(RtcJsonCreateArray());
    EXPECT_EQ(PrintJson(emptyArray.get(), true), "[]");
}

// make is a plain function pointer, so the lambdas in the table cannot capture anything. Each node
// is built when its test runs, not when the table is set up.
struct ValueCase {
    const char *name;
    JsonTree (*make)();
    const char *printed;  // the same in both forms
};

class JsonPrintValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(JsonPrintValues, PrintsTheFixedFormat)
{
    JsonTree node = GetParam().make();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(PrintJson(node.get()), GetParam().printed);
    EXPECT_EQ(PrintJson(node.get(), true), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, JsonPrintValues,
    ::testing::Values(
        ValueCase{"FloatTwo", [] { return JsonTree(RtcJsonCreateFloatNumber(2.0f)); }, "2.000"},
        ValueCase{"FloatOneAndHalf", [] { return JsonTree(RtcJsonCreateFloatNumber(1.5f)); }, "1.500"},
        ValueCase{"FloatNegative", [] { return JsonTree(RtcJsonCreateFloatNumber(-0.25f)); }, "-0.250"},
        ValueCase{"FloatRounded", [] { return JsonTree(RtcJsonCreateFloatNumber(0.0005f)); }, "0.001"},
        ValueCase{"IntSeven", [] { return JsonTree(RtcJsonCreateNumber(7)); }, "7"},
        ValueCase{"IntMin", [] { return JsonTree(RtcJsonCreateNumber(INT32_MIN)); }, "-2147483648"},
        ValueCase{"LLongMin", [] { return JsonTree(RtcJsonCreateLLongNumber(INT64_MIN)); }, "-9223372036854775808"},
        ValueCase{"LLongSmall", [] { return JsonTree(RtcJsonCreateLLongNumber(5)); }, "5"},
        ValueCase{"True", [] { return JsonTree(RtcJsonCreateBool(9)); }, "true"},
        ValueCase{"False", [] { return JsonTree(RtcJsonCreateBool(0)); }, "false"},
        ValueCase{"Null", [] { return JsonTree(RtcJsonParse("null")); }, "null"},
        ValueCase{"LineFeedAndControlByte", [] { return JsonTree(RtcJsonCreateString("\n\x01")); },
                  "\"\\n\\u0001\""},
        ValueCase{"NamedEscapes", [] { return JsonTree(RtcJsonCreateString("\"\\/\b\f\r\t")); },
                  "\"\\\"\\\\/\\b\\f\\r\\t\""},
        ValueCase{"OtherControlBytes", [] { return JsonTree(RtcJsonCreateString("a\x1f\x0b" "b")); },
                  "\"a\\u001f\\u000bb\""},
        ValueCase{"HighBytesUnchanged", [] { return JsonTree(RtcJsonCreateString("caf\xc3\xa9\x7f")); },
                  "\"caf\xc3\xa9\x7f\""},
        ValueCase{"EmptyString", [] { return JsonTree(RtcJsonCreateString("")); }, "\"\""}),
    [](const ::testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.name); });

TEST(JsonPrint, StringWithoutValuePrintsAsNothing)
{
    JsonTree object(RtcJsonCreateObject());
    // This node has the string type but was never given a text. It prints as nothing after the
    // colon, unlike a node made from "", which prints as a pair of quotes.
    RtcJson *blank = RtcJsonAllocItem();
    ASSERT_NE(blank, nullptr);
    blank->type = RTC_JSON_STRING;
    RtcJsonAddItemToObject(object.get(), "a", blank);
    EXPECT_EQ(PrintJson(object.get()), "{\"a\":}");
}

TEST(JsonPrint, FailuresGiveNullAndNothingPartial)
{
    dodada_test::LogCapture capture;
    EXPECT_EQ(RtcJsonPrint(nullptr), nullptr);
    EXPECT_EQ(RtcJsonPrintUnformatted(nullptr), nullptr);
    EXPECT_TRUE(capture.Contains("param error!"));

    // A node of an unknown type anywhere fails the whole print.
    JsonTree object = ExampleObject();
    // The bad node sits inside the array of "b", so its failure has to travel up through the array
    // and the object before the caller gets it.
    RtcJson *bad = RtcJsonAllocItem();
    bad->type = 9;
    RtcJsonAddItemToArray(RtcJsonGetObjectItem(object.get(), "b"), bad);
    EXPECT_EQ(PrintJson(object.get()), std::nullopt);
    EXPECT_EQ(PrintJson(object.get(), true), std::nullopt);

    // A float whose "%.3f" text is longer than 31 characters cannot be printed.
    JsonTree huge(RtcJsonCreateFloatNumber(1e30f));
    // 1e30f has 31 digits before the point, and the point with three decimals makes 35 characters.
    // 1e20f needs 21 + 4 = 25 and fits; its odd digits are those of the float nearest to 1e20.
    EXPECT_EQ(PrintJson(huge.get()), std::nullopt);
    JsonTree large(RtcJsonCreateFloatNumber(1e20f));
    EXPECT_EQ(PrintJson(large.get()), "100000002004087734272.000");
}

TEST(JsonPrint, PrintsOnlyTheNodeNotItsSiblings)
{
    JsonTree array(RtcJsonParse("[{\"x\":1},{\"y\":2}]"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(PrintJson(array->child), "{\"x\":1}");
    // Indentation counts from the printed node, so the member gets one tab although the object
    // lies inside an array.
    EXPECT_EQ(PrintJson(array->child->next, true), "{\n\t\"y\":\t2\n}");
}

// compact must be spelled exactly as the printer writes it, without spaces and with three decimals
// on floats, because it is both the input and the expected output.
struct RoundTripCase {
    const char *name;
    const char *compact;
};

class JsonRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(JsonRoundTrip, BothFormsParseBackToTheSameText)
{
    const char *compact = GetParam().compact;
    JsonTree tree(RtcJsonParse(compact));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(PrintJson(tree.get()), compact);
    const std::optional<std::string> formatted = PrintJson(tree.get(), true);
    ASSERT_TRUE(formatted.has_value());
    JsonTree again(RtcJsonParse(formatted->c_str()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PrintJson(again.get()), compact);
    // Printing the reparsed tree in the formatted form again shows that the layout is stable and
    // that the added tabs and line breaks left no trace in the tree.
    EXPECT_EQ(PrintJson(again.get(), true), *formatted);
}

// The numbers 2147483648 and 4294967296 need the long long node, and 3.000 must stay a float,
// since as an int it would print as 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonRoundTrip,
    ::testing::Values(
        RoundTripCase{"Example", "{\"a\":1,\"b\":[1,2]}"},
        RoundTripCase{"Signalling",
                      "{\"cmd\":\"PUBLISH\",\"requestId\":\"x11112\",\"sessionId\":4294967296,"
                      "\"streams\":[{\"ssrc\":2147483648,\"mid\":\"0\",\"bitrate\":1.250,\"on\":true}],"
                      "\"extra\":null,\"list\":[[],{},[-1,0]],\"text\":\"a\\\"b\\\\c\\n\\t\"}"},
        RoundTripCase{"NestedEmpty", "{\"a\":{\"b\":{}},\"c\":[{}]}"},
        RoundTripCase{"ArrayAtTop", "[1,\"two\",3.000,false]"}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

}  // namespace
