// The capturer's frame paths on its real capture thread: pushed, module and
// pulled frames from ffmpeg clips, the delivery pipeline's hooks, notices and
// statistics, and a deletion while a sink still holds the thread.
#include <libyuv/convert_from.h>
#include <libyuv/rotate.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/capture_frame_sink.h"
#include "codec_fixture.h"
#include "common/fake_capture_module.h"
#include "scratch_dir.h"
#include "video_engine/tick_clock_fixture.h"
#include "video_engine/trace_capture.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/core/vie_capturer.h"

namespace vme_engine {
namespace {

using vme_test::CaptureFrameSink;
using vme_test::FakeCaptureModule;

constexpr uint32_t kWidth = 176;
constexpr uint32_t kHeight = 144;
// An I420 frame: 25344 luma bytes and two chroma planes of 6336, 38016 in all.
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;
constexpr int kFrames = 6;

struct Clips {
    std::vector<uint8_t> small;  // kFrames frames of 176x144
    std::vector<uint8_t> vga;    // one frame of 640x480
};

const Clips &TestClips()
{
    // Built on first use and then shared, so the clips are made once per test run. The scratch
    // directory object ends with the lambda, which is why the frames are kept in memory.
    static const Clips clips = [] {
        dodada_scratch::ScratchDir dir("capturer_clip");
        Clips made;
        made.small = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", kWidth, kHeight, kFrames);
        made.vga = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", 640, 480, 1);
        return made;
    }();
    return clips;
}

const uint8_t *ClipFrame(int index)
{
    // The index must be below kFrames, as there is no check. Frame 2 starts at byte 76032.
    return TestClips().small.data() + static_cast<size_t>(index) * kFrameBytes;
}

// The length is passed separately from the size, so that a test can state a buffer that is too
// short or longer than the picture needs.
ViEExternalFrameInfo PushInfo(uint32_t width, uint32_t height, uint32_t rawType, uint32_t length)
{
    ViEExternalFrameInfo info{};
    info.width = width;
    info.height = height;
    info.rawType = rawType;
    info.codecType = 23;
    info.bufferLength = length;
    return info;
}

// Two hooks can share one log, which then shows the order in which they were called. The log and
// the mutex belong to the test and must outlive the hook.
class RecordingHook : public DataHook {
public:
    RecordingHook(std::vector<std::string> *log, std::mutex *mutex, const char *name)
        : log_(log), mutex_(mutex), name_(name)
    {
    }
    int32_t OutputHookData(DataHookFrame &frame) override
    {
        // Hooks run on the capture thread. The lock covers the hook's own vectors as well as the
        // log, so a test that reads them while frames may arrive has to hold the same mutex.
        std::lock_guard<std::mutex> guard(*mutex_);
        log_->push_back(name_);
        formats.push_back(frame.rawType);
        // Copies the data, because the frame's buffer is reused after the call. Only the latest
        // frame is kept, while the formats and sizes accumulate.
        bytes.assign(frame.data, frame.data + frame.length);
        sizes.push_back(frame.bufferSize);
        // Moving the clock inside the hook makes the hook appear to take that long, without any
        // real waiting.
        if (clock != nullptr) {
            clock->AdvanceMs(advanceMs);
        }
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}

    std::vector<uint32_t> formats;
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> bytes;
    vme_test::ManualTickClock *clock = nullptr;
    int64_t advanceMs = 0;

private:
    std::vector<std::string> *log_;
    std::mutex *mutex_;
    const char *name_;
};

// Notices come after the fan-out, so tests wait for them.
class CountingNotifier : public CapFirFrame {
public:
    void NotifyCapFirFrame() override { count.fetch_add(1); }
    // Polls for up to five seconds. The result is an exact match, so too many notices fail just as
    // too few do.
    bool WaitCount(int expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (count.load() < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A notice too many would come right after the awaited one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return count.load() == expected;
    }
    std::atomic<int> count{0};
};

// The tests push or pull frames on one side and wait for them at a sink on the other, because
// delivery happens on the capturer's own thread. The trace gives access to refusals and warnings
// that have no return value. Sinks and hooks are locals of each test, so they have to be
// deregistered before they go out of scope when the capturer outlives them.
class CapturerTest : public ::testing::Test {
protected:
    // ClipFrame reads without a check, so a clip shorter than 6 x 38016 = 228096 bytes must stop
    // the suite here.
    static void SetUpTestSuite() { ASSERT_EQ(TestClips().small.size(), static_cast<size_t>(kFrames) * kFrameBytes); }
    void SetUp() override { processThread_.reset(CreateProcessThread()); }
    // Undoes the shortened stop wait of the deletion test, which would otherwise apply to later
    // tests too.
    void TearDown() override { SetThreadStopPollsForTest(0); }

