// Paired comparison of our code against a reference, for margins smaller
// than a shared machine's drift. ratio_report.h takes the ratio of two
// medians of repetitions that lie seconds apart; when the speed of the
// processor changes within seconds (another program on its sibling thread,
// its caches, its clock), each median takes a different share of the slow
// spells and the ratio moves by more than the margins. Here every case
// measures ours (A) and the reference (B) in rounds of four measurements
// taken back to back, A B B A, and reports the median of the rounds' ratios
// (A1 + A2) / (B1 + B2) beside the ratio of the medians of all
// measurements, with the range the median of the round ratios lies in with
// 95 % confidence. A slow spell spoils only the rounds it touches, and a
// round cancels a steady drift. It also cancels the cost of switching
// sides: a measurement that follows the other side's runs with the caches
// that side left (a codec's state evicted by the other codec), which made
// the second of a plain A B pair several per cent slower than the first;
// in A B B A each side has one measurement after its own side and one after
// the other. Times are the process's CPU time (all its threads, not the
// time it waited for a processor), unless a case times itself
// (PairedSelfTimed): a case whose work runs on threads it starts, beside
// threads whose time is not the case's (an engine's device thread), or with
// work between the timed parts that neither side is about, measures the
// time it means and hands it back; PairedUncounted keeps such work out of
// the instruction counts too.
//
// The same program counts instructions instead when run as
//   valgrind --tool=callgrind --callgrind-out-file=DIR/cg.out PROGRAM --instructions
// every case's two sides run the same calls with the counters zeroed before
// and dumped after, the dump named "<case>/ours/<units>" or
// "<case>/ref/<units>"; scripts/bench-instructions runs it so and prints the
// instructions per unit of each side and their ratio. Instruction counts do
// not depend on the machine's load.
//
// A measurement of either side lasts about as long: each side runs as many
// calls as take the longer of one call of the slower side and
// --measure=SECONDS (default 0.01), so a slow spell of the machine inside
// a round weighs on both sides alike; times are per call all the same.
//
// Beside each side's median the line shows three spreads, each the middle
// 80 % (10th to 90th percentile) as a share of the median, computed the
// same way for both sides from the same measurements: spr, of the side's
// measurements over the whole run; nbr, of each measurement over the median
// of the same side's other measurements in its round and the rounds next to
// it (paired_stats.h), which leaves out changes of the machine's speed that
// last several rounds; and spr-R, of the round ratios. Then what the kernel
// did for each side: minor page faults per unit and the share of its CPU
// time spent in the kernel. Both go with the machine's state rather than
// the code's work (fresh pages, their zeroing by the kernel), and neither
// shows in the instruction counts, which are of user space only. When the
// process is bound to one processor (taskset -c N), the line ends with the
// share of that processor's time others used while the case ran and the
// share the hypervisor stole: a check that the case ran alone.
//
// Each case takes at least --rounds=N rounds (default 31) and goes on, up
// to --max_rounds=N (default 201; a program may set both lower), while the
// 95 % range of the median of its round ratios is wider than --range=WIDTH
// (default 0.03). Further
// flags: --benchmark_filter=REGEX (or --filter=) picks cases by name;
// --samples prints every measurement (round, side, seconds per call by the
// side's measure and by the wall clock, faults per call, involuntary
// context switches); --instructions[=CALLS] counts instead of timing
// (default 2 calls a side).
#ifndef DODADA_BENCH_PAIRED_RATIO_H
#define DODADA_BENCH_PAIRED_RATIO_H

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>
#include "bench_median.h"
#include "paired_stats.h"
#include "processor_share.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DODADA_BENCH_HAVE_CALLGRIND 1
#else
#define DODADA_BENCH_HAVE_CALLGRIND 0
#endif

