// Test helper: scripted packet-arrival traces for the receive-side rate
// estimator, on a test clock. A trace is a list of packets (arrival, RTP
// sequence number, send time, sender byte counter, size); the builder makes
// constant-rate streams with a delay profile and loss from a seeded
// impairment stage, and the runner feeds a trace to an estimator, polling for
// reports as the receive context does.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_RATE_TRACE_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_RATE_TRACE_H

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "impairment.h"
#include "common/stable_order.h"
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"

namespace netate_test {

struct TracePacket {
    uint32_t arrival;
    uint16_t sequence;
    uint32_t sendTime;
    uint32_t byteCounter;
    uint32_t size;
    bool retransmission = false;
};

// The fake tick every estimator in a test reads.
inline uint32_t &FakeNow()
{
    static uint32_t now = 0;
    return now;
}
inline uint32_t FakeTick()
{
    return FakeNow();
}

class TraceBuilder {
public:
    TraceBuilder(uint32_t start, uint16_t firstSequence) : sendTime_(start), sequence_(firstSequence) {}

    // count packets every interval ms of size bytes; delay(i) gives the one-way
    // delay of the i-th packet of this segment; lost(i) drops it.
    TraceBuilder &Segment(int count, uint32_t interval, uint32_t size, const std::function<uint32_t(int)> &delay,
                          const std::function<bool(int)> &lost = nullptr)
    {
        for (int i = 0; i < count; ++i) {
            bytes_ += size;
            if (lost == nullptr || !lost(i)) {
                packets_.push_back(TracePacket{sendTime_ + delay(i), sequence_, sendTime_, bytes_, size});
            }
            sendTime_ += interval;
            sequence_ = static_cast<uint16_t>(sequence_ + 1);
        }
        return *this;
    }
    TraceBuilder &Steady(int count, uint32_t interval, uint32_t size, uint32_t delay)
    {
        return Segment(count, interval, size, [delay](int) { return delay; });
    }
    // Loss and extra delay from a seeded impairment stage.
    TraceBuilder &Impaired(int count, uint32_t interval, uint32_t size, uint32_t delay,
                           const impairment::Settings &settings, uint64_t seed)
    {
        impairment::Stage stage(settings, seed);
        for (int i = 0; i < count; ++i) {
            bytes_ += size;
            impairment::Decision d = stage.Offer(size, static_cast<uint64_t>(sendTime_) * 1000);
            if (d.fate == impairment::Fate::kDeliver) {
                uint32_t arrival = static_cast<uint32_t>(d.releaseUs / 1000) + delay;
                packets_.push_back(TracePacket{arrival, sequence_, sendTime_, bytes_, size});
            }
            sendTime_ += interval;
            sequence_ = static_cast<uint16_t>(sequence_ + 1);
        }
        return *this;
    }
    TraceBuilder &Skip(uint32_t ms, uint16_t sequences = 0)
    {
        sendTime_ += ms;
        sequence_ = static_cast<uint16_t>(sequence_ + sequences);
        return *this;
    }
    std::vector<TracePacket> Build() const { return packets_; }
    uint32_t SendTime() const { return sendTime_; }

private:
    uint32_t sendTime_;
    uint16_t sequence_;
    uint32_t bytes_ = 0;
    std::vector<TracePacket> packets_;
};

struct TraceReport {
    uint32_t time;
    vme_v_netate::NetStateReport report;
};

// Feeds packets in arrival order (a stable sort keeps equal arrivals in send
// order), asking for a report at every packet and every 10 ms until end.
// onReport runs right after each report (for state read through accessors).
inline std::vector<TraceReport> RunTrace(vme_v_netate::ReceiverBitrateEstimator &estimator,
                                         std::vector<TracePacket> packets, uint32_t end,
                                         const std::function<void(const TraceReport &)> &onReport = nullptr,
                                         int32_t connectMode = 0, bool senderExtension = true)
{
    dodada_test::StableSort(packets, [](const TracePacket &a, const TracePacket &b) { return a.arrival < b.arrival; });
    std::vector<TraceReport> reports;
    auto poll = [&](uint32_t now) {
        FakeNow() = now;
        if (estimator.hasNewState(now) == 1) {
            TraceReport r{now, {}};
            estimator.getCurrentNetState(&r.report, connectMode);
            reports.push_back(r);
            if (onReport != nullptr) {
                onReport(r);
            }
        }
    };
    size_t next = 0;
    uint32_t tick = packets.empty() ? end : packets.front().arrival;
    while (tick <= end) {
        while (next < packets.size() && packets[next].arrival <= tick) {
            const TracePacket &p = packets[next++];
            FakeNow() = p.arrival;
            vme_v_netate::ReceivedPacketInfo info{p.sequence, p.sendTime, p.byteCounter, p.sendTime * 90, 0x1234};
            estimator.incomingPacket(p.arrival, p.size, info, p.retransmission, senderExtension);
            poll(p.arrival);
        }
        poll(tick);
        tick += 10;
    }
    return reports;
}

}  // namespace netate_test

#endif
