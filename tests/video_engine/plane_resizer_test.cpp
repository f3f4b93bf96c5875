/*
 * Checks plane scaling and planar RGB conversion against results worked out from integer weights,
 * so a change in rounding or edge handling fails a test. ResizePlane is driven with size ratios of
 * a quarter, a half, three halves and four. The sources are small patterns built in memory, and
 * the tests share no state.
 */
#include "video_engine/common/plane_resizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vme_engine {
namespace {

TEST(PlaneResizerTest, FourTimesSmallerAveragesWithTruncation)
{
    std::vector<uint8_t> source(64 * 64);
    for (size_t i = 0; i < source.size(); ++i) {
        // A checkerboard of 1 and 2. A 4x4 block sums to 24 and a 2x2 block to 6, so truncation
        // gives 1 where rounding would give 2.
        source[i] = static_cast<uint8_t>(1 + ((i + i / 64) & 1U));
    }
    std::vector<uint8_t> out(16 * 16, 0);
    ASSERT_EQ(ResizePlane(source.data(), 64, 64, out.data(), 16, 16), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(16 * 16, 1));  // 24 >> 4
    std::vector<uint8_t> half(32 * 32);
    ASSERT_EQ(ResizePlane(source.data(), 64, 64, half.data(), 32, 32), 0);
    EXPECT_EQ(half[0], 1);  // 6 >> 2
}

TEST(PlaneResizerTest, GeneralResizerFirstColumnWeights)
{
    std::vector<uint8_t> source(10 * 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            source[y * 10 + x] = static_cast<uint8_t>(x == 0 ? 0 : 200);
        }
    }
    // The position is about -0.17, left of the first column, and the right weight is limited to 1.
    const BilinearColumn c = BilinearColumnAt((10.0f / 15) * 0.5f - 0.5f, 10, 1);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.right, 1);
    EXPECT_EQ(c.rightWeight, 1);
    EXPECT_EQ(c.leftWeight, 255);
    std::vector<uint8_t> out(15 * 15);
    ASSERT_EQ(ResizePlane(source.data(), 10, 10, out.data(), 15, 15), 0);
    // Row 0 takes weights 255 / 1 (limited); column 0 weight 1 from column 1.
    const uint32_t up = 255, down = 1, left = 255, right = 1;
    // The weights come to 254, 1, 1 and 0, so the sum is 200 + 128 = 328, and 328 / 256 gives 1.
    const uint32_t expected = (((up * left + 128) >> 8) * 0 + ((right * up + 128) >> 8) * 200 +
                               ((down * left + 128) >> 8) * 0 + ((down * right + 128) >> 8) * 200 + 128) /
                              256;
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(ResizePlane(source.data(), 10, 10, out.data(), 0, 15), -1);
}

TEST(PlaneResizerTest, FourTimesLargerEdgesRepeatNeighbours)
{
    std::vector<uint8_t> source(16);
    for (int i = 0; i < 16; ++i) {
        source[i] = static_cast<uint8_t>(i * 16);
    }
    std::vector<uint8_t> out(16 * 16, 0);
    ASSERT_EQ(ResizePlane(source.data(), 4, 4, out.data(), 16, 16), 0);
    // The outer two rows are copies too and are checked by the next loop.
    for (int y = 2; y < 14; ++y) {
        EXPECT_EQ(out[y * 16 + 0], out[y * 16 + 2]);
        EXPECT_EQ(out[y * 16 + 1], out[y * 16 + 3]);
        EXPECT_EQ(out[y * 16 + 15], out[y * 16 + 13]);
        EXPECT_EQ(out[y * 16 + 14], out[y * 16 + 12]);
    }
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(out[x], out[2 * 16 + x]);
        EXPECT_EQ(out[16 + x], out[3 * 16 + x]);
        EXPECT_EQ(out[15 * 16 + x], out[13 * 16 + x]);
        EXPECT_EQ(out[14 * 16 + x], out[12 * 16 + x]);
    }
    // Row 2 (first of source pair 0, weights 7/8, 1/8), column 2: x = 0.125,
    // horizontal weight 16/128.
    const int t = source[0] * 112 + source[1] * 16;
    // t is 256 and b is 8448, so (1792 + 8448) >> 10 gives 10. The shift removes the weight scales
    // 128 and 8.
    const int b = source[4] * 112 + source[5] * 16;
    EXPECT_EQ(out[2 * 16 + 2], (t * 7 + b * 1) >> 10);
}

TEST(PlaneResizerTest, NullPlaneAndPlanarRgb)
{
    uint8_t plane[16] = {};
    EXPECT_EQ(ResizePlane(nullptr, 4, 4, plane, 2, 2), -1);
    EXPECT_EQ(ResizePlane(plane, 4, 4, nullptr, 2, 2), -1);
    const uint8_t r[4] = {255, 0, 0, 0}, g[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    uint8_t out[6] = {};
    EXPECT_EQ(ConvertRGBPlanarToI420(r, g, b, out, 2, 2), 6);
    // Gives 82. U and V below are 90 and 240, taken from the red top left pixel alone and not
    // averaged over the block.
    EXPECT_EQ(out[0], ((66 * 255 + 128) >> 8) + 16);
    EXPECT_EQ(out[1], 16);
    EXPECT_EQ(out[4], ((-38 * 255 + 128) >> 8) + 128);
    EXPECT_EQ(out[5], ((112 * 255 + 128) >> 8) + 128);
    EXPECT_EQ(ResizeRoiRegion(plane, 4, 4, plane, 0, 0, 2, 2, 2.0f), 0);
    EXPECT_EQ(ResizeRGB24ToRGBPlanarRoi(plane, 4, 1, plane, plane, plane, 0, 0, 2, 1, 1.0f), 0);
}

}  // namespace
}  // namespace vme_engine
