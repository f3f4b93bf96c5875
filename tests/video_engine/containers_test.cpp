// List and map containers of the video engine runtime.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "trace_capture.h"
#include "video_engine/common/list_wrapper.h"
#include "video_engine/common/map_wrapper.h"

namespace {

using vme_engine::ListItem;
using vme_engine::ListWrapper;
using vme_engine::MapItem;
using vme_engine::MapWrapper;

// Follows the forward links from First() until Next() returns null, reading each entry as a
// pointer to int. Each entry must hold a non-null int pointer: one made by PushBackUnsigned has a
// null GetItem() and would be dereferenced here.
std::vector<int> Walk(const ListWrapper &list)
{
    std::vector<int> values;
    for (ListItem *item = list.First(); item != nullptr; item = list.Next(item)) {
        values.push_back(*static_cast<int *>(item->GetItem()));
    }
    return values;
}

TEST(VideoContainers, ListPushOrderTable)
{
    int values[3] = {1, 2, 3};
    struct Row {
        const char *name;
        bool front;
        std::vector<int> expected;
    };
    // The same three pushes run in both rows; with front set, 1, 2, 3 end up as 3, 2, 1 because
    // each push lands ahead of the one before.
    const Row rows[] = {{"pushed at the back", false, {1, 2, 3}}, {"pushed at the front", true, {3, 2, 1}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ListWrapper list;
        // Iterating by reference matters: the list stores the address, so it has to be that of the
        // array element and not of a loop copy that is gone after the iteration.
        for (int &value : values) {
            EXPECT_EQ(row.front ? list.PushFront(&value) : list.PushBack(&value), 0);
        }
        EXPECT_EQ(list.GetSize(), 3u);
        EXPECT_EQ(Walk(list), row.expected);
        // Backwards from the last entry.
        std::vector<int> backwards;
        for (ListItem *item = list.Last(); item != nullptr; item = list.Previous(item)) {
            backwards.push_back(*static_cast<int *>(item->GetItem()));
        }
        // Expected values are the row reversed, so a wrong backward link shows up even when the
        // forward walk above passed.
        EXPECT_EQ(backwards, std::vector<int>(row.expected.rbegin(), row.expected.rend()));
        EXPECT_EQ(list.Next(list.Last()), nullptr);
        EXPECT_EQ(list.Next(nullptr), nullptr);
        // Popping down to empty sets up the two checks below, where a pop from either end must
        // return -1.
        while (!list.Empty()) {
            EXPECT_EQ(list.PopFront(), 0);
        }
        EXPECT_EQ(list.PopFront(), -1);
        EXPECT_EQ(list.PopBack(), -1);
    }
}

TEST(VideoContainers, ListEraseCases)
{
    vme_test::TraceCapture capture(3);
    int a = 1;
    int b = 2;
    ListWrapper single;
    single.PushBackUnsigned(42);
    EXPECT_EQ(single.First()->GetUnsignedItem(), 42u);
    // An unsigned entry carries its number apart from the pointer, which stays null.
    EXPECT_EQ(single.First()->GetItem(), nullptr);
    EXPECT_EQ(single.Erase(single.First()), 0);
    EXPECT_TRUE(single.Empty());
    EXPECT_EQ(single.GetSize(), 0u);
    EXPECT_EQ(single.Erase(nullptr), -1);

    ListWrapper list;
    list.PushBack(&a);
    list.PushBack(&b);
    // This entry holds the same pointer as the first one in the list but was never linked, so
    // Erase has to tell entries apart by membership, not by what they hold.
    auto *detached = new ListItem(&a);
    EXPECT_EQ(list.Erase(detached), -1);
    EXPECT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2}));
    // The refused Erase did not take the entry over, so the test still owns it and frees it here.
    delete detached;
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("leak instead of crash!").size(), 1u);
    EXPECT_FALSE(capture.Matching("size_=2").empty());

    // Erasing the middle, first and last entries keeps the links right.
    int c = 3;
    list.PushBack(&c);
    // Next(First()) is the entry for 2, so 1, 2, 3 becomes 1, 3; the pops then take 3 and 1.
    EXPECT_EQ(list.Erase(list.Next(list.First())), 0);
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.PopBack(), 0);
    EXPECT_EQ(Walk(list), (std::vector<int>{1}));
    EXPECT_EQ(list.PopFront(), 0);
    EXPECT_TRUE(list.Empty());
}

