// The camera capture module and its session driver over scripted cameras:
// selection, presets, frame rate, start and restart, notifications, the
// frame flows and the device information.
#include "video_engine/capture/camera_capture_module.h"

#include <gtest/gtest.h>

#include <libyuv/convert.h>
#include <string.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "tick_clock_fixture.h"
#include "codec_fixture.h"
#include "scratch_dir.h"
#include "trace_capture.h"
#include "video_engine/capture/camera_device_info.h"
#include "video_engine/capture/camera_session_driver.h"
#include "video_engine/capture/camera_session_queue.h"
#include "video_engine/capture/camera_app_state_watcher.h"
#include "video_engine/capture/scripted_camera_backend.h"
#include "video_engine/capture/vme_weak_ptr.h"
#include "video_engine/common/frame_number_code.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {
namespace videocapturemodule {
namespace {

using vme_test::ManualTickClock;

// The bytes are copied out of the frame inside the callback, so a test can compare them after the
// callback has returned.
struct Delivered {
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> bytes;
};

// A summary of one GPU-flow frame. It holds sizes and counts only and no pointer into the frame,
// so nothing has to outlive the callback.
struct PixelBufferDelivery {
    uint32_t width;
    uint32_t height;
    int32_t imageType;
    int32_t textures;
    // Both texture widths stay 0 unless the frame came with exactly two textures.
    uint32_t lumaTextureWidth;
    uint32_t chromaTextureWidth;
};

// Serves as data callback and failure observer at once. Callbacks can arrive on other threads,
// such as the GL thread or the pattern camera's pacing thread, so the lists and the failure text
// are written under the mutex. Tests must not hold that mutex while they wait for a callback,
// because it is not recursive.
class Recorder : public VideoCaptureDataCallback, public CapFailNotify {
public:
    void OnIncomingCapturedFrame(int32_t, VideoFrame &frame, int32_t) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        frames.push_back({frame.Width(), frame.Height(), std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
    }
    void OnIncomingCapturedTextureFrame(int32_t, VideoCaptureTextureRecord *) override {}
    void OnIncomingCapturedPixelBufferFrame(PixelBufferFrame *frame) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        PixelBufferDelivery delivery{frame->width, frame->height, frame->imageType, 0, 0, 0};
        // A frame without textures is still recorded, with zeros, so a missing texture pair shows
        // up as a failed expectation and not as a missing frame.
        if (frame->textures != nullptr) {
            delivery.textures = frame->textures->GetCount();
            if (delivery.textures == 2) {
                delivery.lumaTextureWidth = frame->textures->At(0)->width;
                delivery.chromaTextureWidth = frame->textures->At(1)->width;
            }
        }
        pixelBuffers.push_back(delivery);
    }
    void OnIncomingCapturedCodedFrame(int32_t, VideoCaptureCodedFrame *) override {}
    int32_t GetConsumerMaxValue(int32_t *value) override
    {
        *value = 0;
        return 0;
    }
    // Each notification is reduced to one word and its id is dropped. A test compares the whole
    // text, so order and repetition count: two failed opens read "open,open,".
    void NotifyDeviceNoPermission(int32_t) override { Note("permission"); }
    void NotifyDeviceBusy(int32_t) override { Note("busy"); }
    void NotifyAppInBackGround(int32_t) override { Note("background"); }
    void NotifyOpenCameraFailed(int32_t) override { Note("open"); }
    void NotifyMultipleForegroundApp(int32_t) override { Note("foreground"); }
    void NotifyCaptureDeviceDisconnected(int32_t) override { Note("disconnected"); }
    void NotifyCaptureFailedUnknowError(int32_t) override { Note("unknown"); }

    // The comma after every word keeps neighbouring notes apart and makes an exact comparison of
    // the sequence possible.
    void Note(const char *what)
    {
        std::lock_guard<std::mutex> guard(mutex);
        failures += what;
        failures += ",";
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::string Failures()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return failures;
    }
    // Takes the lock so that it can be polled while another thread is still delivering.
    size_t FrameCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return frames.size();
    }

    std::mutex mutex;
    std::vector<Delivered> frames;
    std::vector<PixelBufferDelivery> pixelBuffers;
    std::string failures;
};

// Builds a camera whose name differs from its id ("front" is called "front name"), which lets the
// device-information test tell the two outputs apart. Fields not set here keep their defaults; a
// test that needs a failing camera changes the returned object.
ScriptedCamera Camera(const std::string &id, int32_t position, std::initializer_list<int32_t> presets)
{
    ScriptedCamera camera;
    camera.description.uniqueId = id;
    camera.description.name = id + " name";
    camera.description.position = position;
    for (int32_t preset : presets) {
        camera.description.presets[preset] = true;
    }
    // With a range of 5 to 30, requests for 15 and 20 frames per second can be applied, while one
    // for 60 lies outside.
    camera.minFps = 5;
    camera.maxFps = 30;
    return camera;
}

// The list is static because an initializer_list does not own its elements: one built as a plain
// local would leave the caller with a dangling array. The six presets run from the smallest size
// to the largest.
std::initializer_list<int32_t> AllPresets()
{
    static const std::initializer_list<int32_t> all = {kCameraPresetLow,      kCameraPreset352x288,
                                                       kCameraPresetMedium,   kCameraPreset640x480,
                                                       kCameraPreset1280x720, kCameraPreset1920x1080};
    return all;
}

// Callers that want the width alone to drive the choice pass 0 as the height.
VideoCaptureCapability Request(uint32_t width, uint32_t height, uint32_t fps)
{
    VideoCaptureCapability capability;
    capability.width = width;
    capability.height = height;
    capability.maxFPS = fps;
    capability.rawType = kVideoRawNV12;
    return capability;
}

// Session work runs on the shared queue, so a test drains it before looking at the backend's
// state. The result is checked by each caller, since a queue that does not become idle in time
// would make the next expectations meaningless.
bool Drain()
{
    return CameraSessionQueue::Shared().WaitIdle(10000);
}

// Each test gets its own scripted backend, recorder and manual clock. The backend pointer, the
// device model and the optimal-flow switch are process-wide, so the constructor sets up what the
// tests depend on and the destructor puts the settings back.
class CameraModuleTest : public testing::Test {
protected:
    CameraModuleTest()
    {
        // Every test lists its own cameras: the process keeps the first
        // enumeration of camera names and ids otherwise.
        VideoCaptureIOSDeviceInfoObjC::ResetProcessListForTest();
        SetCameraBackendForTest(&backend);
        // With the optimal flow off, frames arrive as CPU buffers in the recorder's frames list.
        // The GPU test turns it on for itself, and the destructor sets it back to 1.
        MetalDevice::Instance().SetOptimalFlowEnable(0);
        backend.SetCameras({Camera("front", kCameraPositionFront, AllPresets()),
                            Camera("back", kCameraPositionBack, AllPresets())});
    }
    // The order matters: the module goes first, then the queue runs dry, and only then is the
    // backend unregistered. The members are destroyed after this body, so queued work still finds
    // the backend and the recorder alive.
    ~CameraModuleTest() override
    {
        // A test that destroys its module itself must set the pointer to null, otherwise the
        // module would be destroyed a second time here.
        if (module != nullptr) {
            Destroy(module);
        }
        EXPECT_TRUE(Drain());
        SetCameraBackendForTest(nullptr);
        MetalDevice::Instance().SetOptimalFlowEnable(1);
        VideoCaptureIOSDeviceDriver::SetDeviceModelForTest(nullptr);
    }

