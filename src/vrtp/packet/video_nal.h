// NAL units of a frame and the RTP payloads cut from them: the stack's
// classification of NAL unit types, the unit list of a frame, the raw packet
// a divider hands to its stream, and the per-frame size limits.
#ifndef DODADA_VRTP_VIDEO_NAL_H
#define DODADA_VRTP_VIDEO_NAL_H

#include <cstdint>
#include <vector>

namespace vrtp {

// Stored in packets and compared across the stack: the values are fixed.
enum VideoStreamNalType : uint32_t {
    NAL_TYPE_OTHER = 0,
    NAL_TYPE_VPS = 1,
    NAL_TYPE_SPS = 2,
    NAL_TYPE_PPS = 3,
    NAL_TYPE_30 = 4,
    NAL_TYPE_FU = 5,
    NAL_TYPE_IDR = 6,
    NAL_TYPE_SLICE = 7,
    NAL_TYPE_SEI = 8,
};

// One NAL unit of a frame; data points into the caller's frame buffer.
struct NalInfo {
    const uint8_t *data;  // the unit's NAL header
    uint32_t size;        // header to end of unit, the next start code excluded
    uint32_t nalType;     // raw type (H.264 5 bits, H.265 6 bits; encrypted frames 16/17)
    uint32_t streamNalType;
};

struct RawPiece {
    const uint8_t *data;
    uint32_t length;
};

// One RTP payload to build: the concatenation of the pieces (payload header
// bytes first, then the data chunk). The pointers are valid only during the
// DeliverRawPacket call.
struct VideoRawPacket {
    std::vector<RawPiece> pieces;
    uint32_t timestamp = 0;
    uint32_t refFrameTs = 0;
    uint32_t marker = 0;  // last packet of the frame
    uint32_t isKeyFrame = 0;
    uint32_t rotation = 0;
    uint8_t layerId = 0;
    uint8_t nri = 0;
    uint8_t auxByte = 0;
    uint32_t firstPkt = 0;  // first packet of the frame
    uint32_t nalType = 0;   // VideoStreamNalType of the unit carried
    uint8_t isMarkLtrf = 0;
    uint8_t useLtrf = 0;
    uint8_t ltrfEnabled = 0;
};

constexpr uint32_t kMaxFrameNalUnits = 128;

// Built per frame by the FEC stage and passed by value to the divider, which
// reads only the size limits.
struct FrameFecInfo {
    uint16_t pktNum = 0;
    uint16_t fecNum = 0;
    uint16_t redRate = 0;
    // Largest data chunk per NAL unit, in the order of the frame's units.
    uint32_t pktLen[kMaxFrameNalUnits] = {};
    // Limit for the units past the table (the stream's maximum divide
    // length); only frames without FEC have them.
    uint32_t defaultPktLen = 0;
};

}  // namespace vrtp

#endif
