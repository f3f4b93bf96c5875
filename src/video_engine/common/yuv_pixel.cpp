// BT.601 video-range pixel arithmetic in 8-bit fixed point shared by the colour
// converters.
#include "video_engine/common/yuv_pixel.h"

namespace vme_engine {
namespace {

YuvToRgbTables BuildTables()
{
    YuvToRgbTables t{};
    for (int32_t i = 0; i < 256; ++i) {
        t.y[i] = 298 * (i - 16);
        t.vRed[i] = 409 * (i - 128);
        t.uGreen[i] = -100 * (i - 128);
        t.vGreen[i] = -208 * (i - 128);
        t.uBlue[i] = 516 * (i - 128);
    }
    return t;
}

}  // namespace

const YuvToRgbTables &GetYuvToRgbTables()
{
    static const YuvToRgbTables tables = BuildTables();
    return tables;
}

}  // namespace vme_engine
