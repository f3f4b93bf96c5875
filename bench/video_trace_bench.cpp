// The video engine runtime's hot paths against plain equivalents:
// - one queued trace line (filter, local time, head, text, hand-over to the
//   queue, writer wake-up) against snprintf of the same head and text plus a
//   memcpy into a preallocated slot;
// - a Set-to-Wait hand-off between two threads over two events against the
//   same ping-pong over a plain pthread mutex and condition variable;
// - a line the filter drops, as a figure.
// Prints ours/reference ratios (wall-clock time).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "ratio_report.h"
#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/trace.h"

namespace {

class NullCallback : public vme_engine::TraceCallback {
public:
    void Print(int, int, char *text, int length, int) override
    {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(length);
    }
};

NullCallback g_callback;

void SetupTrace(const benchmark::State &)
{
    vme_engine::Trace::CreateTrace();
    vme_engine::Trace::SetTraceCallback(&g_callback);
    vme_engine::Trace::SetLevelFilter(3);
}

void TeardownTrace(const benchmark::State &)
{
    vme_engine::Trace::SetTraceCallback(nullptr);
    vme_engine::Trace::ReturnTrace();
}

void QueuedLine(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, 0x10001, "channel %d send codec %s rate %d result 0x%x",
                  i++, "h264", 1500000, 0);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same head and text, formatted and copied into a slot of a preallocated
// bank.
void PlainLine(benchmark::State &state)
{
    static char bank[1000][400];
    int i = 0;
    unsigned slot = 0;
    char line[400];
    for (auto _ : state) {
        struct timeval now {};
        gettimeofday(&now, nullptr);
        struct tm local {};
        localtime_r(&now.tv_sec, &local);
        const int n = snprintf(line, sizeof(line),
                               "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx <%s:%d::%s>channel %d send codec %s rate "
                               "%d result 0x%x\n",
                               "I", local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                               static_cast<int>(now.tv_usec / 1000),
                               static_cast<unsigned long long>(pthread_self()), "video_trace_bench.cpp", __LINE__,
                               __func__, i++, "h264", 1500000, 0);
        std::memcpy(bank[slot], line, static_cast<size_t>(n) + 1);
        slot = (slot + 1) % 1000;
        benchmark::DoNotOptimize(bank[slot]);
    }
    state.SetItemsProcessed(state.iterations());
}

void FilteredLine(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        VME_TRACE(vme_engine::kTracePacket, vme_engine::kTraceDebug, 0x10001, "per-packet detail %d", i++);
    }
    benchmark::DoNotOptimize(i);
}

// Ping-pong: the benchmark thread sets "ping" and waits for "pong"; a partner
// thread waits for "ping" and sets "pong".
void EventHandOff(benchmark::State &state)
{
    std::unique_ptr<vme_engine::EventWrapper> ping(vme_engine::EventWrapper::Create());
    std::unique_ptr<vme_engine::EventWrapper> pong(vme_engine::EventWrapper::Create());
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        while (!stop.load()) {
            if (ping->Wait(100) == vme_engine::kEventSignaled) {
                pong->Set();
            }
        }
    });
    for (auto _ : state) {
        ping->Set();
        (void)pong->Wait(vme_engine::kEventInfinite);
    }
    stop = true;
    partner.join();
    state.SetItemsProcessed(state.iterations());
}

struct PlainEvent {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool signalled = false;

    void Set()
    {
        pthread_mutex_lock(&mutex);
        signalled = true;
        pthread_cond_broadcast(&cond);
        pthread_mutex_unlock(&mutex);
    }
    // Waits up to ms (0: without limit); true when signalled.
    bool Wait(int ms)
    {
        pthread_mutex_lock(&mutex);
        if (ms > 0) {
            timespec deadline{};
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_nsec += static_cast<long>(ms) * 1000000;
            deadline.tv_sec += deadline.tv_nsec / 1000000000;
            deadline.tv_nsec %= 1000000000;
            while (!signalled && pthread_cond_timedwait(&cond, &mutex, &deadline) == 0) {
            }
        } else {
            while (!signalled) {
                pthread_cond_wait(&cond, &mutex);
            }
        }
        const bool got = signalled;
        signalled = false;
        pthread_mutex_unlock(&mutex);
        return got;
    }
};

void PlainHandOff(benchmark::State &state)
{
    PlainEvent ping;
    PlainEvent pong;
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        while (!stop.load()) {
            if (ping.Wait(100)) {
                pong.Set();
            }
        }
    });
    for (auto _ : state) {
        ping.Set();
        (void)pong.Wait(0);
    }
    stop = true;
    partner.join();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(QueuedLine)->Name("trace_line/ours")->Setup(SetupTrace)->Teardown(TeardownTrace)->UseRealTime();
BENCHMARK(PlainLine)->Name("trace_line/ref")->UseRealTime();
BENCHMARK(FilteredLine)->Name("trace_filtered_line")->Setup(SetupTrace)->Teardown(TeardownTrace)->UseRealTime();
BENCHMARK(EventHandOff)->Name("event_hand_off/ours")->UseRealTime();
BENCHMARK(PlainHandOff)->Name("event_hand_off/ref")->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv, true);
}
