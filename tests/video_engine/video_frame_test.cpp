/*
 * Checks the buffer size formula and the rules by which VideoFrame owns its memory. Size is the
 * capacity and Length the bytes in use; copying grows the capacity when needed and never shrinks
 * it here, while Swap exchanges buffer, length and capacity with the caller. An allocator hook
 * makes one allocation fail, to show what state the frame is left in.
 */
#include "video_engine/common/video_frame.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/video_types.h"

namespace vme_engine {
namespace {

void *FailingAllocate(size_t)
{
    return nullptr;
}

TEST(VideoTypesTest, CalcBufferSizeTable)
{
    struct Case {
        uint32_t type;
        uint32_t width;
        uint32_t height;
        uint32_t expected;
    };
    // The planar formats take 3/2 bytes per pixel: 640 * 480 * 3 / 2 = 460800, and MJPEG is given
    // the same room. Unknown, reserved and unlisted types such as 77 get 4 bytes per pixel, so 2 x
    // 2 gives 16.
    const Case cases[] = {
        {kI420, 640, 480, 460800}, {kMJPEG, 640, 480, 460800}, {kRGBA, 2, 2, 16},      {kRGB24, 2, 2, 12},
        {kYUY2, 4, 2, 16},         {kNV12SemiPlanar, 4, 4, 24}, {kUnknown, 2, 2, 16},   {77, 2, 2, 16},
        {kReserved19, 1, 1, 4},    {kRGB565, 3, 1, 6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CalcBufferSize(static_cast<VideoType>(c.type), c.width, c.height), c.expected) << c.type;
    }
}

TEST(VideoFrameTest, NewFrameIsEmpty)
{
    VideoFrame frame;
    EXPECT_EQ(frame.Buffer(), nullptr);
    EXPECT_EQ(frame.Size(), 0U);
    EXPECT_EQ(frame.Length(), 0U);
    EXPECT_EQ(frame.videoType, 99);
}

TEST(VideoFrameTest, CopyBufferGrowsAndIgnoresNull)
{
    VideoFrame frame;
    frame.CopyBuffer(nullptr, 10);
    EXPECT_EQ(frame.Buffer(), nullptr);
    const uint8_t small[4] = {1, 2, 3, 4};
    frame.CopyBuffer(small, 4);
    ASSERT_NE(frame.Buffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.Buffer()) % 16, 0U);
    EXPECT_EQ(frame.Length(), 4U);
    uint8_t large[64];
    for (int i = 0; i < 64; ++i) {
        large[i] = static_cast<uint8_t>(100 + i);
    }
    frame.CopyBuffer(large, 64);
    EXPECT_EQ(frame.Size(), 64U);
    EXPECT_EQ(frame.Length(), 64U);
    // 100 + 63 = 163, so the copy reached the last byte of the grown buffer.
    EXPECT_EQ(frame.Buffer()[63], 163);
    // A shorter copy keeps the capacity.
    frame.CopyBuffer(small, 4);
    EXPECT_EQ(frame.Size(), 64U);
    EXPECT_EQ(frame.Length(), 4U);
    // A null source after that changes nothing.
    frame.CopyBuffer(nullptr, 100);
    EXPECT_EQ(frame.Length(), 4U);
}

TEST(VideoFrameTest, FailedAllocationLeavesNoBufferAndKeepsLength)
{
    VideoFrame frame;
    const uint8_t bytes[8] = {};
    frame.CopyBuffer(bytes, 8);
    ASSERT_EQ(frame.Length(), 8U);
    // The hook goes in only after the first copy has its 8 bytes; asking for 32 then forces a new
    // allocation, which fails.
    SetAlignedAllocatorForTest(FailingAllocate, nullptr);
    uint8_t big[32] = {};
    frame.CopyBuffer(big, 32);
    // The hook is not tied to this frame, so it is removed before the checks; the next test needs
    // real memory from AlignedMalloc.
    SetAlignedAllocatorForTest(nullptr, nullptr);
    EXPECT_EQ(frame.Buffer(), nullptr);
    EXPECT_EQ(frame.Size(), 0U);
    // The old length outlives the lost buffer, so a non-zero Length does not prove there is data;
    // Buffer has to be checked.
    EXPECT_EQ(frame.Length(), 8U);
}

TEST(VideoFrameTest, SwapAndSetLength)
{
    VideoFrame frame;
    frame.VerifyAndAllocate(10);
    // Ownership crosses both ways: the frame takes this block, and the test must free the one it
    // gets back, so both sides use the aligned allocator.
    uint8_t *mine = static_cast<uint8_t *>(AlignedMalloc(20));
    uint8_t *buffer = mine;
    uint32_t length = 5;
    uint32_t size = 20;
    uint8_t *old = frame.Buffer();
    frame.Swap(buffer, length, size);
    EXPECT_EQ(frame.Buffer(), mine);
    EXPECT_EQ(frame.Size(), 20U);
    EXPECT_EQ(frame.Length(), 5U);
    EXPECT_EQ(buffer, old);
    EXPECT_EQ(size, 10U);
    // VerifyAndAllocate(10) reserved capacity without setting a length, so 0 comes back.
    EXPECT_EQ(length, 0U);
    AlignedFree(buffer);
    // A length may equal the capacity of 20 but not exceed it; a refused value leaves the old
    // length in place.
    EXPECT_EQ(frame.SetLength(21), -1);
    EXPECT_EQ(frame.Length(), 5U);
    EXPECT_EQ(frame.SetLength(20), 0);
}

}  // namespace
}  // namespace vme_engine
