// Receive-side packet statistics of one stream's jitter buffer.
#ifndef DODADA_VRTP_STREAM_RECV_PKT_STATISTIC_H
#define DODADA_VRTP_STREAM_RECV_PKT_STATISTIC_H

#include <cstdint>

namespace vrtp {

struct StreamRecvPktStatistic {
    uint32_t fecPercent;      // FEC packets per 100 media packets (last period)
    uint32_t recoverPercent;  // packets rebuilt by FEC per 100 received (last period)
    uint32_t storedPackets;
    uint32_t noPacketCount;   // input pauses of more than 200 ms
    uint64_t noPacketTotal;   // their total length, ms
    uint32_t effectiveJitter; // ms
    uint32_t okNum;           // complete frames built and not yet output
};

}  // namespace vrtp

#endif