    // The caller owns the result. With neither a module nor a source, frames come in only through
    // ViECaptureIncomingFrame.
    ViECapturer *MakePush()
    {
        return ViECapturer::CreateViECapture(0x1001, 1, nullptr, 0, *processThread_, nullptr, 0, nullptr);
    }
    // Pushes one frame and waits until the sink has count frames.
    void PushAndWait(ViECapturer &capturer, CaptureFrameSink &sink, const uint8_t *data, size_t count)
    {
        // The count is the sink's total so far, not the number for this call. Waiting after each
        // push keeps a newer frame from replacing one that was not delivered yet. A failed ASSERT
        // here leaves only this helper, not the calling test.
        ASSERT_EQ(capturer.ViECaptureIncomingFrame(data, PushInfo(kWidth, kHeight, 0, kFrameBytes)), 0);
        ASSERT_TRUE(sink.WaitFrames(count));
    }

    vme_test::TraceCapture trace_{4};
    std::unique_ptr<ProcessThread> processThread_;
};

TEST_F(CapturerTest, PushedFramesReachSinksByteIdenticalOnlyAfterStart)
{
    std::unique_ptr<ViECapturer> capturer(MakePush());
    ASSERT_NE(capturer, nullptr);
    CaptureFrameSink first;
    CaptureFrameSink second;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &first), 0);
    ASSERT_EQ(capturer->RegisterFrameCallback(2, &second), 0);

    EXPECT_EQ(capturer->ViECaptureIncomingFrame(ClipFrame(0), PushInfo(kWidth, kHeight, 0, kFrameBytes)), 0);
    // Before the start the push is accepted with 0 but goes nowhere. The short wait gives a wrong
    // delivery time to show.
    EXPECT_FALSE(first.WaitFrames(1, std::chrono::milliseconds(150)));
    EXPECT_TRUE(trace_.WaitForText("Capture has not stared !"));

    ASSERT_EQ(capturer->StartCapture(), 0);
    for (int i = 0; i < kFrames; ++i) {
        // Expecting exactly i + 1 frames, in clip order, also shows that the frame pushed before
        // the start is not delivered late.
        PushAndWait(*capturer, first, ClipFrame(i), static_cast<size_t>(i) + 1);
    }
    // PushAndWait watched only the first sink, so the second needs its own wait.
    ASSERT_TRUE(second.WaitFrames(kFrames));
    for (CaptureFrameSink *sink : {&first, &second}) {
        const std::vector<vme_test::SunkFrame> frames = sink->Frames();
        ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(frames[i].width, kWidth);
            EXPECT_EQ(frames[i].height, kHeight);
            // Fatal, so that memcmp cannot read past a short frame.
            ASSERT_EQ(frames[i].bytes.size(), kFrameBytes);
            EXPECT_EQ(memcmp(frames[i].bytes.data(), ClipFrame(i), kFrameBytes), 0) << "frame " << i;
        }
    }
    // Both sinks are declared after the capturer and are destroyed before it, so it must let go of
    // them first.
    EXPECT_EQ(capturer->DeregisterFrameCallback(&first), 0);
    EXPECT_EQ(capturer->DeregisterFrameCallback(&second), 0);
}

