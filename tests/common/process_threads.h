// The threads of this process, counted from /proc/self/task, in all or by
// name. A thread names itself once it runs and leaves the task list shortly
// after its join, so a count taken at once after a start or an end may be
// off by that thread on a loaded machine: the waits are bounded loops for
// the count expected.
#ifndef DODADA_TESTS_COMMON_PROCESS_THREADS_H
#define DODADA_TESTS_COMMON_PROCESS_THREADS_H

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace dodada_test {

inline int ThreadCount()
{
    int count = 0;
    std::error_code error;
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        ++count;
    }
    return count;
}

// The count as soon as it is at most `most`, else the count after 5 s (a
// thread left running stays past the wait).
inline int ThreadCountAtMost(int most)
{
    int count = ThreadCount();
    for (int tries = 0; tries < 500 && count > most; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ThreadCount();
    }
    return count;
}

// The thread ids of this process's threads with the given name.
inline std::vector<int> ThreadIdsNamed(const std::string &name)
{
    std::vector<int> ids;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        if (std::getline(in, comm) && comm == name) {
            ids.push_back(std::stoi(task.path().filename().string()));
        }
    }
    return ids;
}

// Threads of this process with the given name.
inline int ThreadsNamed(const std::string &name)
{
    return static_cast<int>(ThreadIdsNamed(name).size());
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

// Threads with the name after a bounded wait for them to end.
inline int ThreadsNamedAfterWait(const std::string &name)
{
    return WaitThreadsNamed(name, 0);
}

// The names of this process's threads, sorted (one entry per thread; a
// thread gone while the list is read shows as "(ended)").
inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        names.push_back(name.empty() ? std::string("(ended)") : name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names once they are those given (sorted, as ThreadNames gives them),
// or the last names after 5 s.
inline std::vector<std::string> ThreadNamesOnceEqual(const std::vector<std::string> &expected)
{
    std::vector<std::string> names = ThreadNames();
    for (int tries = 0; tries < 500 && names != expected; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = ThreadNames();
    }
    return names;
}

}  // namespace dodada_test

#endif
