// The hardware decoders' conversion of an Annex B access unit into the
// length-prefixed NAL units the platform decodes. On key frames the first
// start codes mark the parameter sets (two for H.264, three for H.265),
// which are located but not written.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HW_ANNEXB_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HW_ANNEXB_H

#include <stdint.h>

namespace vme_engine {

constexpr int kMaxParameterSets = 3;

struct AnnexBConversion {
    // Offset of each parameter set's first byte (after its start code) and
    // its size; 0 and 0 when not seen.
    uint32_t setOffset[kMaxParameterSets];
    uint32_t setSize[kMaxParameterSets];
    int32_t setsSeen;
    uint32_t outLength;   // bytes written
    uint32_t startCodes;  // start codes found
};

// Start codes in the frame: each needs one byte more in the output when it
// is three bytes long.
uint32_t CountStartCodes(const uint8_t *input, uint32_t length);

// Output room that no frame overflows: its length, a byte per start code and
// a margin.
inline uint32_t LengthPrefixedCapacity(uint32_t length, uint32_t startCodes)
{
    return length + startCodes + 100;
}

// Converts input; parameterSets is 0 for a non-key frame. A parameter set
// runs to the next start code or, with none after it, to the frame's end.
// 0, or -1 when the output is too small (nothing past outSize is written).
int32_t ConvertToLengthPrefixed(const uint8_t *input, uint32_t length, int32_t parameterSets, uint8_t *out,
                                uint32_t outSize, AnnexBConversion &result);

}  // namespace vme_engine

#endif
