// In-process decoding of H.265 Annex B streams with libde265 (the second
// reference decoder beside libavcodec's): single-threaded, scalar kernels,
// per-frame MD5s of the cropped I420 pictures in output order, the form
// ffmpeg's framemd5 muxer writes.
#ifndef DODADA_TOOLS_DE265_DECODE_H
#define DODADA_TOOLS_DE265_DECODE_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_fixture {

struct De265Result {
    bool ok = false;
    std::string error;  // libde265's complaint when !ok
    std::vector<std::string> md5;
};

De265Result De265FrameMd5(const std::vector<uint8_t> &stream);

}  // namespace dodada_fixture

#endif
