/*
 * Checks a V4L2 camera backend by running it against a scripted fake of the device calls. A test
 * describes a camera, adds it to the fake under a device path, opens it through the backend and
 * lets a chosen number of frames through. The observer copies each delivered picture under a mutex
 * and wakes the waiting test, which stops the device before it judges the frames and the fake's
 * call counters. One test sends the same frames through the capture module, with global hooks that
 * it has to restore at its end. The last one uses the real system calls and is skipped on a
 * machine without a camera.
 */
#include "video_engine/capture/v4l2_camera_backend.h"

#include <gtest/gtest.h>

#include <libyuv/planar_functions.h>
#include <libyuv/convert_from.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "fake_v4l2_io.h"
#include "video_engine/capture/camera_capture_module.h"
#include "video_engine/capture/camera_session_queue.h"
#include "video_engine/common/frame_number_code.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {
namespace {

using vme_test::FakeV4l2Camera;
using vme_test::FakeV4l2Io;

// What one callback delivered. The plane pointers are kept for comparing addresses and must not be
// read later, since the buffers behind them are reused; the pixels are copied into the vectors.
struct SeenFrame {
    const uint8_t *plane0;
    const uint8_t *plane1;
    uint32_t stride0;
    uint32_t stride1;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    std::vector<uint8_t> luma;  // packed rows (NV12) or the packed picture (UYVY)
    std::vector<uint8_t> chroma;
};

// Frames and events can arrive while the test thread waits, so both lists are guarded by mutex_,
// and each addition wakes the waiters.
class RecordingObserver : public CameraDeviceObserver {
public:
    void OnCameraFrame(CpuPixelBuffer &buffer) override
    {
        SeenFrame frame{buffer.planes[0], buffer.planes[1], buffer.strides[0], buffer.strides[1],
                        buffer.width,     buffer.height,    buffer.format,     {},  {}};
        // UYVY packs two bytes per pixel into one plane, so a row 640 wide has 1280 bytes. An NV12
        // luma row has 640.
        const uint32_t rowBytes = buffer.format == kPixelFormatUYVY ? buffer.width * 2 : buffer.width;
        // Steps by the stride but copies the row bytes alone. With a stride of 704 and a width of
        // 640, the 64 padding bytes of each row stay out of the copy.
        for (uint32_t y = 0; y < buffer.height; ++y) {
            frame.luma.insert(frame.luma.end(), buffer.planes[0] + static_cast<size_t>(y) * buffer.strides[0],
                              buffer.planes[0] + static_cast<size_t>(y) * buffer.strides[0] + rowBytes);
        }
        if (buffer.planeCount > 1) {
            // NV12 chroma has half the rows, each as wide as the picture because U and V
            // alternate: 640x480 gives 240 rows of 640 bytes.
            for (uint32_t y = 0; y < buffer.height / 2; ++y) {
                frame.chroma.insert(frame.chroma.end(), buffer.planes[1] + static_cast<size_t>(y) * buffer.strides[1],
                                    buffer.planes[1] + static_cast<size_t>(y) * buffer.strides[1] + buffer.width);
            }
        }
        // Locked after the copying, so a waiting test is not held up by it.
        std::lock_guard<std::mutex> guard(mutex_);
        frames_.push_back(std::move(frame));
        changed_.notify_all();
    }
    void OnCameraSessionEvent(const CameraSessionEvent &event) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Returns false after ten seconds. Frames that arrived before the call count too, as the
    // condition is checked before the first wait.
    bool WaitFrames(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_.size() >= count; });
    }
    // Searches the whole list, so an error reported before the call is found as well. Events of
    // another type or with another code are passed over.
    bool WaitRuntimeError(int64_t code)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const CameraSessionEvent &event : events_) {
                if (event.type == CameraSessionEvent::kRuntimeError && event.value == code) {
                    return true;
                }
            }
            return false;
        });
    }
    // Returns a copy, so a test can walk through it without holding the lock.
    std::vector<SeenFrame> Frames()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenFrame> frames_;
    std::vector<CameraSessionEvent> events_;
};

// io must be declared before backend, whose initializer uses it. Devices are locals of the test
// bodies and so are destroyed before the backend and the observer they were opened with.
class V4l2BackendTest : public testing::Test {
protected:
    std::shared_ptr<FakeV4l2Io> io = std::make_shared<FakeV4l2Io>();
    V4l2CameraBackend backend{"/dev/video0", io};
    RecordingObserver observer;
};

