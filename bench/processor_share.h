// Whether a benchmark ran alone on its processor: the one processor the
// process may run on, and over a stretch of the run the share of that
// processor's time other programs (and the kernel for them) used and the
// share the hypervisor held it for something outside this machine (steal).
#ifndef DODADA_BENCH_PROCESSOR_SHARE_H
#define DODADA_BENCH_PROCESSOR_SHARE_H

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace dodada_bench {

// The processor the process is bound to, or -1 when it may run on several.
inline int OnlyProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) != 1) {
        return -1;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            return cpu;
        }
    }
    return -1;
}

// One reading of a processor's counters and of the process's clock.
struct ProcessorReading {
    bool ok = false;
    double busy = 0.0;   // seconds the processor ran anything
    double steal = 0.0;  // seconds the hypervisor held it
    double wall = 0.0;   // monotonic clock
    double own = 0.0;    // the process's CPU seconds
};

// A clock's reading in seconds.
inline double ClockSeconds(clockid_t clock)
{
    timespec now{};
    (void)clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Reads processor cpu's line of /proc/stat ("cpuN user nice system idle
// iowait irq softirq steal ...", in clock ticks).
inline ProcessorReading ReadProcessor(int cpu)
{
    ProcessorReading r;
    r.wall = ClockSeconds(CLOCK_MONOTONIC);
    r.own = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    if (cpu < 0) {
        return r;
    }
    FILE *stat = std::fopen("/proc/stat", "r");
    if (stat == nullptr) {
        return r;
    }
    const std::string prefix = "cpu" + std::to_string(cpu) + " ";
    char line[512];
    while (std::fgets(line, sizeof(line), stat) != nullptr) {
        if (std::strncmp(line, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (std::sscanf(line + prefix.size(), "%llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system,
                        &idle, &iowait, &irq, &softirq, &steal) == 8) {
            const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
            r.busy = static_cast<double>(user + nice + system + irq + softirq) * tick;
            r.steal = static_cast<double>(steal) * tick;
            r.ok = true;
        }
        break;
    }
    std::fclose(stat);
    return r;
}

// Between two readings: the share of the wall time the processor ran
// others than this process, and the share it was stolen.
struct ProcessorShare {
    bool ok = false;
    double others = 0.0;
    double steal = 0.0;
};

inline ProcessorShare ShareBetween(const ProcessorReading &before, const ProcessorReading &after)
{
    ProcessorShare s;
    const double wall = after.wall - before.wall;
    if (!before.ok || !after.ok || wall <= 0.0) {
        return s;
    }
    const double others = (after.busy - before.busy) - (after.own - before.own);
    s.ok = true;
    s.others = others > 0.0 ? others / wall : 0.0;
    s.steal = (after.steal - before.steal) / wall;
    return s;
}

}  // namespace dodada_bench

#endif
