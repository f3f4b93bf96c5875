// BT.601 video-range pixel arithmetic in 8-bit fixed point shared by the
// colour converters: five lookup tables for YUV to RGB and the per-pixel
// RGB to YUV formulas.
#ifndef DODADA_VIDEO_ENGINE_COMMON_YUV_PIXEL_H
#define DODADA_VIDEO_ENGINE_COMMON_YUV_PIXEL_H

#include <stdint.h>

namespace vme_engine {

struct YuvToRgbTables {
    int32_t y[256];        // 298 (i - 16)
    int32_t vRed[256];     // 409 (i - 128)
    int32_t uGreen[256];   // -100 (i - 128)
    int32_t vGreen[256];   // -208 (i - 128)
    int32_t uBlue[256];    // 516 (i - 128)
};

const YuvToRgbTables &GetYuvToRgbTables();

inline uint8_t ClampToByte(int32_t value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : static_cast<uint8_t>(value));
}

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// The chroma terms of a 2 x 2 block, looked up once for its four pixels.
struct ChromaTerms {
    int32_t red;
    int32_t green;
    int32_t blue;
};

inline ChromaTerms LookUpChroma(const YuvToRgbTables &t, uint8_t u, uint8_t v)
{
    return ChromaTerms{t.vRed[v], t.uGreen[u] + t.vGreen[v], t.uBlue[u]};
}

// R = (TY[Y] + TVR[V] + 128) >> 8 and likewise, clamped to 0..255.
inline Rgb ToRgb(int32_t lumaTerm, ChromaTerms c)
{
    return Rgb{ClampToByte((lumaTerm + c.red + 128) >> 8), ClampToByte((lumaTerm + c.green + 128) >> 8),
               ClampToByte((lumaTerm + c.blue + 128) >> 8)};
}

inline int32_t RgbToY(int32_t r, int32_t g, int32_t b)
{
    return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
}
inline int32_t RgbToU(int32_t r, int32_t g, int32_t b)
{
    return ((112 * b - 38 * r - 74 * g + 128) >> 8) + 128;
}
inline int32_t RgbToV(int32_t r, int32_t g, int32_t b)
{
    return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

}  // namespace vme_engine

#endif
