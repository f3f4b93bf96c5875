// Tests of the allocation functions' failure hook: it sees each caller's
// file, fails exactly the allocations it picks, and leaves the rest alone.
#include "support/kavo_mem.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/alloc_failure.h"
#include "support/rtc_json.h"

namespace {

TEST(KavoMemFailHook, FailsOnlyThePickedAllocationsOfTheNamedFile)
{
    dodada_test::AllocFailure::Plan plan;
    plan.file = "kavo_mem_test.cpp";
    plan.from = 2;
    plan.count = 2;
    std::vector<void *> blocks;
    {
        dodada_test::AllocFailure failure(plan);
        for (int i = 0; i < 5; ++i) {
            blocks.push_back(KAVO_MALLOC(16));
        }
        // An allocation made from another file is not picked.
        RtcJson *other = RtcJsonCreateObject();
        EXPECT_NE(other, nullptr);
        RtcJsonFree(other);
        EXPECT_EQ(failure.Matched(), 5U);
        EXPECT_EQ(failure.Failed(), 2U);
    }
    EXPECT_NE(blocks[0], nullptr);
    EXPECT_EQ(blocks[1], nullptr);
    EXPECT_EQ(blocks[2], nullptr);
    EXPECT_NE(blocks[3], nullptr);
    EXPECT_NE(blocks[4], nullptr);
    for (void *block : blocks) {
        KAVO_FREE(block);
    }
    // Without the hook every allocation succeeds again.
    void *after = KAVO_MALLOC_ZERO(16);
    EXPECT_NE(after, nullptr);
    KAVO_FREE(after);
}

}  // namespace
