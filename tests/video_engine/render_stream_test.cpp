// The incoming render stream and its frame queue, on a test clock with a
// recording channel: CPU mirror and rotation against libyuv, the remembered
// and configured rotations, the automatic display mode, render-information
// reports, stall classes, frame rate, start image and last frame, external
// delivery and the queue's limit.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "render_test_util.h"
#include "tick_clock_fixture.h"
#include "trace_capture.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/render/incoming_video_stream.h"
#include "video_engine/render/video_render_frames.h"

using namespace vme_engine;
using vme_test::MakeFrame;
using vme_test::RecordingChannel;

namespace {

constexpr uint16_t kNoRotation = 0xFFFF;

class SizeRecorder : public RenderRdrCallback {
public:
    void RenderSizeChange(uint32_t width, uint32_t height) override { sizes.emplace_back(width, height); }
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
};

class RenderStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stream_ = std::make_unique<IncomingVideoStream>(7, 3, 0);
        stream_->SetRenderCallback(&channel_);
    }
    void TearDown() override { stream_.reset(); }

    // Delivers a w x h frame of the seed; the stream's result.
    int32_t Deliver(uint32_t w, uint32_t h, uint32_t seed = 1, uint16_t rotation = 0)
    {
        VideoFrame frame;
        MakeFrame(frame, w, h, seed, rotation);
        return stream_->RenderFrame(3, frame);
    }

    // Trace lines with the text, counted once each (error lines are also
    // delivered at once besides the queue).
    size_t Count(const std::string &text)
    {
        EXPECT_TRUE(trace_.Flush());
        size_t count = 0;
        for (const auto &line : trace_.Matching(text)) {
            count += line.queued == 1 ? 1 : 0;
        }
        return count;
    }

    vme_test::TraceCapture trace_{4};
    vme_test::ManualTickClock clock_;
    RecordingChannel channel_;
    std::unique_ptr<IncomingVideoStream> stream_;
};

TEST_F(RenderStreamTest, FramesNeedARunningStreamAndStopTwiceFails)
{
    EXPECT_EQ(Deliver(64, 48), -1);
    EXPECT_EQ(stream_->Stop(), -1);
    ASSERT_EQ(stream_->Start(), 0);
    EXPECT_EQ(stream_->Start(), 0);  // already running
    EXPECT_EQ(Deliver(64, 48), 0);
    EXPECT_EQ(stream_->Stop(), 0);
    EXPECT_EQ(stream_->Stop(), -1);
    EXPECT_EQ(Deliver(64, 48), -1);
    EXPECT_EQ(Count("Not running"), 2U);
    EXPECT_EQ(Count("Already running"), 1U);
    EXPECT_EQ(channel_.frames.size(), 1U);
}