// Records, per raw frame, whether the frame buffer is zero behind the frame.
class TailSink : public CaptureFrameSink {
public:
    // Length is what the frame fills, size is what its buffer holds, and zero tells whether the
    // bytes between the two are clear.
    struct Tail {
        uint32_t length;
        uint32_t size;
        bool zero;
    };
    void DeliverFrame(int id, VideoFrame &frame, VideoFrame &spare, int count, const uint32_t *csrcs,
                      int *motion) override
    {
        {
            // The lock ends before the base class is called, so a reader of the tails is not held
            // up if the sink blocks there.
            std::lock_guard<std::mutex> guard(tailMutex_);
            const uint8_t *buffer = frame.Buffer();
            // Has to be examined during delivery, since the buffer goes back into use afterwards.
            tails_.push_back({frame.Length(), frame.Size(),
                              std::all_of(buffer + frame.Length(), buffer + frame.Size(), [](uint8_t b) { return b == 0; })});
        }
        // Called last, so once WaitFrames returns for a frame its tail has already been recorded.
        CaptureFrameSink::DeliverFrame(id, frame, spare, count, csrcs, motion);
    }
    std::vector<Tail> Tails()
    {
        std::lock_guard<std::mutex> guard(tailMutex_);
        return tails_;
    }

private:
    std::mutex tailMutex_;
    std::vector<Tail> tails_;
};

// The capture buffers swap between frames, so a small frame lands in a
// buffer that held a VGA one: the frame is written whole and the rest of the
// buffer is zero, whichever buffer it is.
TEST_F(CapturerTest, PushedFrameInALargerBufferLeavesTheRestZero)
{
    std::unique_ptr<ViECapturer> capturer(MakePush());
    TailSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    ASSERT_EQ(capturer->StartCapture(), 0);
    const uint32_t vgaBytes = 640 * 480 * 3 / 2;
    // One large frame would leave the other buffer small. Two in a row bring both swapped buffers
    // up to 460800 bytes.
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(capturer->ViECaptureIncomingFrame(TestClips().vga.data(), PushInfo(640, 480, 0, vgaBytes)), 0);
        ASSERT_TRUE(sink.WaitFrames(i + 1));
    }
    for (int i = 0; i < 2; ++i) {
        // The offset is 3 because two VGA frames were counted before these.
        PushAndWait(*capturer, sink, ClipFrame(i), static_cast<size_t>(i) + 3);
    }
    const std::vector<TailSink::Tail> tails = sink.Tails();
    const std::vector<vme_test::SunkFrame> frames = sink.Frames();
    ASSERT_EQ(tails.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // For a frame that fills its buffer the checked range is empty and passes.
        EXPECT_TRUE(tails[i].zero) << "frame " << i;
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tails[2 + i].length, kFrameBytes);
        // The small frame keeps the large buffer: 38016 bytes of picture, and 460800 - 38016 =
        // 422784 bytes behind it that must be zero.
        EXPECT_EQ(tails[2 + i].size, vgaBytes) << "frame " << i;
        ASSERT_EQ(frames[2 + i].bytes.size(), kFrameBytes);
        EXPECT_EQ(memcmp(frames[2 + i].bytes.data(), ClipFrame(i), kFrameBytes), 0) << "frame " << i;
    }
    EXPECT_EQ(capturer->DeregisterFrameCallback(&sink), 0);
}

TEST_F(CapturerTest, PushRefusesShortDataAndSizesThatOverflow)
{
    std::unique_ptr<ViECapturer> capturer(MakePush());
    ASSERT_EQ(capturer->StartCapture(), 0);
    // A single missing byte is enough to be refused.
    EXPECT_EQ(capturer->ViECaptureIncomingFrame(ClipFrame(0), PushInfo(kWidth, kHeight, 0, kFrameBytes - 1)), -1);
    EXPECT_TRUE(trace_.WaitForText("is less than"));
    // 65536 x 65536 x 3/2 wraps to 0 in 32 bits: the frame is refused before
    // anything is read.
    EXPECT_EQ(capturer->ViECaptureIncomingFrame(ClipFrame(0), PushInfo(65536, 65536, 0, kFrameBytes)), -1);
    // The stated length is larger than the 4200000000 bytes that this size needs, so comparing
    // lengths is not enough to refuse it. 70000 x 40000 x 3 already exceeds 32 bits before the
    // division by 2.
    EXPECT_EQ(capturer->ViECaptureIncomingFrame(ClipFrame(0), PushInfo(70000, 40000, 0, 0xFFFFFFFFu)), -1);
    EXPECT_EQ(capturer->ViECaptureIncomingFrame(nullptr, PushInfo(kWidth, kHeight, 0, kFrameBytes)), -1);
}

