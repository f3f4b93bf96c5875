// The MD5 of one decoded picture in the form ffmpeg's framemd5 muxer writes:
// the Y, U and V planes of an I420 picture packed without padding.
#ifndef DODADA_TOOLS_PLANE_MD5_H
#define DODADA_TOOLS_PLANE_MD5_H

#include <cstdint>
#include <string>

namespace dodada_fixture {

// Chroma planes are (width + 1) / 2 by (height + 1) / 2; empty on failure.
std::string PlanesMd5(const uint8_t *const planes[3], const int strides[3], int width, int height);

}  // namespace dodada_fixture

#endif