    // Creates a module and leaves its ownership with the fixture through the module member. The
    // recorder goes into Create as failure observer, so it hears failures during creation; as data
    // callback it is registered only when creation succeeded. The member is overwritten on every
    // call, so an earlier module has to be destroyed first. Returns null when Create does.
    VideoCaptureIOSDeviceDriver *Make(const char *id, int32_t *error = nullptr)
    {
        module = Create(5, id, error, &recorder);
        if (module != nullptr) {
            module->RegisterCaptureDataCallback(&recorder);
        }
        return static_cast<VideoCaptureIOSDeviceDriver *>(module);
    }

    // Starts the module and lets the capture core's frame-rate warm-up (it
    // keeps the first frame and drops the next two) pass.
    void Start(VideoCaptureIOSDeviceDriver *driver, const VideoCaptureCapability &request)
    {
        ASSERT_EQ(driver->StartCapture(request), 0);
        ASSERT_EQ(driver->SetCaptureSessionPreset(request), 0);
        // The camera must be running before frames are sent, or the delivery count below would
        // fall short of 3.
        ASSERT_TRUE(Drain());
        // Three frames cover the warm-up: one kept, two dropped. The id is fixed, so this helper
        // fits only tests whose camera is called "front".
        ASSERT_EQ(Deliver("front", 3), 3);
        // Dropping the warm-up's frames lets a test count from zero. The failure text is left as
        // it is.
        std::lock_guard<std::mutex> guard(recorder.mutex);
        recorder.frames.clear();
        recorder.pixelBuffers.clear();
    }

    // Returns how many frames the backend handed to the session, not how many reached the
    // recorder. The two differ when the capture core drops frames: after a restart 12 are handed
    // over and 2 are recorded.
    int32_t Deliver(const std::string &id, int32_t count)
    {
        int32_t delivered = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The manual clock moves only when told to, so each frame gets its own time, 50 ms
            // after the one before, which is a steady 20 frames per second.
            clock.AdvanceMs(50);
            delivered += backend.DeliverFrames(id, 1);
        }
        return delivered;
    }

    ManualTickClock clock;
    // False means that the backend does not pace itself: frames come only when a test delivers
    // them. The end-to-end test below passes true.
    ScriptedCameraBackend backend{false};
    Recorder recorder;
    VideoCaptureModule *module = nullptr;
};

// Goes through the ways creation can be refused and checks for each what the observer hears. The
// recorder is cleared between groups, so every comparison covers only the steps since the last
// clearing.
TEST_F(CameraModuleTest, CreateChecksIdsPermissionAndCameras)
{
    vme_test::TraceCapture trace;
    // Ids above 1024 characters are refused; an empty id gives a module
    // without a camera.
    const std::string longId(1025, 'a');
    EXPECT_EQ(Make(longId.c_str()), nullptr);
    EXPECT_TRUE(trace.WaitForText("is larger than kVideoCaptureUniqueNameLength"));
    VideoCaptureIOSDeviceDriver *empty = Make("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->SessionDriver()->Position(), kCameraPositionUnspecified);
    EXPECT_EQ(empty->StopCapture(), -1);  // no session
    Destroy(module);
    module = nullptr;
    EXPECT_EQ(Make("nobody"), nullptr);

    // Denied permission reaches the observer registered before Init.
    backend.SetAuthorization(kCameraAuthorizationDenied);
    EXPECT_EQ(Make("front"), nullptr);
    // Nothing has been cleared since the test began, so this exact match also shows that the too
    // long, the empty and the unknown id sent no notification.
    EXPECT_EQ(recorder.Failures(), "permission,");
    // This state does not block creation: the last part of the test makes a module while it is
    // still set.
    backend.SetAuthorization(kCameraAuthorizationNotDetermined);
    recorder.failures.clear();

    // No camera facility, or no front or back camera at all.
    backend.SetCameraAvailable(false);
    EXPECT_EQ(Make("front"), nullptr);
    backend.SetCameraAvailable(true);
    backend.SetCameras({Camera("side", kCameraPositionUnspecified, AllPresets())});
    // The id exists in the list, yet creation fails because the camera is neither a front nor a
    // back one.
    EXPECT_EQ(Make("side"), nullptr);
    // One "open," from each of the two attempts above.
    EXPECT_EQ(recorder.Failures(), "open,open,");
    recorder.failures.clear();

    // A camera whose input cannot be opened: -2 in the error output.
    ScriptedCamera busy = Camera("back", kCameraPositionBack, AllPresets());
    busy.openError = kCameraErrorDeviceBusy;
    // The front camera can be opened, so the failure below belongs to the back camera that was
    // asked for.
    backend.SetCameras({Camera("front", kCameraPositionFront, AllPresets()), busy});
    int32_t error = 0;
    EXPECT_EQ(Make("back", &error), nullptr);
    EXPECT_EQ(error, -2);
    EXPECT_EQ(recorder.Failures(), "busy,");

    // A device with a front camera only.
    backend.SetCameras({Camera("front", kCameraPositionFront, {kCameraPreset640x480})});
    VideoCaptureIOSDeviceDriver *front = Make("front");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->SessionDriver()->Position(), kCameraPositionFront);
}

