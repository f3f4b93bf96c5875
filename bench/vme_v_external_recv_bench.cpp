// External receive of a video decoder: 1200-byte RTP packets pushed through
// VME_V_Decoder_InputPacket, copied into the channel's rings and handed on
// by "RecvingThread" to a counting ReceivedRTPPacket, in batches of 64 that
// are waited for; against the plain form of the same hand-off measured in
// the same run: preallocated 2000-byte slots behind one mutex, drained by a
// thread woken on a condition variable. Time per batch (wall clock) and the
// mean latency from the push to the hand-on as a counter.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ratio_report.h"
#include "video_engine/api/vie_network_input_impl.h"
#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/fake_video_core.h"

namespace {

constexpr uint32_t kPacketSize = 1200;
constexpr int kBatch = 64;
constexpr uint32_t kSlotSize = 2000;
// Room for four batches. Each batch is waited for before the next begins, so the reference's queue
// does not fill up in this benchmark.
constexpr uint32_t kSlots = 256;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts the handed-on packets and sums their latency (the push time is in
// the packet's payload).
struct Sink {
    // Written by the receiving thread and read by the benchmark thread, hence atomic.
    std::atomic<int64_t> count{0};
    std::atomic<int64_t> latencyNs{0};
    void Take(const uint8_t *packet)
    {
        int64_t sent = 0;
        // Copied bytewise because the payload at offset 12 need not be aligned for a 64-bit read.
        memcpy(&sent, packet + 12, sizeof(sent));
        latencyNs.fetch_add(NowNs() - sent, std::memory_order_relaxed);
        // The release pairs with the acquire in WaitFor: once the count is seen there, the
        // latencies added before it are visible too. Swapping these two additions would break
        // that.
        count.fetch_add(1, std::memory_order_release);
    }
    void WaitFor(int64_t target) const
    {
        // Has no timeout, so every packet of a batch must reach the sink for the wait to end. It
        // yields instead of sleeping, which keeps wake-up delay out of the batch time.
        while (count.load(std::memory_order_acquire) < target) {
            std::this_thread::yield();
        }
    }
};

class CountingNetwork : public vme_test::FakeNetwork {
public:
    CountingNetwork(vme_test::FakeVideoCore &core, Sink &sink) : vme_test::FakeNetwork(core, "ViENetwork"), sink_(sink)
    {
    }
    int32_t ReceivedRTPPacket(int32_t, const void *data, int32_t) override
    {
        sink_.Take(static_cast<const uint8_t *>(data));
        return 0;
    }

private:
    Sink &sink_;
};

void MakePacket(uint8_t *packet, uint32_t sequence)
{
    memset(packet, 0, kPacketSize);
    packet[0] = 0x80;
    packet[1] = 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    // Sequence 17 gives 17 / 8 = 2 and timestamp 6000. The header carries only the low 16 bits of
    // the sequence, while the timestamp is computed from the full counter.
    const uint32_t timestamp = (sequence / 8) * 3000;  // eight packets a frame
    packet[4] = static_cast<uint8_t>(timestamp >> 24);
    packet[5] = static_cast<uint8_t>(timestamp >> 16);
    packet[6] = static_cast<uint8_t>(timestamp >> 8);
    packet[7] = static_cast<uint8_t>(timestamp);
    packet[11] = 7;  // SSRC
    // Taken after the packet is built, so the latency covers the hand-off and not the filling.
    const int64_t now = NowNs();
    memcpy(packet + 12, &now, sizeof(now));
}

// The engine with one started external-receive decoder whose receive thread
// hands on to the counting network.
class EngineSide {
public:
    EngineSide()
    {
        char pattern[] = "/tmp/vme_v_recv_bench_XXXXXX";
        // If no folder can be made, the logs go straight to /tmp, and the destructor must then not
        // delete the folder.
        folder_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        VME_V_ENGINE_INIT_PARAMS init;
        memset(&init, 0, sizeof(init));
        init.eLogLevel = 1;
        // The struct was zeroed, so copying at most size - 1 characters keeps the path terminated.
        strncpy(init.szLogPath, folder_.c_str(), sizeof(init.szLogPath) - 1);
        ok_ = VME_V_Engine_Init(&init) == 0 && VME_V_Decoder_Create(&decoder_, 1, VME_V_DATATYPE_RTP_RTCP) == 0;
        if (!ok_) {
            return;
        }
        VME_V_DEC_PARAMS params;
        memset(&params, 0, sizeof(params));
        params.eCodecType = VME_V_DECODER_H264_SW;
        params.uiPayloadType = 96;
        params.uiMaxWidth = 1280;
        params.uiMaxHeight = 720;
        params.uiTMMBRBitRate = 800;
        params.uiTMMBRMinBitRate = 100;
        params.uiTMMBRMaxBitRate = 1500;
        // The receive side's own ring and thread, handing on to the counter.
        auto *handle = static_cast<VME_V_DEC_CHANNEL_HANDLE *>(decoder_);
        // Swapped before SetParams and Start, so the receiving begins with the counting network.
        // The input the channel already had is deleted first, or it would leak.
        delete static_cast<ViENetworkInputImpl *>(handle->pNetworkInput);
        handle->pNetworkInput = new ViENetworkInputImpl(handle, &network_);
        ok_ = VME_V_Decoder_SetParams(decoder_, &params) == 0 && VME_V_Decoder_Start(decoder_) == 0;
    }
    // The engine is shut down in the body, while network_ and sink_ still exist; members are
    // destroyed only afterwards, and the engine's thread may use them until then.
    ~EngineSide()
    {
        (void)VME_V_Engine_Exit();
        std::string command = "rm -rf " + folder_;
        if (folder_ != "/tmp") {
            (void)system(command.c_str());
        }
    }
    bool Ok() const
    {
        return ok_;
    }
    void Batch(uint8_t *packet)
    {
        // Nothing is outstanding from the previous batch, since that one waited for its own
        // target, so count plus 64 is reached exactly when this batch has been handed on.
        const int64_t target = sink_.count.load() + kBatch;
        for (int index = 0; index < kBatch; ++index) {
            MakePacket(packet, sequence_++);
            (void)VME_V_Decoder_InputPacket(decoder_, packet, kPacketSize, 0);
        }
        sink_.WaitFor(target);
    }
    // Declared ahead of network_, which holds a reference to it; members are created in this order
    // and destroyed in reverse.
    Sink sink_;

private:
    vme_test::FakeVideoCore core_;
    CountingNetwork network_{core_, sink_};
    std::string folder_;
    VME_V_DEC_HANDLE decoder_ = nullptr;
    bool ok_ = false;
    uint32_t sequence_ = 0;
};

// The plain form: preallocated slots behind one mutex, a drain thread on a
// condition variable.
class ReferenceSide {
public:
    ReferenceSide() : slots_(kSlots * kSlotSize), lengths_(kSlots)
    {
        // Started in the body, when the slots, the lock and the counters that Drain uses are all
        // constructed.
        thread_ = std::thread([this] { Drain(); });
    }
    ~ReferenceSide()
    {
        {
            // The flag changes under the lock, so Drain cannot test it, miss the change and then
            // sleep through the notification.
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void Batch(uint8_t *packet)
    {
        const int64_t target = sink_.count.load() + kBatch;
        for (int index = 0; index < kBatch; ++index) {
            MakePacket(packet, sequence_++);
            Push(packet, kPacketSize);
        }
        sink_.WaitFor(target);
    }
    Sink sink_;

private:
    void Push(const uint8_t *packet, uint32_t length)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (queued_ == kSlots) {
                return;  // full: dropped
            }
            // The first free slot behind the queued ones, wrapping round: head 250 with 10 queued
            // gives 260 % 256 = 4. The length must not exceed kSlotSize.
            const uint32_t slot = (head_ + queued_) % kSlots;
            memcpy(&slots_[static_cast<size_t>(slot) * kSlotSize], packet, length);
            lengths_[slot] = length;
            ++queued_;
        }
        // Sent after the lock is released, so the woken thread does not run straight into a held
        // mutex.
        wake_.notify_one();
    }
    void Drain()
    {
        std::unique_lock<std::mutex> lock(lock_);
        while (true) {
            // The predicate covers spurious wake-ups and packets pushed while Drain was busy and
            // not waiting.
            wake_.wait(lock, [this] { return stop_ || queued_ != 0; });
            if (stop_) {
                return;
            }
            while (queued_ != 0) {
                const uint32_t slot = head_;
                // The hand-on runs unlocked so that Push can go on meanwhile. The slot still
                // counts in queued_, so Push cannot overwrite it; only the lines after relocking
                // give it free.
                lock.unlock();
                sink_.Take(&slots_[static_cast<size_t>(slot) * kSlotSize]);
                lock.lock();
                head_ = (head_ + 1) % kSlots;
                --queued_;
            }
        }
    }
    std::vector<uint8_t> slots_;
    std::vector<uint32_t> lengths_;
    std::mutex lock_;
    std::condition_variable wake_;
    uint32_t head_ = 0;
    uint32_t queued_ = 0;
    bool stop_ = false;
    uint32_t sequence_ = 0;
    std::thread thread_;
};

// Uses differences from the starting values, so earlier packets do not count. The mean goes from
// nanoseconds to microseconds, and a run without packets reports 0.
template <typename Side>
void Report(benchmark::State &state, Side &side, int64_t startCount, int64_t startLatency)
{
    const int64_t packets = side.sink_.count.load() - startCount;
    state.SetItemsProcessed(packets);
    const double latency = packets > 0
                               ? static_cast<double>(side.sink_.latencyNs.load() - startLatency) / packets / 1000.0
                               : 0.0;
    state.counters["latency_us"] = latency;
}

void EngineBatches(benchmark::State &state)
{
    EngineSide side;
    if (!side.Ok()) {
        state.SkipWithError("engine set-up failed");
        // The loop must not be entered after SkipWithError, as there is no decoder to push to.
        return;
    }
    std::vector<uint8_t> packet(kPacketSize);
    const int64_t startCount = side.sink_.count.load();
    const int64_t startLatency = side.sink_.latencyNs.load();
    for (auto _ : state) {
        side.Batch(packet.data());
    }
    Report(state, side, startCount, startLatency);
}

void ReferenceBatches(benchmark::State &state)
{
    ReferenceSide side;
    std::vector<uint8_t> packet(kPacketSize);
    for (auto _ : state) {
        side.Batch(packet.data());
    }
    Report(state, side, 0, 0);
}

}  // namespace

int main(int argc, char **argv)
{
    // Part of the work runs on the receiving thread, which the CPU time of the benchmark thread
    // would miss, so wall-clock time decides. Building the packets is inside the timing on both
    // sides.
    benchmark::RegisterBenchmark("external_recv_1200B_x64/ours", EngineBatches)->UseRealTime();
    benchmark::RegisterBenchmark("external_recv_1200B_x64/ref", ReferenceBatches)->UseRealTime();
    return dodada_bench::RunWithRatios(argc, argv, true);
}
