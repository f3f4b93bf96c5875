/*
 * Splits the process's CPU time by thread name from the text files Linux keeps under
 * /proc/self/task. The caller takes one snapshot with ReadThreadTimes before the work and one
 * after it, and ThreadCpuBetween subtracts them by thread id and adds up the threads that share a
 * name. SecondsOf then looks one name up in that split. No state is kept between calls: the two
 * snapshots carry it all.
 */
#include "thread_cpu.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace video_loopback {

namespace {

bool ReadLine(const std::string &path, std::string &line)
{
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

// The thread's time on a processor: schedstat's first field (nanoseconds),
// or, where the kernel keeps no schedstat, user plus system time from stat
// (clock ticks).
bool ReadSeconds(const std::string &task, double &seconds)
{
    std::string line;
    if (ReadLine(task + "/schedstat", line)) {
        char *end = nullptr;
        const unsigned long long ns = std::strtoull(line.c_str(), &end, 10);
        // If no digit was read, end still points at the start of the line, and the tick count in
        // stat is tried instead.
        if (end != line.c_str()) {
            seconds = static_cast<double>(ns) / 1e9;
            return true;
        }
    }
    if (!ReadLine(task + "/stat", line)) {
        return false;
    }
    // The name in parentheses may hold spaces; the fields after it are
    // numbered from 3 (state): utime and stime are the 14th and 15th.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    // The cut is after the last parenthesis in the line, because the thread's name may itself
    // contain one.
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (number == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
            const long ticks = sysconf(_SC_CLK_TCK);
            // With 100 ticks a second, utime 150 and stime 50 give 2.0 s.
            seconds = static_cast<double>(utime + stime) / static_cast<double>(ticks > 0 ? ticks : 100);
            return true;
        }
    }
    return false;
}

}  // namespace

ThreadSnapshot ReadThreadTimes()
{
    ThreadSnapshot snapshot;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return snapshot;
    }
    while (const dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which do not parse as a number.
        if (end == entry->d_name || *end != '\0' || tid <= 0) {
            continue;
        }
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        ThreadTime time;
        if (ReadLine(task + "/comm", time.name) && ReadSeconds(task, time.seconds)) {
            snapshot[static_cast<pid_t>(tid)] = time;
        }
    }
    closedir(dir);
    return snapshot;
}

std::vector<ThreadCpu> ThreadCpuBetween(const ThreadSnapshot &before, const ThreadSnapshot &after)
{
    std::map<std::string, ThreadCpu> byName;
    for (const auto &[tid, now] : after) {
        double spent = now.seconds;
        const auto then = before.find(tid);
        // A thread at 1.5 s before and 4.0 s now spent 2.5 s. A lower time now, or another name,
        // means that the id was reused, so the whole time counts.
        if (then != before.end() && then->second.name == now.name && then->second.seconds <= now.seconds) {
            spent -= then->second.seconds;
        }
        ThreadCpu &sum = byName[now.name];
        sum.name = now.name;
        sum.seconds += spent;
        ++sum.threads;
    }
    std::vector<ThreadCpu> split;
    for (auto &[name, sum] : byName) {
        split.push_back(sum);
    }
    // Equal times are ordered by name, so the order does not depend on the sort.
    std::sort(split.begin(), split.end(), [](const ThreadCpu &a, const ThreadCpu &b) {
        return a.seconds > b.seconds || (a.seconds == b.seconds && a.name < b.name);
    });
    return split;
}

double SecondsOf(const std::vector<ThreadCpu> &split, const std::string &name)
{
    for (const ThreadCpu &entry : split) {
        if (entry.name == name) {
            return entry.seconds;
        }
    }
    return 0;
}

}  // namespace video_loopback
