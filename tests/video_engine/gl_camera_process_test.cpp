// The GL thread and the GL camera process on the headless GPU device
// (Mesa's llvmpipe): the message loop with its limit of three frames in
// flight, the stop message and the context's release, the ES 3 and forced
// ES 2 paths, and a whole beauty run driven the way the capture driver
// drives it: frames in, packed NV12 read back in the end callback (ES 3 one
// frame late through pack buffers, ES 2 at once), stop on the GL thread.
// Waits are bounded; without an EGL context every test here fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "gl_beauty_model.h"
#include "gpu_leak_check.h"
#include "trace_capture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/process/gpu/ellipse_map_table.h"
#include "video_engine/process/gpu/gl_camera_process.h"
#include "video_engine/process/gpu/gl_filter_face_beauty.h"
#include "video_engine/process/gpu/gl_filter_group.h"
#include "video_engine/process/gpu/gl_filter_rgba2nv12.h"
#include "video_engine/process/gpu/gl_pixel_buffer.h"

using namespace vme_engine;
using vme_test::GpuLeakCheckOff;

namespace {

// Lines with the text as the trace's writer delivered them (an error line
// is delivered at once as well, so each line is counted once here).
size_t Queued(const vme_test::TraceCapture &trace, const std::string &text)
{
    size_t count = 0;
    for (const auto &line : trace.Matching(text)) {
        count += line.queued == 1 ? 1 : 0;
    }
    return count;
}

// Polls a condition every 5 ms for up to 20 s (a loaded machine is slow,
// software GL slower).
template <typename Predicate>
bool WaitUntil(Predicate predicate)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

GLCameraMessage *DataMessage(int width, int height, uint8_t fill)
{
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    auto *data = new GLCameraFrameData;
    data->bytes = new uint8_t[bytes];
    std::fill(data->bytes, data->bytes + bytes, fill);
    data->width = width;
    data->height = height;
    return new GLCameraMessage{CAMERA_PROCESS_DATA_TYPE, data};
}

class GlThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(MetalDevice::Instance().GetDevice(), nullptr)
            << "no EGL display: the GPU stand-in needs libegl-mesa0 and libgl1-mesa-dri (llvmpipe)";
    }
};

// A camera process that records the first byte of every frame its GL thread
// runs, and can hold the thread inside the first frame until released. Its
// draws run with the leak check off (llvmpipe keeps its JIT's blocks).
class RecordingProcess : public GLCameraProcess {
public:
    std::vector<int> firstBytes;
    bool holdFirst = false;
    std::atomic<bool> inFirst{false};

    void Release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        signal_.notify_all();
    }

protected:
    void onFrame(const uint8_t *bytes, int width, int height) override
    {
        if (holdFirst && firstBytes.empty()) {
            inFirst.store(true);
            std::unique_lock<std::mutex> guard(lock_);
            signal_.wait_for(guard, std::chrono::seconds(20), [this] { return released_; });
        }
        firstBytes.push_back(bytes[0]);
        GpuLeakCheckOff unchecked;
        GLCameraProcess::onFrame(bytes, width, height);
    }

private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool released_ = false;
};

// The capture driver's side of a beauty run: the group of a beauty and a
// packing filter, the read-back in the end callback and the stop task.
class BeautyDriver : public GLPreProcessOwner {
public:
    BeautyDriver(int width, int height) : width_(width), height_(height)
    {
        group = new GLFilterGroup(GLFilterGroup::kModeNV12, width, height);
        beauty = new GLFilterFaceBeauty;
        pack = new GLFilterRGBA2NV12;
        group->addFilter(beauty);
        group->addFilter(pack);
    }
    ~BeautyDriver()
    {
        // Only when a run ended without the stop task: on this thread no
        // context is current, so the GL calls of the release do nothing.
        delete group;
        delete beauty;
        delete pack;
        delete reader_;
    }
    void Attach(GLCameraProcess &process)
    {
        process_ = &process;
        process.setFilterGroup(group);
        process.setProcessEndCallback(this, &BeautyDriver::End);
    }
    void stop_pre_process_task() override
    {
        ++stopTasks;
        process_->setProcessEndCallback(nullptr, nullptr);
        delete group;
        group = nullptr;
        delete beauty;
        beauty = nullptr;
        delete pack;
        pack = nullptr;
        delete reader_;
        reader_ = nullptr;
        groupDeletedBeforeStop = process_->isRunning();
    }

