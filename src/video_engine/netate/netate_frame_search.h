// Searches ahead in the receive queue for a recovery point: a complete key
// frame (parameter sets onward) or a complete frame predicted from a
// long-term reference. Both walk from the assembly position (or the queue
// head) and pass over packets of frames already output.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_FRAME_SEARCH_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_FRAME_SEARCH_H

#include <stdint.h>

#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

struct NetATESearchStart {
    const NetatePacketNode *first;  // assembly position, else the queue head
    int32_t codec;                  // kNetateCodecH264 or kNetateCodecH265
    int32_t hasLastOut;             // a frame was output: skip up to lastOutTimeStamp
    uint32_t lastOutTimeStamp;
};

// 1 when a key frame led by its parameter sets (SPS, STAP-A with SPS, VPS)
// is complete; count: timestamps carrying key material (SPS, PPS, IDR,
// STAP-A with SPS, VPS) seen on the way.
int32_t FindKeyFrame(const NetATESearchStart &start, uint32_t *count);
// 1 when a frame with the long-term-reference mark is complete up to its
// marker packet; count: such frames seen on the way.
int32_t FindRefFrame(const NetATESearchStart &start, uint32_t *count);

}  // namespace vme_v_netate

#endif