TEST_F(V4l2BackendTest, FormatAndPresetNegotiation)
{
    struct Case {
        std::vector<uint32_t> formats;
        uint32_t delivered;  // 0: the camera is not listed
    };
    // UYVY is taken in preference to YUYV even when it is listed later. YUYV or YUV420 alone ends
    // up as NV12, and a camera with nothing but MJPEG is left out of the device list.
    const Case cases[] = {
        {{V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12}, kPixelFormatNV12Full},
        {{V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY}, kPixelFormatUYVY},
        {{V4L2_PIX_FMT_YUYV}, kPixelFormatNV12Full},
        {{V4L2_PIX_FMT_YUV420}, kPixelFormatNV12Full},
        {{V4L2_PIX_FMT_MJPEG}, 0},
    };
    for (const Case &c : cases) {
        // A fake of its own for each case, so that cameras and counters of earlier cases do not
        // show through.
        auto caseIo = std::make_shared<FakeV4l2Io>();
        FakeV4l2Camera camera;
        camera.formats = c.formats;
        camera.sizes = {{640, 480}, {800, 600}, {1280, 720}};
        caseIo->Add("/dev/video0", camera);
        V4l2CameraBackend caseBackend("/dev/video0", caseIo);
        const std::vector<CameraDeviceDescription> devices = caseBackend.Devices();
        if (c.delivered == 0) {
            EXPECT_TRUE(devices.empty());
            continue;
        }
        ASSERT_EQ(devices.size(), 1U);
        EXPECT_EQ(devices[0].name, "Fake Camera");
        EXPECT_EQ(devices[0].position, kCameraPositionFront);
        // Indexed by preset. Entries 3 and 4 are available and the rest are not; SetPreset below
        // has to agree, taking 640x480 and refusing the low preset.
        const bool expected[kCameraPresetCount] = {false, false, false, true, true, false};
        for (int32_t preset = 0; preset < kCameraPresetCount; ++preset) {
            EXPECT_EQ(devices[0].presets[preset], expected[preset]) << preset;
        }
        std::unique_ptr<CameraDevice> device;
        RecordingObserver caseObserver;
        ASSERT_EQ(caseBackend.Open("/dev/video0", &caseObserver, device), 0);
        ASSERT_EQ(device->SetPreset(kCameraPreset640x480), 0);
        EXPECT_EQ(device->SetPreset(kCameraPresetLow), -1);
        caseIo->AllowFrames(2);
        ASSERT_EQ(device->StartRunning(), 0);
        ASSERT_TRUE(caseObserver.WaitFrames(2));
        device->StopRunning();
        // Looks at the second frame. Numbering starts at 0, so its picture carries the number 1.
        const SeenFrame frame = caseObserver.Frames()[1];
        EXPECT_EQ(frame.format, c.delivered);
        EXPECT_EQ(frame.width, 640U);
        if (c.formats[0] == V4L2_PIX_FMT_YUYV && c.formats.size() == 1) {
            // One libyuv conversion of the device's picture.
            std::vector<uint8_t> yuyv(640 * 2 * 480);
            // Builds the picture the fake camera produced for frame 1, with rows of 640 * 2 = 1280
            // bytes, as input for the reference conversion.
            vme_test::FillFakePicture(V4L2_PIX_FMT_YUYV, 1280, 640, 480, 1, yuyv.data(), yuyv.size());
            std::vector<uint8_t> y(640 * 480);
            std::vector<uint8_t> uv(640 * 240);
            ASSERT_EQ(libyuv::YUY2ToNV12(yuyv.data(), 1280, y.data(), 640, uv.data(), 640, 640, 480), 0);
            // Compared byte for byte, so any difference from the direct conversion shows, be it in
            // rounding or in chroma.
            EXPECT_TRUE(frame.luma == y);
            EXPECT_TRUE(frame.chroma == uv);
        }
        // For the NV12 results that did not come from YUYV alone, the number is read back from the
        // luma plane. The YUYV camera was already compared in full above.
        if (c.delivered == kPixelFormatNV12Full && c.formats.back() != V4L2_PIX_FMT_YUYV) {
            // Starts at a value other than the expected 1, so a read that stores nothing cannot
            // pass.
            uint32_t number = 99;
            ASSERT_EQ(ReadFrameNumber(frame.luma.data(), 640, 640, 480, &number), 0);
            EXPECT_EQ(number, 1U);
        }
    }

    // A stepwise range covers every preset on its grid.
    auto rangeIo = std::make_shared<FakeV4l2Io>();
    FakeV4l2Camera ranged;
    ranged.stepwise = true;
    // Minimum, maximum and step, for width and then height. 640x480 is on the grid because (640 -
    // 160) / 8 = 60 and (480 - 120) / 8 = 45 come out whole.
    ranged.range = {160, 1920, 8, 120, 1080, 8};
    rangeIo->Add("/dev/video0", ranged);
    FakeV4l2Camera second;
    // Offers a single size, which shows that presets are worked out per camera and not shared
    // across the list.
    second.sizes = {{352, 288}};
    rangeIo->Add("/dev/video1", second);
    V4l2CameraBackend rangeBackend("/dev/video0", rangeIo);
    const std::vector<CameraDeviceDescription> devices = rangeBackend.Devices();
    ASSERT_EQ(devices.size(), 2U);
    for (bool preset : devices[0].presets) {
        EXPECT_TRUE(preset);
    }
    EXPECT_EQ(devices[1].uniqueId, "/dev/video1");
    // The position follows the order of the list: the first camera is reported as front, this
    // second one as back.
    EXPECT_EQ(devices[1].position, kCameraPositionBack);
    EXPECT_TRUE(devices[1].presets[kCameraPreset352x288]);
    EXPECT_FALSE(devices[1].presets[kCameraPreset640x480]);
    // Listing has to open the nodes to query them. No device is held open here, so each of those
    // opens must have been closed again.
    EXPECT_EQ(rangeIo->opens(), rangeIo->closes());
}