TEST_F(CameraModuleTest, BestMatchFollowsThePresetLadder)
{
    // One row: the presets the camera supports, the requested width, and the expected preset and
    // sharedObject flag. A preset of -1 stands for no choice.
    struct Case {
        std::initializer_list<int32_t> presets;
        uint32_t width;
        int32_t preset;
        bool shared;
    };
    // The rows cover steps up and steps down. A width of 500 goes up past 480x360 to 640x480; 1500
    // finds nothing wide enough among its presets and comes down to 1280x720; 100 takes 352x288,
    // the smallest one offered. The flag cannot be derived from the preset alone: 352x288 is
    // shared for 100 but not for 700.
    const Case cases[] = {
        {{kCameraPresetLow, kCameraPreset640x480}, 1000, kCameraPreset640x480, true},
        {{kCameraPreset352x288, kCameraPresetMedium, kCameraPreset640x480}, 100, kCameraPreset352x288, true},
        {AllPresets(), 1920, kCameraPreset1920x1080, false},
        {{kCameraPreset640x480, kCameraPreset1280x720}, 1500, kCameraPreset1280x720, true},
        {AllPresets(), 500, kCameraPreset640x480, true},
        {{kCameraPreset352x288}, 700, kCameraPreset352x288, false},
        {{kCameraPresetLow}, 400, kCameraPresetLow, true},
        {{}, 640, -1, false},
    };
    for (const Case &c : cases) {
        backend.SetCameras({Camera("front", kCameraPositionFront, c.presets)});
        VideoCaptureIOSDeviceDriver *driver = Make("front");
        ASSERT_NE(driver, nullptr);
        const SessionPresetChoice choice = driver->SessionDriver()->getBestMatchCapbility(Request(c.width, 0, 30));
        EXPECT_EQ(choice.preset, c.preset) << c.width;
        EXPECT_EQ(choice.sharedObject, c.shared) << c.width;
        // No start has run in this branch, so the chosen size must already be in the current
        // capability before StartCapture. The size is looked up from the expected preset, which
        // keeps the check independent of the choice itself.
        if (choice.Valid()) {
            uint32_t width = 0;
            uint32_t height = 0;
            ASSERT_TRUE(CameraPresetSize(c.preset, width, height));
            EXPECT_EQ(driver->CurrentCapability().width, width);
            EXPECT_EQ(driver->CurrentCapability().height, height);
        } else {
            // A camera without any preset can still be created; it is the start that is refused.
            EXPECT_EQ(driver->StartCapture(Request(c.width, 0, 30)), -1);
        }
        Destroy(module);
        module = nullptr;
    }
}

TEST_F(CameraModuleTest, PortraitSwapAndOrientation)
{
    // One row: the device model, the supported presets, the requested width, and whether width and
    // height are expected to be swapped.
    struct Case {
        const char *model;
        std::initializer_list<int32_t> presets;
        uint32_t width;
        bool swap;
    };
    // The first and third rows differ only in the model, the first and second in how 352x288 is
    // reached: 300 finds it going up and swaps, 700 falls back to it and does not.
    const Case cases[] = {
        {"iPhone8,1", {kCameraPreset352x288, kCameraPreset640x480}, 300, true},
        {"iPhone8,1", {kCameraPreset352x288}, 700, false},  // 352x288 of the downward search
        {"iPhone10,1", {kCameraPreset352x288, kCameraPreset640x480}, 300, false},
        {"x86_64", {kCameraPresetMedium}, 400, true},  // medium swaps on every model
    };
    for (const Case &c : cases) {
        // The model is set before the driver is created, so creation and start both see it.
        VideoCaptureIOSDeviceDriver::SetDeviceModelForTest(c.model);
        backend.SetCameras({Camera("front", kCameraPositionFront, c.presets)});
        VideoCaptureIOSDeviceDriver *driver = Make("front");
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->SetCaptureOrientation(5, 1), 0);
        ASSERT_EQ(driver->StartCapture(Request(c.width, 0, 30)), 0);
        EXPECT_EQ(driver->PortraitSwap(), c.swap) << c.model << " " << c.width;
        EXPECT_STREQ(driver->DevicePosition(), "Front Camera");
        // Read without draining the queue: the started flag is set by the time StartCapture
        // returns.
        EXPECT_EQ(driver->CaptureStarted(), 1);
        VideoCaptureCapability oriented;
        ASSERT_EQ(driver->GetOrientedCapability(oriented), 0);
        const VideoCaptureCapability current = driver->CurrentCapability();
        // Comparing the width is enough to see the swap: a 352x288 capability gives 288 when
        // swapped and 352 when not.
        EXPECT_EQ(oriented.width, c.swap ? current.height : current.width);
        Destroy(module);
        module = nullptr;
        // Work queued by the destroyed driver has to finish before the next row replaces the model
        // and the camera list.
        ASSERT_TRUE(Drain());
    }
    // Orientation 5 stored before the start still turns frames by 90
    // degrees after it: a 640x480 camera delivers 480x640 pictures.
    VideoCaptureIOSDeviceDriver::SetDeviceModelForTest(nullptr);
    backend.SetCameras({Camera("front", kCameraPositionFront, AllPresets())});
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->SetCaptureOrientation(5, 0), 0);
    Start(driver, Request(640, 480, 30));
    ASSERT_EQ(Deliver("front", 1), 1);
    ASSERT_EQ(recorder.frames.size(), 1U);
    EXPECT_EQ(recorder.frames[0].width, 480U);
    EXPECT_EQ(recorder.frames[0].height, 640U);
}

TEST_F(CameraModuleTest, StartStopRestartAndFrameRate)
{
    // Created before the driver, so that the traces looked for later fall within the capture.
    vme_test::TraceCapture trace;
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    VideoCaptureIOSDeviceDriverObjC *session = driver->SessionDriver();
    Start(driver, Request(640, 480, 15));
    EXPECT_TRUE(backend.Running("front"));
    EXPECT_EQ(backend.Preset("front"), kCameraPreset640x480);
    EXPECT_EQ(backend.FrameRate("front"), 15U);

    // A second start only traces.
    ASSERT_EQ(session->startCapturePreset(SessionPresetChoice{kCameraPreset640x480, true}, 15), 0);
    EXPECT_TRUE(trace.WaitForText("the capture has already started."));
    // The second start also returned 0, so its result proves nothing; the unchanged count shows
    // that the camera was not started again.
    EXPECT_EQ(backend.StartCount("front"), 1);

    // A rate outside the camera's range keeps the camera's rate, yet the
    // capability shows the request (no frame comes in between: frames
    // store the measured rate there once a wall-clock second).
    ASSERT_EQ(driver->SetCaptureSessionPreset(Request(1280, 720, 60)), 0);
    ASSERT_TRUE(Drain());
    // The range ends at 30, so 60 is not applied and the 15 from the start stays. The preset of
    // the same request still goes through, as the next line checks.
    EXPECT_EQ(backend.FrameRate("front"), 15U);
    EXPECT_EQ(backend.Preset("front"), kCameraPreset1280x720);
    EXPECT_EQ(driver->CurrentCapability().maxFPS, 60U);
    ASSERT_EQ(driver->DynamicSetCaptureParams(Request(640, 480, 20)), 0);
    ASSERT_TRUE(Drain());
    // 20 lies within the range, so this time the rate and the preset both change.
    EXPECT_EQ(backend.FrameRate("front"), 20U);
    EXPECT_EQ(backend.Preset("front"), kCameraPreset640x480);

    // After a restart exactly 10 frames are dropped.
    ASSERT_EQ(Deliver("front", 2), 2);
    EXPECT_EQ(recorder.FrameCount(), 2U);
    ASSERT_EQ(driver->RestartCapture(), 0);
    ASSERT_TRUE(Drain());
    ASSERT_EQ(Deliver("front", 12), 12);
    // The first 10 of the 12 frames are dropped and the last 2 recorded, which takes the count
    // from 2 to 4.
    EXPECT_EQ(recorder.FrameCount(), 4U);
    EXPECT_TRUE(trace.WaitForText("reset the restart flag"));

    // Stop: the camera stops, frames no longer reach the module.
    ASSERT_EQ(driver->StopCapture(), 0);
    ASSERT_TRUE(Drain());
    EXPECT_FALSE(backend.Running("front"));
    EXPECT_EQ(driver->CaptureStarted(), 0);
    // Zero means that the backend found no running session to hand the frame to, not that the
    // capture core dropped it.
    EXPECT_EQ(Deliver("front", 1), 0);
    EXPECT_EQ(driver->StopCapture(), 0);  // not started: nothing to do
}

