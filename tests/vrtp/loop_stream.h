// The loopback tests' clip: 176x144 IPPP at 30 fps, two seconds with one
// key frame, noisy so that frames take several packets; H.265 IDR pictures
// are rewritten as IDR_W_RADL for the stack's receive side.
#ifndef DODADA_TESTS_VRTP_LOOP_STREAM_H
#define DODADA_TESTS_VRTP_LOOP_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "hevc_idr_w_radl.h"

namespace vrtp_test {

inline std::vector<uint8_t> MakeLoopStream(const std::string &dir, dodada_fixture::VideoCodec codec,
                                           const std::string &name)
{
    dodada_fixture::EncodeSettings s;
    s.codec = codec;
    s.name = name;
    s.frames = 60;
    s.keyint = 60;
    s.x264Extra = ":weightp=0";
    s.x265Extra = ":info=0";
    s.filter = "noise=alls=20:allf=t";
    std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir, s);
    if (codec == dodada_fixture::VideoCodec::H265) {
        RewriteIdrNLpAsIdrWRadl(stream);
    }
    return stream;
}

}  // namespace vrtp_test

#endif
