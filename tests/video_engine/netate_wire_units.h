// Test helper: what of an Annex B access unit the network adaptation's
// packetiser puts on the wire, and the decoder state a receive context is
// told for a stream, shared by the tests that carry streams from a send
// context to a receive context.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_WIRE_UNITS_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_WIRE_UNITS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "netate_divide_harness.h"
#include "video_engine/netate/netate_h264_headers.h"

namespace vme_test {

// NAL unit type of an H.264 (codec 1) or H.265 unit.
inline uint32_t WireUnitType(uint32_t codec, const Bytes &unit)
{
    return codec == 1 ? (unit[0] & 0x1Fu) : ((unit[0] >> 1) & 0x3Fu);
}

// The units of an access unit that go on the wire: H.264 without SEI and
// delimiters and with picture parameter sets only in key frames; H.265
// without delimiters.
inline std::vector<Bytes> WireUnits(uint32_t codec, const Bytes &accessUnit, bool key)
{
    std::vector<Bytes> out;
    for (const Bytes &u : SplitUnits(accessUnit)) {
        const uint32_t type = WireUnitType(codec, u);
        const bool dropped = codec == 1 ? (type == 6 || type == 9 || (type == 8 && !key)) : type == 35;
        if (!dropped) {
            out.push_back(u);
        }
    }
    return out;
}

// What the decoder reports as its state: the log2 of the maximum frame
// number of the H.264 sequence parameter set in the first access unit (0
// for H.265).
inline int32_t WireDecoderState(uint32_t codec, const Bytes &firstAccessUnit)
{
    if (codec != 1) {
        return 0;
    }
    for (const Bytes &u : SplitUnits(firstAccessUnit)) {
        if (WireUnitType(codec, u) == 7) {
            H264SpsRecord sps{};
            EXPECT_EQ(NetATE_H264ReadSps(u.data() + 1, static_cast<uint32_t>(u.size() - 1), &sps), 0U);
            return static_cast<int32_t>(sps.log2_max_frame_num_minus4 + 4);
        }
    }
    ADD_FAILURE() << "no SPS in the first access unit";
    return 0;
}

}  // namespace vme_test

#endif
