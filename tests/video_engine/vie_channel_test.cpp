// The video channel's frame path: decoding on the coding module's thread,
// hand-over to "DeliverToRender" (the newest pending frame wins), the
// decoded-data hooks and their size checks, decoded sizes, messages 400 and
// 412, data type 2, and deleting a channel whose sink holds the delivery
// thread.
#include "video_engine/channel/vie_channel.h"

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

#include <thread>

#include "channel_fixture.h"
#include "channel_test_util.h"
#include "trace_capture.h"
#include "video_engine/channel/channel_clock.h"
#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/transport/udp_socket_manager.h"

namespace {

using vme_engine::ViEChannel;
using vme_test::Bytes;
using vme_test::MakeCodedFrame;
using vme_test::RecordingSink;
using vme_test::TestPicture;

class HookRecorder : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        formats.push_back(frame.rawType);
        codecs.push_back(frame.codecType);
        handles.push_back(frame.nativeHandle);
        sizes.emplace_back(frame.width, frame.height);
        data.emplace_back(frame.data, frame.data + frame.length);
        if (newWidth != 0) {
            frame.width = newWidth;
            frame.height = newHeight;
        }
        if (newLength != 0) {
            frame.length = newLength;
        }
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    std::mutex mutex;
    std::vector<uint32_t> formats;
    std::vector<uint32_t> codecs;
    std::vector<uintptr_t> handles;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::vector<Bytes> data;
    uint32_t newWidth = 0;
    uint32_t newHeight = 0;
    uint32_t newLength = 0;
};

class BufferProvider : public vme_engine::GetBufPtrCallback {
public:
    void *GetBufPtr(void *request) override
    {
        buffer.assign(*static_cast<uint32_t *>(request), 0);
        return buffer.data();
    }
    Bytes buffer;
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel_ = env_.MakeChannel(5, 1, &context_);
        ASSERT_NE(channel_, nullptr);
        module_ = env_.Module(5);
        ASSERT_NE(module_, nullptr);
        ASSERT_EQ(channel_->RegisterFrameCallback(0, &sink_), 0);
    }
    void TearDown() override
    {
        if (channel_ != nullptr) {
            channel_->DeregisterFrameCallback(&sink_);
        }
        channel_.reset();
        vme_engine::SetThreadStopPollsForTest(0);
    }
    void Decode(uint16_t width, uint16_t height, uint32_t index)
    {
        module_->DecodeBytes(MakeCodedFrame(width, height, TestPicture(width, height, index)));
    }

    vme_test::ChannelEnvironment env_;
    vme_test::FakeNetATEContext context_{false};
    std::unique_ptr<ViEChannel> channel_;
    vme_test::FakeCodingModule *module_ = nullptr;
    RecordingSink sink_;
};

TEST_F(ChannelTest, OfTwoPendingFramesOnlyTheNewerIsDelivered)
{
    sink_.Hold(true);
    Decode(32, 16, 1);
    ASSERT_TRUE(sink_.WaitInside());
    Decode(32, 16, 2);  // pending
    Decode(32, 16, 3);  // replaces it
    sink_.Hold(false);
    ASSERT_TRUE(sink_.WaitFrames(2));
    Decode(32, 16, 4);
    ASSERT_TRUE(sink_.WaitFrames(3));
    const auto frames = sink_.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].data, TestPicture(32, 16, 1));
    EXPECT_EQ(frames[1].data, TestPicture(32, 16, 3));
    EXPECT_EQ(frames[2].data, TestPicture(32, 16, 4));
    EXPECT_EQ(frames[2].width, 32u);
    EXPECT_EQ(frames[2].height, 16u);
}

