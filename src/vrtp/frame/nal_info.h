// NAL-level helpers of both directions: the start-code scan, the
// classification of H.264 and H.265 unit types, layer ids and the type of a
// received RTP payload.
#ifndef DODADA_VRTP_NAL_INFO_H
#define DODADA_VRTP_NAL_INFO_H

#include <cstdint>
#include <vector>

#include "vrtp/packet/video_nal.h"

namespace vrtp {

class VideoStreamInfo {
public:
    // The units of an Annex B buffer (types not classified): 0, -1 (fewer
    // than 4 bytes) or -2 (no start code). Bytes before the first start code
    // are ignored; units smaller than 2 bytes are left out.
    static int32_t FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units);
    // Parameter sets and IDR units, and anything of layer 3.
    static bool IsKeyFrame(VideoStreamNalType type, int32_t layerId);
    // b follows a (16-bit wrap).
    static bool IsSeqContinue(uint32_t a, uint32_t b);
};

class H264Info {
public:
    // The scan with each unit classified; access unit delimiters and SEI
    // units are left out (they are never sent).
    static int32_t FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units);
    static VideoStreamNalType Classify(uint32_t nalType);
    // Type of an RTP payload (single unit, FU-A or STAP-A); 0 when unknown.
    static VideoStreamNalType ParseNalType(const uint8_t *payload, uint32_t length);
    // Layer id (0..3) of the NAL header at position.
    static uint8_t AnalysisLayerId(const uint8_t *data, uint32_t length, uint32_t position);
};

class H265Info {
public:
    static int32_t FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units);
    static VideoStreamNalType Classify(uint32_t nalType);
    // Type of an RTP payload (single unit, FU or AP); 0 when unknown.
    static VideoStreamNalType ParseNalType(const uint8_t *payload, uint32_t length);
    static uint8_t AnalysisLayerId(const uint8_t *data, uint32_t length, uint32_t position);
};

}  // namespace vrtp

#endif