TEST_F(CapturerTest, RotationCodesMatchLibyuv)
{
    const uint8_t *source = TestClips().vga.data();
    ASSERT_EQ(TestClips().vga.size(), 640u * 480u * 3u / 2u);
    struct Case {
        int degrees;
        libyuv::RotationMode mode;
        uint32_t width;
        uint32_t height;
    };
    // libyuv turns clockwise, so 90 degrees here equals kRotate270, a quarter turn
    // counter-clockwise. Width and height swap only in that case.
    const Case cases[] = {
        {90, libyuv::kRotate270, 480, 640}, {180, libyuv::kRotate180, 640, 480}, {0, libyuv::kRotate0, 640, 480}};
    for (const Case &c : cases) {
        std::unique_ptr<ViECapturer> capturer(MakePush());
        CaptureFrameSink sink;
        ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
        // Set before the start and the push, so that the first delivered frame is already rotated.
        ASSERT_EQ(capturer->SetRotateCapturedFrames(c.degrees), 0);
        ASSERT_EQ(capturer->StartCapture(), 0);
        ASSERT_EQ(capturer->ViECaptureIncomingFrame(source, PushInfo(640, 480, 0, 640 * 480 * 3 / 2)), 0);
        ASSERT_TRUE(sink.WaitFrames(1));
        std::vector<uint8_t> expected(640 * 480 * 3 / 2);
        const int sw = 640;
        const int sh = 480;
        // The destination stride is the rotated width: 480 for the quarter turn, with 240 for
        // chroma. Using 640 would skew the expected picture.
        const int dw = static_cast<int>(c.width);
        uint8_t *y = expected.data();
        uint8_t *u = y + 640 * 480;
        // U starts at 307200 and V at 384000, the same as the source offset of 640 x 480 x 5 / 4.
        uint8_t *v = u + 640 * 480 / 4;
        ASSERT_EQ(libyuv::I420Rotate(source, sw, source + sw * sh, sw / 2, source + sw * sh * 5 / 4, sw / 2, y, dw, u,
                                     dw / 2, v, dw / 2, sw, sh, c.mode),
                  0);
        const vme_test::SunkFrame frame = sink.Frames()[0];
        EXPECT_EQ(frame.width, c.width) << c.degrees;
        EXPECT_EQ(frame.height, c.height) << c.degrees;
        EXPECT_EQ(frame.bytes, expected) << c.degrees;
        // The sink ends with this loop pass before the capturer does, so it is removed first.
        capturer->DeregisterFrameCallback(&sink);
    }
}

TEST_F(CapturerTest, RotationOfANonPlanarTypeWarnsOnce)
{
    std::unique_ptr<ViECapturer> capturer(MakePush());
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    ASSERT_EQ(capturer->SetRotateCapturedFrames(90), 0);
    ASSERT_EQ(capturer->StartCapture(), 0);
    // YUY2 (raw type 2): two bytes per pixel.
    std::vector<uint8_t> yuy2(kWidth * kHeight * 2, 128);
    for (size_t i = 1; i <= 2; ++i) {
        // The result is left unchecked, since only the number of warnings matters here.
        capturer->ViECaptureIncomingFrame(yuy2.data(), PushInfo(kWidth, kHeight, 2, yuy2.size()));
    }
    // All pending trace lines must be in before counting. Waiting for the text would return at the
    // first warning and could miss a second.
    ASSERT_TRUE(trace_.Flush());
    EXPECT_EQ(trace_.Matching("not support rotate").size(), 1u);
    capturer->DeregisterFrameCallback(&sink);
}