    std::mutex lock;
    std::vector<std::vector<uint8_t>> outputs;  // NV12 frames read back
    std::atomic<int> callbacks{0};
    std::atomic<int> stopTasks{0};
    bool groupDeletedBeforeStop = false;
    GLFilterGroup *group = nullptr;
    GLFilterFaceBeauty *beauty = nullptr;
    GLFilterRGBA2NV12 *pack = nullptr;

private:
    static void End(void *user, uint32_t framebuffer, int width, int height)
    {
        auto *self = static_cast<BeautyDriver *>(user);
        if (width != self->width_ || height != self->height_) {
            return;
        }
        if (self->reader_ == nullptr) {
            self->reader_ = new GLPixelBuffer(width, height);
        }
        const int version = self->process_->glVersion();
        const uint8_t *pixels = nullptr;
        {
            GpuLeakCheckOff unchecked;
            if (version == 3) {
                pixels = self->reader_->readPixels(framebuffer);
            } else if (version == 2) {
                pixels = self->reader_->readPixelsDirect(framebuffer);
            }
        }
        {
            std::lock_guard<std::mutex> guard(self->lock);
            if (pixels != nullptr) {
                self->outputs.emplace_back(pixels, pixels + static_cast<size_t>(width) * height * 3 / 2);
            } else {
                self->outputs.emplace_back();
            }
        }
        self->callbacks.fetch_add(1);
    }

    int width_;
    int height_;
    GLCameraProcess *process_ = nullptr;
    GLPixelBuffer *reader_ = nullptr;
};

std::vector<uint8_t> FlatNV12(int width, int height, uint8_t luma, uint8_t cb, uint8_t cr)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, luma);
    for (size_t i = static_cast<size_t>(width) * height; i < frame.size(); i += 2) {
        frame[i] = cb;
        frame[i + 1] = cr;
    }
    return frame;
}

// Stops a run the way the driver does and waits for the loop to end.
void StopRun(GLCameraProcess &process, BeautyDriver &driver)
{
    process.runOnGL(new GLCameraMessage{CAMERA_PROCESS_STOP_TYPE, static_cast<GLPreProcessOwner *>(&driver)});
    ASSERT_TRUE(WaitUntil([&] { return process.isStopped(); }));
}

}  // namespace