// What reaches the channel equals libyuv's mirror (the axes exchanged for a
// turned frame) followed by the applied rotation; the frame carries no
// rotation or mirror afterwards.
TEST_F(RenderStreamTest, MirrorAndRotationMatchLibyuv)
{
    struct Case {
        bool x;
        bool y;
        uint16_t frameRotation;
        uint32_t configured;
        bool upDown;     // expected passes
        bool leftRight;
        int degrees;
    };
    const Case cases[] = {
        {true, false, 0, 0, true, false, 0},
        {false, true, 0, 0, false, true, 0},
        {true, true, 0, 0, true, true, 0},
        {true, false, 90, 0, false, true, 90},  // X only on a turned frame mirrors left to right
        {false, true, 270, 0, true, false, 270},
        {false, false, 180, 0, false, false, 180},
        {false, false, 0, 90, false, false, 90},
        {false, false, 90, 270, false, false, 0},  // 90 + 270 is a full turn
        {false, false, 180, 180, false, false, 0},
        {true, false, 0, 270, true, false, 270},
    };
    ASSERT_EQ(stream_->Start(), 0);
    uint32_t seed = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << c.y << " frame " << c.frameRotation << " conf " << c.configured);
        stream_->MirrorRenderStream(c.x || c.y ? 1 : 0, c.x, c.y);
        stream_->SetRotation(c.configured);
        const uint32_t w0 = 34;
        const uint32_t h0 = 20;
        VideoFrame frame;
        MakeFrame(frame, w0, h0, ++seed, c.frameRotation);
        frame.sideValue2 = 1;
        const std::vector<uint8_t> source(frame.Buffer(), frame.Buffer() + frame.Length());
        ASSERT_EQ(stream_->RenderFrame(3, frame), 0);
        uint32_t w = w0;
        uint32_t h = h0;
        const std::vector<uint8_t> expected = vme_test::YuvOracle(source, w, h, c.upDown, c.leftRight, c.degrees);
        ASSERT_FALSE(channel_.frames.empty());
        const RecordingChannel::Frame &got = channel_.frames.back();
        EXPECT_EQ(got.width, w);
        EXPECT_EQ(got.height, h);
        EXPECT_EQ(got.orientation, 0);
        EXPECT_EQ(got.bytes, expected);
        if (c.y || c.degrees != 0 || (!c.x && !c.y)) {
            EXPECT_EQ(got.mirror, 0);
        }
    }
}

// The frame's own rotation is remembered: frames without one (0xFFFF) or
// with an unknown value keep the last one, and the configured rotation adds
// to it.
TEST_F(RenderStreamTest, RotationIsRememberedAndConfigured)
{
    ASSERT_EQ(stream_->Start(), 0);
    stream_->SetRotation(90);
    const struct {
        uint16_t rotation;
        uint32_t width;
        uint32_t height;
    } steps[] = {{0, 48, 64}, {kNoRotation, 48, 64}, {180, 48, 64}, {kNoRotation, 48, 64}, {77, 48, 64}};
    uint32_t seed = 1;
    for (const auto &step : steps) {
        ASSERT_EQ(Deliver(64, 48, ++seed, step.rotation), 0);
        EXPECT_EQ(channel_.frames.back().width, step.width) << step.rotation;
        EXPECT_EQ(channel_.frames.back().height, step.height);
    }
    // 180 remembered + 90 configured = 270: the last frame is turned that way.
    VideoFrame frame;
    MakeFrame(frame, 64, 48, 99, kNoRotation);
    const std::vector<uint8_t> source(frame.Buffer(), frame.Buffer() + frame.Length());
    ASSERT_EQ(stream_->RenderFrame(3, frame), 0);
    uint32_t w = 64;
    uint32_t h = 48;
    EXPECT_EQ(channel_.frames.back().bytes, vme_test::YuvOracle(source, w, h, false, false, 270));

    const struct {
        uint32_t degrees;
        int32_t stored;
    } settings[] = {{270, -90}, {45, -90}, {180, 180}, {0, 0}, {360, 0}};
    for (const auto &s : settings) {
        stream_->SetRotation(s.degrees);
        EXPECT_EQ(stream_->ConfiguredRotation(), s.stored) << s.degrees;
        EXPECT_EQ(channel_.rotations.back(), static_cast<int32_t>(s.degrees));
    }
}

