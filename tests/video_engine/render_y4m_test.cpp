// The Y4M file sink chosen by DODADA_VIDEO_RENDER=y4m: frames of a mirrored
// and turned stream land in the stream's file byte-equal to libyuv's mirror
// and rotation of the input, and a size change starts the next numbered
// file; a camera's pixel-buffer frames land as libyuv's I420 of the buffer,
// turned by the frame's rotation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <libyuv/convert.h>

#include "render_test_util.h"
#include "scratch_dir.h"
#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/render/video_render_impl.h"
#include "video_engine/render/y4m_render_channel.h"

using namespace vme_engine;

namespace {

// Checks the file sink from the outside: frames go in through the render module or straight into a
// channel, and the files they leave are parsed and compared with pictures computed by libyuv. The
// fixture points the sink at a scratch directory through environment variables before the test
// body creates its module or channel. Files are named by stream id and a counter from 0, so a test
// knows which frames to expect in which file. Reading starts once the stream is deleted or the
// channel stopped, when no more frames can be added.
struct Y4mFile {
    std::string header;
    std::vector<std::vector<uint8_t>> frames;
};

// Reads a Y4M file of I420 frames of the size its header names.
Y4mFile ReadY4m(const std::string &path, uint32_t w, uint32_t h)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Y4mFile file;
    size_t at = 0;
    while (at < bytes.size() && bytes[at] != '\n') {
        file.header.push_back(bytes[at++]);
    }
    // Steps over the newline. For a missing or empty file this leaves at = 1 against a size of 0,
    // so the check at the end fails.
    ++at;
    const size_t picture = vme_test::I420Size(w, h);
    const std::string marker = "FRAME\n";
    // Takes a frame only if its marker and whole picture are there. A 16x16 frame needs 6 + 384
    // bytes.
    while (at + marker.size() + picture <= bytes.size() &&
           std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + marker.size())) == marker) {
        at += marker.size();
        file.frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + picture));
        at += picture;
    }
    // A cut-off frame, a wrong picture size or trailing bytes stop the loop early and show up
    // here.
    EXPECT_EQ(at, bytes.size()) << path;
    return file;
}

class RenderY4mTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("DODADA_VIDEO_RENDER", "y4m", 1);
        setenv("DODADA_VIDEO_RENDER_DIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so leaving these set would select the file
        // sink in later tests too.
        unsetenv("DODADA_VIDEO_RENDER");
        unsetenv("DODADA_VIDEO_RENDER_DIR");
    }
    dodada_scratch::ScratchDir dir_{"render_y4m"};
    int view_ = 0;
};

TEST_F(RenderY4mTest, FramesOfAMirroredTurnedStreamMatchLibyuv)
{
    ASSERT_TRUE(Y4mRenderSelected());
    std::unique_ptr<VideoRender> module(CreateVideoRender(2, &view_, 40));
    ASSERT_NE(module, nullptr);
    VideoRenderCallback *stream = module->AddIncomingRenderStream(6, 0, 0, 0, 1, 1);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(module->StartRender(6), 0);
    ASSERT_EQ(module->SetRotation(6, 90), 0);
    ASSERT_EQ(module->MirrorRenderStream(6, true, false, true), 0);

    struct Sent {
        uint32_t w;
        uint32_t h;
        std::vector<uint8_t> expected;
    };
    std::vector<Sent> sent;
    // Three frames of one size and two of another: the change must close file 0 after 3 frames and
    // put the last 2 in file 1.
    const uint32_t sizes[][2] = {{64, 36}, {64, 36}, {64, 36}, {48, 32}, {48, 32}};
    uint32_t seed = 40;
    for (const auto &size : sizes) {
        VideoFrame frame;
        vme_test::MakeFrame(frame, size[0], size[1], ++seed);
        // Copied before the hand-over, because RenderFrame takes the frame by non-const reference
        // and the oracle needs the untouched input.
        const std::vector<uint8_t> source(frame.Buffer(), frame.Buffer() + frame.Length());
        ASSERT_EQ(stream->RenderFrame(6, frame), 0);
        uint32_t w = size[0];
        uint32_t h = size[1];
        // Mirrors before turning, and overwrites w and h with the turned size: 64x36 becomes
        // 36x64, 48x32 becomes 32x48.
        std::vector<uint8_t> expected = vme_test::YuvOracle(source, w, h, false, true, 90);
        sent.push_back({w, h, std::move(expected)});
    }
    ASSERT_EQ(module->DeleteIncomingRenderStream(6), 0);

    const Y4mFile first = ReadY4m(dir_.Path() + "/render_6_0.y4m", 36, 64);
    EXPECT_EQ(first.header, "YUV4MPEG2 W36 H64 F30:1 Ip A1:1 C420jpeg");
    // Must abort on a mismatch, since the loops below index the frames by fixed counts.
    ASSERT_EQ(first.frames.size(), 3U);
    const Y4mFile second = ReadY4m(dir_.Path() + "/render_6_1.y4m", 32, 48);
    ASSERT_EQ(second.frames.size(), 2U);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first.frames[i], sent[i].expected) << i;
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(second.frames[i], sent[3 + i].expected) << i;
    }
}

