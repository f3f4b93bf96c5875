// Paired comparison of our code against a reference, for margins smaller
// than a shared machine's drift. ratio_report.h takes the ratio of two
// medians of repetitions that lie seconds apart; when the speed of the
// processor changes within seconds (another program on its sibling thread,
// its caches, its clock), each median takes a different share of the slow
// spells and the ratio moves by more than the margins. Here every case
// measures ours and the reference in pairs taken back to back, alternating
// which goes first (A B, B A, A B, ...) so that a steady drift falls on both
// sides equally, and reports the median of the per-pair ratios (a slow spell
// spoils only the pairs it touches) beside the ratio of the medians, with
// the range the median of the pair ratios lies in with 95 % confidence.
// Times are the process's CPU time (all its threads, not the time it waited
// for a processor).
//
// The same program counts instructions instead when run as
//   valgrind --tool=callgrind --callgrind-out-file=DIR/cg.out PROGRAM --instructions
// every case's two sides run the same calls with the counters zeroed before
// and dumped after, the dump named "<case>/ours/<units>" or
// "<case>/ref/<units>"; scripts/bench-instructions runs it so and prints the
// instructions per unit of each side and their ratio. Instruction counts do
// not depend on the machine's load.
//
// Each case takes at least --pairs=N pairs (default 41) and goes on, up to
// --max_pairs=N (default 401), while the 95 % range of the median of its
// pair ratios is wider than --range=WIDTH (default 0.03). Further flags:
// --benchmark_filter=REGEX (or --filter=) picks cases by name;
// --instructions[=CALLS] counts instead of timing (default 2 calls a side).
#ifndef DODADA_BENCH_PAIRED_RATIO_H
#define DODADA_BENCH_PAIRED_RATIO_H

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DODADA_BENCH_HAVE_CALLGRIND 1
#else
#define DODADA_BENCH_HAVE_CALLGRIND 0
#endif