TEST_F(ChannelTest, RgbAndYuy2HooksKeepFramesFromTheSinks)
{
    HookRecorder yuy2;
    ASSERT_EQ(channel_->RegisterDecodedYUY2DataHook(&yuy2), 0);
    Decode(32, 16, 1);
    Decode(16, 8, 2);  // a new size gets a new buffer
    ASSERT_EQ(channel_->DeregisterDecodedYUY2DataHook(), 0);
    ASSERT_EQ(yuy2.formats, (std::vector<uint32_t>{2, 2}));
    Bytes expected(16 * 8 * 2);
    const Bytes picture = TestPicture(16, 8, 2);
    libyuv::I420ToYUY2(picture.data(), 16, picture.data() + 128, 8, picture.data() + 160, 8, expected.data(), 32, 16,
                       8);
    EXPECT_EQ(yuy2.data[1], expected);

    HookRecorder rgb;
    BufferProvider provider;
    ASSERT_EQ(channel_->RegisterDecodedRGBDataHook(&rgb), 0);
    Decode(32, 16, 3);  // no buffer provider: dropped
    ASSERT_EQ(channel_->RegisterGetBufPtrCallback(&provider), 0);
    Decode(32, 16, 4);
    ASSERT_EQ(channel_->DeregisterDecodedRGBDataHook(), 0);
    ASSERT_EQ(rgb.formats, (std::vector<uint32_t>{5}));
    Bytes argb(32 * 16 * 4);
    const Bytes picture4 = TestPicture(32, 16, 4);
    libyuv::I420ToARGB(picture4.data(), 32, picture4.data() + 512, 16, picture4.data() + 640, 16, argb.data(), 128,
                       32, 16);
    EXPECT_EQ(rgb.data[0], argb);
    ASSERT_EQ(channel_->DeRegisterGetBufPtrCallback(), 0);

    // RGBA and BGRA hooks see the frame and let it through.
    HookRecorder rgba;
    HookRecorder bgra;
    channel_->RegisterDecodedDataRgbaHook(&rgba);
    channel_->RegisterDecodedDataBgraHook(&bgra);
    Decode(32, 16, 5);
    ASSERT_TRUE(sink_.WaitFrames(1));
    channel_->DeregisterDecodedDataRgbaHook();
    channel_->DeregisterDecodedDataBgraHook();
    const auto frames = sink_.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, TestPicture(32, 16, 5)) << "only the frame after the RGB and YUY2 hooks";
    EXPECT_EQ(rgba.formats, (std::vector<uint32_t>{15}));
    EXPECT_EQ(bgra.formats, (std::vector<uint32_t>{19}));
    EXPECT_EQ(rgba.data[0].size(), 32u * 16u * 4u);
}

TEST_F(ChannelTest, DecodedDataHookSizeIsTakenOnlyWhenItFits)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t length;
        uint32_t expectWidth;
        uint32_t expectHeight;
        size_t expectLength;
    };
    const uint32_t full = 32 * 16 * 3 / 2;
    const Case cases[] = {
        {16, 8, 16 * 8 * 3 / 2, 16, 8, 16 * 8 * 3 / 2},  // shrunk in place
        {64, 32, 0, 32, 16, full},                       // larger than the bytes: old size kept
        {16, 16, 0, 16, 16, full},                       // fits the bytes held
        {65535, 65535, 0, 32, 16, full},                 // would overflow 32 bits
        {0, 0, full + 100000, 32, 16, full},             // length beyond the buffer not taken
    };
    uint32_t index = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        HookRecorder hook;
        hook.newWidth = c.width;
        hook.newHeight = c.height;
        hook.newLength = c.length;
        channel_->RegisterDecodedDataHook(&hook);
        Decode(32, 16, index);
        channel_->DeregisterDecodedDataHook();
        ASSERT_TRUE(sink_.WaitFrames(index));
        const auto frame = sink_.Frames().back();
        EXPECT_EQ(frame.width, c.expectWidth);
        EXPECT_EQ(frame.height, c.expectHeight);
        EXPECT_EQ(frame.data.size(), c.expectLength);
        ++index;
    }
    // With a buffer provider the hook works on a copy: the frame goes on
    // unchanged.
    HookRecorder hook;
    hook.newWidth = 8;
    hook.newHeight = 8;
    BufferProvider provider;
    channel_->RegisterGetBufPtrCallback(&provider);
    channel_->SetDecOutPreRecord(&hook);
    Decode(32, 16, index);
    ASSERT_TRUE(sink_.WaitFrames(index));
    EXPECT_EQ(sink_.Frames().back().width, 32u);
    EXPECT_EQ(hook.data.back(), TestPicture(32, 16, index));
    channel_->DeregisterDecodedDataHook();
}

