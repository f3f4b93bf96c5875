// Per-stream figures of the pacing sender: packets in and out of the queues
// and the frames that left them.
#ifndef DODADA_VRTP_PACING_SEND_STATISTIC_H
#define DODADA_VRTP_PACING_SEND_STATISTIC_H

#include <cstdint>

namespace vrtp {

struct StreamSendPktStatistic {
    uint32_t sendBitrate;  // kbit/s over the last statistics second
    uint32_t inMedia;      // cumulative
    uint32_t inFec;
    uint32_t inArq;
    uint32_t outMedia;
    uint32_t outFec;
    uint32_t outArq;
    uint32_t cachedBytes;
};

struct StreamSendFrameStatistic {
    uint32_t frameRate;  // over the last full second
    uint32_t framesSent;
    uint32_t framesLayer23;
    uint32_t framesLayer1;
    uint32_t framesLayer0;
    uint64_t maxDelay;  // ms, largest pacing delay of a frame in the current second
    uint64_t aveDelay;  // ms, mean pacing delay over the last full second
};

}  // namespace vrtp

#endif