TEST_F(CapturerTest, ModulePathSwapsBuffersBothWaysWithoutAllocating)
{
    // Declared before the capturer so that it outlives it, and so that its calls can still be read
    // after the capturer is gone.
    FakeCaptureModule module;
    module.releaseResult = 0;
    std::unique_ptr<ViECapturer> capturer(ViECapturer::CreateViECapture(0x1002, 1, &module, *processThread_));
    ASSERT_NE(capturer, nullptr);
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    std::set<const uint8_t *> moduleBuffers;
    VideoFrame frame;
    const int rounds = 12;
    for (int i = 0; i < rounds; ++i) {
        // Delivery swaps buffers, and the frame can come back empty while the other slots have
        // none to give. Once all slots are filled, the returned buffer is used again.
        if (frame.Buffer() == nullptr) {
            ASSERT_EQ(frame.VerifyAndAllocate(kFrameBytes), 0);
        }
        // Taken before Deliver, because the frame may hold a different buffer afterwards.
        moduleBuffers.insert(frame.Buffer());
        memcpy(frame.Buffer(), ClipFrame(i % kFrames), kFrameBytes);
        frame.SetLength(kFrameBytes);
        frame.SetWidth(kWidth);
        frame.SetHeight(kHeight);
        ASSERT_TRUE(module.Deliver(frame));
        ASSERT_TRUE(sink.WaitFrames(static_cast<size_t>(i) + 1));
    }
    std::set<const uint8_t *> all = moduleBuffers;
    const std::vector<vme_test::SunkFrame> frames = sink.Frames();
    for (int i = 0; i < rounds; ++i) {
        // Adds the addresses seen by the sink to those the module wrote to. A fresh allocation per
        // frame would make the set grow with the rounds.
        all.insert(frames[i].buffer);
        EXPECT_EQ(memcmp(frames[i].bytes.data(), ClipFrame(i % kFrames), kFrameBytes), 0);
    }
    // The module's, the captured and the delivered slot: three buffers at
    // most travel round, however many frames pass.
    EXPECT_LE(all.size(), 3u);
    // A single address would mean that no swap took place and that the module wrote into the
    // buffer being delivered.
    EXPECT_GE(all.size(), 2u);
    capturer->DeregisterFrameCallback(&sink);
    // Deleting the capturer is what releases the module and removes its callback, so this must
    // come before the checks.
    capturer.reset();
    EXPECT_TRUE(module.Called("Release"));
    EXPECT_TRUE(module.Called("DeRegisterCaptureDataCallback"));
}

TEST_F(CapturerTest, TextureFrameOvertakenByARawFrameIsNotDelivered)
{
    FakeCaptureModule module;
    std::unique_ptr<ViECapturer> capturer(ViECapturer::CreateViECapture(0x1003, 1, &module, *processThread_));
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    VideoFrame frame;
    ASSERT_EQ(frame.VerifyAndAllocate(kFrameBytes), 0);
    // Refills the frame as the module would, with a new buffer if the last delivery took it. A
    // failed ASSERT leaves only the lambda.
    auto deliverRaw = [&](int index) {
        if (frame.Buffer() == nullptr) {
            ASSERT_EQ(frame.VerifyAndAllocate(kFrameBytes), 0);
        }
        memcpy(frame.Buffer(), ClipFrame(index), kFrameBytes);
        frame.SetLength(kFrameBytes);
        frame.SetWidth(kWidth);
        frame.SetHeight(kHeight);
        ASSERT_TRUE(module.Deliver(frame));
    };
    // The first raw frame keeps the capture thread inside the sink.
    sink.Block();
    deliverRaw(0);
    // Once the sink has counted this frame the capture thread is inside it, so the texture and the
    // second raw frame both arrive before either can be delivered.
    ASSERT_TRUE(sink.WaitFrames(1));
    VideoCaptureTextureRecord texture{};
    texture.handle = 0x1234;
    ASSERT_TRUE(module.DeliverTexture(texture));
    deliverRaw(1);
    sink.Unblock();
    ASSERT_TRUE(sink.WaitFrames(2));
    // The raw frame came later and took the texture's place, so two raw frames and no texture were
    // seen.
    EXPECT_EQ(sink.Textures(), 0);
    // A texture frame on its own is delivered.
    ASSERT_TRUE(module.DeliverTexture(texture));
    EXPECT_TRUE(sink.WaitTextures(1));
    capturer->DeregisterFrameCallback(&sink);
}

// The capture thread calls GetFrame while the test changes the supply, so remaining is guarded by
// the mutex. Width, height and rawType are only what the source claims. The bytes written are one
// 176x144 frame whatever they say, which lets a test report a mismatch.
class ClipSource : public ViEFrameSource {
public:
    int32_t GetFrame(uint8_t *buffer, uint32_t size, VideoCaptureCapability &info) override
    {
        // Counted before anything can refuse, so asks that yield no frame are included. The retry
        // test relies on that.
        calls.fetch_add(1);
        std::lock_guard<std::mutex> guard(mutex);
        if (remaining <= 0 || buffer == nullptr || size < kFrameBytes) {
            return -1;
        }
        --remaining;
        memcpy(buffer, ClipFrame(next++ % kFrames), kFrameBytes);
        info.width = width;
        info.height = height;
        info.rawType = rawType;
        info.codecType = 23;
        return 0;
    }
    std::atomic<int> calls{0};
    std::mutex mutex;
    // The source has no frames until a test grants some.
    int remaining = 0;
    int next = 0;
    uint32_t width = kWidth;
    uint32_t height = kHeight;
    int32_t rawType = 0;
};

