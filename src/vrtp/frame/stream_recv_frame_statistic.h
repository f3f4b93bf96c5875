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
    uint32_t frameRate;
    uint32_t recvFrames;
    uint32_t recvFramesLayer23;
    uint32_t recvFramesLayer1;
    uint32_t recvFramesLayer0;
    uint32_t outFrames;
    uint32_t outFramesLayer23;
    uint32_t outFramesLayer1;
    uint32_t outFramesLayer0;
    uint32_t storedFrames;
    uint32_t failedBuilds;
    uint64_t outGapTotal;  // ms, output gaps above 200 ms
    uint32_t outGapCount;
    uint32_t forcedKeyBuilds;
    uint32_t forcedStructureBuilds;
    uint64_t sinceLastOutput;  // ms
    uint32_t buildResult;      // FrameCompleteType of the frame being built
    uint64_t aveFrameDelay;    // ms a frame spent in the buffer
};

}  // namespace vrtp

#endif