TEST_F(RenderStreamTest, AutomaticDisplayModeFollowsTheFrameShape)
{
    ASSERT_EQ(stream_->Start(), 0);
    stream_->SetStreamDisplayMode(4);
    EXPECT_EQ(channel_.modes, std::vector<int32_t>({4}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Deliver(i % 2 == 0 ? 64 : 48, i % 2 == 0 ? 48 : 64), 0);
    }
    Deliver(48, 64);  // same shape: no switch
    EXPECT_EQ(channel_.modes, std::vector<int32_t>({4, 2, 1, 2, 1}));
    VideoRenderChrStatics figures;
    stream_->GetRenderChrStatics(figures);
    EXPECT_EQ(figures.displayMode, 1U);

    // Another device orientation inverts the choice; SetDisplayMode(4)
    // resets the applied mode, so the next frame switches again.
    stream_->SetDevOrientation(1);
    stream_->SetStreamDisplayMode(4);
    Deliver(48, 64);
    Deliver(64, 48);
    EXPECT_EQ(channel_.modes, std::vector<int32_t>({4, 2, 1, 2, 1, 4, 2, 1}));

    // A fixed mode is left alone.
    stream_->SetStreamDisplayMode(1);
    Deliver(48, 64);
    Deliver(64, 48);
    EXPECT_EQ(channel_.modes.back(), 1);
    EXPECT_EQ(channel_.modes.size(), 9U);
}

TEST_F(RenderStreamTest, RenderInformationOnFirstFrameSizeChangeAndAfterAGap)
{
    SizeRecorder recorder;
    ASSERT_EQ(stream_->Start(), 0);
    stream_->RegisterRenderRdrInfo(3, &recorder);
    Deliver(64, 48);
    for (int i = 0; i < 5; ++i) {
        clock_.AdvanceMs(400);
        Deliver(64, 48);
    }
    EXPECT_EQ(recorder.sizes.size(), 1U);
    clock_.AdvanceMs(30);
    Deliver(32, 48);
    clock_.AdvanceMs(2000);  // exactly 2 s: still steady
    Deliver(32, 48);
    clock_.AdvanceMs(2001);
    Deliver(32, 48);
    // A turned frame is reported in its upright size.
    Deliver(48, 16, 1, 90);
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(recorder.sizes, Sizes({{64, 48}, {32, 48}, {32, 48}, {16, 48}}));
    VideoRenderChrStatics figures;
    stream_->GetRenderChrStatics(figures);
    EXPECT_EQ(figures.width, 16U);
    EXPECT_EQ(figures.height, 48U);

    // Registered for another stream id, or deregistered: no reports.
    stream_->RegisterRenderRdrInfo(4, &recorder);
    Deliver(16, 16);
    stream_->RegisterRenderRdrInfo(3, &recorder);
    stream_->DeregisterRenderRdrInfo();
    Deliver(20, 16);
    EXPECT_EQ(recorder.sizes.size(), 4U);
}

TEST_F(RenderStreamTest, StallClassesByInterval)
{
    ASSERT_EQ(stream_->Start(), 0);
    Deliver(32, 32);
    const int64_t gaps[] = {250, 700, 1200, 150, 200, 201, 600, 601, 1000, 1001};
    for (int64_t gap : gaps) {
        clock_.AdvanceMs(gap);
        Deliver(32, 32);
    }
    VideoRenderChrStatics figures;
    stream_->GetRenderChrStatics(figures);
    EXPECT_EQ(figures.frames, 11U);
    EXPECT_EQ(figures.count200To600, 3U);
    EXPECT_EQ(figures.sum200To600Ms, 250U + 201 + 600);
    EXPECT_EQ(figures.count600To1000, 3U);
    EXPECT_EQ(figures.sum600To1000Ms, 700U + 601 + 1000);
    EXPECT_EQ(figures.countAbove1000, 2U);
    EXPECT_EQ(figures.sumAbove1000Ms, 1200U + 1001);
}

TEST_F(RenderStreamTest, FrameRateOverOneSecondWindows)
{
    ASSERT_EQ(stream_->Start(), 0);
    EXPECT_EQ(stream_->IncomingRate(), 0U);
    // 30 frames spread over the first second, then 15 over the next.
    for (int i = 1; i <= 30; ++i) {
        clock_.AdvanceUs(1000000 / 30 + (i == 30 ? 10 : 0));
        Deliver(32, 32);
    }
    EXPECT_EQ(stream_->IncomingRate(), 30U);
    for (int i = 1; i <= 15; ++i) {
        clock_.AdvanceUs(1000000 / 15 + (i == 15 ? 10 : 0));
        Deliver(32, 32);
    }
    EXPECT_EQ(stream_->IncomingRate(), 15U);
}