// A null message changes nothing; with three data messages pending a fourth
// is dropped (pending stays 3) while a stop message still queues; types 3
// and 4 are removed (3 logged as wrong); the loop then serves the queue in
// order and the stop without payload ends it and gives the context up. A
// second start answers -1.
TEST_F(GlThreadTest, QueueLimitsTypesAndStop)
{
    vme_test::TraceCapture trace;
    GLThread thread;
    thread.runOnGL(nullptr);
    EXPECT_EQ(thread.queuedMessages(), 0U);
    for (uint8_t i = 0; i < 3; ++i) {
        thread.runOnGL(DataMessage(16, 8, i));
    }
    EXPECT_EQ(thread.pending(), 3);
    thread.runOnGL(DataMessage(16, 8, 9));
    EXPECT_EQ(thread.pending(), 3) << "a fourth frame was queued";
    EXPECT_EQ(thread.queuedMessages(), 3U);
    thread.runOnGL(new GLCameraMessage{3, nullptr});
    thread.runOnGL(new GLCameraMessage{CAMERA_PROCESS_NOP_TYPE, nullptr});
    EXPECT_TRUE(GLThread::hasPendingMessages());
    thread.runOnGL(new GLCameraMessage{CAMERA_PROCESS_STOP_TYPE, nullptr});
    EXPECT_EQ(thread.queuedMessages(), 6U) << "the stop message was not queued";
    thread.runOnGL(new GLCameraMessage{CAMERA_PROCESS_NOP_TYPE, nullptr});  // after the stop: never served
    EXPECT_EQ(thread.queuedMessages(), 7U);

    ASSERT_EQ(thread.startThread(), 0);
    EXPECT_EQ(thread.startThread(), -1);
    ASSERT_TRUE(WaitUntil([&] { return thread.isStopped(); }));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.hasContext()) << "the stop did not release the context";
    EXPECT_EQ(thread.glVersion(), 0);
    EXPECT_EQ(thread.queuedMessages(), 1U) << "only the message after the stop is left";
    EXPECT_EQ(thread.pending(), 0);
    EXPECT_EQ(thread.startThread(), -1) << "a thread is started once";
    EXPECT_TRUE(trace.Flush());
    EXPECT_EQ(Queued(trace, "[GLProcess]Drop beauty frame!"), 1U);
    EXPECT_EQ(Queued(trace, "[GLProcess]GLCameraProcess wrong msg_type"), 1U);
    EXPECT_EQ(Queued(trace, "CAMERA_PROCESS_STOP_TYPE done"), 1U);
    EXPECT_EQ(Queued(trace, "[GLProcess]process CAMERA_PROCESS_DATA_TYPE done"), 3U);
    EXPECT_EQ(Queued(trace, "[GLProcess]eagl_init GLThread[iOS Beauty]"), 1U);
}

// The thread makes an ES 3 context; with the test switch it takes the ES 2
// path (version 2) after logging that ES 3 failed. A stop posted by
// stopThread ends either loop and releases its context.
TEST_F(GlThreadTest, ContextVersions)
{
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced ES 2" : "ES 3");
        vme_test::TraceCapture trace;
        GLThread::SetForceOpenGLES2(forced);
        GLThread thread;
        ASSERT_EQ(thread.startThread(), 0);
        ASSERT_TRUE(WaitUntil([&] { return thread.isRunning(); }));
        EXPECT_EQ(thread.glVersion(), forced ? 2 : 3);
        EXPECT_TRUE(thread.hasContext());
        thread.stopThread();
        ASSERT_TRUE(WaitUntil([&] { return thread.isStopped(); }));
        EXPECT_FALSE(thread.hasContext());
        EXPECT_EQ(thread.glVersion(), 0);
        EXPECT_TRUE(trace.Flush());
        EXPECT_EQ(Queued(trace, "[GLProcess]create opengles 3.0 context failed !"), forced ? 1U : 0U);
        GLThread::SetForceOpenGLES2(false);
    }
}

// Each queued frame keeps its own bytes: with the GL thread held inside the
// first frame, two more frames queue in their own slots and a fourth is
// dropped; when the thread goes on, the frames it runs are the three sent,
// not the last one three times.
TEST_F(GlThreadTest, QueuedFramesOwnTheirBytes)
{
    constexpr int kW = 32;
    constexpr int kH = 16;
    RecordingProcess process;
    BeautyDriver driver(kW, kH);
    driver.Attach(process);
    process.holdFirst = true;
    ASSERT_EQ(process.startThread(), 0);
    const size_t bytes = static_cast<size_t>(kW) * kH * 3 / 2;
    std::vector<uint8_t> frame(bytes, 0);
    for (uint8_t value : {11, 22, 33, 44}) {
        std::fill(frame.begin(), frame.end(), value);
        process.processFrame(frame.data(), kW, kH, static_cast<int>(bytes));
        if (value == 11) {
            ASSERT_TRUE(WaitUntil([&] { return process.inFirst.load(); }));
        }
    }
    EXPECT_EQ(process.pending(), 3);
    // A frame larger than the run's frame slots is ignored, not copied.
    const std::vector<uint8_t> larger(bytes * 2, 1);
    process.Release();
    ASSERT_TRUE(WaitUntil([&] { return process.pending() == 0; }));
    process.processFrame(larger.data(), kW * 2, kH, static_cast<int>(larger.size()));
    EXPECT_EQ(process.pending(), 0);
    StopRun(process, driver);
    EXPECT_EQ(process.firstBytes, (std::vector<int>{11, 22, 33}));
}