// Each event is injected into a running session, and the test checks the notification and whether
// the session runs afterwards. The later parts cover the dependence on the system version and on
// the application state.
TEST_F(CameraModuleTest, InterruptionsAndRuntimeErrors)
{
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    Start(driver, Request(640, 480, 30));
    struct Case {
        CameraSessionEvent event;
        // The exact recorder text for this event; an empty string means that nothing may be
        // notified.
        const char *failures;
        bool runningAfter;  // restarted at once
    };
    // Only reason 3 and error -11819 bring the session back by themselves. Reason 2 stops it
    // without any notification, which is the case the version check further down turns around.
    const Case cases[] = {
        {{CameraSessionEvent::kInterrupted, 1}, "background,", false},
        {{CameraSessionEvent::kInterrupted, 3}, "busy,", true},
        {{CameraSessionEvent::kInterrupted, 4}, "foreground,", false},
        {{CameraSessionEvent::kInterrupted, 5}, "unknown,", false},
        {{CameraSessionEvent::kInterrupted, 2}, "", false},
        {{CameraSessionEvent::kRuntimeError, -11819}, "unknown,", true},
        {{CameraSessionEvent::kRuntimeError, -11852}, "permission,", false},
        {{CameraSessionEvent::kRuntimeError, -11804}, "busy,", false},
        {{CameraSessionEvent::kRuntimeError, -11808}, "disconnected,", false},
        {{CameraSessionEvent::kRuntimeError, -11999}, "unknown,", false},
    };
    for (const Case &c : cases) {
        {
            // The inner block releases the lock before the event is injected. Holding it longer
            // would block the notification, which takes the same mutex, and the drain would wait
            // for it.
            std::lock_guard<std::mutex> guard(recorder.mutex);
            recorder.failures.clear();
        }
        ASSERT_TRUE(backend.InjectEvent("front", c.event));
        ASSERT_TRUE(Drain());
        EXPECT_EQ(recorder.Failures(), c.failures) << c.event.type << " " << c.event.value;
        EXPECT_EQ(backend.Running("front"), c.runningAfter) << c.event.type << " " << c.event.value;
        // Back to a running camera for the next case.
        ASSERT_EQ(driver->RestartCapture(), 0);
        // The restart is queued as well, so without this wait the next row could begin with a
        // stopped camera.
        ASSERT_TRUE(Drain());
        ASSERT_TRUE(backend.Running("front"));
    }
    // Before system version 11.1 every other interruption reason is an
    // unknown error.
    VideoCaptureIOSDeviceDriverObjC::SetSystemVersionForTest(10.0F);
    recorder.failures.clear();
    ASSERT_TRUE(backend.InjectEvent("front", {CameraSessionEvent::kInterrupted, 2}));
    ASSERT_TRUE(Drain());
    // The same reason 2 gave no notification in the table above; only the version differs.
    EXPECT_EQ(recorder.Failures(), "unknown,");
    // The version is kept per class, not per driver, so it has to be raised again for what
    // follows.
    VideoCaptureIOSDeviceDriverObjC::SetSystemVersionForTest(12.0F);

    // "Not available in background": the session starts again when the
    // application returns to the foreground.
    ASSERT_EQ(driver->RestartCapture(), 0);
    ASSERT_TRUE(Drain());
    std::unique_ptr<SysInfoGetWrapper> sysInfo(SysInfoGetWrapper::Create());
    ASSERT_EQ(sysInfo->SetAppState(kAppBackground), 0);
    // The watcher learns of a state only when polled. It has to see the background first, so that
    // the later poll finds a change to the foreground.
    CameraAppStateWatcher::Shared().Poll();
    ASSERT_TRUE(backend.InjectEvent("front", {CameraSessionEvent::kRuntimeError, -11837}));
    ASSERT_TRUE(Drain());
    EXPECT_FALSE(backend.Running("front"));
    // Taken while the session is stopped, so the comparison at the end counts just the starts
    // caused by the return to the foreground.
    const int32_t starts = backend.StartCount("front");
    ASSERT_EQ(sysInfo->SetAppState(kAppActive), 0);
    CameraAppStateWatcher::Shared().Poll();
    ASSERT_TRUE(Drain());
    EXPECT_TRUE(backend.Running("front"));
    // Exactly one more start: returning to the foreground must not start the session twice.
    EXPECT_EQ(backend.StartCount("front"), starts + 1);
}