TEST(VideoContainers, ListInsertions)
{
    int values[4] = {1, 2, 3, 4};
    ListWrapper list;
    EXPECT_EQ(list.Insert(nullptr, nullptr), -1);
    EXPECT_EQ(list.Insert(nullptr, new ListItem(&values[0])), 0);  // empty list: appended
    // A null position is accepted only while the list is empty, and it now holds 1. The new entry
    // must not be used after the call.
    EXPECT_EQ(list.Insert(nullptr, new ListItem(&values[1])), -1);  // deleted, refused
    EXPECT_EQ(list.Insert(list.First(), new ListItem(&values[2])), 0);
    EXPECT_EQ(list.InsertBefore(list.First(), new ListItem(&values[3])), 0);
    EXPECT_EQ(list.InsertBefore(list.Last(), new ListItem(&values[1])), 0);
    // The steps give 1, then 1 3, then 4 1 3, and finally 4 1 2 3, as the last insertion goes
    // ahead of the 3.
    EXPECT_EQ(Walk(list), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(list.GetSize(), 4u);
    EXPECT_EQ(*static_cast<int *>(list.Last()->GetItem()), 3);
}

// Destroying a list of two traces once and frees the entries, not what they
// point to (ASan reports a leak or a double free otherwise).
TEST(VideoContainers, ListDestructionFreesEntriesOnly)
{
    vme_test::TraceCapture capture(3);
    auto first = std::make_unique<int>(1);
    auto second = std::make_unique<int>(2);
    {
        // The inner scope destroys the list before Flush, so its trace can be captured.
        ListWrapper list;
        list.PushBack(first.get());
        list.PushBack(second.get());
    }
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("Potential memory leak in ListWrapper").size(), 1u);
    EXPECT_EQ(*first + *second, 3);  // still alive
    {
        ListWrapper empty;
    }
    ASSERT_TRUE(capture.Flush());
    // The expected total is still 1 after an empty list has been destroyed too.
    EXPECT_EQ(capture.Matching("Potential memory leak in ListWrapper").size(), 1u);
}

TEST(VideoContainers, MapWalkFindEraseAndReplace)
{
    vme_test::TraceCapture capture(3);
    int values[8] = {};
    auto map = std::make_unique<MapWrapper>();
    EXPECT_EQ(map->First(), nullptr);
    EXPECT_EQ(map->Last(), nullptr);
    // Ids go in unsorted so that the walks below prove ordering by key; they also index values, so
    // they must stay under 8.
    for (int id : {7, 3, 5}) {
        EXPECT_EQ(map->Insert(id, &values[id]), 0);
    }
    EXPECT_EQ(map->Size(), 3);
    std::vector<int64_t> forward;
    for (MapItem *item = map->First(); item != nullptr; item = map->Next(item)) {
        forward.push_back(item->GetId());
        EXPECT_EQ(item->GetItem(), &values[item->GetId()]);
    }
    EXPECT_EQ(forward, (std::vector<int64_t>{3, 5, 7}));
    std::vector<int64_t> backward;
    for (MapItem *item = map->Last(); item != nullptr; item = map->Previous(item)) {
        backward.push_back(item->GetId());
    }
    EXPECT_EQ(backward, (std::vector<int64_t>{7, 5, 3}));
    EXPECT_EQ(map->Next(nullptr), nullptr);
    EXPECT_EQ(map->Previous(nullptr), nullptr);

    // A second Insert of an id replaces (and frees) its entry.
    EXPECT_EQ(map->Insert(4, &values[0]), 0);
    EXPECT_EQ(map->Insert(4, &values[1]), 0);
    EXPECT_EQ(map->Size(), 4);
    ASSERT_NE(map->Find(4), nullptr);
    EXPECT_EQ(map->Find(4)->GetItem(), &values[1]);
    EXPECT_EQ(map->Find(6), nullptr);

    // 64-bit keys, negative ones first.
    const int64_t big = (int64_t{1} << 40) + 9;
    map->Insert(big, &values[2]);
    map->Insert(-2, &values[3]);
    EXPECT_EQ(map->First()->GetId(), -2);
    EXPECT_EQ(map->Last()->GetId(), big);
    EXPECT_EQ(map->Last()->GetUnsignedId(), static_cast<uint64_t>(big));

    EXPECT_EQ(map->Erase(static_cast<MapItem *>(nullptr)), -1);
    EXPECT_EQ(map->Erase(int64_t{6}), -1);
    EXPECT_EQ(map->Erase(map->Find(5)), 0);
    EXPECT_EQ(map->Erase(int64_t{3}), 0);
    EXPECT_EQ(map->Find(3), nullptr);
    // Six entries (-2, 3, 4, 5, 7 and big) less the erased 5 and 3 leave four; the two refused
    // erases changed nothing.
    EXPECT_EQ(map->Size(), 4);
    map.reset();  // four entries left: traced once, all freed
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("Potential memory leak in MapWrapper").size(), 1u);
}

}  // namespace