CaptureCapability Params(uint32_t width, uint32_t height, uint32_t frameRate, uint32_t rawType = 0)
{
    CaptureCapability params{};
    params.width = width;
    params.height = height;
    params.maxFPS = frameRate;
    params.rawType = rawType;
    params.codecType = 23;
    return params;
}

// Succeeds as soon as the count is reached or passed, unlike the notifier's wait, which wants an
// exact number.
bool WaitCalls(const std::atomic<int> &calls, int atLeast)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls.load() < atLeast) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(CapturerTest, PullSourceIsAskedOnlyWhenStartedAndRetriesWithoutFrames)
{
    ClipSource source;
    std::unique_ptr<ViECapturer> capturer(ViECapturer::CreateViECapture(0x1004, 1, &source, *processThread_));
    ASSERT_NE(capturer, nullptr);
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    ASSERT_EQ(capturer->SetCaptureParam(Params(kWidth, kHeight, 15)), 0);
    // Time for a thread that wrongly asks before the start to be caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(source.calls.load(), 0);

    {
        // The lock is needed because the capture thread may already exist, even though capture has
        // not started.
        std::lock_guard<std::mutex> guard(source.mutex);
        source.remaining = 3;
    }
    ASSERT_EQ(capturer->StartCapture(), 0);
    ASSERT_TRUE(sink.WaitFrames(3));
    // Without frames the thread keeps asking, about once per millisecond.
    const int before = source.calls.load();
    EXPECT_TRUE(WaitCalls(source.calls, before + 20));
    const std::vector<vme_test::SunkFrame> frames = sink.Frames();
    // Exactly three, although the source was asked many more times: an ask without a frame must
    // not deliver the previous one again.
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(memcmp(frames[i].bytes.data(), ClipFrame(i), kFrameBytes), 0);
    }
    EXPECT_TRUE(trace_.WaitForText("there is no frame from app !"));
    // Stops the asking before the sink is removed. The source is declared before the capturer and
    // outlives it.
    ASSERT_EQ(capturer->StopProc(), 0);
    capturer->DeregisterFrameCallback(&sink);
}

TEST_F(CapturerTest, PulledFramesThatDoNotMatchTheInputAreRefused)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        int32_t rawType;
        const char *message;
    };
    // Each case differs from the configured 176x144, raw type 0, in one property, so each message
    // names a single check: type 2, width 192 or height 160.
    const Case cases[] = {{kWidth, kHeight, 2, "Config rawType(0) != callback rawType(2)!"},
                          {kWidth + 16, kHeight, 0, "Config _inputWidth(176) < callback width(192)!"},
                          {kWidth, kHeight + 16, 0, "Config _inputHeight(144) != callback height(160)!"}};
    for (const Case &c : cases) {
        ClipSource source;
        source.width = c.width;
        source.height = c.height;
        source.rawType = c.rawType;
        // More frames than the test can use up, so an empty sink is due to the refusal and not to
        // an empty source.
        source.remaining = 1000000;
        std::unique_ptr<ViECapturer> capturer(ViECapturer::CreateViECapture(0x1005, 1, &source, *processThread_));
        CaptureFrameSink sink;
        ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
        // Room for a larger frame, so only the configured input refuses it.
        ASSERT_EQ(capturer->SetCaptureParam(Params(kWidth * 2, kHeight * 2, 15)), 0);
        // The last call sets the input that frames are compared with, so the larger 352x288 has to
        // come first.
        ASSERT_EQ(capturer->SetCaptureParam(Params(kWidth, kHeight, 15)), 0);
        ASSERT_EQ(capturer->StartCapture(), 0);
        // Several asks must have passed before an empty sink says anything.
        EXPECT_TRUE(WaitCalls(source.calls, 5));
        EXPECT_TRUE(trace_.WaitForText(c.message)) << c.message;
        EXPECT_TRUE(sink.Frames().empty()) << c.message;
        capturer->StopProc();
        capturer->DeregisterFrameCallback(&sink);
    }
}