TEST_F(RenderY4mTest, WritesOnlyWhileStartedAndWholePictures)
{
    Y4mRenderChannel channel(8);
    VideoFrame frame;
    vme_test::MakeFrame(frame, 16, 16, 1);
    EXPECT_EQ(channel.RenderFrame(8, frame), -1);
    channel.start();
    VideoFrame shortFrame;
    // A 16x16 I420 picture takes 256 + 64 + 64 = 384 bytes, so 100 must be refused.
    vme_test::FillFrame(shortFrame, std::vector<uint8_t>(100, 1), 16, 16);
    EXPECT_EQ(channel.RenderFrame(8, shortFrame), -1);
    EXPECT_EQ(channel.RenderFrame(8, frame), 0);
    channel.stop();
    EXPECT_EQ(channel.RenderFrame(8, frame), -1);
    // The path stays readable after stop, and the refused frames have not used up number 0.
    EXPECT_EQ(channel.CurrentPath(), dir_.Path() + "/render_8_0.y4m");
    EXPECT_EQ(ReadY4m(channel.CurrentPath(), 16, 16).frames.size(), 1U);
}

// A camera's NV12 pixel buffer (rows padded) reaches the file as libyuv's
// I420 of it, turned by the frame's own rotation; what cannot be drawn is
// refused and writes nothing.
TEST_F(RenderY4mTest, PixelBufferFramesLandAsI420TurnedByTheirRotation)
{
    constexpr uint32_t kW = 60;
    constexpr uint32_t kH = 36;
    CpuPixelBuffer *buffer = nullptr;
    ASSERT_EQ(CpuPixelBufferCreate(kW, kH, kPixelFormatNV12Full, &buffer), 0);
    // Releases the buffer on each way out, including the early return of a failed ASSERT.
    std::unique_ptr<CpuPixelBuffer, void (*)(CpuPixelBuffer *)> owned(buffer, CpuPixelBufferRelease);
    ASSERT_GT(buffer->strides[0], kW) << "the rows are padded";
    // Covers both planes with their padding: kH rows of luma, then kH / 2 rows of interleaved
    // chroma. As the padding holds pattern bytes too, a reader that ignores the strides gets a
    // wrong picture.
    const std::vector<uint8_t> bytes = vme_test::Pattern(buffer->strides[0] * kH + buffer->strides[1] * kH / 2, 7);
    std::copy(bytes.begin(), bytes.begin() + buffer->strides[0] * kH, buffer->planes[0]);
    std::copy(bytes.begin() + buffer->strides[0] * kH, bytes.end(), buffer->planes[1]);
    std::vector<uint8_t> i420(vme_test::I420Size(kW, kH));
    // The expected picture has no padding: u starts at 60 * 36 = 2160 and v at 2160 + 30 * 18 =
    // 2700.
    uint8_t *u = i420.data() + kW * kH;
    uint8_t *v = u + (kW / 2) * (kH / 2);
    ASSERT_EQ(libyuv::NV12ToI420(buffer->planes[0], static_cast<int>(buffer->strides[0]), buffer->planes[1],
                                 static_cast<int>(buffer->strides[1]), i420.data(), kW, u, kW / 2, v, kW / 2, kW, kH),
              0);
    PixelBufferFrame picture;
    picture.pixelBuffer = buffer;
    picture.width = kW;
    picture.height = kH;
    // Holds a pointer to picture, so the rotation set in the loop below reaches the channel
    // through this same frame.
    ViEPixelBufferFrame frame{&picture};

    Y4mRenderChannel channel(9);
    EXPECT_EQ(channel.RenderPixelBufferFrame(9, &frame), -1) << "not started";
    channel.start();
    EXPECT_EQ(channel.RenderPixelBufferFrame(9, nullptr), -1);
    ViEPixelBufferFrame empty{nullptr};
    EXPECT_EQ(channel.RenderPixelBufferFrame(9, &empty), -1);
    // Changes the tag on the shared buffer for one call; it must be put back before the frames
    // that should be accepted.
    buffer->format = PixelFormatCode('2', 'v', 'u', 'y');
    EXPECT_EQ(channel.RenderPixelBufferFrame(9, &frame), -1) << "a format it cannot convert";
    buffer->format = kPixelFormatNV12Full;
    EXPECT_EQ(channel.CurrentPath(), "") << "nothing written for a refused frame";

    // The two upright frames share the 60x36 file. 90 and 270 both give 36x60, so they share the
    // next one and no third file starts.
    for (int32_t rotation : {0, 0, 90, 270}) {
        picture.rotation = rotation;
        ASSERT_EQ(channel.RenderPixelBufferFrame(9, &frame), 0) << rotation;
    }
    channel.stop();
    EXPECT_EQ(channel.RenderPixelBufferFrame(9, &frame), -1) << "stopped";
    const Y4mFile upright = ReadY4m(dir_.Path() + "/render_9_0.y4m", kW, kH);
    ASSERT_EQ(upright.frames.size(), 2U);
    EXPECT_EQ(upright.frames[0], i420);
    EXPECT_EQ(upright.frames[1], i420);
    const Y4mFile turned = ReadY4m(dir_.Path() + "/render_9_1.y4m", kH, kW);
    EXPECT_EQ(turned.header, "YUV4MPEG2 W36 H60 F30:1 Ip A1:1 C420jpeg");
    ASSERT_EQ(turned.frames.size(), 2U);
    for (size_t i = 0; i < 2; ++i) {
        // Set afresh for each frame, because the oracle overwrites them with the turned size.
        uint32_t w = kW;
        uint32_t h = kH;
        EXPECT_EQ(turned.frames[i], vme_test::YuvOracle(i420, w, h, false, false, i == 0 ? 90 : 270)) << i;
    }
}

}  // namespace
