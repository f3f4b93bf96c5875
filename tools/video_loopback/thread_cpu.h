// CPU time of this process's threads, read from /proc/self/task: a
// snapshot by thread id, and what each thread name spent between two
// snapshots. The loopback reports it so that its CPU time splits into the
// encoding thread, the decoding thread and the rest.
#ifndef DODADA_TOOLS_VIDEO_LOOPBACK_THREAD_CPU_H
#define DODADA_TOOLS_VIDEO_LOOPBACK_THREAD_CPU_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace video_loopback {

struct ThreadTime {
    std::string name;
    double seconds = 0;
};

// Every thread of the process now, by thread id; a thread that ends while
// it is read is left out.
using ThreadSnapshot = std::map<pid_t, ThreadTime>;
ThreadSnapshot ReadThreadTimes();

struct ThreadCpu {
    std::string name;      // the threads' common name
    double seconds = 0;    // their CPU time between the snapshots
    uint32_t threads = 0;  // how many of them
};

// The CPU each thread of after spent since before (a thread not in before,
// or whose id now names another thread, counts from 0), summed by name,
// largest first.
std::vector<ThreadCpu> ThreadCpuBetween(const ThreadSnapshot &before, const ThreadSnapshot &after);

// The seconds of the threads named name in split (0 when none).
double SecondsOf(const std::vector<ThreadCpu> &split, const std::string &name);

}  // namespace video_loopback

#endif