// Delivered pictures, padded, with planes apart or of a size other than the
// preset's, in NV12 and UYVY, reach the data callback as libyuv converts
// them; other formats are not delivered.
TEST_F(CameraModuleTest, CpuFlowUsesTheBuffersOwnSizeAndStrides)
{
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    Start(driver, Request(640, 480, 30));
    struct Case {
        uint32_t format;
        uint32_t width;
        uint32_t height;
        uint32_t padding;  // bytes beyond each row
        uint32_t planeGap;  // bytes between the planes
    };
    const Case cases[] = {
        // One block already (read in place), padded rows, planes apart.
        {kPixelFormatNV12Full, 640, 480, 0, 0},  {kPixelFormatNV12Full, 640, 480, 64, 4096},
        {kPixelFormatNV12Full, 320, 240, 32, 0}, {kPixelFormatNV12Full, 320, 240, 0, 4096},
        {kPixelFormatUYVY, 640, 480, 0, 0},      {kPixelFormatUYVY, 352, 288, 96, 0},
    };
    for (const Case &c : cases) {
        const bool uyvy = c.format == kPixelFormatUYVY;
        // UYVY takes two bytes per pixel and NV12 luma takes one. With 96 bytes of padding a 352
        // wide UYVY row is 352 * 2 + 96 = 800 bytes apart from the next.
        const uint32_t stride0 = (uyvy ? c.width * 2 : c.width) + c.padding;
        // An NV12 chroma row holds width / 2 pairs of U and V, which makes it as long as a luma
        // row. UYVY has no second plane and does not use this value.
        const uint32_t stride1 = c.width + c.padding;
        const size_t plane0 = static_cast<size_t>(stride0) * c.height;
        // For 640x480 with padding 64 and gap 4096 the stride is 704, the luma plane ends at
        // 337920, the chroma begins at 342016 and the whole block is 510976 bytes.
        std::vector<uint8_t> memory(plane0 + c.planeGap + static_cast<size_t>(stride1) * (c.height / 2));
        for (size_t i = 0; i < memory.size(); ++i) {
            // The values vary along and across rows, and padding and gap are filled too, so a
            // wrong stride or plane offset changes the converted picture.
            memory[i] = static_cast<uint8_t>((i * 31 + i / 977) & 0xFF);
        }
        if (uyvy) {
            // The capture core takes a row pair's chroma from its upper row,
            // libyuv averages the pair: pairs with equal chroma compare the
            // two byte for byte.
            for (uint32_t y = 0; y + 1 < c.height; y += 2) {
                uint8_t *upper = memory.data() + static_cast<size_t>(stride0) * y;
                // In UYVY the even bytes are chroma and the odd ones luma. Stepping by two copies
                // only the chroma to the lower row and leaves its luma different.
                for (uint32_t x = 0; x < c.width * 2; x += 2) {
                    upper[stride0 + x] = upper[x];
                }
            }
        }
        // The buffer only points into the memory block above, which has to live until the delivery
        // has returned.
        CpuPixelBuffer buffer;
        buffer.width = c.width;
        buffer.height = c.height;
        buffer.format = c.format;
        buffer.planeCount = uyvy ? 1 : 2;
        buffer.planes[0] = memory.data();
        buffer.strides[0] = stride0;
        if (!uyvy) {
            buffer.planes[1] = memory.data() + plane0 + c.planeGap;
            buffer.strides[1] = stride1;
        }
        const int w = static_cast<int>(c.width);
        const int h = static_cast<int>(c.height);
        // Tightly packed I420: for 640x480 the luma takes 307200 bytes, U starts at 307200, V at
        // 384000, and the total is 460800.
        std::vector<uint8_t> expected(static_cast<size_t>(w) * h * 3 / 2);
        uint8_t *u = expected.data() + static_cast<size_t>(w) * h;
        uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
        if (uyvy) {
            ASSERT_EQ(libyuv::UYVYToI420(buffer.planes[0], static_cast<int>(stride0), expected.data(), w, u, w / 2, v,
                                         w / 2, w, h),
                      0);
        } else {
            ASSERT_EQ(libyuv::NV12ToI420(buffer.planes[0], static_cast<int>(stride0), buffer.planes[1],
                                         static_cast<int>(stride1), expected.data(), w, u, w / 2, v, w / 2, w, h),
                      0);
        }
        {
            std::lock_guard<std::mutex> guard(recorder.mutex);
            recorder.frames.clear();
        }
        clock.AdvanceMs(50);
        ASSERT_TRUE(backend.DeliverBuffer("front", buffer));
        // Checked without waiting, since in this flow the frame reaches the recorder before
        // DeliverBuffer returns. Having exactly one frame also makes frames[0] the picture of this
        // row.
        ASSERT_EQ(recorder.FrameCount(), 1U) << c.width << " " << c.format;
        // The session was started for 640x480, so the smaller rows show that the buffer's own size
        // is used and not the preset's.
        EXPECT_EQ(recorder.frames[0].width, c.width);
        EXPECT_EQ(recorder.frames[0].height, c.height);
        // Compared as a plain condition so that a mismatch reports the row's parameters and not
        // the picture bytes.
        EXPECT_TRUE(recorder.frames[0].bytes == expected)
            << c.width << " padding " << c.padding << " gap " << c.planeGap;
    }
    // BGRA is not a camera format here: nothing is delivered.
    std::vector<uint8_t> bgra(64 * 64 * 4, 0x80);
    CpuPixelBuffer other;
    other.width = 64;
    other.height = 64;
    other.format = kPixelFormatBGRA;
    other.planeCount = 1;
    other.planes[0] = bgra.data();
    // Four bytes per pixel: 64 * 4 = 256.
    other.strides[0] = 256;
    recorder.frames.clear();
    clock.AdvanceMs(50);
    // Still true for a format that is not delivered: the result says that the buffer was handed to
    // the session, not that a frame came out.
    ASSERT_TRUE(backend.DeliverBuffer("front", other));
    EXPECT_EQ(recorder.FrameCount(), 0U);
    EXPECT_EQ(driver->CurrentCapability().rawType, kVideoRawUnknown);
}

