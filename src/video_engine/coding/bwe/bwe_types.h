// Shared records and function types of the engine's receive-side bandwidth
// estimator: the clock and trace hooks every part copies from the module,
// the packet record the module's parser fills, and the ring sizes.
#ifndef DODADA_VIDEO_ENGINE_CODING_BWE_BWE_TYPES_H
#define DODADA_VIDEO_ENGINE_CODING_BWE_BWE_TYPES_H

#include <stdint.h>

namespace vme_engine {

// A 32-bit millisecond clock; differences are taken modulo 2^32.
using BweTimeFunc = uint32_t (*)();
// Same shape as Trace::Add.
using BweTraceFunc = void (*)(const char *file, int line, const char *function, int module, int level, int id,
                              const char *format, ...);

// What the estimator needs of one received packet.
struct BwePacketInfo {
    uint32_t ssrc;
    uint16_t netSequence;  // network sequence number (the RTP one without the element)
    uint16_t rtpSequence;
    uint32_t sendTime;     // ms of the sender's clock (RTP timestamp / 90 without the element)
    uint32_t byteCounter;  // bytes the sender has sent so far on the stream
};

constexpr int kBweListSize = 24;
constexpr int kBweBucketCount = 300;
constexpr int kBweBurstCount = 30;
// Most numbers of one sequence gap entered in the lost-packet list.
constexpr int kBweMaxLostEntriesPerGap = 1000;

// Least-squares slope of v[0..n-1] (index 0 newest, abscissa 24 - k). With
// normalise set and a mean below 1200, the values are first replaced by their
// per-mille deviation from the mean. Fails (false) for n outside 1..24 or a
// flat series.
bool BweCalcSlope(const int32_t *values, int n, bool normalise, float *slope);
// The slope of BweCalcSlope, or 0 where it gives none.
float BweSlopeOrZero(const int32_t *values, int n, bool normalise);

}  // namespace vme_engine

#endif
