/*
 * Drives the allocator's failure hook from one plan held in file-level state. The constructor
 * stores the plan and its own thread and zeroes the counters under the lock before it sets the
 * hook, so no decision sees a half-written plan. Decide then filters by thread and file suffix and
 * counts what is left, and the destructor takes the hook out.
 */
#include "common/alloc_failure.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/kavo_mem.h"

namespace dodada_test {
namespace {

std::mutex g_lock;
AllocFailure::Plan g_plan;
std::thread::id g_thread;
uint32_t g_matched = 0;
uint32_t g_failed = 0;

bool EndsWith(const char *text, const std::string &suffix)
{
    if (text == nullptr) {
        return false;
    }
    const size_t len = std::strlen(text);
    return len >= suffix.size() && std::memcmp(text + len - suffix.size(), suffix.data(), suffix.size()) == 0;
}

int Decide(uint32_t /*size*/, uint32_t /*line*/, const char *file)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_plan.thisThreadOnly && std::this_thread::get_id() != g_thread) {
        return 0;
    }
    if (!g_plan.file.empty() && !EndsWith(file, g_plan.file)) {
        return 0;
    }
    const uint32_t index = ++g_matched;
    // Subtracting, not adding, keeps the default count of UINT32_MAX from wrapping: with from 3
    // and count 2, matches 3 and 4 fail.
    if (index < g_plan.from || index - g_plan.from >= g_plan.count) {
        return 0;
    }
    ++g_failed;
    return 1;
}

}  // namespace

AllocFailure::AllocFailure(Plan plan)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_plan = std::move(plan);
        g_thread = std::this_thread::get_id();
        g_matched = 0;
        g_failed = 0;
    }
    KAVO_MemSetFailHook(&Decide);
}

AllocFailure::~AllocFailure()
{
    KAVO_MemSetFailHook(nullptr);
}

uint32_t AllocFailure::Matched() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_matched;
}

uint32_t AllocFailure::Failed() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_failed;
}

}  // namespace dodada_test