// With beautification on, the first NV12 frame starts the GL camera process
// and is not delivered; later frames come back through it from the GL
// thread as I420 of the same size (ES 3: one frame late, the first read
// giving nothing), a flat non-skin frame with its luma and chroma kept. A
// new size stops the process and starts another for it; with beautification
// off frames take the CPU flow again.
TEST_F(CameraModuleTest, BeautyRunsFramesThroughTheGlCameraProcess)
{
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    Start(driver, Request(640, 480, 30));
    // Switched on only after Start, so the warm-up is over and the first frame sent below is the
    // one that starts the GL process.
    ASSERT_EQ(driver->SetPreProcess(1), 0);
    // Shared by all deliveries and refilled each time. A picture that comes out later must
    // therefore have been taken over before the next one overwrites it here.
    std::vector<uint8_t> memory;
    // Sends a flat NV12 picture with the given luma and fixed chroma, U 50 and V 150. The luma
    // value doubles as the frame's label, by which the checks below recognise which input came
    // back.
    auto deliver = [&](uint32_t w, uint32_t h, uint8_t luma) {
        memory.assign(static_cast<size_t>(w) * h * 3 / 2, luma);
        // The chroma begins after the luma: for 64x48 at byte 3072, followed by 1536 bytes or 768
        // U and V pairs.
        for (size_t i = static_cast<size_t>(w) * h; i < memory.size(); i += 2) {
            memory[i] = 50;
            memory[i + 1] = 150;
        }
        CpuPixelBuffer buffer;
        buffer.width = w;
        buffer.height = h;
        buffer.format = kPixelFormatNV12Full;
        buffer.planeCount = 2;
        buffer.planes[0] = memory.data();
        buffer.strides[0] = w;
        buffer.planes[1] = memory.data() + static_cast<size_t>(w) * h;
        buffer.strides[1] = w;
        clock.AdvanceMs(50);
        return backend.DeliverBuffer("front", buffer);
    };
    // Polls, because frames come back on the GL thread. The limit uses the real steady clock,
    // since the manual clock does not advance while this loop sleeps. It returns true as soon as
    // at least the asked count is there, and false after 20 seconds.
    auto waitFrames = [&](size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (recorder.FrameCount() < count) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    auto flat = [&](size_t index, uint32_t w, uint32_t h, uint8_t luma) {
        // Held for the whole check, because a frame arriving meanwhile could reallocate the vector
        // and invalidate the reference below.
        std::lock_guard<std::mutex> guard(recorder.mutex);
        ASSERT_GT(recorder.frames.size(), index);
        const auto &frame = recorder.frames[index];
        EXPECT_EQ(frame.width, w);
        EXPECT_EQ(frame.height, h);
        ASSERT_EQ(frame.bytes.size(), static_cast<size_t>(w) * h * 3 / 2);
        for (size_t i = 0; i < frame.bytes.size(); ++i) {
            const size_t luma_bytes = static_cast<size_t>(w) * h;
            // The three I420 planes follow one another. For 64x48, bytes up to 3072 are luma, up
            // to 3840 are U, which must be 50, and up to 4608 are V, which must be 150.
            const uint8_t expected = i < luma_bytes ? luma : (i < luma_bytes * 5 / 4 ? 50 : 150);
            ASSERT_EQ(frame.bytes[i], expected) << "frame " << index << " byte " << i;
        }
    };

    ASSERT_TRUE(deliver(64, 48, 40));
    EXPECT_EQ(recorder.FrameCount(), 0U) << "the frame that starts the process was delivered";
    ASSERT_TRUE(deliver(64, 48, 60));
    ASSERT_TRUE(deliver(64, 48, 80));
    // Two frames went in after the starting one but only one comes out: 60 is returned when 80 is
    // sent, and 80 when 100 is sent.
    ASSERT_TRUE(waitFrames(1));
    ASSERT_TRUE(deliver(64, 48, 100));
    ASSERT_TRUE(waitFrames(2));
    flat(0, 64, 48, 60);
    flat(1, 64, 48, 80);

    ASSERT_TRUE(deliver(32, 16, 120));  // a new size: a new process
    ASSERT_TRUE(deliver(32, 16, 140));
    ASSERT_TRUE(deliver(32, 16, 160));
    ASSERT_TRUE(waitFrames(3));
    // Index 2 being 140 shows that neither 100, still held when the size changed, nor 120, which
    // started the new process, was delivered.
    flat(2, 32, 16, 140);

    ASSERT_EQ(driver->SetPreProcess(0), 0);
    ASSERT_TRUE(deliver(32, 16, 200));
    ASSERT_TRUE(waitFrames(4));
    // The CPU flow has no delay, so 200 follows directly, and the 160 left in the process does not
    // appear before it.
    flat(3, 32, 16, 200);
}

TEST_F(CameraModuleTest, GpuFlowDeliversPixelBufferFramesWithTwoTextures)
{
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    // Overrides the fixture's setting after the module exists but before it starts, so the start
    // and every frame run with the GPU flow on.
    MetalDevice::Instance().SetOptimalFlowEnable(1);
    ASSERT_TRUE(MetalDevice::Instance().CaptureUsesGpuFlow()) << "no GPU device";
    Start(driver, Request(352, 288, 30));
    // Start has cleared the warm-up's frames, so these two are the only ones from the camera
    // itself that the counts below see.
    ASSERT_EQ(Deliver("front", 2), 2);
    // Packed UYVY has no plane textures: it goes through the CPU flow.
    std::vector<uint8_t> uyvy(64 * 2 * 48, 0x80);
    CpuPixelBuffer packed;
    packed.width = 64;
    packed.height = 48;
    packed.format = kPixelFormatUYVY;
    packed.planeCount = 1;
    packed.planes[0] = uyvy.data();
    // Two bytes per pixel without padding: 64 * 2 = 128.
    packed.strides[0] = 128;
    clock.AdvanceMs(50);
    ASSERT_TRUE(backend.DeliverBuffer("front", packed));
    std::lock_guard<std::mutex> guard(recorder.mutex);
    // The two lists tell the flows apart: both camera frames came as pixel buffers, and the packed
    // one came as a CPU frame.
    ASSERT_EQ(recorder.pixelBuffers.size(), 2U);
    ASSERT_EQ(recorder.frames.size(), 1U);
    EXPECT_EQ(recorder.frames[0].width, 64U);
    for (const PixelBufferDelivery &delivery : recorder.pixelBuffers) {
        EXPECT_EQ(delivery.width, 352U);
        EXPECT_EQ(delivery.height, 288U);
        EXPECT_EQ(delivery.imageType, kPixelBufferNV12);
        EXPECT_EQ(delivery.textures, 2);
        EXPECT_EQ(delivery.lumaTextureWidth, 352U);
        // The chroma texture has one element per U and V pair, so it is half as wide as the luma:
        // 352 / 2 = 176.
        EXPECT_EQ(delivery.chromaTextureWidth, 176U);
    }
}

TEST_F(CameraModuleTest, PreviewLayerOnTheViewsSurface)
{
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    // Stands in for a view: the test compares only its address.
    int view = 0;
    // The mode is given before there is a view and must still be in force when the layer is made;
    // it comes back below as the gravity.
    ASSERT_EQ(driver->SetCapturePreviewDisplayMode(1), 0);
    ASSERT_EQ(driver->SetCapturePreview(&view), 0);
    // The layer is set up through the session queue, so it can be read only after the queue is
    // idle.
    ASSERT_TRUE(Drain());
    CapturePreviewLayer layer;
    ASSERT_TRUE(driver->SessionDriver()->PreviewLayer(layer));
    EXPECT_EQ(layer.view, &view);
    EXPECT_EQ(layer.gravity, 1);
    EXPECT_TRUE(layer.masksToBounds);
    EXPECT_EQ(layer.width, 640.0);
}

TEST_F(CameraModuleTest, DeviceInformationKeepsTheFirstEnumeration)
{
    VideoCaptureIOSDeviceInfoObjC::ResetProcessListForTest();
    backend.SetCameras({Camera("front", kCameraPositionFront, AllPresets()),
                        Camera("back", kCameraPositionBack, {kCameraPreset640x480})});
    std::unique_ptr<CaptureDeviceInfo> info(CreateCameraDeviceInfo(3));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->NumberOfDevices(), 2U);
    char name[256];
    char id[1024];
    char product[1024];
    ASSERT_EQ(info->GetDeviceName(1, name, sizeof(name), id, sizeof(id), product, sizeof(product)), 0);
    // The outputs are easy to mix up: the name is the camera's readable name, while the id and the
    // product id both carry the unique id.
    EXPECT_STREQ(id, "back");
    EXPECT_STREQ(product, "back");
    EXPECT_STREQ(name, "back name");
    char small[3];
    ASSERT_EQ(info->GetDeviceName(0, small, sizeof(small), id, sizeof(id), product, sizeof(product)), 0);
    // A buffer that is too short does not make the call fail. The name is cut to fit: three bytes
    // hold "fr" and the terminator.
    EXPECT_STREQ(small, "fr");
    // With two devices the last valid index is 1.
    EXPECT_EQ(info->GetDeviceName(2, name, sizeof(name), id, sizeof(id), product, sizeof(product)), -1);

    ASSERT_EQ(info->NumberOfCapabilities("front"), 6);
    // One capability per supported preset, in order of size; the index passed to GetCapability
    // follows this order.
    const uint32_t sizes[6][2] = {{192, 144}, {352, 288}, {480, 360}, {640, 480}, {1280, 720}, {1920, 1080}};
    for (uint32_t i = 0; i < 6; ++i) {
        VideoCaptureCapability capability;
        ASSERT_EQ(info->GetCapability("front", i, capability), 0);
        EXPECT_EQ(capability.width, sizes[i][0]);
        EXPECT_EQ(capability.height, sizes[i][1]);
        EXPECT_EQ(capability.maxFPS, 30U);
        EXPECT_EQ(capability.rawType, kVideoRawNV12);
    }
    VideoCaptureCapability capability;
    EXPECT_EQ(info->GetCapability("front", 6, capability), -1);
    EXPECT_EQ(info->NumberOfCapabilities("unknown"), -1);
    int32_t orientation = 0;
    EXPECT_EQ(info->GetOrientation("front", orientation), 0);
    EXPECT_EQ(orientation, 15);
    VideoCaptureCapability untouched;
    // A marker value: it must still be there after the failed call, which shows that the output
    // was not written.
    untouched.width = 77;
    EXPECT_EQ(info->GetBestMatchedCapability("front", Request(640, 480, 30), untouched), -1);
    EXPECT_EQ(untouched.width, 77U);

    // Installed as the engine's factory, the engine's device list is this.
    InstallCameraCapture();
    CaptureDeviceInfo *engineList = CreateDeviceInfo(6);
    ASSERT_NE(engineList, nullptr);
    EXPECT_EQ(engineList->NumberOfDevices(), 2U);
    EXPECT_EQ(engineList->NumberOfCapabilities("back"), 1);
    // Destroyed before the factories are removed. Both factories are global, so leaving them
    // installed would affect later tests.
    DestroyDeviceInfo(engineList);
    SetCaptureDeviceInfoFactory(nullptr);
    SetCaptureModuleFactory(nullptr);

    // The back camera is unplugged and another appears: a later object
    // still reports the first enumeration's capabilities.
    backend.SetCameras({Camera("front", kCameraPositionFront, {kCameraPresetLow})});
    std::unique_ptr<CaptureDeviceInfo> later(CreateCameraDeviceInfo(4));
    ASSERT_NE(later, nullptr);
    // The device count follows the cameras present now, while the capabilities come from the
    // remembered list: 6 for a camera that now has a single preset.
    EXPECT_EQ(later->NumberOfDevices(), 1U);
    EXPECT_EQ(later->NumberOfCapabilities("front"), 6);
    VideoCaptureIOSDeviceInfoObjC::ResetProcessListForTest();
}