TEST_F(ChannelTest, DecodedSizeModes)
{
    uint32_t width = 0;
    uint32_t height = 0;
    module_->scriptedWidth = 176;
    module_->scriptedHeight = 144;
    channel_->GetDecodedSize(3, width, height);
    EXPECT_EQ(width, 176u) << "before the first frame: the coding module's size";
    Decode(64, 36, 1);
    Decode(128, 72, 2);
    Decode(96, 54, 3);
    struct Case {
        int32_t mode;
        uint32_t width;
        uint32_t height;
    };
    const Case cases[] = {{0, 96, 54}, {1, 96, 54}, {2, 64, 36}, {3, 128, 72}, {7, 1, 2}};
    for (const Case &c : cases) {
        width = 1;
        height = 2;
        EXPECT_EQ(channel_->GetDecodedSize(c.mode, width, height), 0);
        EXPECT_EQ(width, c.width) << c.mode;
        EXPECT_EQ(height, c.height) << c.mode;
    }
}

struct Message {
    uint64_t user;
    int32_t type;
    uint64_t streamId;
    uint32_t width;
    uint32_t height;
};
std::mutex g_messagesMutex;
std::vector<Message> g_messages;

void RecordMessage(uint64_t user, int32_t type, const void *data)
{
    const auto *record = static_cast<const vme_engine::ChannelStreamSizeRecord *>(data);
    std::lock_guard<std::mutex> guard(g_messagesMutex);
    g_messages.push_back({user, type, record->streamId, record->width, record->height});
}

TEST_F(ChannelTest, SizeAndStreamChangeMessages)
{
    g_messages.clear();
    ASSERT_EQ(channel_->RecvDecoderFrameChgCallback(11, RecordMessage), 0);
    ASSERT_EQ(channel_->RecvStreamChangeCallback(12, RecordMessage), 0);
    Decode(32, 16, 1);
    Decode(32, 16, 2);  // same size: nothing
    Decode(16, 8, 3);
    // A new stream id from the network side is reported with the next frame.
    uint64_t newId = 0x123456789ULL;
    ASSERT_NE(context_.streamFunction, nullptr);
    context_.streamFunction(context_.streamUser, 411, newId, &newId);
    Decode(16, 8, 4);
    Decode(16, 8, 5);
    // Setting the id from the API raises nothing.
    ASSERT_EQ(channel_->SetStreamIDLastest(77), 0);
    Decode(16, 8, 6);
    std::lock_guard<std::mutex> guard(g_messagesMutex);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0].type, 400);
    EXPECT_EQ(g_messages[0].user, 11u);
    EXPECT_EQ(g_messages[0].width, 32u);
    EXPECT_EQ(g_messages[1].type, 400);
    EXPECT_EQ(g_messages[1].width, 16u);
    EXPECT_EQ(g_messages[1].height, 8u);
    EXPECT_EQ(g_messages[2].type, 412);
    EXPECT_EQ(g_messages[2].user, 12u);
    EXPECT_EQ(g_messages[2].streamId, newId);
    EXPECT_EQ(g_messages[2].width, 16u);
}

