// Raw video types, the I420 layout and frame byte sizes.
#include "video_engine/common/video_types.h"

namespace vme_engine {
namespace {

// Turns a pixel format and a picture size into a byte count; kUnknown, the reserved values and the
// four-byte formats share the default of 32 bits.
uint32_t BitsPerPixel(VideoType type)
{
    switch (type) {
        case kI420:
        case kIYUV:
        case kYV12:
        case kMJPEG:
        case kNV21:
        case kNV12:
        case kNV12SemiPlanar:
            return 12;
        case kRGB24:
            return 24;
        case kARGB4444:
        case kRGB565:
        case kARGB1555:
        case kYUY2:
        case kUYVY:
            return 16;
        default:
            return 32;
    }
}

}  // namespace

uint32_t CalcBufferSize(VideoType type, uint32_t width, uint32_t height)
{
    // The bit count is formed before the shift: 1920 x 1080 in kI420 is 24883200 bits, hence
    // 3110400 bytes.
    return (width * height * BitsPerPixel(type)) >> 3;
}

}  // namespace vme_engine
