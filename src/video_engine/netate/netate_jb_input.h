// The jitter buffer's packet store: one received RTP packet copied into a
// pool slot, classified, given its slice facts and linked into the used list
// in sequence order (a repeated sequence number replaces the stored copy).
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_JB_INPUT_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_JB_INPUT_H

#include <stdint.h>

#include "video_engine/netate/netate_packet_pool.h"
#include "video_engine/netate/netate_slice_info.h"

namespace vme_v_netate {

constexpr int32_t kNetateCodecH264 = 1;
constexpr int32_t kNetateCodecH265 = 2;
constexpr int32_t kNetateJbNoSlot = 3;

struct NetATEJbPacketIn {
    const uint8_t *packet;
    uint32_t length;
    uint32_t arrivalTime;
    uint16_t headerLen;  // RTP header with extensions
    int32_t isFec;
    int32_t codec;  // kNetateCodecH264 or kNetateCodecH265
};

// The slice-facts state the store updates (owned by the jitter buffer).
struct NetATEJbSliceFacts {
    NetATEH264SliceState h264;
    NetATEH265SliceState h265;
    int32_t h265Mode;  // 2 when temporal-id bits 2 were seen, 1 for bits 3
};

struct NetATEJbPacketOut {
    NetatePacketNode *slot;  // the stored slot (the earlier copy for a repeat)
    int32_t keyMaterial;     // SPS, PPS, IDR or VPS
    int32_t repeat;
    uint32_t frameNum;
};

// Zeroes the state; the long-term list starts empty.
void NetATE_JbSliceFactsReset(NetATEJbSliceFacts *facts);

// 0 stored (or a repeat merged), kNetateJbNoSlot when the pool has no free
// slot (nothing changed), -1 for a null argument, a packet shorter than an
// RTP header, longer than a slot, or a header length beyond the packet.
int32_t NetATE_JbInputPacket(VME_NetATE_PacketPool *pool, const NetATEJbPacketIn &in, NetATEJbSliceFacts *facts,
                             NetATEJbPacketOut *out);

}  // namespace vme_v_netate

#endif
