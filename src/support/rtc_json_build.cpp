// Nodes of the JSON tree and the functions that create, combine, copy and
// read them, with the two builders of the API traces.
#include "support/rtc_json.h"

#include <cstdarg>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/kavo_string.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Walks the sibling list from the first child, since a parent keeps no tail pointer; each append
// therefore costs time proportional to the children already there. Null means the parent has no
// children yet. The parent must not be null.
RtcJson *LastChild(const RtcJson *parent)
{
    RtcJson *last = parent->child;
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    return last;
}

// True for an item that already belongs to a list of siblings (or is the
// parent itself): adding it again would corrupt both trees.
bool IsLinked(const RtcJson *parent, const RtcJson *item)
{
    // The last test is needed for an only child of this parent: it has neither next nor prev, so
    // the sibling tests alone would let it be linked to itself.
    return item == parent || item->next != nullptr || item->prev != nullptr || parent->child == item;
}

// Appends item to parent; false (nothing changed) for a linked item.
bool AppendChild(RtcJson *parent, RtcJson *item)
{
    if (IsLinked(parent, item)) {
        RTC_LOG_ERR("item already linked");
        return false;
    }
    RtcJson *last = LastChild(parent);
    if (last == nullptr) {
        // A first child keeps the null prev it arrived with, which IsLinked has just confirmed, so
        // only the parent's pointer changes.
        parent->child = item;
    } else {
        last->next = item;
        item->prev = last;
    }
    return true;
}

// RtcJsonAddItemToObject with a result, so the builders can release an item
// that could not be added.
bool AddToObject(RtcJson *parent, const char *key, RtcJson *item)
{
    if (parent == nullptr || key == nullptr || item == nullptr) {
        RTC_LOG_ERR("param error!");
        return false;
    }
    // The key is copied before anything is linked, so a failed copy leaves parent and item as they
    // were. It also lets key point at the item's own current key, which is released only further
    // down.
    char *keyCopy = RtcJsonStrDup(key);
    if (keyCopy == nullptr) {
        return false;
    }
    if (!AppendChild(parent, item)) {
        KAVO_FREE(keyCopy);
        return false;
    }
    // The old key goes only once the append has succeeded; a refused item keeps the name it had.
    KAVO_FREE(item->key);
    item->key = keyCopy;
    return true;
}

RtcJson *CreateWithType(int32_t type)
{
    RtcJson *item = RtcJsonAllocItem();
    if (item != nullptr) {
        item->type = type;
    }
    return item;
}

// The member of node whose key matches, ignoring ASCII case; keyless
// members never match.
RtcJson *FindMember(const RtcJson *item, const char *key)
{
    // The null checks here let the keyed getters pass their arguments straight through and treat a
    // null node, a null key and a missing member alike.
    if (item == nullptr || key == nullptr) {
        return nullptr;
    }
    for (RtcJson *child = item->child; child != nullptr; child = child->next) {
        // The first match wins: with members "Id" and "id" in that order, a lookup of "ID" returns
        // "Id", and the second is reachable only by walking the list.
        if (child->key != nullptr && KAVO_StrCaseCmp(child->key, key) == 0) {
            return child;
        }
    }
    return nullptr;
}

void WipeAndFree(char *text)
{
    if (text != nullptr) {
        // The length has to be taken before the wipe, which turns the text into zeros. It counts
        // the terminator, so "abc" clears 4 bytes.
        const size_t size = strlen(text) + 1;
        (void)memset_s(text, size, 0, size);
        KAVO_FREE(text);
    }
}

}  // namespace