// A pass that fails (an empty frame, a frame shorter than its picture)
// delivers nothing and counts nothing.
TEST_F(RenderStreamTest, FailedPassesDeliverAndCountNothing)
{
    ASSERT_EQ(stream_->Start(), 0);
    stream_->MirrorRenderStream(1, true, false);
    VideoFrame empty;
    empty.SetWidth(32);
    empty.SetHeight(32);
    EXPECT_EQ(stream_->RenderFrame(3, empty), -1);
    stream_->MirrorRenderStream(0, false, false);
    stream_->SetRotation(90);
    VideoFrame shortFrame;
    vme_test::FillFrame(shortFrame, std::vector<uint8_t>(100, 7), 32, 32);
    EXPECT_EQ(stream_->RenderFrame(3, shortFrame), -1);
    VideoRenderChrStatics figures;
    stream_->GetRenderChrStatics(figures);
    EXPECT_EQ(figures.frames, 0U);
    EXPECT_TRUE(channel_.frames.empty());
    EXPECT_EQ(Count("VerifyAndAllocate fail"), 2U);
}

TEST_F(RenderStreamTest, LastFrameStartImageAndTimeStamp)
{
    VideoFrame out;
    EXPECT_EQ(stream_->GetLastRenderedFrame(out), -1);
    VideoFrame image;
    MakeFrame(image, 16, 16, 5);
    EXPECT_EQ(stream_->SetStartImage(image), 0);
    EXPECT_EQ(channel_.startImages, std::vector<uint32_t>({static_cast<uint32_t>(image.Length())}));
    ASSERT_EQ(stream_->GetLastRenderedFrame(out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.Buffer(), out.Buffer() + out.Length()),
              std::vector<uint8_t>(image.Buffer(), image.Buffer() + image.Length()));

    ASSERT_EQ(stream_->Start(), 0);
    VideoFrame frame;
    MakeFrame(frame, 32, 16, 6);
    frame.SetTimeStamp(0x1234);
    frame.SetRenderTimeMs(777);
    const std::vector<uint8_t> source(frame.Buffer(), frame.Buffer() + frame.Length());
    ASSERT_EQ(stream_->RenderFrame(3, frame), 0);
    // The caller's frame comes back holding the previously rendered one
    // (none yet).
    EXPECT_EQ(frame.Length(), 0U);
    ASSERT_EQ(stream_->GetLastRenderedFrame(out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.Buffer(), out.Buffer() + out.Length()), source);
    EXPECT_EQ(out.RenderTimeMs(), 777);
    uint32_t timeStamp = 0;
    EXPECT_EQ(stream_->GetCurFrameTS(&timeStamp), 0);
    EXPECT_EQ(timeStamp, 0x1234U);
    EXPECT_EQ(stream_->GetRenderData(), -1);
}

TEST_F(RenderStreamTest, ExternalCallbackTakesFramesInsteadOfTheChannel)
{
    RecordingChannel external;
    ASSERT_EQ(stream_->Start(), 0);
    stream_->SetExternalCallback(&external);
    Deliver(32, 16);
    EXPECT_EQ(external.frames.size(), 1U);
    EXPECT_TRUE(channel_.frames.empty());
    stream_->SetExternalCallback(nullptr);
    Deliver(32, 16);
    EXPECT_EQ(channel_.frames.size(), 1U);
}

