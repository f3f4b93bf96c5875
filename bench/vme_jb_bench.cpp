// Per packet: RTP parse + jitter-buffer store + adaptation + take-next of
// the audio engine, against speexdsp's JitterBuffer put/get, on the same
// seeded packet trace (20 ms packets, jitter, random and bursty loss,
// reordering). Prints ours/reference ratios and both buffers' mean and
// 95th-percentile buffering delay.
#include <benchmark/benchmark.h>
#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "audio_engine/jb/vme_jb_algorithm.h"
#include "audio_engine/jb/vme_jb_packet_manage.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "ratio_report.h"

namespace {

// Both runs replay the trace on a simulated clock that advances one packet time per step, so 3000
// packets stand for 60 s of audio and nothing waits in real time. Sequence numbers stay below 3000
// and timestamps reach at most 320 * 2999 = 959680, so neither field wraps within a run.
constexpr uint32_t kPackets = 3000;
constexpr uint32_t kPacketMs = 20;
constexpr uint32_t kSamples = 320;  // 20 ms at 16 kHz
constexpr uint32_t kRate = 16000;
constexpr uint32_t kPayload = 40;

struct TracePacket {
    uint32_t arrival;
    uint16_t seq;
    uint32_t ts;
    uint8_t bytes[12 + kPayload];
};

// Seeded trace: 0..60 ms jitter, 3 % random loss, a burst of 5 lost every
// 500 packets; sorted by arrival, so late packets come reordered.
std::vector<TracePacket> MakeTrace()
{
    // The fixed seed gives the same trace on every run with the same standard library; the
    // distributions may map the generator differently in another library.
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> jitter(0, 60);
    std::uniform_int_distribution<uint32_t> percent(0, 99);
    std::vector<TracePacket> trace;
    for (uint32_t i = 0; i < kPackets; ++i) {
        // Indexes 250 to 254 of each 500 are dropped, 30 packets in all. A burst packet skips the
        // random draw, because || stops at the first true operand.
        bool burst = i % 500 >= 250 && i % 500 < 255;
        if (burst || percent(random) < 3) {
            continue;
        }
        TracePacket packet {};
        packet.seq = static_cast<uint16_t>(i);
        packet.ts = kSamples * i;
        // Packets leave 20 ms apart with up to 60 ms of jitter, so one can be overtaken: packet 0
        // with jitter 60 arrives at 160, packet 2 with jitter 0 at 140.
        packet.arrival = 100 + kPacketMs * i + jitter(random);
        // 0x80 is RTP version 2 without padding, extension or CSRC entries, which fixes the header
        // at 12 bytes. The payload behind it stays zero.
        packet.bytes[0] = 0x80;
        packet.bytes[1] = 111;
        packet.bytes[2] = static_cast<uint8_t>(packet.seq >> 8);
        packet.bytes[3] = static_cast<uint8_t>(packet.seq);
        for (int b = 0; b < 4; ++b) {
            // RTP fields are big-endian, so the shifts run 24, 16, 8, 0.
            packet.bytes[4 + b] = static_cast<uint8_t>(packet.ts >> (24 - 8 * b));
            packet.bytes[8 + b] = static_cast<uint8_t>(0x1234 >> (24 - 8 * b));
        }
        trace.push_back(packet);
    }
    // Equal arrivals in send order (timestamps grow with every packet).
    std::sort(trace.begin(), trace.end(), [](const TracePacket &a, const TracePacket &b) {
        // std::sort is not stable, so without the timestamp as second key packets with equal
        // arrivals could come out in any order.
        return a.arrival != b.arrival ? a.arrival < b.arrival : a.ts < b.ts;
    });
    return trace;
}

const std::vector<TracePacket> &Trace()
{
    // Built on the first call. main replays the trace once before the benchmarks start, so
    // building it is not part of any timing.
    static const std::vector<TracePacket> trace = MakeTrace();
    return trace;
}

// The engine's path: every 20 ms of playout the arrived packets are parsed,
// stored and adapted to, and the next packet is taken (or the gap is
// concealed). Returns each played packet's buffering delay.
std::vector<uint32_t> RunOurs()
{
    // The pool outlives the call and serves every later run, so only the first run pays for
    // creating it.
    static VME_PacketPool *pool = nullptr;
    if (pool == nullptr && VME_PacketPool_Create(&pool, 256) != 0) {
        std::abort();
    }
    VME_JB_CONFIGURE_STRU config {};
    VME_JB_Configure_Reset(&config, kRate);
    config.lFrameLength = kSamples;
    VME_JB_PACKET_MANAGE_STRU manager {};
    VME_JB_PM_Reset(&manager, 1000, &config);
    // Being static, it still holds the previous run's adaptation state; the reset below makes each
    // run start alike.
    static VME_JB_ALGM_STRU algm {};
    VME_JB_Algm_Reset(&algm, &config, 0);
    uint16_t decision = 0;
    std::vector<uint32_t> delays;
    delays.reserve(kPackets);
    const std::vector<TracePacket> &trace = Trace();
    size_t next = 0;
    // The loop ends at 60500 ms while the last packet arrives by 60140 ms, which leaves at least
    // 17 more steps to play out what is still buffered.
    for (uint32_t now = 0; now < 100 + kPacketMs * (kPackets + 20); now += kPacketMs) {
        // The trace is sorted by arrival, so one cursor is enough and each packet is fed exactly
        // once.
        for (; next < trace.size() && trace[next].arrival <= now; ++next) {
            VME_PACKET_STRU *packet = nullptr;
            if (VME_Packet_GetEmptyPack(pool, &packet) != 0) {
                std::abort();
            }
            std::memcpy(packet->aucData, trace[next].bytes, sizeof(trace[next].bytes));
            packet->uiLength = sizeof(trace[next].bytes);
            if (VME_Rtp_ParseHeader(packet, nullptr, nullptr) != 0) {
                std::abort();
            }
            packet->u.stRtp.uiArrivalTime = trace[next].arrival;
            // Read before the store call, since the packet is handed over there and not touched
            // again afterwards.
            const uint32_t ts = packet->u.stRtp.uiTimeStamp;
            const uint16_t seq = packet->u.stRtp.usSeq;
            if (VME_JB_PM_StorePacket(&manager, packet, VME_JB_MODE_ADAPTIVE) == VME_JB_STORED) {
                // Only stored packets reach the adaptation; one that the store turns down leaves
                // the algorithm as it was.
                VME_JB_Algm_SetPacketInfo(&algm, seq, manager.sPacketCount);
                VME_JB_DELAYS_STRU out {};
                VME_JB_Algm_Update(&algm, trace[next].arrival, ts, 0, 1, &decision, &out);
            }
        }
        VME_PACKET_STRU *played = VME_JB_PM_TakeNext(&manager, VME_JB_MODE_ADAPTIVE, 0, now);
        manager.ucForce = 0;
        if (played != nullptr) {
            // Cannot underflow, as only packets with arrival <= now were fed. The wait for the
            // next step counts too: arrival 107 played at 120 gives 13 ms.
            delays.push_back(now - played->u.stRtp.uiArrivalTime);
            VME_PacketPool_FreePack(played);
        } else if (manager.ucPlaying != 0) {
            // An empty take moves the play timestamp only while ucPlaying is set; otherwise it
            // stays where it is.
            config.ulPlayTs += kSamples;  // one concealed packet time
        }
    }
    VME_JB_PM_Destruct(&manager);
    return delays;
}

std::vector<uint32_t> RunSpeex()
{
    JitterBuffer *jb = jitter_buffer_init(static_cast<int>(kSamples));
    std::vector<uint32_t> delays;
    delays.reserve(kPackets);
    const std::vector<TracePacket> &trace = Trace();
    size_t next = 0;
    char buffer[64];
    for (uint32_t now = 0; now < 100 + kPacketMs * (kPackets + 20); now += kPacketMs) {
        for (; next < trace.size() && trace[next].arrival <= now; ++next) {
            JitterBufferPacket packet {};
            // Speex gets sequence and timestamp as separate fields, so the RTP header is skipped.
            // With no destroy callback set, put copies the payload and leaves the shared trace
            // unchanged.
            packet.data = reinterpret_cast<char *>(const_cast<uint8_t *>(trace[next].bytes)) + 12;
            packet.len = kPayload;
            packet.timestamp = trace[next].ts;
            packet.span = kSamples;
            packet.sequence = trace[next].seq;
            // The arrival time travels with the packet and comes back from get, where the delay is
            // computed from it.
            packet.user_data = trace[next].arrival;
            jitter_buffer_put(jb, &packet);
        }
        JitterBufferPacket out {};
        out.data = buffer;
        // Goes in as the capacity of the buffer and comes back as the payload length, so it has to
        // be set before every get.
        out.len = sizeof(buffer);
        spx_int32_t offset = 0;
        if (jitter_buffer_get(jb, &out, static_cast<spx_int32_t>(kSamples), &offset) == JITTER_BUFFER_OK) {
            delays.push_back(now - out.user_data);
        }
        // Tells the buffer that one playout step has passed; needed once per step, whether or not
        // get returned a packet.
        jitter_buffer_tick(jb);
    }
    jitter_buffer_destroy(jb);
    return delays;
}

void Ours(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunOurs());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Trace().size()));
}

void Speex(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunSpeex());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Trace().size()));
}

BENCHMARK(Ours)->Name("jb_trace/ours");
BENCHMARK(Speex)->Name("jb_trace/ref");

void PrintDelays(const char *name, std::vector<uint32_t> delays)
{
    if (delays.empty()) {
        std::printf("%s: nothing played\n", name);
        return;
    }
    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (uint32_t delay : delays) {
        sum += delay;
    }
    std::printf("%-8s played %5zu of %u packets, buffering delay mean %6.1f ms, 95th percentile %4u ms\n", name,
                delays.size(), kPackets, sum / static_cast<double>(delays.size()),
                delays[delays.size() * 95 / 100]);
}

}  // namespace

int main(int argc, char **argv)
{
    PrintDelays("ours", RunOurs());
    PrintDelays("speexdsp", RunSpeex());
    return dodada_bench::RunWithRatios(argc, argv);
}
