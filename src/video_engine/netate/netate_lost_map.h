// The lost-packet map of a network adaptation receive context: one record
// per missing RTP sequence number, newest number first. The receiver bitrate
// estimator fills it from the gaps it sees; the NACK list builder reads it
// (under the estimator's lock) and counts the requests it sends.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_LOST_MAP_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_LOST_MAP_H

#include <stdint.h>

#include <map>

namespace vme_v_netate {

struct NetATELostPacket {
    uint16_t sequence;
    uint16_t requestCount;
    uint16_t previousSequence;  // the last number received before the gap
    int32_t lossTime;           // arrival of that packet, ms
    uint32_t lastRequestTime;   // ms, 0 before the first request
    uint32_t sendTime;          // of the packet that revealed the gap
    uint8_t flag;
};

// a before b when a is newer (a - b, as a signed 16-bit value, is positive).
// Only a strict order while all keys lie within half the number space; the
// estimator keeps them much closer.
struct NetATENewerFirst {
    bool operator()(uint16_t a, uint16_t b) const { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0; }
};

using NetATELostMap = std::map<uint16_t, NetATELostPacket, NetATENewerFirst>;

}  // namespace vme_v_netate

#endif
