// Frame building: the RTP packets of one frame (one timestamp, in queue
// order from its first packet) written as an Annex B byte stream, with the
// parameter-set cache put in front of key frames, the orientation read from
// the marker packet, and sequence gaps noted in the lost-sequence text.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_FRAME_BUILD_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_FRAME_BUILD_H

#include <stdint.h>

#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

constexpr uint32_t kNetateMaxFrameBytes = 4147200;
constexpr uint32_t kNetateParamCacheBytes = 1500;
constexpr uint32_t kNetateJbTextBytes = 512;
constexpr uint16_t kNetateCvoNone = 0xFFFF;

// SPS and PPS of the last parameter-set frame, Annex B.
struct NetATEParamSetCache {
    uint8_t data[kNetateParamCacheBytes];
    uint16_t length;
};

struct NetATECvo {
    uint16_t rotation;  // 0, 90, 180, 270; kNetateCvoNone when none received
    uint8_t camera;
    uint8_t flip;
};

struct NetATEBuildIn {
    const NetatePacketNode *first;  // the frame's first packet
    uint8_t *buffer;
    uint32_t size;
    NetATEParamSetCache *cache;  // may be null
    int32_t onlyParamSet;
    int32_t isKey;
    uint8_t cvoId;      // 1..15, else orientation is not read
    char *lostText;     // "%u;" / "%u-%u;" entries, kept under 512 bytes; may be null
};

struct NetATEBuildOut {
    uint32_t length;                // bytes written
    const NetatePacketNode *last;   // the frame's last packet
    NetATECvo cvo;
};

// Appends "first;" or "first-last;" to a jitter-buffer text (512 bytes)
// while the whole text stays under 512 bytes.
void NetATE_JbTextAppend(char *text, uint16_t first, uint16_t last);

// Orientation from the one-byte header extension element with id cvoId of a
// packet (the last matching element wins); cvo unchanged when none.
void GetCVOInfo(const NetatePacketNode *packet, uint8_t cvoId, NetATECvo *cvo);

// Both return 0, or -1 for a null first packet or buffer.
int32_t NetATE_BuildH264Frame(const NetATEBuildIn &in, NetATEBuildOut *out);
int32_t NetATE_BuildH265Frame(const NetATEBuildIn &in, NetATEBuildOut *out);

}  // namespace vme_v_netate

#endif