// A whole run on each path: a flat non-skin frame comes back as it went in,
// a frame with a skin-coloured textured patch comes back beautified (equal
// to the CPU model of both shaders within 2) and of the same size. ES 3
// yields nothing for the first frame and then the previous frame; ES 2
// yields each frame at once. The stop task runs on the GL thread and
// deletes the group before the loop ends.
TEST_F(GlThreadTest, CameraProcessRunsOnBothPaths)
{
    constexpr int kW = 64;
    constexpr int kH = 48;
    const std::vector<uint8_t> grey = FlatNV12(kW, kH, 90, 50, 150);
    std::vector<uint8_t> skin = FlatNV12(kW, kH, 0, 113, 150);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            skin[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(120 + (x * 13 + y * 7) % 40);
        }
    }
    std::vector<uint8_t> map(kSkinMapBytes);
    FillSkinMap(map.data());
    const std::vector<uint8_t> skinModel = [&] {
        std::vector<uint8_t> rgba =
            vme_test::ModelPack(vme_test::ModelBeauty(skin, kW, kH, map), kW, kH);
        rgba.resize(static_cast<size_t>(kW) * kH * 3 / 2);
        return rgba;
    }();
    // The same frame packed without the beauty (an empty skin map).
    const std::vector<uint8_t> unbeautified = [&] {
        std::vector<uint8_t> rgba = vme_test::ModelPack(
            vme_test::ModelBeauty(skin, kW, kH, std::vector<uint8_t>(kSkinMapBytes, 0)), kW, kH);
        rgba.resize(static_cast<size_t>(kW) * kH * 3 / 2);
        return rgba;
    }();
    auto maxDifference = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
        int worst = a.size() == b.size() ? 0 : 1000;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
        }
        return worst;
    };

    for (bool es2 : {false, true}) {
        SCOPED_TRACE(es2 ? "ES 2" : "ES 3");
        GLThread::SetForceOpenGLES2(es2);
        RecordingProcess process;
        BeautyDriver driver(kW, kH);
        driver.Attach(process);
        ASSERT_EQ(process.startThread(), 0);
        const std::vector<const std::vector<uint8_t> *> frames = {&grey, &skin, &grey};
        for (size_t i = 0; i < frames.size(); ++i) {
            process.processFrame(frames[i]->data(), kW, kH, static_cast<int>(frames[i]->size()));
            ASSERT_TRUE(WaitUntil([&] { return driver.callbacks.load() == static_cast<int>(i) + 1; }));
        }
        StopRun(process, driver);
        GLThread::SetForceOpenGLES2(false);
        EXPECT_EQ(driver.stopTasks.load(), 1);
        EXPECT_EQ(driver.group, nullptr);
        EXPECT_TRUE(driver.groupDeletedBeforeStop) << "the stop task ran after the loop ended";
        std::lock_guard<std::mutex> guard(driver.lock);
        ASSERT_EQ(driver.outputs.size(), 3U);
        // What each callback read: ES 3 the frame before (none at first).
        const std::vector<const std::vector<uint8_t> *> expected =
            es2 ? std::vector<const std::vector<uint8_t> *>{&grey, &skinModel, &grey}
                : std::vector<const std::vector<uint8_t> *>{nullptr, &grey, &skinModel};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            if (expected[i] == nullptr) {
                EXPECT_TRUE(driver.outputs[i].empty()) << "the first ES 3 read gave pixels";
                continue;
            }
            ASSERT_EQ(driver.outputs[i].size(), grey.size());
            EXPECT_LE(maxDifference(driver.outputs[i], *expected[i]), expected[i] == &grey ? 1 : 2);
        }
        EXPECT_GT(maxDifference(driver.outputs[es2 ? 1 : 2], unbeautified), 4) << "the skin frame came back as it went";
    }
}

