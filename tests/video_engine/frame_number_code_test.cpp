/*
 * Draws 16-bit frame numbers into luma planes as rows of black and white 16x16 blocks and reads
 * them back. The first test covers picture sizes and number wrapping, the second damages single
 * blocks and passes bad arguments, and the last sends numbered clips through ffmpeg. MakePicture
 * supplies the same texture for the same size each time, so a fresh picture can serve as the
 * untouched reference. Its grey range also stays clear of a readable code, which the missing-code
 * check needs.
 */
#include "video_engine/common/frame_number_code.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "child_process.h"
#include "scratch_dir.h"

namespace vme_engine {
namespace {

// A luma plane alone, stride * height bytes long, since the code is drawn into and read from luma.
struct Picture {
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    std::vector<uint8_t> luma;
};

// A mid-grey picture with some texture, the stride wider than the width.
Picture MakePicture(uint32_t width, uint32_t height, uint32_t padding)
{
    Picture picture{width, height, width + padding, {}};
    picture.luma.resize(static_cast<size_t>(picture.stride) * height);
    for (size_t i = 0; i < picture.luma.size(); ++i) {
        // Values run from 100 to 149: at i = 8, 56 % 50 = 6 gives 106.
        picture.luma[i] = static_cast<uint8_t>(100 + (i * 7) % 50);
    }
    return picture;
}

TEST(FrameNumberCode, NumbersRoundTripAtSeveralSizes)
{
    struct Size {
        uint32_t width;
        uint32_t height;
        uint32_t padding;
    };
    // The 17 blocks wrap by width: 176 pixels hold 11 in a row and need two rows, 640 hold them in
    // one, and 272 x 16 is the exact fit, 17 * 16 wide and one block high. The padding of 16 makes
    // the stride 192, so code that mistook width for stride would fail.
    for (const Size size : {Size{176, 144, 16}, Size{640, 360, 0}, Size{272, 16, 0}}) {
        // All bits clear, all bits set, and both alternating patterns.
        for (uint32_t number : {0U, 1U, 0x5555U, 0xAAAAU, 65535U}) {
            Picture picture = MakePicture(size.width, size.height, size.padding);
            ASSERT_EQ(DrawFrameNumber(picture.luma.data(), picture.stride, size.width, size.height, number), 0);
            // Larger than 16 bits can hold, so a read that leaves it untouched cannot pass as a
            // match.
            uint32_t read = 12345678;
            ASSERT_EQ(ReadFrameNumber(picture.luma.data(), picture.stride, size.width, size.height, &read), 0)
                << size.width << "x" << size.height << " " << number;
            EXPECT_EQ(read, number);
        }
    }
    // Numbers wrap at 16 bits.
    Picture picture = MakePicture(176, 144, 0);
    // 65543 keeps its low 16 bits, which are 7.
    ASSERT_EQ(DrawFrameNumber(picture.luma.data(), 176, 176, 144, 65536 + 7), 0);
    uint32_t read = 0;
    ASSERT_EQ(ReadFrameNumber(picture.luma.data(), 176, 176, 144, &read), 0);
    EXPECT_EQ(read, 7U);
    // At 176 pixels the 17 blocks take two rows; nothing below them changes.
    EXPECT_EQ(FrameNumberCodeHeight(176, 144), 32U);
    EXPECT_EQ(FrameNumberCodeHeight(640, 360), 16U);
    // Offset 32 * 176 = 5632 is the first pixel under the two rows of blocks.
    EXPECT_EQ(picture.luma[static_cast<size_t>(32) * 176], MakePicture(176, 144, 0).luma[static_cast<size_t>(32) * 176]);
}

TEST(FrameNumberCode, DamagedOrMissingCodesAreUnreadable)
{
    Picture picture = MakePicture(176, 144, 0);
    ASSERT_EQ(DrawFrameNumber(picture.luma.data(), 176, 176, 144, 1234), 0);
    // One block flipped from black to white (or back): the parity fails.
    for (uint32_t block : {0U, 5U, 16U}) {
        // A fresh copy for each block, so exactly one block differs from the good code.
        Picture damaged = picture;
        // Blocks run left to right, 11 to a row: block 16 lies in column 5 of the second row, at x
        // = 80 and y = 16.
        const uint32_t x = (block % 11) * 16;
        const uint32_t y = (block / 11) * 16;
        // The pixel at the centre of the block tells its present colour, and the opposite one is
        // painted over all 16 rows.
        const uint8_t colour = damaged.luma[static_cast<size_t>(y + 8) * 176 + x + 8] == kFrameNumberWhite
                                   ? kFrameNumberBlack
                                   : kFrameNumberWhite;
        for (uint32_t row = 0; row < 16; ++row) {
            memset(damaged.luma.data() + static_cast<size_t>(y + row) * 176 + x, colour, 16);
        }
        uint32_t read = 0;
        EXPECT_EQ(ReadFrameNumber(damaged.luma.data(), 176, 176, 144, &read), -1) << block;
    }
    // A picture that never had a code (mid-grey blocks).
    Picture plain = MakePicture(176, 144, 0);
    uint32_t read = 0;
    EXPECT_EQ(ReadFrameNumber(plain.luma.data(), 176, 176, 144, &read), -1);
    // Too small for the code, bad arguments.
    std::vector<uint8_t> small(16 * 16, 0);
    // A 16x16 picture has room for one block of the 17.
    EXPECT_EQ(DrawFrameNumber(small.data(), 16, 16, 16, 1), -1);
    EXPECT_EQ(ReadFrameNumber(small.data(), 16, 16, 16, &read), -1);
    // A stride of 100 is shorter than the 176 pixels of a row.
    EXPECT_EQ(DrawFrameNumber(picture.luma.data(), 100, 176, 144, 1), -1);
    EXPECT_EQ(DrawFrameNumber(nullptr, 176, 176, 144, 1), -1);
    EXPECT_EQ(ReadFrameNumber(picture.luma.data(), 176, 176, 144, nullptr), -1);
}

// Numbers drawn into a real clip survive an x264 encode at a low quality
// and ffmpeg's decode.
TEST(FrameNumberCode, SurvivesAnX264RoundTrip)
{
    dodada_scratch::ScratchDir dir("frame_code");
    // The two sizes cover the two-row and the one-row layout.
    for (const auto &[width, height] : {std::pair<int, int>{176, 144}, std::pair<int, int>{640, 360}}) {
        constexpr int kFrames = 12;
        std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", width, height, kFrames);
        // I420 holds a full luma plane and two quarter planes: 176 x 144 gives 38016 bytes.
        const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
        ASSERT_EQ(clip.size(), frameBytes * kFrames);
        for (int i = 0; i < kFrames; ++i) {
            // Frame i starts with its luma plane and the planes are packed, so the stride is the
            // width. Numbers run from 1000 to 1407 in steps of 37, which gives each picture its
            // own number.
            ASSERT_EQ(DrawFrameNumber(clip.data() + frameBytes * i, width, width, height, 1000 + i * 37), 0);
        }
        const std::string raw = dir.Path() + "/in.yuv";
        const std::string coded = dir.Path() + "/out.264";
        const std::string decoded = dir.Path() + "/dec.yuv";
        ASSERT_TRUE(dodada_fixture::WriteFileBytes(raw, clip));
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // The raw file has no header, so pixel format and size must be given before the input. A
        // CRF of 40 quantises coarsely, which puts the blocks under real loss.
        ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                              "-s", size, "-i", raw, "-c:v", "libx264", "-crf", "40", "-preset",
                                              "veryfast", coded},
                                             60000),
                  0);
        ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-v", "error", "-y", "-i", coded, "-f", "rawvideo",
                                              "-pix_fmt", "yuv420p", decoded},
                                             60000),
                  0);
        const std::vector<uint8_t> pictures = dodada_fixture::ReadFileBytes(decoded);
        // Raw output has no header either, so its size shows whether a picture was lost or
        // repeated. It must hold before the loop below indexes into the data.
        ASSERT_EQ(pictures.size(), frameBytes * kFrames);
        for (int i = 0; i < kFrames; ++i) {
            uint32_t number = 0;
            ASSERT_EQ(ReadFrameNumber(pictures.data() + frameBytes * i, width, width, height, &number), 0) << i;
            EXPECT_EQ(number, static_cast<uint32_t>(1000 + i * 37));
        }
    }
}

}  // namespace
}  // namespace vme_engine