TEST_F(CapturerTest, PipelineCallsHooksInOrderWithEachRenderFormat)
{
    std::unique_ptr<ViECapturer> capturer(MakePush());
    ASSERT_EQ(capturer->StartCapture(), 0);
    std::mutex mutex;
    std::vector<std::string> log;
    // Both hooks write to the same log under the same mutex, which is what makes their order
    // visible.
    RecordingHook dataHook(&log, &mutex, "data");
    RecordingHook renderHook(&log, &mutex, "render");
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    ASSERT_EQ(capturer->RegisterCapDataHook(&dataHook), 0);

    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    std::vector<uint8_t> bgra(kWidth * kHeight * 4);
    const uint8_t *y = ClipFrame(0);
    const uint8_t *u = y + kWidth * kHeight;
    const uint8_t *v = u + kWidth * kHeight / 4;
    // libyuv names these formats by the 32-bit word, so in memory ABGR is R, G, B, A and ARGB is
    // B, G, R, A. That is why the names look reversed beside the vectors.
    libyuv::I420ToABGR(y, kWidth, u, kWidth / 2, v, kWidth / 2, rgba.data(), kWidth * 4, kWidth, kHeight);
    libyuv::I420ToARGB(y, kWidth, u, kWidth / 2, v, kWidth / 2, bgra.data(), kWidth * 4, kWidth, kHeight);
    struct Case {
        uint32_t format;
        const std::vector<uint8_t> *expected;  // null: the hook is not called
    };
    const std::vector<uint8_t> i420(ClipFrame(0), ClipFrame(0) + kFrameBytes);
    // Format 0 passes the 38016 I420 bytes through, 15 and 19 give 176 x 144 x 4 = 101376
    // converted bytes, and 7 is not accepted.
    const Case cases[] = {{0, &i420}, {15, &rgba}, {19, &bgra}, {7, nullptr}};
    // Runs on over all cases, because the sink keeps its count.
    size_t delivered = 0;
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            log.clear();
            renderHook.bytes.clear();
        }
        // Registers over the previous entry without removing it, which replaces the format.
        ASSERT_EQ(capturer->RegisterCapDataRenderHook(&renderHook, c.format), 0);
        // The log is read right after this, which relies on both hooks having run before the sink
        // gets the frame.
        PushAndWait(*capturer, sink, ClipFrame(0), ++delivered);
        std::lock_guard<std::mutex> guard(mutex);
        if (c.expected != nullptr) {
            EXPECT_EQ(log, (std::vector<std::string>{"data", "render"})) << c.format;
            EXPECT_EQ(renderHook.formats.back(), c.format);
            EXPECT_EQ(renderHook.bytes, *c.expected) << c.format;
        } else {
            // An invalid render format skips only the render hook. The data hook ran and the frame
            // still reached the sink.
            EXPECT_EQ(log, (std::vector<std::string>{"data"}));
            EXPECT_TRUE(trace_.WaitForText("_captureRenderFormat:7 is invalid"));
        }
    }
    // The hooks and the sink are destroyed before the capturer, so all of them are taken out. The
    // push below shows that frames still flow without hooks.
    ASSERT_EQ(capturer->DeregisterCapDataRenderHook(), 0);
    ASSERT_EQ(capturer->DeregisterCapDataHook(), 0);
    PushAndWait(*capturer, sink, ClipFrame(1), ++delivered);
    capturer->DeregisterFrameCallback(&sink);
}

