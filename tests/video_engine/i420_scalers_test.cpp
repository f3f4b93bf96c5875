/*
 * Checks the I420 picture scalers against hand-worked tables and per-sample formulas. Pictures are
 * packed planes, luma then U then V, held in a VideoFrame loaded by Fill for the scalers that
 * enlarge, and in plain byte vectors for halving, cropping and fitting. Where a test pins a
 * successful result, it is the byte count of the new picture; a refused size or a failed
 * allocation gives -1. The last test swaps in a failing allocator and has to take it out again
 * before it ends.
 */
#include "video_engine/common/i420_scalers.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/video_types.h"

namespace vme_engine {
namespace {

// Ignores the size asked for, so that even the smallest growth of a frame fails.
void *FailingAllocate(size_t)
{
    return nullptr;
}

void Fill(VideoFrame &frame, const std::vector<uint8_t> &bytes)
{
    frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(I420ScalersTest, DoublingTable)
{
    VideoFrame frame;
    // A 2 x 2 picture: four luma samples, then one U sample (100) and one V sample (200).
    Fill(frame, {10, 20, 30, 40, 100, 200});
    uint32_t w = 0, h = 0;
    ASSERT_EQ(ScaleI420Double(2, 2, frame, frame.Size(), w, h), 24);
    EXPECT_EQ(w, 4U);
    EXPECT_EQ(h, 4U);
    // Even output columns and rows blend with the neighbour before them, odd ones repeat the
    // source. Output column 2 of row 0 is (10 + 20) / 2 = 15, and at column 2, row 2 all four
    // samples meet: (10 + 20 + 30 + 40) / 4 = 25.
    const uint8_t expected[16] = {10, 10, 15, 20, 10, 10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 40};
    EXPECT_EQ(memcmp(frame.Buffer(), expected, 16), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame.Buffer()[16 + i], 100);
        EXPECT_EQ(frame.Buffer()[20 + i], 200);
    }
    EXPECT_EQ(ScaleI420Double(3, 2, frame, frame.Size(), w, h), -1);
}

// Wide pictures go through the vector row code: every sample against the
// doubling and halving formulas.
TEST(I420ScalersTest, WideDoublingAndHalvingMatchFormulas)
{
    const uint32_t w = 70, h = 6;
    std::vector<uint8_t> picture(w * h * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>(i * 37 + i / 7);
    }
    VideoFrame frame;
    Fill(frame, picture);
    uint32_t nw = 0, nh = 0;
    ASSERT_GT(ScaleI420Double(w, h, frame, frame.Size(), nw, nh), 0);
    // Reads from picture, not from the frame, whose buffer holds the doubled result by now.
    auto s = [&](uint32_t x, uint32_t y) -> uint32_t { return picture[y * w + x]; };
    for (uint32_t oy = 0; oy < nh; ++oy) {
        for (uint32_t ox = 0; ox < nw; ++ox) {
            const uint32_t x = ox / 2, y = oy / 2;
            // At x == 0 there is no sample to the left, so the edge sample stands in for it; the
            // next line does the same for the top row.
            const uint32_t xl = (ox & 1U) || x == 0 ? x : x - 1;
            const uint32_t ya = (oy & 1U) || y == 0 ? y : y - 1;
            ASSERT_EQ(frame.Buffer()[oy * nw + ox], (s(xl, ya) + s(x, ya) + s(xl, y) + s(x, y)) >> 2)
                << ox << "," << oy;
        }
    }
    // Widths whose rows run through the 32-wide, 16-wide and scalar steps,
    // several steps per row, and in place as the halving is.
    for (const uint32_t W : {96U, 200U, 264U}) {
        const uint32_t H = 8;
        std::vector<uint8_t> big(W * H * 3 / 2);
        for (size_t i = 0; i < big.size(); ++i) {
            big[i] = static_cast<uint8_t>(i * 11 + i / 5);
        }
        // The halving overwrites its input, so big stays behind as the source for the expected
        // values.
        std::vector<uint8_t> halved = big;
        ASSERT_GT(HalveI420Frame(W, H, halved.data()), 0);
        for (uint32_t y = 0; y < H / 2; ++y) {
            for (uint32_t x = 0; x < W / 2; ++x) {
                const uint8_t *t = &big[2 * y * W + 2 * x];
                ASSERT_EQ(halved[y * W / 2 + x], (t[0] + t[1] + t[W] + t[W + 1]) >> 2) << W;
            }
        }
        // Chroma: U rows then V rows as one plane of half width.
        const uint8_t *c = &big[W * H];
        for (uint32_t y = 0; y < H / 2; ++y) {
            for (uint32_t x = 0; x < W / 4; ++x) {
                const uint8_t *t = c + 2 * y * (W / 2) + 2 * x;
                ASSERT_EQ(halved[W * H / 4 + y * W / 4 + x], (t[0] + t[1] + t[W / 2] + t[W / 2 + 1]) >> 2)
                    << W;
            }
        }
    }
}

TEST(I420ScalersTest, ThreeHalves)
{
    VideoFrame frame;
    std::vector<uint8_t> picture(6 * 6 * 3 / 2, 50);
    Fill(frame, picture);
    uint32_t w = 0, h = 0;
    // A side of 6 is refused although it is even; the 4 x 4 picture below is accepted.
    EXPECT_EQ(ScaleI420ThreeHalves(6, 6, frame, frame.Size(), w, h), -1);
    std::vector<uint8_t> small(24);
    for (int i = 0; i < 16; ++i) {
        small[i] = static_cast<uint8_t>(i * 10);
    }
    for (int i = 16; i < 24; ++i) {
        small[i] = static_cast<uint8_t>(i);
    }
    Fill(frame, small);
    // 4 x 4 grows to 6 x 6, and 36 luma plus 18 chroma bytes make 54.
    ASSERT_EQ(ScaleI420ThreeHalves(4, 4, frame, frame.Size(), w, h), 54);
    EXPECT_EQ(w, 6U);
    EXPECT_EQ(h, 6U);
    // First 2 x 2 block 0 10 / 40 50.
    const uint8_t *y = frame.Buffer();
    EXPECT_EQ(y[0], 0);
    EXPECT_EQ(y[1], 5);
    EXPECT_EQ(y[2], 10);
    EXPECT_EQ(y[6], 20);
    EXPECT_EQ(y[7], 25);
    EXPECT_EQ(y[8], 30);
    EXPECT_EQ(y[12], 40);
    EXPECT_EQ(y[14], 50);
    // Last block 100 110 / 140 150 at the bottom right.
    EXPECT_EQ(y[35], 150);
    EXPECT_EQ(y[28], 125);
    // U (2x2: 16 17 / 18 19) becomes 3x3 at offset 36; V follows at 45.
    EXPECT_EQ(y[36], 16);
    // The average drops its fraction: (16 + 17) >> 1 is 16.
    EXPECT_EQ(y[37], 16);
    EXPECT_EQ(y[38], 17);
    EXPECT_EQ(y[44], 19);
    EXPECT_EQ(y[45], 20);
    EXPECT_EQ(y[53], 23);
}

TEST(I420ScalersTest, HalveAveragesBlocks)
{
    std::vector<uint8_t> buffer(4 * 4 * 3 / 2);
    for (size_t i = 0; i < 16; ++i) {
        buffer[i] = static_cast<uint8_t>(i);
    }
    for (size_t i = 16; i < 24; ++i) {
        buffer[i] = static_cast<uint8_t>(i * 2);
    }
    EXPECT_GT(HalveI420Frame(4, 4, buffer.data()), 0);
    EXPECT_EQ(buffer[0], (0 + 1 + 4 + 5) >> 2);
    EXPECT_EQ(buffer[3], (10 + 11 + 14 + 15) >> 2);
    // Chroma moves up right behind the four luma samples that remain, so U is at index 4 and V at
    // 5.
    EXPECT_EQ(buffer[4], (32 + 34 + 36 + 38) >> 2);
    EXPECT_EQ(buffer[5], (40 + 42 + 44 + 46) >> 2);
    EXPECT_EQ(HalveI420Frame(0, 4, buffer.data()), -1);
}

TEST(I420ScalersTest, CropStartsAtEvenColumn)
{
    const uint32_t W = 642, H = 480;
    std::vector<uint8_t> buffer(W * H * 3 / 2);
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            buffer[y * W + x] = static_cast<uint8_t>(x);
        }
    }
    // Centring 640 in 642 columns would start at column 1, which falls between chroma samples; the
    // crop starts at 2 instead. Each sample holds its column number, so the first byte of every
    // row shows the start.
    ASSERT_EQ(CropI420Centre(buffer.data(), W, H, 640, 480), 460800);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[640], 2);
    EXPECT_EQ(buffer[W * H * 3 / 2 - 1], 0);
    EXPECT_EQ(CropI420Centre(buffer.data(), W, H, 644, 480), -1);
}

