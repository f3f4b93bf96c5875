// Runs the registered Google Benchmark cases and then prints, for each pair
// named "<case>/ours..." and "<case>/ref...", the ratio of our time to the
// reference library's time measured in the same run.
#ifndef DODADA_BENCH_RATIO_REPORT_H
#define DODADA_BENCH_RATIO_REPORT_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
            times_[run.benchmark_name()] = realTime_ ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
    }

    // Pairs "<case>/ours<rest>" with "<case>/ref<rest>".
    void PrintRatios() const
    {
        std::printf("\n%-48s %12s %12s %8s\n", "case", "ours", "reference", "ratio");
        for (const auto &[name, ours] : times_) {
            const std::string::size_type pos = name.find("/ours");
            if (pos == std::string::npos) {
                continue;
            }
            std::string refName = name;
            refName.replace(pos, 5, "/ref");
            const auto ref = times_.find(refName);
            if (ref == times_.end() || ref->second <= 0.0) {
                continue;
            }
            std::string label = name;
            label.erase(pos, 5);
            std::printf("%-48s %12.2f %12.2f %8.3f\n", label.c_str(), ours, ref->second, ours / ref->second);
        }
    }

private:
    bool realTime_;
    std::map<std::string, double> times_;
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

inline int RunWithRatios(int argc, char **argv, bool realTime = false)
{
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