namespace dodada_bench {

// A side runs calls calls and returns the seconds they took by its own
// measure.
using PairedSide = std::function<double(int calls)>;

struct PairedCase {
    std::string name;
    PairedSide ours;
    PairedSide ref;
    int unitsPerCall;  // frames (or whatever one call works on) per call
    // Cases whose own side does the same work (one encode against several
    // references) share a key: its instructions are counted once.
    std::string oursKey;
};

inline std::vector<PairedCase> &PairedCases()
{
    static std::vector<PairedCase> cases;
    return cases;
}

namespace paired_detail {

inline double ProcessCpuSeconds()
{
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The process's CPU seconds over calls calls of body.
inline PairedSide ProcessCpuSide(std::function<void()> body)
{
    return [body = std::move(body)](int calls) {
        const double start = ProcessCpuSeconds();
        for (int i = 0; i < calls; ++i) {
            body();
            benchmark::ClobberMemory();
        }
        return ProcessCpuSeconds() - start;
    };
}

// Seconds per call over calls calls.
inline double Measure(const PairedSide &side, int calls)
{
    return side(calls) / calls;
}

// One timed measurement with what the kernel did for the process meanwhile.
struct Sample {
    double seconds = 0.0;  // per call, by the side's measure
    double faults = 0.0;   // minor page faults per call
    double system = 0.0;   // kernel CPU seconds per call
    double wall = 0.0;     // wall-clock seconds per call
    long switches = 0;     // involuntary context switches meanwhile
};

inline double SystemSeconds(const rusage &u)
{
    return static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) * 1e-6;
}

inline Sample MeasureSample(const PairedSide &side, int calls)
{
    rusage before{};
    rusage after{};
    (void)getrusage(RUSAGE_SELF, &before);
    Sample s;
    const double start = ClockSeconds(CLOCK_MONOTONIC);
    s.seconds = side(calls) / calls;
    s.wall = (ClockSeconds(CLOCK_MONOTONIC) - start) / calls;
    (void)getrusage(RUSAGE_SELF, &after);
    s.switches = after.ru_nivcsw - before.ru_nivcsw;
    s.faults = static_cast<double>(after.ru_minflt - before.ru_minflt) / calls;
    s.system = (SystemSeconds(after) - SystemSeconds(before)) / calls;
    return s;
}

}  // namespace paired_detail

// The least and the most rounds a case takes and the shortest measurement
// unless --rounds, --max_rounds and --measure say otherwise; a program
// whose calls are long (a whole clip coded per call) sets fewer rounds.
struct PairedRoundDefaults {
    int rounds = 31;
    int maxRounds = 201;
    double measure = 0.010;  // seconds
};

inline PairedRoundDefaults &PairedDefaults()
{
    static PairedRoundDefaults defaults;
    return defaults;
}

// Registers a case timed by the process's CPU time; each function does one
// call's work.
inline void PairedProcessCpu(const std::string &name, std::function<void()> ours, std::function<void()> ref,
                             int unitsPerCall = 1, std::string oursKey = {})
{
    PairedCases().push_back({name, paired_detail::ProcessCpuSide(std::move(ours)),
                             paired_detail::ProcessCpuSide(std::move(ref)), unitsPerCall, std::move(oursKey)});
}

// Registers a case that times itself: each function runs the calls it is
// asked for and returns the seconds they took by the case's measure.
inline void PairedSelfTimed(const std::string &name, PairedSide ours, PairedSide ref, int unitsPerCall = 1,
                            std::string oursKey = {})
{
    PairedCases().push_back({name, std::move(ours), std::move(ref), unitsPerCall, std::move(oursKey)});
}

// The calling thread's CPU seconds so far, for a case that times itself.
inline double ThreadCpuSeconds()
{
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Runs work with the instruction count paused (under callgrind; otherwise it
// just runs it): for work between a case's timed parts, run while no other
// thread of the case is in a timed part, since the pause holds for every
// thread.
template <typename Work>
void PairedUncounted(Work &&work)
{
#if DODADA_BENCH_HAVE_CALLGRIND
    const bool counting = RUNNING_ON_VALGRIND != 0;
    if (counting) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    work();
    if (counting) {
        CALLGRIND_TOGGLE_COLLECT;
    }
#else
    work();
#endif
}

// Keeps the process, and the threads it makes later, on the processor it
// runs on now.
inline void StayOnThisProcessor()
{
    const int cpu = sched_getcpu();
    if (cpu < 0) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof(one), &one) == 0) {
        std::printf("running on processor %d only\n", cpu);
    }
}

namespace paired_detail {

struct Options {
    int rounds = 31;      // at least (PairedDefaults() when set)
    int maxRounds = 201;  // at most
    double width = 0.03;  // the widest 95 % range of the median accepted
    double measure = 0.010;  // the shortest measurement, seconds
    bool samples = false;  // print every measurement
    int instructionCalls = 0;  // 0: time rounds
    std::string filter;
};

// Reads the flags; false (after saying why) for one it does not know.
inline bool ParseOptions(int argc, char **argv, Options &options)
{
    options.rounds = PairedDefaults().rounds;
    options.maxRounds = PairedDefaults().maxRounds;
    options.measure = PairedDefaults().measure;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto valueOf = [&arg](const char *flag) -> const char * {
            const std::string prefix = std::string(flag) + "=";
            return arg.rfind(prefix, 0) == 0 ? arg.c_str() + prefix.size() : nullptr;
        };
        if (const char *v = valueOf("--rounds")) {
            options.rounds = std::max(1, std::atoi(v));
        } else if (const char *m = valueOf("--max_rounds")) {
            options.maxRounds = std::max(1, std::atoi(m));
        } else if (const char *w = valueOf("--range")) {
            options.width = std::atof(w);
        } else if (const char *d = valueOf("--measure")) {
            options.measure = std::max(0.0, std::atof(d));
        } else if (arg == "--samples") {
            options.samples = true;
        } else if (const char *f = valueOf("--benchmark_filter")) {
            options.filter = f;
        } else if (const char *g = valueOf("--filter")) {
            options.filter = g;
        } else if (arg == "--instructions") {
            options.instructionCalls = 2;
        } else if (const char *c = valueOf("--instructions")) {
            options.instructionCalls = std::max(1, std::atoi(c));
        } else if (arg.rfind("--benchmark_", 0) == 0) {
            // scripts/bench hands every benchmark the same flags.
            std::fprintf(stderr, "%s does not apply to rounds; ignored\n", arg.c_str());
        } else {
            std::fprintf(stderr,
                         "unknown flag %s (--rounds=N, --max_rounds=N, --range=WIDTH, --measure=SECONDS, "
                         "--samples, --benchmark_filter=REGEX, --instructions[=CALLS])\n",
                         arg.c_str());
            return false;
        }
    }
    return true;
}

// A side's seconds per call, from enough calls to take a millisecond or
// one call, whichever is longer.
inline double SecondsPerCall(const PairedSide &side)
{
    for (int calls = 1;; calls *= 4) {
        const double seconds = side(calls);
        if (seconds >= 0.001 || calls >= (1 << 20)) {
            return seconds / calls;
        }
    }
}

// Calls per measurement of each side (MeasurementCallsFor, paired_stats.h)
// from one timing of each. It measures the reference last, so that the
// first round starts after ours.
inline MeasurementCalls CallsPerMeasurement(const PairedCase &c, double shortest)
{
    const double ours = SecondsPerCall(c.ours);
    const double ref = SecondsPerCall(c.ref);
    return MeasurementCallsFor(ours, ref, shortest);
}

// Has ratios enough rounds: at least options.rounds and a 95 % range of
// their median no wider than options.width, or options.maxRounds of them.
inline bool Enough(const std::vector<double> &ratios, const Options &options)
{
    const auto n = static_cast<int>(ratios.size());
    if (n >= options.maxRounds) {
        return true;
    }
    if (n < options.rounds) {
        return false;
    }
    const auto range = MedianRange(ratios);
    return range.second - range.first <= options.width;
}

inline void PrintSample(const PairedCase &c, size_t round, const char *tag, const Sample &s)
{
    std::printf("sample %s %zu %s %.6g %.6g %.1f %ld\n", c.name.c_str(), round, tag, s.seconds, s.wall, s.faults,
                s.switches);
}

inline void TimeRounds(const PairedCase &c, const Options &options)
{
    const ProcessorReading start = ReadProcessor(OnlyProcessor());
    // Warm both sides (caches, the codecs' lazily made state).
    (void)Measure(c.ours, 2);
    (void)Measure(c.ref, 2);
    const MeasurementCalls calls = CallsPerMeasurement(c, options.measure);
    (void)Measure(c.ours, 1);
    std::vector<Sample> ours;
    std::vector<Sample> ref;
    std::vector<double> ratios;
    // A round the clock cannot resolve is dropped; the attempts are bounded
    // all the same.
    for (int i = 0; i < 2 * options.maxRounds && !Enough(ratios, options); ++i) {
        const Sample a1 = MeasureSample(c.ours, calls.ours);
        const Sample b1 = MeasureSample(c.ref, calls.ref);
        const Sample b2 = MeasureSample(c.ref, calls.ref);
        const Sample a2 = MeasureSample(c.ours, calls.ours);
        if (options.samples) {
            PrintSample(c, ratios.size(), "A1", a1);
            PrintSample(c, ratios.size(), "B1", b1);
            PrintSample(c, ratios.size(), "B2", b2);
            PrintSample(c, ratios.size(), "A2", a2);
        }
        if (a1.seconds <= 0.0 || a2.seconds <= 0.0 || b1.seconds <= 0.0 || b2.seconds <= 0.0) {
            continue;
        }
        ours.insert(ours.end(), {a1, a2});
        ref.insert(ref.end(), {b1, b2});
        ratios.push_back((a1.seconds + a2.seconds) / (b1.seconds + b2.seconds));
    }
    if (ratios.empty()) {
        std::printf("%-24s no measurement\n", c.name.c_str());
        return;
    }
    const ProcessorShare share = ShareBetween(start, ReadProcessor(OnlyProcessor()));
    auto field = [](const std::vector<Sample> &samples, double Sample::*member) {
        std::vector<double> v;
        v.reserve(samples.size());
        for (const Sample &s : samples) {
            v.push_back(s.*member);
        }
        return v;
    };
    const std::vector<double> oursTimes = field(ours, &Sample::seconds);
    const std::vector<double> refTimes = field(ref, &Sample::seconds);
    const double oursMedian = Median(oursTimes);
    const double refMedian = Median(refTimes);
    // Per unit: faults over the side's calls; the kernel's share of its time.
    auto faultsPerUnit = [&](const std::vector<Sample> &samples) {
        return Median(field(samples, &Sample::faults)) / c.unitsPerCall;
    };
    auto systemShare = [&](const std::vector<Sample> &samples, double median) {
        return median > 0.0 ? Median(field(samples, &Sample::system)) / median : 0.0;
    };
    const double perUnit = 1e3 / c.unitsPerCall;
    const auto range = MedianRange(ratios);
    const std::string callsText = std::to_string(calls.ours) + "/" + std::to_string(calls.ref);
    char alone[32] = "     -      -";
    if (share.ok) {
        (void)std::snprintf(alone, sizeof(alone), "%5.1f%% %5.1f%%", 100.0 * share.others, 100.0 * share.steal);
    }
    std::printf("%-24s %10.4g %10.4g %10.3f %10.3f %7.3f-%-7.3f %6zu %5s %5.1f%% %5.1f%% %8.1f %8.1f %4.0f%% %4.0f%% "
                "%5.1f%% %5.1f%% %5.1f%% %s\n",
                c.name.c_str(), oursMedian * perUnit, refMedian * perUnit, oursMedian / refMedian, Median(ratios),
                range.first, range.second, ratios.size(), callsText.c_str(), 100.0 * Spread(oursTimes),
                100.0 * Spread(refTimes), faultsPerUnit(ours), faultsPerUnit(ref),
                100.0 * systemShare(ours, oursMedian), 100.0 * systemShare(ref, refMedian),
                100.0 * NeighbourSpread(oursTimes, 2), 100.0 * NeighbourSpread(refTimes, 2), 100.0 * Spread(ratios),
                alone);
    std::fflush(stdout);
}

inline int CountInstructions(const std::vector<const PairedCase *> &cases, int calls)
{
#if DODADA_BENCH_HAVE_CALLGRIND
    if (RUNNING_ON_VALGRIND == 0) {
        std::fprintf(stderr, "--instructions needs the program run under valgrind --tool=callgrind\n");
        return 1;
    }
    // The first case of a key counts its own side; the others name it on
    // standard output ("paired-alias <label> <case>/ours"), and
    // scripts/bench-instructions gives them its count.
    std::map<std::string, std::string> countedOurs;
    for (const PairedCase *c : cases) {
        for (const auto &[side, body] :
             {std::pair<const char *, const PairedSide *>{"ours", &c->ours}, {"ref", &c->ref}}) {
            const std::string label = c->name + "/" + side + "/" + std::to_string(calls * c->unitsPerCall);
            const bool own = std::string(side) == "ours";
            if (own && !c->oursKey.empty()) {
                const auto counted = countedOurs.find(c->oursKey);
                if (counted != countedOurs.end()) {
                    std::printf("paired-alias %s %s\n", label.c_str(), counted->second.c_str());
                    continue;
                }
                countedOurs[c->oursKey] = c->name + "/ours";
            }
            (void)(*body)(1);  // warm, as the timed rounds are
            CALLGRIND_ZERO_STATS;
            (void)(*body)(calls);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
        }
    }
    std::fflush(stdout);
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
// reference in milliseconds per unit (unit names it), the ratio of the
// medians, the median of the round ratios with its 95 % range, the rounds,
// the calls per measurement, each side's spread, faults per unit and kernel
// share.
inline int RunPaired(int argc, char **argv, const char *unit = "unit")
{
    paired_detail::Options options;
    if (!paired_detail::ParseOptions(argc, argv, options)) {
        return 1;
    }
    std::vector<const PairedCase *> cases;
    std::regex filter;
    try {
        filter = std::regex(options.filter.empty() ? std::string(".") : options.filter);
    } catch (const std::regex_error &) {
        std::fprintf(stderr, "the filter %s is not a regular expression\n", options.filter.c_str());
        return 1;
    }
    for (const PairedCase &c : PairedCases()) {
        if (std::regex_search(c.name, filter)) {
            cases.push_back(&c);
        }
    }
    if (options.instructionCalls > 0) {
        return paired_detail::CountInstructions(cases, options.instructionCalls);
    }
    std::printf("ours (A) and the reference (B) timed in rounds A B B A (process CPU time unless the program says "
                "otherwise), ms per %s:\n"
                "medians of each side, their ratio, the median of the rounds' ratios and its 95 %% range; calls per "
                "measurement of each side\n(each measurement lasting about as long); spreads, each the 10th to 90th "
                "percentile over the median: spr, of each side's\nmeasurements over the run; minor page faults per %s "
                "and the kernel's share of each side's time; nbr, of each side's\nmeasurements each over the median "
                "of the same side's others in its round and the rounds next to it; spr-R, of the\nround ratios; "
                "others' and the hypervisor's (steal) share of the processor while the case ran (when bound to one)\n",
                unit, unit);
    const int cpu = OnlyProcessor();
    if (cpu >= 0) {
        std::printf("bound to processor %d\n", cpu);
    } else {
        std::printf("not bound to one processor (taskset -c N): no check that the cases ran alone\n");
    }
    std::printf("%-24s %10s %10s %10s %10s %15s %6s %5s %6s %6s %8s %8s %5s %5s %6s %6s %6s %6s %6s\n", "case", "ours",
                "reference", "med-ratio", "round-ratio", "round 95% range", "rounds", "calls", "spr-A", "spr-B",
                "flt-A", "flt-B", "sys-A", "sys-B", "nbr-A", "nbr-B", "spr-R", "others", "steal");
    for (const PairedCase *c : cases) {
        paired_detail::TimeRounds(*c, options);
    }
    double load[3] = {0.0, 0.0, 0.0};
    (void)getloadavg(load, 3);
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}

}  // namespace dodada_bench

#endif
