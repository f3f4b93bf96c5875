// Records shared by the FEC encoders and decoders and their callers: the
// group description handed to an encoder, the network state its rate
// follows, and the group description a decoder hands to the jitter buffer.
#ifndef DODADA_VRTP_FEC_TYPES_H
#define DODADA_VRTP_FEC_TYPES_H

#include <cstdint>
#include <list>

namespace vrtp {

struct RtpPacket;
template <typename T>
class BufferWrapper;

using FecPacketList = std::list<BufferWrapper<RtpPacket> *>;

// What completed a group: 1 = a packet of an IDR unit, 3 = any other
// group, 0 = a group of a forwarding stream.
struct GroupInfo {
    uint32_t type = 0;
    uint8_t index = 0;  // number of the group within its frame
};

constexpr uint32_t kGroupTypeForward = 0;
constexpr uint32_t kGroupTypeIdr = 1;
constexpr uint32_t kGroupTypeOther = 3;

struct NetworkStatus {
    uint32_t bandwidth = 0;
    uint32_t lostRate = 0;  // percent 0..100
    uint32_t rtt = 0;       // ms
    uint64_t now = 0;       // steady-clock ms
};

// Where an encoder's packets come from: the stream's own frame divider, or
// packets that arrive already packetised (forwarding).
enum PacketSource : uint32_t {
    PACKET_SOURCE_DIVIDER = 0,
    PACKET_SOURCE_FORWARD = 1,
};

// Zeroed by the caller before each use.
struct FecInfo {
    uint32_t isFec;
    uint32_t canRecoverFrame;
    uint32_t valid;
    uint16_t firstSeq;  // the group's first media packet
    uint16_t lastSeq;   // the group's last FEC packet
    uint32_t mediaNum;
    uint32_t groupNo;
    uint32_t fecNum;
    uint32_t parityNum;
    uint8_t resetFlag;
    uint8_t prevFecNum;
    uint8_t prevMediaNum;
    uint32_t lastTs;
    uint8_t groupIndex;
};

// Results of a decoder's Process.
constexpr int32_t kFecProcessOk = 0;
constexpr int32_t kFecProcessNothing = -1;
constexpr int32_t kFecProcessGiveUp = -10;

}  // namespace vrtp

#endif
