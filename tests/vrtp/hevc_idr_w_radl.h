// Test helper: x265 without B-frames writes its IDR pictures as IDR_N_LP,
// which the receive side does not classify; the slice syntax is that of
// IDR_W_RADL, so the type is rewritten in place.
#ifndef DODADA_TESTS_VRTP_HEVC_IDR_W_RADL_H
#define DODADA_TESTS_VRTP_HEVC_IDR_W_RADL_H

#include <cstdint>
#include <vector>

#include "annexb_split.h"

namespace vrtp_test {

inline void RewriteIdrNLpAsIdrWRadl(std::vector<uint8_t> &stream)
{
    for (const auto &span : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        uint8_t &header = stream[span.offset];
        if (((header >> 1) & 0x3f) == 20) {
            header = static_cast<uint8_t>((header & 0x81) | (19 << 1));
        }
    }
}

}  // namespace vrtp_test

#endif
