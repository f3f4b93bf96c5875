// The capture layer's raw video type numbers (0 to 16) turned into the
// engine's VideoType.
#include "video_engine/common/video_capture_defines.h"

namespace vme_engine {

VideoType RawVideoTypeToVideoType(int32_t rawType)
{
    static constexpr VideoType kTable[17] = {
        kI420,  kYV12, kYUY2, kUYVY, kIYUV, kARGB,    kRGB24,     kRGB565,    kARGB4444,
        kARGB1555, kMJPEG, kNV12, kNV21, kUnknown, kReserved16, kRGBA, kReserved19,
    };
    if (rawType < 0 || rawType > 16) {
        return kUnknown;
    }
    return kTable[rawType];
}

}  // namespace vme_engine
