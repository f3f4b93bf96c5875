// Fire error of the timer task: 100 periodic timers with periods from 10 to
// 5000 ms run for a few seconds; every interval between two firings (and
// from the start request to the first) is compared with the requested
// period. Prints the median and the worst error in 10 ms ticks. The design
// adds one tick per period (a periodic timer re-arms from the pass after it
// fired), so a median near +1 tick is expected.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/kavo_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimers = 100;
constexpr uint32_t kShortestMs = 10;
constexpr uint32_t kLongestMs = 5000;
constexpr int kRunMs = 3000;
constexpr double kTickMs = 10.0;

// Written by the timer task only; read after the task stopped.
std::vector<Clock::time_point> g_firings[kTimers];

void OnFire(uint64_t index)
{
    g_firings[index].push_back(Clock::now());
}

double g_medianTicks = 0.0;
double g_worstTicks = 0.0;
size_t g_samples = 0;

void BM_PeriodicFireError(benchmark::State &state)
{
    for (auto _ : state) {
        if (KAVO_StartTimerTask(nullptr, nullptr) != 0) {
            state.SkipWithError("timer task did not start");
            return;
        }
        uint32_t periods[kTimers];
        KAVO_RelTimer timers[kTimers];
        Clock::time_point started[kTimers];
        for (int i = 0; i < kTimers; i++) {
            g_firings[i].clear();
            periods[i] = kShortestMs + static_cast<uint32_t>(i) * (kLongestMs - kShortestMs) / (kTimers - 1);
            timers[i] = KAVO_CREATE_REL_TIMER(OnFire, KAVO_TIMER_PERIODIC);
            if (timers[i] == nullptr) {
                state.SkipWithError("timer not created");
                return;
            }
        }
        auto begin = Clock::now();
        for (int i = 0; i < kTimers; i++) {
            started[i] = Clock::now();
            (void)KAVO_StartRelTimer(timers[i], periods[i], static_cast<uint64_t>(i));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
        (void)KAVO_StopTimerTask();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());

        std::vector<double> errors;
        for (int i = 0; i < kTimers; i++) {
            Clock::time_point previous = started[i];
            for (const Clock::time_point &at : g_firings[i]) {
                double intervalMs = std::chrono::duration<double, std::milli>(at - previous).count();
                errors.push_back((intervalMs - periods[i]) / kTickMs);
                previous = at;
            }
        }
        if (errors.empty()) {
            state.SkipWithError("no timer fired");
            return;
        }
        std::sort(errors.begin(), errors.end());
        g_samples = errors.size();
        g_medianTicks = errors[errors.size() / 2];
        g_worstTicks = 0.0;
        for (double error : errors) {
            g_worstTicks = std::max(g_worstTicks, std::fabs(error));
        }
        state.counters["firings"] = static_cast<double>(g_samples);
        state.counters["median_err_ticks"] = g_medianTicks;
        state.counters["worst_err_ticks"] = g_worstTicks;
    }
}

BENCHMARK(BM_PeriodicFireError)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_samples > 0) {
        std::printf("timer fire error over %zu firings of %d periodic timers (%u-%u ms): median %+.2f ticks, "
                    "worst %.2f ticks (1 tick = 10 ms)\n",
                    g_samples, kTimers, kShortestMs, kLongestMs, g_medianTicks, g_worstTicks);
    }
    return 0;
}
