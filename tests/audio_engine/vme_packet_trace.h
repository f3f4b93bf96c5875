// Test helper: seeded packet traces (arrival ms, sequence number,
// timestamp, size, SSRC) for the jitter buffer: even spacing, jitter,
// random and bursty loss, reordering, duplicates, an SSRC change and the
// wrap of Opus timestamps scaled to 16 kHz.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_PACKET_TRACE_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_PACKET_TRACE_H

#include <cstdint>
#include <random>
#include <vector>

#include "common/stable_order.h"

namespace vme_test {

struct TraceEntry {
    uint32_t arrival;
    uint16_t seq;
    uint32_t ts;
    uint32_t size;
    uint32_t ssrc;
};

struct TraceShape {
    uint32_t packets = 200;
    uint32_t packetMs = 20;
    uint32_t samplesPerPacket = 320;
    uint32_t jitterMs = 0;          // uniform 0..jitterMs added to each arrival
    uint32_t lossPercent = 0;       // random loss
    uint32_t burstEvery = 0;        // a burst of burstLength lost every burstEvery packets
    uint32_t burstLength = 0;
    uint32_t duplicatePercent = 0;  // a second copy right after the first
    uint32_t ssrcChangeAt = 0;      // 0: none
    uint32_t firstTs = 1000;
    uint16_t firstSeq = 0;
    uint32_t tsWrap = 0;            // 0: 2^32; else timestamps wrap at this value
    uint32_t seed = 1;
};

inline std::vector<TraceEntry> MakePacketTrace(const TraceShape &shape)
{
    std::mt19937 random(shape.seed);
    std::uniform_int_distribution<uint32_t> percent(0, 99);
    std::uniform_int_distribution<uint32_t> jitter(0, shape.jitterMs);
    std::vector<TraceEntry> trace;
    for (uint32_t i = 0; i < shape.packets; ++i) {
        bool burst = shape.burstEvery != 0 && i % shape.burstEvery >= shape.burstEvery - shape.burstLength;
        bool lost = burst || (shape.lossPercent != 0 && percent(random) < shape.lossPercent);
        uint64_t ts = static_cast<uint64_t>(shape.firstTs) + static_cast<uint64_t>(shape.samplesPerPacket) * i;
        TraceEntry entry {100 + shape.packetMs * i + (shape.jitterMs != 0 ? jitter(random) : 0U),
                          static_cast<uint16_t>(shape.firstSeq + i),
                          static_cast<uint32_t>(shape.tsWrap != 0 ? ts % shape.tsWrap : ts), 40,
                          shape.ssrcChangeAt != 0 && i >= shape.ssrcChangeAt ? 0x5678U : 0x1234U};
        if (lost) {
            continue;
        }
        trace.push_back(entry);
        if (shape.duplicatePercent != 0 && percent(random) < shape.duplicatePercent) {
            trace.push_back(entry);
        }
    }
    dodada_test::StableSort(trace, [](const TraceEntry &a, const TraceEntry &b) { return a.arrival < b.arrival; });
    return trace;
}

}  // namespace vme_test

#endif
