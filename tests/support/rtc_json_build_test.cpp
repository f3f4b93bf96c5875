/*
 * Builds JSON trees node by node, by parsing and with the struct builders, then reads them back
 * through lookups, typed getters and printed text. Children hang off the child pointer of their
 * parent and are chained by next and prev, and several tests follow these links directly.
 * Ownership runs through the tests: a JsonTree holds a root, a node that was added belongs to its
 * new parent, and a refused add leaves the node with the caller. The struct builders differ and
 * take over what they are given, even if they cannot use it. Misuse is checked through the
 * returned default and the captured log.
 */
#include "support/rtc_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/json_tree.h"
#include "common/log_capture.h"
#include "support/kavo_mem.h"

using dodada_test::JsonTree;
using dodada_test::PrintJson;

namespace {

TEST(JsonCreate, CreatorsMakeParentlessNodesOfTheirType)
{
    JsonTree number(RtcJsonCreateNumber(-3));
    EXPECT_EQ(number->type, RTC_JSON_NUMBER);
    EXPECT_EQ(number->valueInt, -3);
    // INT64_MAX does not fit valueInt, so this shows that the wide number is kept in valueLong
    // without being cut.
    JsonTree llong(RtcJsonCreateLLongNumber(INT64_MAX));
    EXPECT_EQ(llong->type, RTC_JSON_LLONG);
    EXPECT_EQ(llong->valueLong, INT64_MAX);
    JsonTree real(RtcJsonCreateFloatNumber(0.5f));
    EXPECT_EQ(real->type, RTC_JSON_FLOAT);
    // 0.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(real->valueFloat, 0.5f);
    // A pointer is stored as a 64-bit number holding its address; the node does not refer to the
    // object in any other way.
    int anchor = 0;
    JsonTree pointer(RtcJsonCreatePointer(&anchor));
    EXPECT_EQ(pointer->type, RTC_JSON_LLONG);
    EXPECT_EQ(pointer->valueLong, static_cast<int64_t>(reinterpret_cast<intptr_t>(&anchor)));
    // Any non-zero argument counts as true and is stored as 1, so -1 does not survive as a value.
    JsonTree yes(RtcJsonCreateBool(-1));
    EXPECT_EQ(yes->type, RTC_JSON_TRUE);
    EXPECT_EQ(yes->valueInt, 1);
    JsonTree no(RtcJsonCreateBool(0));
    EXPECT_EQ(no->type, RTC_JSON_FALSE);
    EXPECT_EQ(no->valueInt, 0);
    const char text[] = "copied";
    JsonTree str(RtcJsonCreateString(text));
    EXPECT_EQ(str->type, RTC_JSON_STRING);
    EXPECT_STREQ(str->valueString, "copied");
    // A different address proves that the text was copied, so the caller's buffer may go away
    // while the node lives on.
    EXPECT_NE(str->valueString, text);
    for (const RtcJson *node : {number.get(), llong.get(), str.get()}) {
        EXPECT_EQ(node->next, nullptr);
        EXPECT_EQ(node->prev, nullptr);
        EXPECT_EQ(node->key, nullptr);
    }
    EXPECT_EQ(JsonTree(RtcJsonCreateArray())->type, RTC_JSON_ARRAY);
    EXPECT_EQ(JsonTree(RtcJsonCreateObject())->type, RTC_JSON_OBJECT);

    dodada_test::LogCapture capture;
    EXPECT_EQ(RtcJsonCreateString(nullptr), nullptr);
    EXPECT_TRUE(capture.Contains("param error!"));
}

TEST(JsonCombine, AddingAppendsInOrderAndKeepsDuplicateKeys)
{
    JsonTree object(RtcJsonCreateObject());
    RtcJsonAddItemToObject(object.get(), "id", RtcJsonCreateNumber(1));
    RtcJson *item = RtcJsonCreateNumber(2);
    // The key is heap text that belongs to the node. Adding under a new name has to release "old",
    // or it would leak.
    item->key = RtcJsonStrDup("old");
    RtcJsonAddItemToObject(object.get(), "ID", item);  // replaces the earlier key
    RtcJsonAddItemToObject(object.get(), "s", RtcJsonCreateString("v"));
    EXPECT_EQ(PrintJson(object.get()), "{\"id\":1,\"ID\":2,\"s\":\"v\"}");
    // "Id" matches both "id" and "ID", as case is ignored; the earlier member gives 1.
    EXPECT_EQ(RtcJsonGetNumberValue(object.get(), "Id"), 1);  // the first match wins

    JsonTree array(RtcJsonCreateArray());
    // Adding to an array leaves an existing key in place, and the printed array simply does not
    // show it. The check on keyed further down works because the node itself is linked in, not a
    // copy.
    RtcJson *keyed = RtcJsonCreateNumber(5);
    keyed->key = RtcJsonStrDup("kept");
    RtcJsonAddItemToArray(array.get(), keyed);
    RtcJsonAddItemToArray(array.get(), nullptr);  // not added
    RtcJsonAddItemToArray(array.get(), RtcJsonCreateNumber(6));
    EXPECT_EQ(PrintJson(array.get()), "[5,6]");
    EXPECT_STREQ(keyed->key, "kept");
    // The null between the two adds must not disturb the chain: the second element still points
    // back to the first.
    EXPECT_EQ(array->child->next->prev, array->child);
}

TEST(JsonCombine, RefusedAddsChangeNothing)
{
    dodada_test::LogCapture capture;
    JsonTree object(RtcJsonCreateObject());
    // Stays with this JsonTree during all the refused adds. If one of them released or linked the
    // node, it would be freed twice at the end of the test.
    JsonTree loose(RtcJsonCreateNumber(1));
    RtcJsonAddItemToArray(nullptr, loose.get());
    RtcJsonAddItemToObject(nullptr, "a", loose.get());
    RtcJsonAddItemToObject(object.get(), nullptr, loose.get());
    RtcJsonAddItemToObject(object.get(), "a", nullptr);
    EXPECT_EQ(object->child, nullptr);
    EXPECT_EQ(loose->key, nullptr);
    // One record for each of the four refused calls, so none of them fails silently.
    EXPECT_EQ(capture.Records().size(), 4u);
    EXPECT_EQ(capture.Records()[0].text, "param error!");

    // A node that is already linked into a tree is not linked a second time.
    RtcJsonAddItemToObject(object.get(), "a", RtcJsonCreateNumber(1));
    RtcJsonAddItemToObject(object.get(), "b", RtcJsonCreateNumber(2));
    RtcJsonAddItemToObject(object.get(), "a2", object->child);
    RtcJsonAddItemToArray(object.get(), object->child->next);
    // Linking a node under itself would close a loop, and printing or freeing the tree would never
    // end.
    RtcJsonAddItemToArray(object.get(), object.get());
    EXPECT_EQ(PrintJson(object.get()), "{\"a\":1,\"b\":2}");
}

TEST(JsonCombine, DupItemIsADeepIndependentCopy)
{
    // 4294967296 is 2^32 and needs the 64-bit field; placed in an object inside an array, it
    // checks that the copy goes all the way down.
    JsonTree source(RtcJsonParse("{\"one\":1,\"two\":\"zwei\",\"three\":[3,{\"x\":4294967296}]}"));
    ASSERT_NE(source, nullptr);
    JsonTree copy(RtcJsonDupItem(source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->prev, nullptr);
    EXPECT_STREQ(copy->key, "");  // a missing key becomes an empty text
    EXPECT_NE(RtcJsonGetStringValue(copy.get(), "two"), RtcJsonGetStringValue(source.get(), "two"));
    // The text is taken before the source is freed and compared afterwards. Anything the copy
    // still shared with the source would then be a use of freed memory.
    const std::optional<std::string> expected = PrintJson(source.get());
    source.reset();
    EXPECT_EQ(PrintJson(copy.get()), expected);

    // A member copied on its own keeps its key and loses its siblings.
    JsonTree member(RtcJsonDupItem(RtcJsonGetObjectItem(copy.get(), "two")));
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->key, "two");
    EXPECT_EQ(member->next, nullptr);
    EXPECT_EQ(member->prev, nullptr);
    EXPECT_EQ(RtcJsonDupItem(nullptr), nullptr);
}

TEST(JsonFree, FreeingAChildReleasesItAndItsLaterSiblings)
{
    RtcJson *array = RtcJsonParse("[{\"a\":\"x\"},[1,2],\"s\"]");
    ASSERT_NE(array, nullptr);
    RtcJson *first = array->child;
    // The children are detached first; otherwise freeing the array would release them a second
    // time.
    array->child = nullptr;
    RtcJsonFree(first);  // the sanitizer reports a leak if any sibling stays
    RtcJsonFree(array);
    RtcJsonFree(nullptr);
}

TEST(JsonLookup, KeysMatchIgnoringCase)
{
    JsonTree tree(RtcJsonParse("{\"roomId\":\"r1\",\"RoomId\":\"r2\",\"n\":5}"));
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(RtcJsonGetStringValue(tree.get(), "ROOMID"), "r1");
    // The result is the node inside the tree, not a copy, so it must not be used once the tree is
    // freed.
    EXPECT_EQ(RtcJsonGetObjectItem(tree.get(), "ROOMID"), tree->child);
    // The whole key has to match; a common beginning is not enough.
    EXPECT_EQ(RtcJsonGetObjectItem(tree.get(), "room"), nullptr);
    EXPECT_EQ(RtcJsonGetObjectItem(tree.get(), nullptr), nullptr);
    EXPECT_EQ(RtcJsonGetObjectItem(nullptr, "n"), nullptr);
    EXPECT_EQ(RtcJsonGetStringValue(tree.get(), "N"), nullptr);  // not a string

    // A member without a key never matches, not even the empty key.
    JsonTree object(RtcJsonCreateObject());
    // The array function is used on an object on purpose, as it adds a member without giving it a
    // key.
    RtcJsonAddItemToArray(object.get(), RtcJsonCreateNumber(1));
    EXPECT_EQ(RtcJsonGetObjectItem(object.get(), ""), nullptr);
}

TEST(JsonLookup, ArrayAccess)
{
    JsonTree array(RtcJsonParse("[10,20,30]"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(RtcJsonGetArraySize(array.get()), 3);
    // A negative index is treated as 0, while an index past the end gives null.
    EXPECT_EQ(RtcJsonGetArrayItem(array.get(), -3)->valueInt, 10);
    EXPECT_EQ(RtcJsonGetArrayItem(array.get(), 0)->valueInt, 10);
    EXPECT_EQ(RtcJsonGetArrayItem(array.get(), 2)->valueInt, 30);
    EXPECT_EQ(RtcJsonGetArrayItem(array.get(), 3), nullptr);
    EXPECT_EQ(RtcJsonGetArrayNextItem(array->child)->valueInt, 20);
    EXPECT_EQ(RtcJsonGetArrayNextItem(RtcJsonGetArrayItem(array.get(), 2)), nullptr);

    dodada_test::LogCapture capture;
    EXPECT_EQ(RtcJsonGetArraySize(nullptr), 0);
    EXPECT_EQ(RtcJsonGetArrayItem(nullptr, 0), nullptr);
    EXPECT_EQ(RtcJsonGetArrayNextItem(nullptr), nullptr);
    const auto records = capture.Records();
    // Each null call logs one record in call order, so the function names can be checked by
    // position.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].func, "RtcJsonGetArraySize");
    EXPECT_EQ(records[1].func, "RtcJsonGetArrayItem");
    EXPECT_EQ(records[2].func, "RtcJsonGetArrayNextItem");
    for (const auto &r : records) {
        EXPECT_EQ(r.text, "param error!");
    }
}

TEST(JsonGetters, NumberAndBoolReadOnlyTheirOwnTypes)
{
    JsonTree tree(RtcJsonParse("{\"n\":-7,\"big\":4294967296,\"f\":1.5,\"t\":true,\"F\":false,\"s\":\"1\"}"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(RtcJsonGetNumberValue(tree.get(), "N"), -7);
    EXPECT_EQ(RtcJsonGetBoolValue(tree.get(), "T"), 1);
    // The lookup ignores case and stops at "f":1.5 before it reaches "F":false. A float is no
    // boolean, so the result is 0xFFFF, a value distinct from the valid 0 and 1.
    EXPECT_EQ(RtcJsonGetBoolValue(tree.get(), "f"), 0xFFFF);  // "f" finds the float first

    dodada_test::LogCapture capture;
    // A failed read returns 0, which is also a valid number, so only the log tells the two apart.
    EXPECT_EQ(RtcJsonGetNumberValue(tree.get(), "big"), 0);
    EXPECT_EQ(RtcJsonGetNumberValue(tree.get(), "s"), 0);
    EXPECT_EQ(RtcJsonGetNumberValue(tree.get(), "missing"), 0);
    EXPECT_EQ(RtcJsonGetBoolValue(tree.get(), "missing"), 0xFFFF);
    EXPECT_EQ(RtcJsonGetBoolValue(tree.get(), "n"), 0xFFFF);
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 5u);
    // The logged figures are the numeric values of the node types: 4 for the wide number, 6 for
    // the string and 3 for the plain number. Renumbering the type constants would change these
    // texts.
    EXPECT_EQ(records[0].text, "itemType is error, itemType = 4");
    EXPECT_EQ(records[0].func, "RtcJsonGetNumberValue");
    EXPECT_EQ(records[1].text, "itemType is error, itemType = 6");
    EXPECT_EQ(records[2].text, "node is null");
    EXPECT_EQ(records[3].text, "node is null");
    EXPECT_EQ(records[3].func, "RtcJsonGetBoolValue");
    EXPECT_EQ(records[4].text, "itemType is error, itemType = 3");
}

// Unlike the number and boolean getters, this one takes the node rather than a parent and a key.
// It returns 1 on success and accepts plain and wide integers.
TEST(JsonGetters, LLongValueReadsTheNodeItself)
{
    int64_t value = 99;
    JsonTree negative(RtcJsonCreateNumber(-5));
    EXPECT_EQ(RtcJsonGetLLongValue(negative.get(), &value), 1);
    EXPECT_EQ(value, -5);
    JsonTree wide(RtcJsonCreateLLongNumber(-4294967296LL));
    EXPECT_EQ(RtcJsonGetLLongValue(wide.get(), &value), 1);
    EXPECT_EQ(value, -4294967296LL);
    // Set to 99 again so that the check below shows failed reads leave the output alone. Even 3.0,
    // a whole number, is refused because its node is a float.
    value = 99;
    JsonTree real(RtcJsonCreateFloatNumber(3.0f));
    EXPECT_EQ(RtcJsonGetLLongValue(real.get(), &value), 0);
    JsonTree text(RtcJsonCreateString("12"));
    EXPECT_EQ(RtcJsonGetLLongValue(text.get(), &value), 0);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(RtcJsonGetLLongValue(nullptr, &value), 0);
    EXPECT_EQ(RtcJsonGetLLongValue(negative.get(), nullptr), 0);
}

TEST(JsonGetters, KeyListFillsSlotsUpToTheCount)
{
    // A slot holds the key and its terminator, so this is the longest key that fits; the next one
    // is a single character longer.
    const std::string longest(RTC_JSON_KEY_SLOT_LEN - 1, 'k');
    const std::string tooLong(RTC_JSON_KEY_SLOT_LEN, 'x');
    const std::string text = "{\"alpha\":1,\"" + tooLong + "\":2,\"" + longest + "\":3,\"Delta\":4}";
    JsonTree tree(RtcJsonParse(text.c_str()));
    ASSERT_NE(tree, nullptr);

    char keys[5][RTC_JSON_KEY_SLOT_LEN];
    // The filler makes it visible which slots the call has written and which it has left alone.
    std::memset(keys, '#', sizeof(keys));
    dodada_test::LogCapture capture;
    // The key that is too long still takes up its slot, as an empty text, and is counted. Slot
    // numbers therefore stay in step with the members, and the fifth slot is not touched.
    EXPECT_EQ(RtcJsonGetKeyList(tree.get(), keys, 5), 4u);
    EXPECT_STREQ(keys[0], "alpha");
    EXPECT_STREQ(keys[1], "");
    EXPECT_EQ(std::string(keys[2]), longest);
    EXPECT_STREQ(keys[3], "Delta");
    EXPECT_EQ(keys[4][0], '#');
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].text, "strcpy_s error: 162");

    std::memset(keys, '#', sizeof(keys));
    // The count limits the writing: with room for 2 of the 4 members, the third slot keeps its
    // filler.
    EXPECT_EQ(RtcJsonGetKeyList(tree.get(), keys, 2), 2u);
    EXPECT_EQ(keys[2][0], '#');

    // A member without a key leaves its slot empty.
    JsonTree array(RtcJsonParse("[1]"));
    keys[0][0] = '#';
    EXPECT_EQ(RtcJsonGetKeyList(array.get(), keys, 5), 1u);
    EXPECT_STREQ(keys[0], "");
}

TEST(JsonStrDup, CopiesAndTurnsNullIntoEmpty)
{
    char *copy = RtcJsonStrDup("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    KAVO_FREE(copy);
    // Null gives an allocated empty string rather than null, so this result has to be freed as
    // well.
    char *empty = RtcJsonStrDup(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    KAVO_FREE(empty);
}

TEST(JsonBuilders, StructNamesItsItemsAndRecordsNullAsVoid)
{
    // The first argument counts pairs, not arguments. The cast gives the null the type of an item
    // pointer, and the missing item is recorded as the text "void" so that its name is not lost.
    JsonTree traced(RtcJsonCreateStruct(2, "a", RtcJsonCreateNumber(1), "b", static_cast<RtcJson *>(nullptr)));
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(PrintJson(traced.get()), "{\"a\":1,\"b\":\"void\"}");
    EXPECT_EQ(RtcJsonGetObjectItem(traced.get(), "b")->type, RTC_JSON_STRING);

    JsonTree empty(RtcJsonCreateStruct(0));
    EXPECT_EQ(PrintJson(empty.get()), "{}");

    // The inner struct is passed as an ordinary item, so the outer tree takes it over and
    // releasing the outer one is enough.
    JsonTree call(RtcJsonCreateStruct(
        3, "uiSessionId", RtcJsonCreateNumber(7), "enMediaType", RtcJsonCreateNumber(2), "stInfo",
        RtcJsonCreateStruct(2, "ret", RtcJsonCreateNumber(0), "handle", RtcJsonCreateLLongNumber(4294967296LL))));
    EXPECT_EQ(PrintJson(call.get()),
              "{\"uiSessionId\":7,\"enMediaType\":2,\"stInfo\":{\"ret\":0,\"handle\":4294967296}}");
    // The indented form puts one tab per level in front of a member and another tab behind its
    // colon.
    EXPECT_EQ(PrintJson(call.get(), true),
              "{\n\t\"uiSessionId\":\t7,\n\t\"enMediaType\":\t2,\n\t\"stInfo\":\t{\n"
              "\t\t\"ret\":\t0,\n\t\t\"handle\":\t4294967296\n\t}\n}");
}

// Here the caller has no handle left for the item, since it was created inside the call. The
// builder must therefore release what it cannot add, whereas the plain add functions leave a
// refused node with the caller. The pair after the refused one is still added.
TEST(JsonBuilders, StructTakesOwnershipEvenOfRefusedPairs)
{
    dodada_test::LogCapture capture;
    // A null key cannot name a member: the item is released, not leaked.
    JsonTree traced(RtcJsonCreateStruct(2, static_cast<const char *>(nullptr), RtcJsonCreateString("lost"), "k",
                                        RtcJsonCreateBool(1)));
    EXPECT_EQ(PrintJson(traced.get()), "{\"k\":true}");
    EXPECT_TRUE(capture.Contains("param error!"));
}

TEST(JsonBuilders, StructArraySkipsNullsAndReleasesThePointerArray)
{
    // Has to come from KAVO_MALLOC, because the builder frees the pointer array along with taking
    // over the nodes. An array on the stack would not do, and items must not be used after the
    // call.
    auto **items = static_cast<RtcJson **>(KAVO_MALLOC(3 * sizeof(RtcJson *)));
    ASSERT_NE(items, nullptr);
    items[0] = RtcJsonCreateStruct(1, "id", RtcJsonCreateNumber(1));
    items[1] = nullptr;
    items[2] = RtcJsonCreateString("x");
    JsonTree array(RtcJsonCreateStructArray(3, items));  // the sanitizer reports a leaked pointer array
    ASSERT_NE(array, nullptr);
    // The null entry is left out, so three slots give two elements; the struct builder would have
    // written "void" instead.
    EXPECT_EQ(RtcJsonGetArraySize(array.get()), 2);
    EXPECT_EQ(PrintJson(array.get()), "[{\"id\":1},\"x\"]");

    // With a count of zero a null array is accepted and the result is an empty array, not null.
    JsonTree none(RtcJsonCreateStructArray(0, nullptr));
    EXPECT_EQ(PrintJson(none.get()), "[]");
}

}  // namespace