// A Y4M camera plays its file at the file's size whatever preset is asked
// for, in a loop, through the session driver and the capture module.
TEST_F(CameraModuleTest, Y4mCameraPlaysItsFileInALoop)
{
    dodada_scratch::ScratchDir dir("y4m_camera");
    const uint32_t width = 320;
    const uint32_t height = 240;
    // The stream header gives size, rate and chroma layout. Each picture then follows as a "FRAME"
    // line and its raw I420 planes, here 320 * 240 * 3 / 2 = 115200 bytes.
    std::string file = "YUV4MPEG2 W320 H240 F15:1 C420jpeg\n";
    for (uint32_t i = 0; i < 5; ++i) {
        std::vector<uint8_t> picture(width * height * 3 / 2, static_cast<uint8_t>(60 + i));
        // The number is drawn into the luma plane, so it can be read back from the delivered
        // picture to tell which one of the file it is.
        ASSERT_EQ(DrawFrameNumber(picture.data(), width, width, height, 500 + i), 0);
        file += "FRAME\n";
        file.append(picture.begin(), picture.end());
    }
    const std::string path = dir.Path() + "/camera.y4m";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(path, std::vector<uint8_t>(file.begin(), file.end())));
    backend.SetCameras(Y4mCameraList(path));
    VideoCaptureIOSDeviceDriver *driver = Make("y4m-front");
    ASSERT_NE(driver, nullptr);
    // Started by hand, because Start delivers to the "front" camera and throws away the warm-up's
    // frames, which this test wants to see.
    ASSERT_EQ(driver->StartCapture(Request(640, 480, 15)), 0);
    ASSERT_TRUE(Drain());
    // Ten frames from a file of five run through it twice.
    ASSERT_EQ(Deliver("y4m-front", 10), 10);
    std::vector<uint32_t> numbers;
    {
        std::lock_guard<std::mutex> guard(recorder.mutex);
        for (const Delivered &frame : recorder.frames) {
            ASSERT_EQ(frame.width, width);
            ASSERT_EQ(frame.height, height);
            uint32_t number = 0;
            ASSERT_EQ(ReadFrameNumber(frame.bytes.data(), width, width, height, &number), 0);
            numbers.push_back(number);
        }
    }
    // The capture core's warm-up keeps the first picture and drops the next
    // two.
    const std::vector<uint32_t> expected = {500, 503, 504, 500, 501, 502, 503, 504};
    // Of 500 to 504 played twice, the warm-up takes out the first 501 and 502, which leaves eight
    // numbers. The step from 504 back to 500 is the loop.
    EXPECT_EQ(numbers, expected);
}

// Checks the lifetime through a weak pointer, which does not extend the life of the session
// driver.
TEST_F(CameraModuleTest, DestroyedDriversAreNotKeptAlive)
{
    VideoCaptureIOSDeviceDriver *driver = Make("front");
    ASSERT_NE(driver, nullptr);
    VMEWeakPtr<VideoCaptureIOSDeviceDriverObjC> weak(driver->SessionDriver()->shared_from_this());
    // The strong pointer from lock() ends with this statement, so the check does not keep the
    // driver alive itself.
    ASSERT_NE(weak.lock(), nullptr);
    Destroy(module);
    module = nullptr;
    // Tasks still in the queue may hold a strong reference, so they must have run before the
    // pointer is expected to be empty.
    ASSERT_TRUE(Drain());
    // Neither the queue nor the application-state watcher holds it now.
    EXPECT_EQ(weak.lock(), nullptr);
}

