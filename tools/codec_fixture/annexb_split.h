// Annex B byte streams split into NAL units and access units.
#ifndef DODADA_TOOLS_ANNEXB_SPLIT_H
#define DODADA_TOOLS_ANNEXB_SPLIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dodada_fixture {

enum class VideoCodec { H264, H265 };

struct NalSpan {
    size_t startCode;  // offset of the unit's start code (its leading zero for a four-byte one)
    size_t offset;     // offset of the NAL header
    size_t size;       // header to the next start code
};

std::vector<NalSpan> SplitNalUnits(const uint8_t *data, size_t length);
// Access units in decoding order, each the stream's bytes from its first
// unit's start code up to the next access unit.
std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t> &stream, VideoCodec codec);

}  // namespace dodada_fixture

#endif
