// The 10-byte network-state record exchanged for the learned-model
// bandwidth inference; it travels in RTCP APP "VLRL" as it lies in memory.
#ifndef DODADA_VRTP_NET_RECV_STATE_FOR_RL_H
#define DODADA_VRTP_NET_RECV_STATE_FOR_RL_H

#include <cstdint>

namespace vrtp {

#pragma pack(push, 1)
struct NetRecvStateForRl {
    uint16_t sendBR;
    uint16_t recvBR;
    uint16_t lostRate;
    int16_t jitter4RL;
    int16_t rtt4RL;
};
#pragma pack(pop)

static_assert(sizeof(NetRecvStateForRl) == 10, "the record is 10 bytes on the wire");

}  // namespace vrtp

#endif
