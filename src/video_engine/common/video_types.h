// Raw video types, the I420 layout and frame byte sizes.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIDEO_TYPES_H
#define DODADA_VIDEO_ENGINE_COMMON_VIDEO_TYPES_H

#include <stdint.h>

namespace vme_engine {

enum VideoType : uint32_t {
    kUnknown = 0,
    kI420 = 1,
    kIYUV = 2,
    kRGB24 = 3,
    kARGB = 4,
    kARGB4444 = 5,
    kRGB565 = 6,
    kARGB1555 = 7,
    kYUY2 = 8,
    kYV12 = 9,
    kUYVY = 10,
    kMJPEG = 11,
    kNV21 = 12,
    kNV12 = 13,
    kReserved14 = 14,
    kReserved15 = 15,
    kReserved16 = 16,
    kNV12SemiPlanar = 17,
    kRGBA = 18,
    kReserved19 = 19,
    kBGRA = 20,
};

// (width x height x bits per pixel) >> 3 in 32-bit arithmetic; types outside
// the enumeration count 32 bits per pixel.
uint32_t CalcBufferSize(VideoType type, uint32_t width, uint32_t height);

// Plane offsets of an I420 frame of width x height: Y at 0, U at w x h, V at
// w x h + (w x h) / 4; chroma rows are w / 2 wide.
inline uint32_t I420UOffset(uint32_t width, uint32_t height)
{
    return width * height;
}
inline uint32_t I420VOffset(uint32_t width, uint32_t height)
{
    return width * height + (width * height) / 4;
}

}  // namespace vme_engine

#endif