TEST_F(ChannelTest, DecodeThreadRunsTheCodingModuleAndDataTypeTwoHasNone)
{
    vme_test::TraceCapture trace(4);
    EXPECT_EQ(channel_->StopDecodeThread(), 0);
    ASSERT_EQ(channel_->StartDecode(), 0);
    EXPECT_EQ(channel_->IsDecodeThreadAlive(), 1);
    env_.netate.PutFrame(context_, MakeCodedFrame(32, 16, TestPicture(32, 16, 9)), 900);
    // Reassembled by the fake from the packets it was handed.
    for (auto &packet : context_.rtp) {
        env_.netate.Recv_PutRTP(&context_, packet.data(), static_cast<uint32_t>(packet.size()), 0);
    }
    ASSERT_TRUE(sink_.WaitFrames(1));
    EXPECT_EQ(sink_.Frames()[0].data, TestPicture(32, 16, 9));
    ASSERT_EQ(channel_->StopDecode(), 0);
    EXPECT_EQ(channel_->IsDecodeThreadAlive(), 0);
    EXPECT_GE(module_->resets.load(), 1);
    trace.Flush();
    EXPECT_FALSE(trace.Matching("decode thread not running").empty());

    vme_test::FakeNetATEContext context{false};
    auto rtcpOnly = env_.MakeChannel(6, 1, &context, 2);
    ASSERT_NE(rtcpOnly, nullptr);
    EXPECT_EQ(rtcpOnly->StartDecodeThread(), 0);
    EXPECT_EQ(rtcpOnly->IsDecodeThreadAlive(), 0);
    RecordingSink sink;
    rtcpOnly->RegisterFrameCallback(0, &sink);
    env_.Module(6)->DecodeBytes(MakeCodedFrame(32, 16, TestPicture(32, 16, 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(sink.Frames().empty()) << "no delivery thread";
    rtcpOnly->DeregisterFrameCallback(&sink);
}

TEST_F(ChannelTest, KeyFrameRequestsGoToTheReceiveSide)
{
    EXPECT_EQ(module_->FrameTypeCallback()->FrameTypeRequest(3), 0);
    EXPECT_EQ(context_.firs, 1);
    vme_test::TraceCapture trace(4);
    vme_test::FakeNetATEContext sendContext{true};
    auto encoder = env_.MakeChannel(7, 0, &sendContext);
    ASSERT_NE(encoder, nullptr) << "an encoder channel without a receive context still initialises";
    EXPECT_EQ(encoder->FrameTypeRequest(3), -1);
    trace.Flush();
    EXPECT_FALSE(trace.Matching("Call VME_V_NetATE_RecvStreamIdChangeCallback failed").empty());
}

// A hardware decoder's textures go through the delivery thread: one that
// arrives while the thread is held in a sink replaces the one still
// pending, and a texture goes out before the I420 frame of the same step.
// With the GLES texture hook set, textures go to the hook alone.
TEST_F(ChannelTest, TexturesReachTheSinksOrTheGlesHook)
{
    sink_.Hold(true);
    Decode(32, 16, 1);
    ASSERT_TRUE(sink_.WaitInside());
    ASSERT_EQ(channel_->FrameToRender(vme_engine::TextureFrame{5, 64, 48, 90 * 1000}), 0);
    ASSERT_EQ(channel_->FrameToRender(vme_engine::TextureFrame{6, 64, 48, 90 * 1040}), 0);  // replaces 5
    sink_.Hold(false);
    ASSERT_TRUE(sink_.WaitTextures(1));
    auto textures = sink_.Textures();
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].handle, 6u);
    EXPECT_EQ(textures[0].values[0], 1);
    EXPECT_EQ(textures[0].values[2], 64);
    EXPECT_EQ(textures[0].values[3], 48);
    EXPECT_EQ(textures[0].timeStampMs, 1040);

    HookRecorder gles;
    ASSERT_EQ(channel_->RegisterDecodedGLESTextureHook(&gles), 0);
    ASSERT_EQ(channel_->FrameToRender(vme_engine::TextureFrame{7, 32, 24, 0}), 0);
    {
        std::lock_guard<std::mutex> guard(gles.mutex);
        ASSERT_EQ(gles.formats.size(), 1u);
        EXPECT_EQ(gles.formats[0], 17u);
        EXPECT_EQ(gles.codecs[0], 23u);
        EXPECT_EQ(gles.handles[0], 7u);
        EXPECT_EQ(gles.sizes[0], std::make_pair(32u, 24u));
    }
    // A frame decoded afterwards is delivered with no texture before it.
    Decode(32, 16, 2);
    ASSERT_TRUE(sink_.WaitFrames(2));
    EXPECT_EQ(sink_.Textures().size(), 1u);
    ASSERT_EQ(channel_->DeregisterDecodedGLESTextureHook(), 0);
}

// A pixel-buffer picture reaches the sinks on the calling thread over the
// same pixel buffer, its capture time moved to now, and counts in the
// decoded sizes.
TEST_F(ChannelTest, PixelBufferPicturesReachTheSinksAtOnce)
{
    vme_engine::PixelBufferFrame frame;
    ASSERT_EQ(vme_engine::CpuPixelBufferCreate(48, 32, vme_engine::kPixelFormatI420, &frame.pixelBuffer), 0);
    frame.ownsPixelBuffer = 1;
    frame.width = 48;
    frame.height = 32;
    const int64_t now = vme_engine::ChannelNowMs();
    frame.captureTime = now - 30;
    ASSERT_EQ(channel_->PixelBufferFrameToRender(frame), 0);
    const auto pixels = sink_.Pixels();
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0].pixelBuffer, frame.pixelBuffer);
    EXPECT_EQ(pixels[0].width, 48u);
    EXPECT_GE(pixels[0].captureTime, now);
    EXPECT_EQ(frame.captureTime, now - 30);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(channel_->GetDecodedSize(0, width, height), 0);
    EXPECT_EQ(width, 48u);
    EXPECT_EQ(height, 32u);
}