// The generic capability map of the device-information base, filled by a
// platform of the test.
class MapDeviceInfo : public DeviceInfoImpl {
public:
    MapDeviceInfo() : DeviceInfoImpl(1) {}
    uint32_t NumberOfDevices() override { return 1; }
    int32_t GetDeviceName(uint32_t, char *, uint32_t, char *, uint32_t, char *, uint32_t) override { return 0; }
    int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t, uint32_t) override
    {
        return -1;
    }
    int32_t Init() override { return 0; }
    // Called by the base when it needs the capabilities of a device that is not the cached one. It
    // returns the number of entries, or -1 for an id other than "cam".
    int32_t CreateCapabilityMap(const char *uniqueId) override
    {
        ++refreshes;
        // Emptied before the id is checked, so an unknown id does not leave another device's
        // entries behind.
        _captureCapabilities.clear();
        if (strcmp(uniqueId, "cam") != 0) {
            return -1;
        }
        // The last two entries have the same size and differ only in rate, so the best match has
        // to decide between them by rate.
        const uint32_t sizes[3][3] = {{320, 240, 30}, {640, 480, 15}, {640, 480, 30}};
        for (int32_t i = 0; i < 3; ++i) {
            VideoCaptureCapability capability;
            capability.width = sizes[i][0];
            capability.height = sizes[i][1];
            capability.maxFPS = sizes[i][2];
            // The keys run from 0 without gaps, because GetCapability looks entries up by index.
            _captureCapabilities[i] = capability;
        }
        // Marks which device the map belongs to; the base compares later requests with it to
        // decide whether a refresh is needed.
        _lastUsedDeviceName = uniqueId;
        return 3;
    }
    int refreshes = 0;
};

TEST(DeviceInfoImplTest, CapabilityMapIsCachedPerDevice)
{
    MapDeviceInfo info;
    EXPECT_EQ(info.NumberOfCapabilities(nullptr), -1);
    EXPECT_EQ(info.NumberOfCapabilities("cam"), 3);
    EXPECT_EQ(info.NumberOfCapabilities("CAM"), 3);  // the cached id, any case
    // Three calls, one refresh: the null id is rejected before the map is touched, and "CAM"
    // matches the cached name.
    EXPECT_EQ(info.refreshes, 1);
    VideoCaptureCapability capability;
    ASSERT_EQ(info.GetCapability("cam", 1, capability), 0);
    EXPECT_EQ(capability.maxFPS, 15U);
    EXPECT_EQ(info.GetCapability("cam", 3, capability), -1);
    EXPECT_EQ(info.GetCapability("other", 0, capability), -1);
    // Best match: the smallest size holding the request, then the closest
    // rate; the largest when none holds it.
    ASSERT_EQ(info.GetBestMatchedCapability("cam", Request(600, 400, 25), capability), 0);
    // 320x240 is too small for 600x400. Both 640x480 entries hold it, and 25 is 5 away from 30 but
    // 10 away from 15, so 30 is taken.
    EXPECT_EQ(capability.width, 640U);
    EXPECT_EQ(capability.maxFPS, 30U);
    ASSERT_EQ(info.GetBestMatchedCapability("cam", Request(300, 200, 30), capability), 0);
    EXPECT_EQ(capability.width, 320U);
    ASSERT_EQ(info.GetBestMatchedCapability("cam", Request(1920, 1080, 14), capability), 0);
    EXPECT_EQ(capability.width, 640U);
    // No entry holds 1920x1080, so the largest size is used, and of its two rates 15 is closer to
    // 14.
    EXPECT_EQ(capability.maxFPS, 15U);
    EXPECT_EQ(info.GetBestMatchedCapability(nullptr, Request(1, 1, 1), capability), -1);
    int32_t rotation = 7;
    EXPECT_EQ(info.GetOrientation("cam", rotation), -1);
    // The output is set to 0 although the call fails, so a caller cannot rely on keeping its old
    // value.
    EXPECT_EQ(rotation, 0);
}

// The pattern camera paced by its own thread at 15 fps through Create and
// the capture core: I420 frames of the preset's size whose frame numbers
// count up.
TEST(CameraPatternEndToEnd, PatternCameraDeliversCountingFrames)
{
    // This test has no fixture, so it does the process-wide setup and its reversal itself. The
    // backend is declared before the module is created and outlives it.
    ScriptedCameraBackend backend(true);
    backend.SetCameras(PatternCameraList());
    VideoCaptureIOSDeviceInfoObjC::ResetProcessListForTest();
    SetCameraBackendForTest(&backend);
    MetalDevice::Instance().SetOptimalFlowEnable(0);
    Recorder recorder;
    VideoCaptureModule *module = Create(9, "pattern-front", nullptr, &recorder);
    ASSERT_NE(module, nullptr);
    module->RegisterCaptureDataCallback(&recorder);
    ASSERT_EQ(module->StartCapture(Request(640, 480, 15)), 0);
    ASSERT_EQ(module->SetCaptureSessionPreset(Request(640, 480, 15)), 0);
    // Waits in real time, at most 200 * 50 ms = 10 s, and ends early once eight frames have
    // arrived.
    for (int i = 0; i < 200 && recorder.FrameCount() < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(module->StopCapture(), 0);
    // After the stop and the drain the session has no pending work, so the list can be examined as
    // a finished sequence.
    ASSERT_TRUE(Drain());
    std::vector<uint32_t> numbers;
    {
        std::lock_guard<std::mutex> guard(recorder.mutex);
        ASSERT_GE(recorder.frames.size(), 8U);
        for (const Delivered &frame : recorder.frames) {
            if (frame.width != 640) {
                continue;  // pictures before the preset reached the camera
            }
            ASSERT_EQ(frame.height, 480U);
            ASSERT_EQ(frame.bytes.size(), 640U * 480U * 3U / 2U);
            uint32_t number = 0;
            ASSERT_EQ(ReadFrameNumber(frame.bytes.data(), 640, 640, 480, &number), 0);
            numbers.push_back(number);
        }
    }
    // Fewer than the eight frames above, since pictures of another size have been skipped.
    ASSERT_GE(numbers.size(), 4U);
    for (size_t i = 1; i < numbers.size(); ++i) {
        // Increasing but not necessarily by one: the warm-up drops frames, which leaves gaps in
        // the numbers.
        EXPECT_GT(numbers[i], numbers[i - 1]);
    }
    Destroy(module);
    // The queue has to be idle before the backend is unregistered, because it is a local object
    // that ends with this test.
    ASSERT_TRUE(Drain());
    SetCameraBackendForTest(nullptr);
    MetalDevice::Instance().SetOptimalFlowEnable(1);
}

}  // namespace
}  // namespace videocapturemodule
}  // namespace vme_engine
