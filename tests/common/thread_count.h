// The process's thread count, and a bounded wait for it to fall: a thread
// that ended leaves /proc/self/task shortly after its join, so a count taken
// at once may still include it on a loaded machine.
#ifndef DODADA_TESTS_COMMON_THREAD_COUNT_H
#define DODADA_TESTS_COMMON_THREAD_COUNT_H

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace dodada_test {

inline size_t ThreadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The count as soon as it is at most `most`, else the count after 5 s (a
// thread left running stays past the wait).
inline size_t ThreadCountAtMost(size_t most)
{
    size_t count = ThreadCount();
    for (int tries = 0; tries < 500 && count > most; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ThreadCount();
    }
    return count;
}

}  // namespace dodada_test

#endif