// Frames queued before a stop run; a frame queued after it never does. The
// stop task deletes the group on the GL thread before the loop ends.
TEST_F(GlThreadTest, StopWithFramesQueued)
{
    constexpr int kW = 32;
    constexpr int kH = 16;
    RecordingProcess process;
    BeautyDriver driver(kW, kH);
    driver.Attach(process);
    const std::vector<uint8_t> a = FlatNV12(kW, kH, 10, 50, 150);
    const std::vector<uint8_t> b = FlatNV12(kW, kH, 20, 50, 150);
    const std::vector<uint8_t> c = FlatNV12(kW, kH, 30, 50, 150);
    process.processFrame(a.data(), kW, kH, static_cast<int>(a.size()));
    process.processFrame(b.data(), kW, kH, static_cast<int>(b.size()));
    process.runOnGL(new GLCameraMessage{CAMERA_PROCESS_STOP_TYPE, static_cast<GLPreProcessOwner *>(&driver)});
    process.processFrame(c.data(), kW, kH, static_cast<int>(c.size()));
    EXPECT_EQ(process.queuedMessages(), 4U);
    ASSERT_EQ(process.startThread(), 0);
    ASSERT_TRUE(WaitUntil([&] { return process.isStopped(); }));
    EXPECT_EQ(process.firstBytes, (std::vector<int>{10, 20}));
    EXPECT_EQ(driver.callbacks.load(), 2);
    EXPECT_EQ(driver.stopTasks.load(), 1);
    EXPECT_TRUE(driver.groupDeletedBeforeStop);
    EXPECT_EQ(process.queuedMessages(), 1U);
}

// A new run while the previous process still lives: the previous one is
// let go (a stop without waiting) and destroyed once its loop has ended,
// while the new one processes frames.
TEST_F(GlThreadTest, RestartWhilePreviousProcessLives)
{
    constexpr int kW = 32;
    constexpr int kH = 16;
    const std::vector<uint8_t> frame = FlatNV12(kW, kH, 70, 50, 150);
    auto *first = new RecordingProcess;
    BeautyDriver firstDriver(kW, kH);
    firstDriver.Attach(*first);
    ASSERT_EQ(first->startThread(), 0);
    first->processFrame(frame.data(), kW, kH, static_cast<int>(frame.size()));
    ASSERT_TRUE(WaitUntil([&] { return firstDriver.callbacks.load() == 1; }));

    GLCameraProcess::letGo(first);
    RecordingProcess second;
    BeautyDriver secondDriver(kW, kH);
    secondDriver.Attach(second);
    ASSERT_EQ(second.startThread(), 0);
    for (int i = 0; i < 3; ++i) {
        second.processFrame(frame.data(), kW, kH, static_cast<int>(frame.size()));
        ASSERT_TRUE(WaitUntil([&] { return secondDriver.callbacks.load() == i + 1; }));
    }
    ASSERT_TRUE(WaitUntil([] { return GLCameraProcess::deleteRetired() == 0; }))
        << "the let-go process was never destroyed";
    EXPECT_EQ(firstDriver.stopTasks.load(), 0);
    StopRun(second, secondDriver);
    std::lock_guard<std::mutex> guard(secondDriver.lock);
    ASSERT_EQ(secondDriver.outputs.size(), 3U);
    EXPECT_EQ(secondDriver.outputs[2][0], 70);
}
