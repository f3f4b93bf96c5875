// Runs the registered Google Benchmark cases and then prints, for each pair
// named "<case>/ours..." and "<case>/ref...", the ratio of our time to the
// reference library's time measured in the same run. Unless the command
// line says otherwise, every case runs nine times with the repetitions of
// all cases interleaved in random order, so a drift in the machine's speed
// falls on both sides; the ratio is that of the medians, printed with the
// machine's load average.
#ifndef DODADA_BENCH_RATIO_REPORT_H
#define DODADA_BENCH_RATIO_REPORT_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "bench_median.h"

namespace dodada_bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // realTime: compare wall-clock (or manual) times instead of the
    // measuring thread's CPU time, for work that runs on other threads.
    explicit RatioReporter(bool realTime = false) : realTime_(realTime) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            times_[run.benchmark_name()].push_back(realTime_ ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime());
        }
    }

    // Pairs "<case>/ours<rest>" with "<case>/ref<rest>".
    void PrintRatios() const
    {
        double load[3] = {0.0, 0.0, 0.0};
        (void)getloadavg(load, 3);
        std::printf("\nmedians of the repetitions; load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        std::printf("%-48s %12s %12s %8s %5s\n", "case", "ours", "reference", "ratio", "runs");
        for (const auto &[name, oursTimes] : times_) {
            const std::string::size_type pos = name.find("/ours");
            if (pos == std::string::npos) {
                continue;
            }
            std::string refName = name;
            refName.replace(pos, 5, "/ref");
            const auto ref = times_.find(refName);
            if (ref == times_.end()) {
                continue;
            }
            const double ours = Median(oursTimes);
            const double theirs = Median(ref->second);
            if (theirs <= 0.0) {
                continue;
            }
            std::string label = name;
            label.erase(pos, 5);
            std::printf("%-48s %12.2f %12.2f %8.3f %5zu\n", label.c_str(), ours, theirs, ours / theirs,
                        std::min(oursTimes.size(), ref->second.size()));
        }
    }

private:
    bool realTime_;
    std::map<std::string, std::vector<double>> times_;
};

// Registers "<name>/ours" and "<name>/ref", each running its function once
// per iteration.
inline void Pair(const std::string &name, const std::function<void()> &ours, const std::function<void()> &ref)
{
    benchmark::RegisterBenchmark((name + "/ours").c_str(), [ours](benchmark::State &state) {
        for (auto _ : state) {
            ours();
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark((name + "/ref").c_str(), [ref](benchmark::State &state) {
        for (auto _ : state) {
            ref();
            benchmark::ClobberMemory();
        }
    });
}

// As Pair, timed by the process's CPU time: it counts the work of every
// thread of the process (a wrapper that hands work to a thread of its own)
// and, unlike wall time, not the time a busy machine keeps a runnable thread
// waiting for a processor. The report then compares CPU times
// (RunWithRatios without realTime).
inline void ProcessCpuPair(const std::string &name, const std::function<void()> &ours,
                           const std::function<void()> &ref)
{
    for (const auto &entry : {std::pair<const char *, std::function<void()>>{"/ours", ours}, {"/ref", ref}}) {
        const std::function<void()> body = entry.second;
        benchmark::RegisterBenchmark((name + entry.first).c_str(),
                                     [body](benchmark::State &state) {
                                         for (auto _ : state) {
                                             body();
                                             benchmark::ClobberMemory();
                                         }
                                     })
            ->MeasureProcessCPUTime();
    }
}

// The command line with the default repetitions and interleaving put in
// front of the caller's own flags, which therefore win.
inline std::vector<char *> WithRepetitionDefaults(int argc, char **argv)
{
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> args;
    args.push_back(argv[0]);
    args.push_back(repetitions);
    args.push_back(interleave);
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    return args;
}

inline int RunWithRatios(int argc, char **argv, bool realTime = false)
{
    std::vector<char *> args = WithRepetitionDefaults(argc, argv);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(realTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace dodada_bench

#endif