// The receive quality-log record: the receiver's counters (three packets
// from sequence number 100) and, with an active receive context, the
// context's figures after them; an inactive context adds nothing.
TEST_F(ChannelTest, ReceiveChrRecordJoinsTheReceiverAndTheContext)
{
    env_.netate.With([&] {
        context_.chrJitter = 12;
        context_.chrRtt = 48;
        context_.chrNackText = "101;";
        return 0;
    });
    channel_->SetReceiveType(true);
    ASSERT_EQ(channel_->StartReceive(), 0);
    uint64_t bytes = 0;
    for (uint16_t sequence = 100; sequence < 103; ++sequence) {
        Bytes packet(40 + sequence, 0x11);
        packet[0] = 0x80;
        packet[1] = 96;
        packet[2] = static_cast<uint8_t>(sequence >> 8);
        packet[3] = static_cast<uint8_t>(sequence);
        bytes += packet.size();
        ASSERT_EQ(channel_->ReceivedRTPPacket(packet.data(), static_cast<int32_t>(packet.size())), 0);
    }
    for (const int32_t active : {1, 0}) {
        env_.netate.With([&] { return context_.active = active; });
        vme_engine::ChrRcvRtpRtcpStatistics record{};
        ASSERT_EQ(channel_->GetChrRcvRtpRtcpStatistics(record), 0);
        EXPECT_EQ(record.rcvPkts, 3u) << active;
        EXPECT_EQ(record.rcvBytes, bytes) << active;
        EXPECT_EQ(record.firstRcvSeq, 100u) << active;
        EXPECT_EQ(record.netLostPktCounts, 0u) << active;
        EXPECT_EQ(record.jitter, active == 1 ? 12u : 0u);
        EXPECT_EQ(record.rtt, active == 1 ? 48u : 0u);
        EXPECT_STREQ(record.texts[1], active == 1 ? "101;" : "");
    }
    EXPECT_EQ(channel_->StopReceive(), 0);
}

TEST_F(ChannelTest, DeletingWhileASinkHoldsTheDeliveryThread)
{
    vme_test::TraceCapture trace(4);
    // The channel's transport shares the socket manager; holding a reference
    // here keeps the manager's own worker from being stopped under the short
    // stop wait below (a manager whose worker does not stop in time is kept).
    uint8_t socketThreads = 1;
    ASSERT_NE(vme_engine::UdpSocketManager::AcquireInstance(0, socketThreads), nullptr);
    vme_engine::SetThreadStopPollsForTest(5);
    sink_.Hold(true);
    Decode(32, 16, 1);
    ASSERT_TRUE(sink_.WaitInside());
    // The sink lets the delivery thread go only once a stop has failed, so
    // the first stop (about 10 ms of polls) fails however the threads are
    // scheduled.
    std::thread releaser([&] {
        for (int wait = 0; wait < 6 && !trace.WaitForText("could not stop _deliverFrameThread thread"); ++wait) {
        }
        sink_.Hold(false);
    });
    channel_.reset();
    releaser.join();
    vme_engine::SetThreadStopPollsForTest(0);
    vme_engine::UdpSocketManager::ReleaseInstance();
    EXPECT_EQ(sink_.Frames().size(), 1u);
    trace.Flush();
    EXPECT_FALSE(trace.Matching("could not stop _deliverFrameThread thread").empty());
}

TEST(ChannelWithoutCodingModule, InitFails)
{
    vme_engine::ProcessThread *thread = vme_engine::CreateProcessThread();
    {
        ViEChannel channel(1, 1, 1, *thread, 1, 0);
        EXPECT_EQ(channel.Init(), -1);
    }
    vme_engine::DestroyProcessThread(thread);
}

}  // namespace