namespace dodada_bench {

struct PairedCase {
    std::string name;
    std::function<void()> ours;
    std::function<void()> ref;
    int unitsPerCall;  // frames (or whatever one call works on) per call
};

inline std::vector<PairedCase> &PairedCases()
{
    static std::vector<PairedCase> cases;
    return cases;
}

// Registers a case; each function does one call's work.
inline void PairedProcessCpu(const std::string &name, std::function<void()> ours, std::function<void()> ref,
                             int unitsPerCall = 1)
{
    PairedCases().push_back({name, std::move(ours), std::move(ref), unitsPerCall});
}

namespace paired_detail {

inline double ProcessCpuSeconds()
{
    timespec now{};
    (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Process CPU seconds per call over calls calls.
inline double Measure(const std::function<void()> &body, int calls)
{
    const double start = ProcessCpuSeconds();
    for (int i = 0; i < calls; ++i) {
        body();
        benchmark::ClobberMemory();
    }
    return (ProcessCpuSeconds() - start) / calls;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The sorted values' ranks bounding the median with about 95 % confidence
// (the binomial order-statistic interval in its normal approximation).
inline std::pair<double, double> MedianRange(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    const double half = 0.98 * std::sqrt(n);
    const auto low = static_cast<long>(std::floor(n / 2.0 - half));
    const auto high = static_cast<long>(std::ceil(n / 2.0 + half)) - 1;
    const long last = static_cast<long>(values.size()) - 1;
    return {values[static_cast<size_t>(std::clamp(low, 0L, last))],
            values[static_cast<size_t>(std::clamp(high, 0L, last))]};
}

struct Options {
    int pairs = 41;       // at least
    int maxPairs = 401;   // at most
    double width = 0.03;  // the widest 95 % range of the median accepted
    int instructionCalls = 0;  // 0: time pairs
    std::string filter;
};

// Reads the flags; false (after saying why) for one it does not know.
inline bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto valueOf = [&arg](const char *flag) -> const char * {
            const std::string prefix = std::string(flag) + "=";
            return arg.rfind(prefix, 0) == 0 ? arg.c_str() + prefix.size() : nullptr;
        };
        if (const char *v = valueOf("--pairs")) {
            options.pairs = std::max(1, std::atoi(v));
        } else if (const char *m = valueOf("--max_pairs")) {
            options.maxPairs = std::max(1, std::atoi(m));
        } else if (const char *w = valueOf("--range")) {
            options.width = std::atof(w);
        } else if (const char *f = valueOf("--benchmark_filter")) {
            options.filter = f;
        } else if (const char *g = valueOf("--filter")) {
            options.filter = g;
        } else if (arg == "--instructions") {
            options.instructionCalls = 2;
        } else if (const char *c = valueOf("--instructions")) {
            options.instructionCalls = std::max(1, std::atoi(c));
        } else {
            std::fprintf(stderr,
                         "unknown flag %s (--pairs=N, --max_pairs=N, --range=WIDTH, --benchmark_filter=REGEX, "
                         "--instructions[=CALLS])\n",
                         arg.c_str());
            return false;
        }
    }
    return true;
}

// Calls per measurement: enough that one measurement takes about 10 ms of
// processor time, so the clock's granularity and a single interruption
// weigh little, and short enough that the two halves of a pair lie close.
inline int CallsPerMeasurement(const PairedCase &c)
{
    const double once = std::min(Measure(c.ours, 1), Measure(c.ref, 1));
    const double wanted = 0.010;
    return once >= wanted ? 1 : static_cast<int>(std::ceil(wanted / std::max(once, 1e-7)));
}

// Has ratio enough pairs: at least options.pairs, taken in both orders
// equally often, and a 95 % range of their median no wider than
// options.width, or options.maxPairs of them.
inline bool Enough(const std::vector<double> &ratios, const Options &options)
{
    const auto n = static_cast<int>(ratios.size());
    if (n >= options.maxPairs) {
        return true;
    }
    if (n < options.pairs || n % 2 != 0) {
        return false;
    }
    const auto range = MedianRange(ratios);
    return range.second - range.first <= options.width;
}

inline void TimePairs(const PairedCase &c, const Options &options)
{
    // Warm both sides (caches, the codecs' lazily made state).
    (void)Measure(c.ours, 2);
    (void)Measure(c.ref, 2);
    const int calls = CallsPerMeasurement(c);
    std::vector<double> ours;
    std::vector<double> ref;
    std::vector<double> ratios;
    // A measurement the clock cannot resolve is dropped; the attempts are
    // bounded all the same.
    for (int i = 0; i < 2 * options.maxPairs && !Enough(ratios, options); ++i) {
        const bool oursFirst = ratios.size() % 2 == 0;
        const double first = Measure(oursFirst ? c.ours : c.ref, calls);
        const double second = Measure(oursFirst ? c.ref : c.ours, calls);
        const double a = oursFirst ? first : second;
        const double b = oursFirst ? second : first;
        if (a <= 0.0 || b <= 0.0) {
            continue;
        }
        ours.push_back(a);
        ref.push_back(b);
        ratios.push_back(a / b);
    }
    if (ratios.empty()) {
        std::printf("%-24s no measurement\n", c.name.c_str());
        return;
    }
    const double perUnit = 1e3 / c.unitsPerCall;
    const auto range = MedianRange(ratios);
    std::printf("%-24s %10.3f %10.3f %10.3f %10.3f %7.3f-%-7.3f %6zu %5d\n", c.name.c_str(), Median(ours) * perUnit,
                Median(ref) * perUnit, Median(ours) / Median(ref), Median(ratios), range.first, range.second,
                ratios.size(), calls);
    std::fflush(stdout);
}

inline int CountInstructions(const std::vector<const PairedCase *> &cases, int calls)
{
#if DODADA_BENCH_HAVE_CALLGRIND
    if (RUNNING_ON_VALGRIND == 0) {
        std::fprintf(stderr, "--instructions needs the program run under valgrind --tool=callgrind\n");
        return 1;
    }
    for (const PairedCase *c : cases) {
        for (const auto &[side, body] : {std::pair<const char *, const std::function<void()> *>{"ours", &c->ours},
                                         {"ref", &c->ref}}) {
            (*body)();  // warm, as the timed pairs are
            CALLGRIND_ZERO_STATS;
            for (int i = 0; i < calls; ++i) {
                (*body)();
                benchmark::ClobberMemory();
            }
            const std::string label = c->name + "/" + side + "/" + std::to_string(calls * c->unitsPerCall);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
        }
    }
    return 0;
#else
    (void)cases;
    (void)calls;
    std::fprintf(stderr, "--instructions needs valgrind's callgrind.h at build time\n");
    return 1;
#endif
}

}  // namespace paired_detail

// Runs the registered cases (those the filter matches, in registration
// order) and prints one line per case: the medians of ours and the
// reference in milliseconds per unit (unit names it), the ratio of the medians, the median
// of the per-pair ratios with its 95 % range, the pairs and the calls per
// measurement.
inline int RunPaired(int argc, char **argv, const char *unit = "unit")
{
    paired_detail::Options options;
    if (!paired_detail::ParseOptions(argc, argv, options)) {
        return 1;
    }
    std::vector<const PairedCase *> cases;
    const std::regex filter(options.filter.empty() ? std::string(".") : options.filter);
    for (const PairedCase &c : PairedCases()) {
        if (std::regex_search(c.name, filter)) {
            cases.push_back(&c);
        }
    }
    if (options.instructionCalls > 0) {
        return paired_detail::CountInstructions(cases, options.instructionCalls);
    }
    std::printf("ours and the reference timed in alternating pairs (process CPU time), ms per %s:\n"
                "medians of each side, their ratio, the median of the per-pair ratios and its 95 %% range\n",
                unit);
    std::printf("%-24s %10s %10s %10s %10s %15s %6s %5s\n", "case", "ours", "reference", "med-ratio", "pair-ratio",
                "pair 95% range", "pairs", "calls");
    for (const PairedCase *c : cases) {
        paired_detail::TimePairs(*c, options);
    }
    double load[3] = {0.0, 0.0, 0.0};
    (void)getloadavg(load, 3);
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}

}  // namespace dodada_bench

#endif