extern "C" {

RtcJson *RtcJsonAllocItem(void)
{
    // Zeroed memory is what makes a new node valid at once: links, key and string are null, so it
    // can be appended or passed to RtcJsonFree before any field is set.
    RtcJson *item = static_cast<RtcJson *>(KAVO_MALLOC_ZERO(sizeof(RtcJson)));
    if (item == nullptr) {
        RTC_LOG_ERR("RtcJsonAllocItem malloc fail!");
    }
    return item;
}

// Siblings are handled by the loop and children by recursion, so stack use grows with nesting
// depth and not with list length. Pass the root of a tree: for a node inside a list, the siblings
// after it go too, while the parent or previous sibling would still point at released memory.
void RtcJsonFree(RtcJson *item)
{
    while (item != nullptr) {
        // Read before the node is released, because item->next is gone afterwards.
        RtcJson *next = item->next;
        RtcJsonFree(item->child);
        WipeAndFree(item->valueString);
        KAVO_FREE(item->key);
        KAVO_FREE(item);
        item = next;
    }
}

char *RtcJsonStrDup(const char *text)
{
    const char *source = (text != nullptr) ? text : "";
    const size_t size = strlen(source) + 1;
    // The size includes the terminator, so the longest text accepted is one byte shorter than
    // KAVO_SECUREC_MAX_LEN. Null from this function therefore means too long, out of memory or a
    // failed copy, never a null input.
    if (size > KAVO_SECUREC_MAX_LEN) {
        RTC_LOG_ERR("text too long: %zu", size);
        return nullptr;
    }
    char *copy = static_cast<char *>(KAVO_MALLOC(size));
    if (copy == nullptr) {
        return nullptr;
    }
    if (strcpy_s(copy, size, source) != KAVO_SECUREC_EOK) {
        KAVO_FREE(copy);
        return nullptr;
    }
    return copy;
}

RtcJson *RtcJsonCreateNumber(int32_t value)
{
    RtcJson *item = CreateWithType(RTC_JSON_NUMBER);
    if (item == nullptr) {
        RTC_LOG_ERR("alloc fail");
        return nullptr;
    }
    item->valueInt = value;
    return item;
}

RtcJson *RtcJsonCreateLLongNumber(int64_t value)
{
    RtcJson *item = CreateWithType(RTC_JSON_LLONG);
    if (item == nullptr) {
        RTC_LOG_ERR("alloc fail");
        return nullptr;
    }
    item->valueLong = value;
    return item;
}

RtcJson *RtcJsonCreateFloatNumber(float value)
{
    RtcJson *item = CreateWithType(RTC_JSON_FLOAT);
    if (item == nullptr) {
        RTC_LOG_ERR("alloc fail");
        return nullptr;
    }
    item->valueFloat = value;
    return item;
}

RtcJson *RtcJsonCreatePointer(const void *pointer)
{
    RtcJson *item = CreateWithType(RTC_JSON_LLONG);
    if (item == nullptr) {
        RTC_LOG_ERR("alloc fail");
        return nullptr;
    }
    // The address goes through intptr_t, the integer type wide enough for a pointer, before it is
    // widened to 64 bits. Only the number is stored; the node does not own or keep alive what it
    // points to.
    item->valueLong = static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
    return item;
}

RtcJson *RtcJsonCreateBool(int32_t flag)
{
    // Any non-zero flag is folded to one form: a flag of 5 gives type true with int value 1, the
    // same pair of fields the parser sets for "true".
    RtcJson *item = CreateWithType((flag != 0) ? RTC_JSON_TRUE : RTC_JSON_FALSE);
    if (item != nullptr) {
        item->valueInt = (flag != 0) ? 1 : 0;
    }
    return item;
}

RtcJson *RtcJsonCreateString(const char *text)
{
    if (text == nullptr) {
        RTC_LOG_ERR("param error!");
        return nullptr;
    }
    RtcJson *item = CreateWithType(RTC_JSON_STRING);
    if (item != nullptr) {
        item->valueString = RtcJsonStrDup(text);  // null when out of memory: prints as nothing
    }
    return item;
}

RtcJson *RtcJsonCreateArray(void)
{
    return CreateWithType(RTC_JSON_ARRAY);
}

RtcJson *RtcJsonCreateObject(void)
{
    return CreateWithType(RTC_JSON_OBJECT);
}

// A refused item is neither linked nor released, so it stays with whoever owned it; after a
// successful append the parent's tree owns it.
void RtcJsonAddItemToArray(RtcJson *parent, RtcJson *item)
{
    if (parent == nullptr) {
        RTC_LOG_ERR("param error!");
        return;
    }
    if (item != nullptr) {
        (void)AppendChild(parent, item);
    }
}

void RtcJsonAddItemToObject(RtcJson *parent, const char *key, RtcJson *item)
{
    (void)AddToObject(parent, key, item);
}

// Copies depth first, calling itself for each child, so stack use follows the nesting of the
// source. The source is only read, and its own siblings are not copied.
RtcJson *RtcJsonDupItem(const RtcJson *item)
{
    if (item == nullptr) {
        return nullptr;
    }
    RtcJson *copy = RtcJsonAllocItem();
    if (copy == nullptr) {
        RTC_LOG_ERR("failed to alloc dupItem");
        return nullptr;
    }
    *copy = *item;
    // The structure assignment also copied pointers that the source owns. They are cleared before
    // anything can fail, otherwise releasing a half-built copy would release parts of the source.
    copy->next = nullptr;
    copy->prev = nullptr;
    copy->child = nullptr;
    copy->valueString = nullptr;
    // RtcJsonStrDup turns a null key into an empty text, so the copy of a keyless node carries an
    // empty key, and null here can only mean failure.
    copy->key = RtcJsonStrDup(item->key);
    if (copy->key == nullptr) {
        RTC_LOG_ERR("failed to dup itemName");
        // A plain release is enough at this point, as the copy owns no key, string or child yet.
        KAVO_FREE(copy);
        return nullptr;
    }
    if (item->type == RTC_JSON_STRING) {
        copy->valueString = RtcJsonStrDup(item->valueString);
        if (copy->valueString == nullptr) {
            RTC_LOG_ERR("failed to dup itemName");
            RtcJsonFree(copy);
            return nullptr;
        }
    }
    RtcJson *last = nullptr;
    for (const RtcJson *child = item->child; child != nullptr; child = child->next) {
        RtcJson *childCopy = RtcJsonDupItem(child);
        if (childCopy == nullptr) {
            // Children copied so far are already linked under copy, so this one call releases them
            // all.
            RtcJsonFree(copy);
            return nullptr;
        }
        if (last == nullptr) {
            copy->child = childCopy;
        } else {
            last->next = childCopy;
            childCopy->prev = last;
        }
        // Remembering the tail keeps the copying of a long list linear, where AppendChild would
        // walk it again for each child.
        last = childCopy;
    }
    return copy;
}

RtcJson *RtcJsonGetObjectItem(const RtcJson *item, const char *key)
{
    return FindMember(item, key);
}

int32_t RtcJsonGetArraySize(const RtcJson *item)
{
    if (item == nullptr) {
        RTC_LOG_ERR("param error!");
        return 0;
    }
    int32_t size = 0;
    for (const RtcJson *child = item->child; child != nullptr; child = child->next) {
        ++size;
    }
    return size;
}

RtcJson *RtcJsonGetArrayItem(const RtcJson *item, int32_t index)
{
    if (item == nullptr) {
        RTC_LOG_ERR("param error!");
        return nullptr;
    }
    RtcJson *child = item->child;
    // With three children, index 2 takes two steps to the third child and index 3 steps off the
    // end to null. A negative index never enters the loop and gives the first child.
    for (int32_t i = 0; i < index && child != nullptr; ++i) {
        child = child->next;
    }
    return child;
}

// Together with RtcJsonGetArrayItem at index 0 this visits a list in one pass, whereas fetching by
// index restarts from the first child each time.
RtcJson *RtcJsonGetArrayNextItem(const RtcJson *item)
{
    if (item == nullptr) {
        RTC_LOG_ERR("param error!");
        return nullptr;
    }
    return item->next;
}

int32_t RtcJsonGetNumberValue(const RtcJson *item, const char *key)
{
    const RtcJson *member = FindMember(item, key);
    if (member == nullptr) {
        RTC_LOG_ERR("node is null");
        return 0;
    }
    // Only the 32-bit type is accepted: a member parsed from 3000000000 is a 64-bit node and gives
    // 0, which the result alone cannot tell from a stored 0.
    if (member->type != RTC_JSON_NUMBER) {
        RTC_LOG_ERR("itemType is error, itemType = %d", member->type);
        return 0;
    }
    return member->valueInt;
}

int32_t RtcJsonGetBoolValue(const RtcJson *item, const char *key)
{
    const RtcJson *member = FindMember(item, key);
    if (member == nullptr) {
        RTC_LOG_ERR("node is null");
        // 65535 lies outside 0 and 1, so callers can tell a missing or mistyped member from false;
        // testing the result for non-zero alone would take it as true.
        return 0xFFFF;
    }
    if (member->type != RTC_JSON_FALSE && member->type != RTC_JSON_TRUE) {
        RTC_LOG_ERR("itemType is error, itemType = %d", member->type);
        return 0xFFFF;
    }
    return (member->type == RTC_JSON_TRUE) ? 1 : 0;
}

int32_t RtcJsonGetLLongValue(const RtcJson *item, int64_t *value)
{
    if (item == nullptr || value == nullptr) {
        RTC_LOG_ERR("param error!");
        return 0;
    }
    // The two number types keep their value in different fields, so the type decides which one to
    // read. For any other type *value is left untouched.
    if (item->type == RTC_JSON_NUMBER) {
        *value = static_cast<int64_t>(item->valueInt);
        return 1;
    }
    if (item->type == RTC_JSON_LLONG) {
        *value = item->valueLong;
        return 1;
    }
    return 0;
}

const char *RtcJsonGetStringValue(const RtcJson *item, const char *key)
{
    const RtcJson *member = FindMember(item, key);
    if (member == nullptr || member->type != RTC_JSON_STRING) {
        return nullptr;
    }
    // The pointer is valid only while the member exists. It can be null even for a string node,
    // when RtcJsonCreateString could not copy its text.
    return member->valueString;
}

uint32_t RtcJsonGetKeyList(const RtcJson *item, char (*keys)[RTC_JSON_KEY_SLOT_LEN], uint32_t slotCount)
{
    if (item == nullptr || keys == nullptr) {
        RTC_LOG_ERR("param error!");
        return 0;
    }
    uint32_t used = 0;
    for (const RtcJson *child = item->child; child != nullptr && used < slotCount; child = child->next) {
        // A missing or too long key leaves the slot cleared by strcpy_s.
        const int ret = strcpy_s(keys[used], RTC_JSON_KEY_SLOT_LEN, child->key);
        if (ret != KAVO_SECUREC_EOK) {
            keys[used][0] = '\0';
            RTC_LOG_ERR("strcpy_s error: %d", ret);
        }
        // Counted even when the key was not copied, so slot i always belongs to child i. The
        // longest key that fits has 63 characters plus the terminator.
        ++used;
    }
    return used;
}

RtcJson *RtcJsonCreateStruct(int32_t count, ...)
{
    RtcJson *object = RtcJsonCreateObject();
    if (object == nullptr) {
        RTC_LOG_ERR("RtcJsonCreateStruct ret null");
    }
    va_list args;
    va_start(args, count);
    // The loop runs on even without an object, because the items can only be reached by reading
    // every argument pair, and each must still be released.
    for (int32_t i = 0; i < count; ++i) {
        const char *key = va_arg(args, const char *);
        RtcJson *item = va_arg(args, RtcJson *);
        if (object == nullptr) {
            RtcJsonFree(item);
            continue;
        }
        if (item == nullptr) {
            item = RtcJsonCreateString("void");
            if (item == nullptr) {
                continue;
            }
        } else if (IsLinked(object, item)) {
            RTC_LOG_ERR("item already linked");
            continue;  // belongs to another tree: neither added nor released
        }
        // Linked items were sorted out above, so a failure here means a null key or a failed key
        // copy. The item is then still unlinked and can be released.
        if (!AddToObject(object, key, item)) {
            RtcJsonFree(item);
        }
    }
    va_end(args);
    return object;
}

RtcJson *RtcJsonCreateStructArray(uint32_t count, RtcJson **items)
{
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        RTC_LOG_ERR("RtcJsonCreateStructArray ret null");
    }
    // A null pointer array is accepted whatever count says, and gives an empty array.
    if (items != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i] == nullptr) {
                continue;
            }
            if (array == nullptr) {
                RtcJsonFree(items[i]);
            } else if (!AppendChild(array, items[i])) {
                continue;  // belongs to another tree: neither added nor released
            }
        }
        // Releases only the pointer array; the nodes now belong to the new array or were dealt
        // with in the loop.
        KAVO_FREE_SET_NULL(&items);
    }
    return array;
}

}  // extern "C"
