// In-process H.264 decoding with libopenh264, access unit by access unit,
// to I420 of the picture size (cropped from the decoder's planes).
#ifndef DODADA_TOOLS_OPENH264_DECODE_H
#define DODADA_TOOLS_OPENH264_DECODE_H

#include <cstdint>
#include <vector>

#include "decoded_frames.h"

namespace dodada_fixture {

DecodedFrames DecodeWithOpenh264(const std::vector<uint8_t> &stream, int width, int height);

}  // namespace dodada_fixture

#endif
