// The NACK list of a network adaptation receive context: the RTP sequence
// numbers missing between what was handed to frame assembly and the newest
// packet in the jitter buffer's queue. Numbers never asked for are listed at
// once, numbers asked for before only after a wait that follows the network
// jitter; a gap too large for the history asks for a key frame instead.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_NACK_LIST_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_NACK_LIST_H

#include <stdint.h>

#include "video_engine/netate/netate_lost_map.h"
#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

constexpr uint16_t kNackHistoryLength = 450;
constexpr uint32_t kNackScanLength = 1000;

// The jitter buffer's NACK working storage and the assembly position it
// reads.
struct NetATENackState {
    uint16_t nackList[kNackHistoryLength];
    uint16_t nackCount;
    uint32_t received[kNackScanLength];
    uint32_t expected[kNackScanLength];
    uint16_t getFrameLastSn;  // last number of the last built frame
    uint32_t getFrameLastTs;  // its RTP timestamp
    bool dataChannel;
    // The last packet of the last built frame, still in the queue; null
    // before the first frame (the queue head is the start then).
    NetatePacketNode *getFramePacket;
};

// RTP sequence number of a queued packet (0 for a packet under 4 bytes).
uint16_t NetATE_NodeSequence(const NetatePacketNode *node);

// Builds the list over the pool's queue (used list, in sequence order) and
// the NACK history (the receiver estimator's lost map; the caller holds its
// lock). jitter: network jitter in ms; now: the context clock in ms, the time
// base of the history's loss times. The list (in state->nackList) and its
// count, or null with count 0; *keyFrame 1 when the gap is too large for
// NACK.
const uint16_t *CreateNackList(NetATENackState *state, VME_NetATE_PacketPool *pool, NetATELostMap *history,
                               int32_t jitter, uint32_t now, uint16_t *count, int32_t *keyFrame);

}  // namespace vme_v_netate

#endif
