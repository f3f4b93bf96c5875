// Receive-side frame statistics of one stream. The reference tracker fills
// the six reference counters; the jitter buffer the rest.
#ifndef DODADA_VRTP_STREAM_RECV_FRAME_STATISTIC_H
#define DODADA_VRTP_STREAM_RECV_FRAME_STATISTIC_H

#include <cstdint>

namespace vrtp {

struct StreamRecvFrameStatistic {
    uint32_t refErrorTotal;
    uint32_t refInvalidPoc;
    uint32_t refLostKeyFrame;
    uint32_t refLargeDiff;
    uint32_t refMissing;
    uint32_t refAnalysisFailed;
};

}  // namespace vrtp

#endif