TEST_F(CapturerTest, FirstFrameNoticeOnSizeChangesAndAfterStop)
{
    std::unique_ptr<ViECapturer> capturer(MakePush());
    CountingNotifier notifier;
    ASSERT_EQ(capturer->RegisterCapFirFrame(&notifier), 0);
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    ASSERT_EQ(capturer->StartCapture(), 0);
    PushAndWait(*capturer, sink, ClipFrame(0), 1);
    PushAndWait(*capturer, sink, ClipFrame(1), 2);
    // Two frames of the same size give one notice.
    EXPECT_TRUE(notifier.WaitCount(1));
    // 88x72 from the same bytes: a new size.
    ASSERT_EQ(capturer->ViECaptureIncomingFrame(ClipFrame(0), PushInfo(88, 72, 0, kFrameBytes)), 0);
    // The picture needs only 88 x 72 x 3 / 2 = 9504 of the 38016 bytes offered. A buffer longer
    // than necessary is accepted.
    ASSERT_TRUE(sink.WaitFrames(3));
    EXPECT_TRUE(notifier.WaitCount(2));
    ASSERT_EQ(capturer->StopProc(), 0);
    ASSERT_EQ(capturer->StartCapture(), 0);
    ASSERT_EQ(capturer->ViECaptureIncomingFrame(ClipFrame(0), PushInfo(88, 72, 0, kFrameBytes)), 0);
    ASSERT_TRUE(sink.WaitFrames(4));
    // The size did not change this time, so the third notice comes from the stop and the new
    // start.
    EXPECT_TRUE(notifier.WaitCount(3));
    ASSERT_EQ(capturer->DeregisterCapFirFrame(), 0);
    capturer->DeregisterFrameCallback(&sink);
}

TEST_F(CapturerTest, PreProcessingTimeIsLoggedEvery500FramesAndFrameRateFollowsTheClock)
{
    // Time stands still unless the hook moves it, which makes the averages below exact. It is
    // declared before the capturer and outlives it.
    vme_test::ManualTickClock clock;
    std::unique_ptr<ViECapturer> capturer(MakePush());
    std::mutex mutex;
    std::vector<std::string> log;
    RecordingHook hook(&log, &mutex, "data");
    hook.clock = &clock;
    hook.advanceMs = 3;
    ASSERT_EQ(capturer->RegisterCapDataHook(&hook), 0);
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    ASSERT_EQ(capturer->StartCapture(), 0);
    for (int i = 0; i < 500; ++i) {
        // One slow frame among 500 separates the maximum from the average. Changing the value here
        // is fine because the previous frame has already passed the hook.
        hook.advanceMs = i == 250 ? 9 : 3;
        PushAndWait(*capturer, sink, ClipFrame(i % kFrames), static_cast<size_t>(i) + 1);
        // 499 frames have passed at this point, one short of the log. The flush makes sure that a
        // missing line is really missing and not just late.
        if (i == 498) {
            ASSERT_TRUE(trace_.Flush());
            EXPECT_TRUE(trace_.Matching("[PreProcess-Time]").empty());
        }
    }
    // (499 x 3 + 9) / 500 = 3, maximum 9; low 16 bits of 0x1001.
    EXPECT_TRUE(trace_.WaitForText("[PreProcess-Time]id(4097) avg time(3) max time(9)"));
    // The frame-rate window closed at the 332nd frame, 1002 ms after it
    // opened (331 x 3 + 9): 332 x 1000 / 1002.
    EXPECT_EQ(capturer->OutputFps(), 331u);
    capturer->DeregisterFrameCallback(&sink);
}

TEST_F(CapturerTest, DeletionWaitsForASinkThatHoldsTheThreadPastTheStopWait)
{
    SetThreadStopPollsForTest(5);  // Stop gives up after about 10 ms
    // A plain pointer, because another thread deletes the capturer below.
    ViECapturer *capturer = MakePush();
    CaptureFrameSink sink;
    ASSERT_EQ(capturer->RegisterFrameCallback(1, &sink), 0);
    ASSERT_EQ(capturer->StartCapture(), 0);
    // Set before the push, so that the very first delivery holds the capture thread.
    sink.Block();
    ASSERT_EQ(capturer->ViECaptureIncomingFrame(ClipFrame(0), PushInfo(kWidth, kHeight, 0, kFrameBytes)), 0);
    ASSERT_TRUE(sink.WaitFrames(1));
    std::atomic<bool> deleted{false};
    // The deletion has to run on its own thread: it waits for the sink, and only this thread can
    // unblock the sink.
    std::thread deleter([&] {
        delete capturer;
        deleted.store(true);
    });
    EXPECT_TRUE(trace_.WaitForText("Not able to stop capture thread"));
    // The stop wait has already run out here, yet the deletion has not finished. Freeing the
    // capturer now would pull it from under the thread still inside the sink.
    EXPECT_FALSE(deleted.load());
    sink.Unblock();
    // The sink and the flag are locals used by the other threads, so they must not go out of scope
    // before the deletion is complete.
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

}  // namespace
}  // namespace vme_engine
