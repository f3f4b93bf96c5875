// Pictures for the drawing tests: a 4 x 4 grid of flat colour blocks (every
// block a different colour, so a turn or mirror shows), its colours by a
// CPU BT.601 reference, and a check of a surface read-back against it.
#ifndef DODADA_TESTS_VIDEO_ENGINE_RENDER_PICTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_RENDER_PICTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vme_test {

// Largest difference per colour channel between a drawn block and the CPU
// reference: measured once on llvmpipe at 1 (the shaders' rounding and
// constants against the reference's), doubled for headroom.
constexpr int kColourTolerance = 2;

struct Rgb {
    int r;
    int g;
    int b;
};

inline void BlockColour(int row, int col, uint8_t &y, uint8_t &u, uint8_t &v)
{
    y = static_cast<uint8_t>(50 + 40 * col);
    u = static_cast<uint8_t>(100 + 20 * row);
    v = static_cast<uint8_t>(110 + 10 * col + 15 * row);
}

// A w x h I420 picture of 4 x 4 flat blocks (w and h multiples of 8).
inline std::vector<uint8_t> BlockPicture(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t *yPlane = picture.data();
    uint8_t *uPlane = yPlane + static_cast<size_t>(w) * h;
    uint8_t *vPlane = uPlane + static_cast<size_t>(w / 2) * (h / 2);
    for (uint32_t r = 0; r < h; ++r) {
        for (uint32_t c = 0; c < w; ++c) {
            uint8_t y, u, v;
            BlockColour(static_cast<int>(r * 4 / h), static_cast<int>(c * 4 / w), y, u, v);
            yPlane[static_cast<size_t>(r) * w + c] = y;
            if (r % 2 == 0 && c % 2 == 0) {
                uPlane[static_cast<size_t>(r / 2) * (w / 2) + c / 2] = u;
                vPlane[static_cast<size_t>(r / 2) * (w / 2) + c / 2] = v;
            }
        }
    }
    return picture;
}

inline int Clamp255(double value)
{
    return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, value))));
}

// BT.601 video range, or the full-range matrix of the NV12 renderer.
inline Rgb CpuColour(uint8_t y, uint8_t u, uint8_t v, bool fullRange)
{
    const double cu = u - 128.0;
    const double cv = v - 128.0;
    if (fullRange) {
        return {Clamp255(y + 1.4 * cv), Clamp255(y - 0.343 * cu - 0.711 * cv), Clamp255(y + 1.765 * cu)};
    }
    const double cy = 1.164383 * (y - 16.0);
    return {Clamp255(cy + 1.596027 * cv), Clamp255(cy - 0.391762 * cu - 0.812968 * cv), Clamp255(cy + 2.017232 * cu)};
}

// The colour of an I420 picture's pixel.
inline Rgb PictureColour(const std::vector<uint8_t> &picture, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
                         bool fullRange)
{
    const uint8_t *yPlane = picture.data();
    const uint8_t *uPlane = yPlane + static_cast<size_t>(w) * h;
    const uint8_t *vPlane = uPlane + static_cast<size_t>(w / 2) * (h / 2);
    return CpuColour(yPlane[static_cast<size_t>(y) * w + x], uPlane[static_cast<size_t>(y / 2) * (w / 2) + x / 2],
                     vPlane[static_cast<size_t>(y / 2) * (w / 2) + x / 2], fullRange);
}

inline Rgb Pixel(const std::vector<uint8_t> &rgba, uint32_t width, uint32_t x, uint32_t y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

// Where the picture shows: the viewport (x, y from the top, width, height)
// and the share cut from each side along u and v.
struct Placement {
    double x;
    double y;
    double width;
    double height;
    double cutU = 0;
    double cutV = 0;
};

// Samples an 8 x 8 grid of the placement against the picture (skipping
// points within 3 pixels of a block edge, where filtering mixes colours);
// returns the number of points compared, failing on a mismatch.
inline int ExpectShows(const std::vector<uint8_t> &rgba, uint32_t surfaceWidth, const std::vector<uint8_t> &picture,
                       uint32_t w, uint32_t h, const Placement &at, bool fullRange = false)
{
    int compared = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const double fx = (j + 0.5) / 8;
            const double fy = (i + 0.5) / 8;
            const double u = at.cutU + fx * (1 - 2 * at.cutU);
            const double v = at.cutV + fy * (1 - 2 * at.cutV);
            const double px = u * w;
            const double py = v * h;
            const double blockW = w / 4.0;
            const double blockH = h / 4.0;
            const double edgeX = std::fmod(px, blockW);
            const double edgeY = std::fmod(py, blockH);
            if (edgeX < 3 || blockW - edgeX < 3 || edgeY < 3 || blockH - edgeY < 3) {
                continue;
            }
            const Rgb want = PictureColour(picture, w, h, static_cast<uint32_t>(px), static_cast<uint32_t>(py),
                                           fullRange);
            const auto sx = static_cast<uint32_t>(at.x + fx * at.width);
            const auto sy = static_cast<uint32_t>(at.y + fy * at.height);
            const Rgb got = Pixel(rgba, surfaceWidth, sx, sy);
            EXPECT_NEAR(got.r, want.r, kColourTolerance) << "at " << sx << "," << sy;
            EXPECT_NEAR(got.g, want.g, kColourTolerance) << "at " << sx << "," << sy;
            EXPECT_NEAR(got.b, want.b, kColourTolerance) << "at " << sx << "," << sy;
            ++compared;
        }
    }
    return compared;
}

// Every pixel of the rows [top, bottom) and columns [left, right) is black.
inline bool IsBlack(const std::vector<uint8_t> &rgba, uint32_t surfaceWidth, uint32_t left, uint32_t top,
                    uint32_t right, uint32_t bottom)
{
    for (uint32_t y = top; y < bottom; ++y) {
        for (uint32_t x = left; x < right; ++x) {
            const Rgb p = Pixel(rgba, surfaceWidth, x, y);
            if (p.r != 0 || p.g != 0 || p.b != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace vme_test

#endif