TEST_F(V4l2BackendTest, FrameRateOnlyWhenAListedIntervalHoldsIt)
{
    FakeV4l2Camera camera;
    camera.rates = {30, 15};
    io->Add("/dev/video0", camera);
    std::unique_ptr<CameraDevice> device;
    ASSERT_EQ(backend.Open("/dev/video0", &observer, device), 0);
    EXPECT_TRUE(device->SupportsFrameRate(15));
    EXPECT_TRUE(device->SupportsFrameRate(30));
    // 20 lies between the two listed rates and is still refused: a rate has to match a listed
    // interval and is not rounded to a near one.
    EXPECT_FALSE(device->SupportsFrameRate(20));
    EXPECT_FALSE(device->SupportsFrameRate(0));
    EXPECT_EQ(device->SetFrameRate(20), -1);
    // The refused rate was turned down before the driver was asked, so the camera's setting is
    // untouched.
    EXPECT_EQ(io->sParmCalls(), 0);
    EXPECT_EQ(device->SetFrameRate(15), 0);
    EXPECT_EQ(io->lastRate(), 15U);
    // Controls that a camera lacks are not an error.
    EXPECT_EQ(device->SetAutoModes(), 0);  // the camera has none of the controls
}

// Padded rows are delivered with their row length, NV12 without a copy from
// the mapped buffers, which cycle; stopping unmaps and releases them all.
TEST_F(V4l2BackendTest, StreamsPaddedBuffersInACycle)
{
    FakeV4l2Camera camera;
    camera.padding = 64;
    io->Add("/dev/video0", camera);
    std::unique_ptr<CameraDevice> device;
    ASSERT_EQ(backend.Open("/dev/video0", &observer, device), 0);
    // Far more frames than there are buffers, so each buffer has to be given back to the driver
    // and filled again for the stream to reach 30.
    io->AllowFrames(30);
    ASSERT_EQ(device->StartRunning(), 0);
    EXPECT_EQ(device->StartRunning(), 0);  // already running
    ASSERT_TRUE(observer.WaitFrames(30));
    device->StopRunning();
    EXPECT_FALSE(device->Running());
    const std::vector<SeenFrame> frames = observer.Frames();
    ASSERT_EQ(frames.size(), 30U);
    std::set<const uint8_t *> buffers;
    for (uint32_t i = 0; i < frames.size(); ++i) {
        const SeenFrame &frame = frames[i];
        // 640 bytes of picture plus 64 of padding.
        EXPECT_EQ(frame.stride0, 704U);
        // The chroma plane follows the 480 padded luma rows directly, at byte 704 * 480 = 337920.
        // Using the width instead of the stride would land inside the luma plane.
        EXPECT_EQ(frame.plane1, frame.plane0 + 704 * 480);
        uint32_t number = 0;
        // The observer already removed the padding, so the stride passed here is the plain width
        // of 640.
        ASSERT_EQ(ReadFrameNumber(frame.luma.data(), 640, 640, 480, &number), 0);
        // Number and index match for all 30 frames: none was dropped, repeated or delivered out of
        // order.
        EXPECT_EQ(number, i);
        EXPECT_EQ(std::count(frame.luma.begin(), frame.luma.end(), 0xEE), 0);  // no padding byte read
        buffers.insert(frame.plane0);
    }
    // 30 frames came from just four addresses, the mapped buffers themselves. A copy for each
    // frame would not be tied to them.
    EXPECT_EQ(buffers.size(), 4U);
    EXPECT_EQ(io->maps(), 4);
    EXPECT_EQ(io->unmaps(), 4);
    EXPECT_GE(io->releases(), 1);

    // A buffer the driver filled only partly is not delivered.
    auto shortIo = std::make_shared<FakeV4l2Io>();
    FakeV4l2Camera shortCamera;
    // One missing byte is enough for a picture to count as incomplete.
    shortCamera.bytesUsedShortBy = 1;
    shortIo->Add("/dev/video0", shortCamera);
    V4l2CameraBackend shortBackend("/dev/video0", shortIo);
    RecordingObserver shortObserver;
    std::unique_ptr<CameraDevice> shortDevice;
    ASSERT_EQ(shortBackend.Open("/dev/video0", &shortObserver, shortDevice), 0);
    shortIo->AllowFrames(3);
    ASSERT_EQ(shortDevice->StartRunning(), 0);
    // No callback is expected, so there is nothing to wait on. The fake is polled instead until it
    // has handed out all its frames, for up to 1000 * 10 ms = 10 seconds.
    for (int i = 0; i < 1000 && shortIo->Remaining() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(shortIo->Remaining(), 0);  // all three were dequeued
    // Remaining at 0 says that the buffers were dequeued, not that they were dealt with. Stopping
    // comes before the check so that a late delivery would still be noticed.
    shortDevice->StopRunning();
    EXPECT_TRUE(shortObserver.Frames().empty());
}

TEST_F(V4l2BackendTest, ErrnoValuesMapToCameraErrors)
{
    // The two errno values are what the fake returns on opening and on starting the stream; 0
    // means success. The other three fields are what the backend should make of them.
    struct Case {
        int openErrno;
        int streamOnErrno;
        CameraAuthorization authorization;
        int32_t openResult;
        int32_t startResult;
    };
    // A busy camera says nothing about permission, so its authorization is not determined, while
    // EACCES counts as denied. Errors on starting leave the authorization alone, as the node could
    // be opened.
    const Case cases[] = {
        {EACCES, 0, kCameraAuthorizationDenied, kCameraErrorNoPermission, 0},
        {EBUSY, 0, kCameraAuthorizationNotDetermined, kCameraErrorDeviceBusy, 0},
        {0, EBUSY, kCameraAuthorizationAuthorized, 0, kCameraErrorDeviceBusy},
        {0, EIO, kCameraAuthorizationAuthorized, 0, kCameraErrorUnknown},
    };
    for (const Case &c : cases) {
        auto caseIo = std::make_shared<FakeV4l2Io>();
        FakeV4l2Camera camera;
        camera.streamOnErrno = c.streamOnErrno;
        camera.openErrno = c.openErrno;
        caseIo->Add("/dev/video0", camera);
        V4l2CameraBackend caseBackend("/dev/video0", caseIo);
        EXPECT_EQ(caseBackend.Authorization(), c.authorization) << c.openErrno;
        // A node that cannot be opened is still listed (the driver reports
        // why); opening it gives the error of its errno.
        ASSERT_EQ(caseBackend.Devices().size(), 1U);
        std::unique_ptr<CameraDevice> device;
        RecordingObserver caseObserver;
        const int32_t opened = caseBackend.Open("/dev/video0", &caseObserver, device);
        EXPECT_EQ(opened, c.openResult);
        // A failed open leaves no device to start.
        if (c.openErrno != 0) {
            continue;
        }
        ASSERT_EQ(opened, 0);
        EXPECT_EQ(device->StartRunning(), c.startResult);
        EXPECT_FALSE(device->Running());
        // The buffers are mapped before the stream is switched on, so a failed start has to unmap
        // them itself.
        EXPECT_EQ(caseIo->maps(), caseIo->unmaps());
    }
    // Asks the mapping directly, which also covers ENODEV and a value with no meaning of its own:
    // EINVAL falls back to the unknown error.
    EXPECT_EQ(V4l2ErrorCode(EACCES), kCameraErrorNoPermission);
    EXPECT_EQ(V4l2ErrorCode(EBUSY), kCameraErrorDeviceBusy);
    EXPECT_EQ(V4l2ErrorCode(ENODEV), kCameraErrorDeviceDisconnected);
    EXPECT_EQ(V4l2ErrorCode(EINVAL), kCameraErrorUnknown);

    // The device goes away while streaming: the runtime error -11808.
    FakeV4l2Camera vanishing;
    // Three dequeues succeed, then the next one fails as if the camera had been pulled out.
    vanishing.dequeueErrnoAfter = 3;
    io->Add("/dev/video0", vanishing);
    std::unique_ptr<CameraDevice> device;
    ASSERT_EQ(backend.Open("/dev/video0", &observer, device), 0);
    io->AllowFrames(10);
    ASSERT_EQ(device->StartRunning(), 0);
    ASSERT_TRUE(observer.WaitRuntimeError(kCameraErrorDeviceDisconnected));
    // Ten frames were allowed but three arrived. Those delivered before the failure are kept, and
    // none follows it.
    EXPECT_EQ(observer.Frames().size(), 3U);
    device->StopRunning();
}

// Takes both roles the module needs, frame sink and failure listener. The members are public so
// that a test can lock the mutex and read the results itself.
class FailureRecorder : public VideoCaptureDataCallback, public CapFailNotify {
public:
    void OnIncomingCapturedFrame(int32_t, VideoFrame &frame, int32_t) override
    {
        uint32_t number = 0;
        // I420 starts with the luma plane, whose rows lie one width apart here, so the number can
        // be read straight from the buffer. A picture without a readable number is skipped and not
        // recorded as 0.
        if (ReadFrameNumber(frame.Buffer(), frame.Width(), frame.Width(), frame.Height(), &number) == 0) {
            std::lock_guard<std::mutex> guard(mutex);
            numbers.push_back(number);
        }
    }
    void OnIncomingCapturedTextureFrame(int32_t, VideoCaptureTextureRecord *) override {}
    void OnIncomingCapturedPixelBufferFrame(PixelBufferFrame *) override {}
    void OnIncomingCapturedCodedFrame(int32_t, VideoCaptureCodedFrame *) override {}
    int32_t GetConsumerMaxValue(int32_t *value) override
    {
        *value = 0;
        return 0;
    }
    void NotifyDeviceNoPermission(int32_t) override { Note("permission"); }
    void NotifyDeviceBusy(int32_t) override { Note("busy"); }
    void NotifyAppInBackGround(int32_t) override {}
    void NotifyOpenCameraFailed(int32_t) override { Note("open"); }
    void NotifyMultipleForegroundApp(int32_t) override {}
    void NotifyCaptureDeviceDisconnected(int32_t) override { Note("disconnected"); }
    void NotifyCaptureFailedUnknowError(int32_t) override { Note("unknown"); }
    // The comma after each entry makes repeated reports visible: two permission failures would
    // read "permission,permission," and fail the exact comparison.
    void Note(const char *what)
    {
        std::lock_guard<std::mutex> guard(mutex);
        failures += what;
        failures += ",";
    }
    std::mutex mutex;
    std::vector<uint32_t> numbers;
    std::string failures;
};

// Through the session driver and the capture module: a denied device is
// reported before Create returns; a running one delivers I420 pictures whose
// numbers count up, and its disappearance reaches the observer.
TEST_F(V4l2BackendTest, CameraModuleOverV4l2)
{
    MetalDevice::Instance().SetOptimalFlowEnable(0);
    // The override is global and points to the fixture's backend, which ends with the test. It
    // must be taken back before that.
    SetCameraBackendForTest(&backend);
    FakeV4l2Camera denied;
    denied.openErrno = EACCES;
    io->Add("/dev/video0", denied);
    FailureRecorder recorder;
    EXPECT_EQ(videocapturemodule::Create(1, "/dev/video0", nullptr, &recorder), nullptr);
    EXPECT_EQ(recorder.failures, "permission,");
    // Cleared so that the later search for "disconnected" looks at reports about the second camera
    // alone.
    recorder.failures.clear();

    FakeV4l2Camera camera;
    camera.padding = 32;
    camera.dequeueErrnoAfter = 40;
    // Added under the same path, it takes the place of the denied camera, and Create can succeed.
    io->Add("/dev/video0", camera);
    VideoCaptureModule *module = videocapturemodule::Create(1, "/dev/video0", nullptr, &recorder);
    ASSERT_NE(module, nullptr);
    module->RegisterCaptureDataCallback(&recorder);
    VideoCaptureCapability request;
    request.width = 640;
    request.height = 480;
    request.maxFPS = 30;
    ASSERT_EQ(module->StartCapture(request), 0);
    ASSERT_EQ(module->SetCaptureSessionPreset(request), 0);
    // Session work runs on a queue. Frames are let through once the start and the preset have been
    // carried out, so none is used up during setup.
    ASSERT_TRUE(CameraSessionQueue::Shared().WaitIdle(10000));
    // About 25 frames a second, which the capture core passes on. Each frame
    // is let through only after the last one was taken, so a loaded machine
    // cannot bunch them up faster than the capture core's frame rate.
    for (int i = 0; i < 40; ++i) {
        // Waits until the previous frame was taken, for at most 1000 * 5 ms = 5 seconds, so that a
        // stalled stream cannot hang the test.
        for (int wait = 0; wait < 1000 && io->Remaining() > 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // 40 ms between frames gives at most 25 a second, below the 30 that were requested.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        io->AllowFrames(1);
    }
    bool disconnected = false;
    // Polls for up to ten seconds. The sleep comes before the lock, and the lock ends with each
    // round, so the callback can get in to add its report.
    for (int i = 0; i < 1000 && !disconnected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> guard(recorder.mutex);
        disconnected = recorder.failures.find("disconnected") != std::string::npos;
    }
    EXPECT_TRUE(disconnected);
    ASSERT_EQ(module->StopCapture(), 0);
    videocapturemodule::Destroy(module);
    // Destroying the module may leave work on the queue. It has to be finished before the backend
    // is taken away, or it could still reach for it.
    ASSERT_TRUE(CameraSessionQueue::Shared().WaitIdle(10000));
    SetCameraBackendForTest(nullptr);
    MetalDevice::Instance().SetOptimalFlowEnable(1);
    std::lock_guard<std::mutex> guard(recorder.mutex);
    // The capture core may drop pictures, so just a few are required and the numbers need to rise
    // but may have gaps. A repeated or reordered picture fails the check.
    ASSERT_GE(recorder.numbers.size(), 3U);
    for (size_t i = 1; i < recorder.numbers.size(); ++i) {
        EXPECT_GT(recorder.numbers[i], recorder.numbers[i - 1]);
    }
}

// A real camera, where the machine has one: 30 frames through libv4l2.
TEST(V4l2RealCamera, StreamsThirtyFramesWhereACameraExists)
{
    // The real system calls take the place of the fake; the backend and the observer are the same
    // as above.
    auto io = std::make_shared<SystemV4l2Io>();
    if (!io->Exists("/dev/video0")) {
        GTEST_SKIP() << "no /dev/video0 on this machine";
    }
    V4l2CameraBackend backend("/dev/video0", io);
    const std::vector<CameraDeviceDescription> devices = backend.Devices();
    ASSERT_FALSE(devices.empty());
    RecordingObserver observer;
    std::unique_ptr<CameraDevice> device;
    // Opens the first camera by its listed id, which need not be the path that was given to the
    // backend.
    ASSERT_EQ(backend.Open(devices[0].uniqueId, &observer, device), 0);
    ASSERT_EQ(device->StartRunning(), 0);
    // 30 frames within the ten seconds of WaitFrames, or 3 a second, which leaves room for a slow
    // camera. The contents are not checked, because a real picture carries no frame number.
    EXPECT_TRUE(observer.WaitFrames(30));
    device->StopRunning();
}

}  // namespace
}  // namespace vme_engine
