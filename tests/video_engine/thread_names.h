// Test helper: the threads of this process by name (a thread names itself
// once it runs, and leaves the task list shortly after it ends, so the waits
// are bounded loops).
#ifndef DODADA_TESTS_VIDEO_ENGINE_THREAD_NAMES_H
#define DODADA_TESTS_VIDEO_ENGINE_THREAD_NAMES_H

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace vme_test {

// Threads of this process with the given name.
inline int ThreadsNamed(const std::string &name)
{
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path().string() + "/comm");
        std::string comm;
        std::getline(in, comm);
        count += comm == name ? 1 : 0;
    }
    return count;
}

// The count once it equals expected, or the last count after 10 s.
inline int WaitThreadsNamed(const std::string &name, int expected)
{
    int count = ThreadsNamed(name);
    for (int tries = 0; tries < 1000 && count != expected; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ThreadsNamed(name);
    }
    return count;
}

// Threads with the name after a bounded wait for them to end (a stopped
// thread leaves the task list shortly after it reports its end).
inline int ThreadsNamedAfterWait(const std::string &name)
{
    int count = ThreadsNamed(name);
    for (int tries = 0; tries < 200 && count != 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ThreadsNamed(name);
    }
    return count;
}

}  // namespace vme_test

#endif
