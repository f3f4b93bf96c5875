// The heap of one engine over many join/leave cycles against the loopback
// server and relay (real media layer, audio only): what the first cycles
// allocate and keep (the codec probe, pools, the media layer's caches) must
// stop growing, and UnInit must give back what the calls allocated. The
// bounds are generous: they catch a cache or list that grows with every
// call, not the heap's noise. The figures of a long run, resident and
// anonymous memory included, come from bench/join_leave_memory_bench.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>

#include "room/real_media_room.h"

#if defined(__SANITIZE_ADDRESS__)
#define DODADA_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DODADA_HEAP_FROM_SANITIZER 1
#endif
#endif
#ifdef DODADA_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using room_test::RealMediaRoom;

constexpr size_t kWarmCycles = 20;
constexpr size_t kCycles = 60;
// Measured (sanitizer build, in-process server and relay included, three
// runs): -0.7 to 0.3 MB from cycle 20 to 60; 6.5 MB after init, 13.4 to
// 14.7 MB between the calls, 2.3 MB above the level before init after
// UnInit (x265's tables of the codec probe, about 1 MB, stay: the library
// that made them keeps them for the process).
constexpr double kMostGrowthMb = 4.0;
constexpr double kMostAfterUnInitMb = 4.0;

// Bytes allocated and not freed, the whole process.
double AllocatedMb()
{
#ifdef DODADA_HEAP_FROM_SANITIZER
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#endif
}

TEST_F(RealMediaRoom, ManyJoinLeaveCyclesKeepTheHeapFlatAndUnInitGivesItBack)
{
    const double beforeInit = AllocatedMb();
    Init();
    const double afterInit = AllocatedMb();
    double warm = 0;
    for (size_t i = 0; i < kCycles && !HasFatalFailure(); ++i) {
        JoinAndWait(i);
        LeaveAndWait(i);
        if (i + 1 == kWarmCycles) {
            warm = AllocatedMb();
        }
    }
    ASSERT_FALSE(HasFatalFailure());
    const double last = AllocatedMb();
    VL_RTC_DestroyConnection(handle_);
    handle_ = RTC_ROOM_HANDLE_NONE;
    ASSERT_EQ(VL_RTC_UnInit(), 0U);
    initialised_ = false;
    const double afterUnInit = AllocatedMb();
    std::printf("heap: %.1f MB before init, %.1f after init, %.1f after %zu cycles, %.1f after %zu, %.1f after UnInit\n",
                beforeInit, afterInit, warm, kWarmCycles, last, kCycles, afterUnInit);
    EXPECT_LT(last - warm, kMostGrowthMb) << "the heap goes on growing with the calls";
    EXPECT_LT(afterUnInit - beforeInit, kMostAfterUnInitMb) << "UnInit keeps what the calls allocated";
}

}  // namespace
