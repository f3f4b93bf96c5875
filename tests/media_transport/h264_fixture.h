// Test helper: H.264 Annex-B frames, made at test time by ffmpeg with
// libx264 (several slices per frame, an access unit delimiter in front of
// each frame), and synthetic NAL units.
#ifndef DODADA_TESTS_MEDIA_TRANSPORT_H264_FIXTURE_H
#define DODADA_TESTS_MEDIA_TRANSPORT_H264_FIXTURE_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace dodada_test {

using Bytes = std::vector<uint8_t>;

// One NAL unit behind a 4-byte start code: header byte (type, nal_ref_idc
// 3) and length - 1 payload bytes made from seed, free of zero bytes so that
// the unit is a valid escaped unit.
inline Bytes NalUnit(uint8_t type, uint32_t length, uint8_t seed = 1)
{
    Bytes unit{0, 0, 0, 1, static_cast<uint8_t>(0x60U | type)};
    for (uint32_t i = 1; i < length; ++i) {
        unit.push_back(static_cast<uint8_t>((i * 31U + seed) % 255U + 1U));
    }
    return unit;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The frames of an encoded test picture sequence (each from its access
// unit delimiter up to the next); empty when ffmpeg fails.
inline std::vector<Bytes> EncodeH264Frames(uint32_t frames, uint32_t slices, const std::string &size = "320x240")
{
    TempDir dir("h264");
    const std::string out = dir.Join("clip.h264");
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=" + size +
                            ":rate=15 -frames:v " + std::to_string(frames) +
                            " -c:v libx264 -preset ultrafast -bf 0 -x264-params slices=" + std::to_string(slices) +
                            ":aud=1 -f h264 " + out;
    if (std::system(cmd.c_str()) != 0) {
        return {};
    }
    const Bytes all = ReadFileBytes(out);
    std::vector<Bytes> result;
    size_t start = 0;
    for (size_t i = 4; i + 4 < all.size(); ++i) {
        // 00 00 00 01 09: an access unit delimiter opens the next frame.
        if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 0 && all[i + 3] == 1 && (all[i + 4] & 0x1F) == 9) {
            result.emplace_back(all.begin() + static_cast<long>(start), all.begin() + static_cast<long>(i));
            start = i;
        }
    }
    if (!all.empty()) {
        result.emplace_back(all.begin() + static_cast<long>(start), all.end());
    }
    return result;
}

}  // namespace dodada_test

#endif