TEST(I420ScalersTest, FitBorders)
{
    struct Case {
        uint32_t dh;
        uint32_t top;
        uint32_t bottom;
    };
    // With 366 rows there are 6 to spare, and 3 above would split a chroma row, so the border is 4
    // above and 2 below.
    for (const Case c : {Case{480, 60, 60}, Case{366, 4, 2}}) {
        const uint32_t sw = 640, sh = 360, dw = 640;
        std::vector<uint8_t> source(sw * sh * 3 / 2, 200);
        // Filled with 1, a value that neither border nor picture has, so rows left unwritten show
        // up.
        std::vector<uint8_t> out(dw * c.dh * 3 / 2, 1);
        ASSERT_EQ(FitI420Frame(source.data(), sw, sh, out.data(), dw, c.dh), static_cast<int32_t>(dw * 3 * (c.dh / 2)));
        for (uint32_t y = 0; y < c.dh; ++y) {
            const bool border = y < c.top || y >= c.dh - c.bottom;
            EXPECT_EQ(out[y * dw + 5], border ? 0 : 200) << y;
        }
        EXPECT_EQ(out[dw * c.dh], 127);
        // The first chroma row of the picture itself: 4 luma rows of border are 2 rows of U.
        EXPECT_EQ(out[dw * c.dh + (c.top / 2) * (dw / 2)], 200);
    }
}

TEST(I420ScalersTest, FailedGrowthLeavesPicture)
{
    VideoFrame frame;
    std::vector<uint8_t> picture = {10, 20, 30, 40, 100, 200};
    Fill(frame, picture);
    uint8_t *before = frame.Buffer();
    uint32_t w = 0, h = 0;
    // Installed only after Fill, which needs a working allocator. Doubling needs 24 bytes where
    // the picture has 6.
    SetAlignedAllocatorForTest(FailingAllocate, nullptr);
    const int32_t result = ScaleI420Double(2, 2, frame, frame.Size(), w, h);
    SetAlignedAllocatorForTest(nullptr, nullptr);
    EXPECT_EQ(result, -1);
    // Same pointer and same bytes: a failed growth must not release or overwrite the old picture.
    EXPECT_EQ(frame.Buffer(), before);
    EXPECT_EQ(memcmp(frame.Buffer(), picture.data(), picture.size()), 0);
}

}  // namespace
}  // namespace vme_engine