// Pixel buffers pass to the channel untouched with the stream's
// bookkeeping; texture records get the stream's mirror and, when they carry
// none, its rotation.
TEST_F(RenderStreamTest, PixelBufferAndTexturePassThrough)
{
    SizeRecorder recorder;
    stream_->RegisterRenderRdrInfo(3, &recorder);
    PixelBufferFrame picture;
    picture.width = 64;
    picture.height = 48;
    picture.captureTime = 4321;
    ViEPixelBufferFrame pixels{&picture};
    EXPECT_EQ(stream_->RenderPixelBufferFrame(3, &pixels), -1);
    ASSERT_EQ(stream_->Start(), 0);
    stream_->SetRotation(270);
    stream_->SetStreamDisplayMode(4);
    EXPECT_EQ(stream_->RenderPixelBufferFrame(3, &pixels), 0);
    EXPECT_EQ(channel_.pixelBufferFrames, 1);
    EXPECT_EQ(channel_.modes.back(), 2);
    uint32_t timeStamp = 0;
    stream_->GetCurFrameTS(&timeStamp);
    EXPECT_EQ(timeStamp, 4321U);
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(recorder.sizes, Sizes({{48, 64}}));

    stream_->MirrorRenderStream(1, true, false);
    ViETextureFrame texture{};
    texture.record.values[1] = 0;
    texture.record.values[2] = 40;
    texture.record.values[3] = 30;
    texture.record.values[4] = 0;
    EXPECT_EQ(stream_->RenderTextureFrame(3, &texture), 0);
    texture.record.values[1] = 1;
    texture.record.values[4] = 90;
    EXPECT_EQ(stream_->RenderTextureFrame(3, &texture), 0);
    ASSERT_EQ(channel_.textures.size(), 2U);
    int32_t mirror[2];
    memcpy(mirror, channel_.textures[0].record.reserved, sizeof(mirror));
    EXPECT_EQ(mirror[0], 1);
    EXPECT_EQ(mirror[1], 0);
    EXPECT_EQ(channel_.textures[0].record.values[4], 270);
    EXPECT_EQ(channel_.textures[1].record.values[4], 90);
    EXPECT_EQ(recorder.sizes, Sizes({{48, 64}, {40, 30}, {30, 40}}));
}

TEST_F(RenderStreamTest, PullQueueIsEmptyAndTimesOut)
{
    EXPECT_EQ(stream_->GetFrame(1), -1);
}

TEST(RenderFramesTest, QueueKeepsTenAndDiscardsTheOldest)
{
    vme_test::ManualTickClock clock;
    VideoRenderFrames frames;
    for (uint32_t i = 1; i <= 10; ++i) {
        VideoFrame frame;
        MakeFrame(frame, 16, 16, i);
        frame.SetTimeStamp(i);
        frame.SetRenderTimeMs(clock.Ms() + 1000 * i);
        EXPECT_EQ(frames.AddFrame(&frame), static_cast<int32_t>(i));
    }
    VideoFrame eleventh;
    MakeFrame(eleventh, 16, 16, 11);
    eleventh.SetTimeStamp(11);
    eleventh.SetRenderTimeMs(clock.Ms() + 11000);
    EXPECT_EQ(frames.AddFrame(&eleventh), 10);
    // The caller got the discarded frame's buffer back.
    EXPECT_GT(eleventh.Size(), 0U);
    VideoFrame empty;
    EXPECT_EQ(frames.AddFrame(&empty), -1);
    EXPECT_EQ(frames.IncomingCount(), 9U);  // the frame taken for the empty one was dropped

    // Nothing is due yet; after 4 s the newest due frame comes out and the
    // older due ones go back to the pool.
    EXPECT_EQ(frames.FrameToRender(), nullptr);
    clock.AdvanceMs(5000);
    VideoFrame *due = frames.FrameToRender();
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->TimeStamp(), 5U);
    EXPECT_EQ(frames.EmptyCount(), 2U);
    frames.ReturnFrame(due);
    VideoFrame *first = frames.PopFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TimeStamp(), 6U);
    frames.ReturnFrame(first);
    EXPECT_EQ(frames.ReleaseAllFrames(), 0);
    EXPECT_EQ(frames.IncomingCount() + frames.EmptyCount(), 0U);
}

}  // namespace
