// Statistics records:
//  - Encode: one call-trace record encoded as the statistics thread does it
//    (head members with the encrypted user id, then the body from its
//    member table) against nlohmann-json building and dumping the same
//    members plus one RtcUserIdGcmEncrypt;
//  - Post: a producer's post of a call-trace record to the statistics
//    thread (header, bounded copies, bus send) against malloc, memcpy and
//    KAVO_MSG_AsynSend of the same bytes.
// The posts are timed in batches of 128 by hand and drained by the running
// statistics thread between batches, outside the timed part; the ratios
// compare wall-clock times.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "api_call_record.h"
#include "ratio_report.h"
#include "stats/rtc_stats_call_trace.h"
#include "stats/rtc_stats_delivery.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_thread.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/rtc_crypto.h"

namespace {

constexpr char kParams[] = "{\"handle\":103,\"roomId\":\"room-42\",\"userId\":\"alice\",\"role\":0,\"mediaType\":1}";
constexpr char kRet[] = "0";
constexpr int kBatch = 128;

using dodada_bench::Dup;
using dodada_bench::MakeRecord;

void Encode_ours(benchmark::State &state)
{
    const RtcStatsApiCallRecord base = MakeRecord();
    for (auto _ : state) {
        RtcStatsApiCallRecord r = base;
        r.body.params = Dup(kParams);
        r.body.ret = Dup(kRet);
        char *text = rtcStatsAdaptJsonApiCallInfo(&r);
        benchmark::DoNotOptimize(text);
        KAVO_FREE(text);
    }
}

void Encode_ref(benchmark::State &state)
{
    const RtcStatsApiCallRecord r = MakeRecord();
    for (auto _ : state) {
        const std::string params = kParams;
        const std::string ret = kRet;
        std::string text = dodada_bench::RefEncode(r, params, ret);
        benchmark::DoNotOptimize(text);
    }
}

// The statistics thread, counting what it takes.
std::atomic<uint64_t> g_taken{0};

void OnMessage(uint32_t, uint32_t, const void *, uint32_t, void *)
{
    g_taken.fetch_add(1, std::memory_order_release);
}

class StatsThread {
public:
    bool Start()
    {
        msgp_ = std::thread([]() { (void)KAVO_MSGP_Run(); });
        for (int i = 0; i < 3000 && KAVO_MSGP_IsRunning() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        RtcStatsDeliveryHooks hooks{};
        hooks.onMessage = &OnMessage;
        RtcStatsSetDeliveryHooks(&hooks);
        return KAVO_MSGP_IsRunning() != 0 && rtcStatsMsgInit() == 0 && rtcStatsIsMsgThreadRunning() == 1;
    }
    void Stop()
    {
        (void)rtcStatsSrvUninit();
        RtcStatsSetDeliveryHooks(nullptr);
        (void)KAVO_MSGP_Stop();
        if (msgp_.joinable()) {
            msgp_.join();
        }
    }

private:
    std::thread msgp_;
};

void WaitTaken(uint64_t posted)
{
    while (g_taken.load(std::memory_order_acquire) < posted) {
        std::this_thread::yield();
    }
}

// One iteration is a batch of posts timed by hand; the thread takes the
// batch before the next one starts, outside the timing, so that the queue
// never fills.
template <typename PostOne>
void PostBatches(benchmark::State &state, PostOne postOne)
{
    uint64_t expected = g_taken.load();
    for (auto _ : state) {
        uint32_t posted = 0;
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            posted += postOne() ? 1U : 0U;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        expected += posted;
        WaitTaken(expected);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Post_ours(benchmark::State &state)
{
    // Type 5 is only logged by the thread: the consumer's work is the same
    // for both sides.
    const RtcStatsApiCallRecord record = MakeRecord();
    PostBatches(state, [&] {
        return RtcStatsMsgAsynSend(5, RTC_STATS_TRACK_API_CALL, 0, 0, &record, sizeof(record)) == 0;
    });
}

void Post_ref(benchmark::State &state)
{
    const RtcStatsApiCallRecord record = MakeRecord();
    RtcStatsMsgHead head{};
    head.type = 5;
    head.payloadLen = sizeof(record);
    const uint32_t size = sizeof(head) + sizeof(record);
    PostBatches(state, [&] {
        auto *msg = static_cast<uint8_t *>(std::malloc(size));
        std::memcpy(msg, &head, sizeof(head));
        std::memcpy(msg + sizeof(head), &record, sizeof(record));
        const bool ok = KAVO_MSG_AsynSend(msg, size, RTC_STATS_APP_NAME, 0, RTC_STATS_APP_NAME, 0, 2) == 0;
        std::free(msg);
        return ok;
    });
}

BENCHMARK(Encode_ours)->Name("Encode/ours");
BENCHMARK(Encode_ref)->Name("Encode/ref");
BENCHMARK(Post_ours)->Name("Post/ours")->UseManualTime();
BENCHMARK(Post_ref)->Name("Post/ref")->UseManualTime();

}  // namespace

int main(int argc, char **argv)
{
    StatsThread thread;
    if (!thread.Start()) {
        std::fprintf(stderr, "statistics thread did not start\n");
        thread.Stop();
        return 1;
    }
    const int ret = dodada_bench::RunWithRatios(argc, argv, true);
    thread.Stop();
    return ret;
}
