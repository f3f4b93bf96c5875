// Frame buffer and session info: construction, copy from an image, reset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video_engine/coding/vcm_frame_buffer.h"

using namespace vme_engine;

namespace {

// The state a buffer does not take from an image. It is checked on new, copied and reset buffers
// alike, so fields that come with the image, such as the timestamp and rotation, must stay out of
// it.
void ExpectFreshOwnState(const VCMFrameBuffer &fb)
{
    EXPECT_EQ(kStateFree, fb.State());
    EXPECT_EQ(0u, fb.NackCount());
    EXPECT_EQ(-1, fb.LatestPacketTimeMs());
    EXPECT_EQ(0, fb.ExtraValue(0));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(-1, fb.ExtraValue(i));
    }
    const VCMSessionInfo &s = fb.SessionInfo();
    EXPECT_EQ(-1, s.LowSeqNum());
    EXPECT_EQ(6u, s.FrameTypeOfPackets());
    EXPECT_EQ(0, s.HighestIndex());
    EXPECT_FALSE(s.IsComplete());
    // The highest valid packet index, so the far end of the session's array is covered too.
    EXPECT_EQ(0u, s.PacketSize(kMaxPacketsInSession - 1));
    EXPECT_EQ(kNaluUnset, s.NaluCompleteness(0));
}

}  // namespace

TEST(VCMFrameBufferTest, EmptyConstruction)
{
    VCMFrameBuffer fb;
    ExpectFreshOwnState(fb);
    EXPECT_EQ(nullptr, fb._buffer);
    EXPECT_EQ(0u, fb._length);
}

TEST(VCMFrameBufferTest, CopiesAnImageAndResets)
{
    std::vector<uint8_t> bytes = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
    EncodedImage image;
    image._buffer = bytes.data();
    image._length = static_cast<uint32_t>(bytes.size());
    image._size = 64;
    image._timeStamp = 90000;
    image._frameType = kKeyFrame;
    image._completeFrame = 1;
    image._rotation = 90;
    {
        VCMFrameBuffer fb(image);
        ExpectFreshOwnState(fb);
        ASSERT_NE(nullptr, fb._buffer);
        EXPECT_NE(bytes.data(), fb._buffer);  // a copy, not the caller's bytes
        EXPECT_GE(fb._size, image._length);
        EXPECT_EQ(0, std::memcmp(bytes.data(), fb._buffer, bytes.size()));
        EXPECT_EQ(0u, fb._length);  // the creator sets it
        EXPECT_EQ(90000u, fb._timeStamp);
        EXPECT_EQ(90, fb._rotation);
        // Length and queued value are set by hand so that Reset has something to clear: without
        // this the zero length and the -1 in slot 1 would hold before the call as well.
        fb._length = image._length;
        fb.SetQueuedValue(1234);
        EXPECT_EQ(1234, fb.ExtraValue(1));

        bytes[4] = 0x41;  // the caller's buffer may change afterwards
        EXPECT_EQ(0x65, fb._buffer[4]);

        fb.Reset();
        ExpectFreshOwnState(fb);
        EXPECT_EQ(0u, fb._length);
        EXPECT_EQ(0u, fb._timeStamp);
        EXPECT_EQ(nullptr, fb._buffer);
    }
    // An image without bytes gives an empty frame buffer.
    EncodedImage empty;
    // Just the timestamp is set, which shows that the fields are taken over even when there are no
    // bytes to copy.
    empty._timeStamp = 7;
    VCMFrameBuffer fb(empty);
    EXPECT_EQ(nullptr, fb._buffer);
    EXPECT_EQ(7u, fb._timeStamp);
}
