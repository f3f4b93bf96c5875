// The capturer's control surface against a recording capture module:
// rotation codes, capture parameters, start and stop, processing switches,
// the observer, reconfiguration by the frame callbacks, creation by device
// name and the padded device image.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fake_capture_module.h"
#include "video_engine/capture_frame_sink.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/trace_capture.h"

namespace vme_engine {
namespace {

using vme_test::CaptureFrameSink;
using vme_test::FakeCaptureModule;

// Value-initialising leaves every field not set here at zero, rawType included, which is why the
// expected module calls further down end in "raw 0 codec 23". A frameRate of 0 is how the tests
// build incomplete parameters.
CaptureCapability Params(uint32_t width, uint32_t height, uint32_t frameRate)
{
    CaptureCapability params{};
    params.width = width;
    params.height = height;
    params.maxFPS = frameRate;
    params.codecType = 23;
    return params;
}

// The vectors carry no lock and the test reads them straight after the module reports, without
// waiting. The class therefore only fits reports made on the test's own thread.
class RecordingObserver : public ViECaptureObserver {
public:
    void CapturedFrameRate(int32_t captureId, uint8_t frameRate) override { rates.push_back({captureId, frameRate}); }
    void NoPictureAlarm(int32_t, bool alarm) override { alarms.push_back(alarm); }
    std::vector<std::pair<int32_t, uint8_t>> rates;
    std::vector<bool> alarms;
};

// Every test works on one capturer wired to one recording module. Tests set the module's results,
// call the capturer, then compare the module's list of calls, so a stray or missing device call
// shows up as well as a wrong return value. The members are destroyed in reverse order of
// declaration, so the module and the process thread outlive the capturer that uses them.
class CapturerControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        processThread_.reset(CreateProcessThread());
        // The module is a member of the fixture, so the capturer must not destroy it. MakeModule
        // sets -1 instead for a heap module that it hands over.
        module_.releaseResult = 0;
        capturer_.reset(ViECapturer::CreateViECapture(0x1001, 1, &module_, *processThread_));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use capturer_
        // without a null check.
        ASSERT_NE(capturer_, nullptr);
        // Drops whatever was recorded during creation, because several tests compare the whole
        // call list.
        module_.ClearCalls();
    }
    void TearDown() override
    {
        // The capturer goes first, while its module and process thread still exist.
        capturer_.reset();
        // Both factories are set through free functions and would otherwise carry over from one
        // test into the next.
        SetCaptureModuleFactory(nullptr);
        SetCapturerProcessingFactoryForTest(nullptr);
    }

    vme_test::TraceCapture trace_{4};
    std::unique_ptr<ProcessThread> processThread_;
    FakeCaptureModule module_;
    std::unique_ptr<ViECapturer> capturer_;
};

TEST_F(CapturerControlTest, RotationDegreesBecomeCodes)
{
    // The quarter turns map to steps of 5: 90 gives 5, 180 gives 10 and 270 gives 15. Other angles
    // are not normalised, so -90 is not treated as 270. It falls back to 0, as 45 and 360 do.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {45, 0}, {90, 5}, {180, 10}, {270, 15}, {-90, 0}, {360, 0}};
    for (const auto &[degrees, code] : cases) {
        // Without this the list would still hold the previous angle's call and the exact
        // comparison would fail.
        module_.ClearCalls();
        EXPECT_EQ(capturer_->SetRotateCapturedFrames(degrees), 0);
        EXPECT_EQ(capturer_->Rotation(), code) << degrees;
        // The device receives the code and not the degrees, and the fallback 0 is passed on too,
        // which turns an earlier rotation off.
        EXPECT_EQ(module_.Calls(), (std::vector<std::string>{"SetCaptureOrientation " + std::to_string(code)}));
    }
}

TEST_F(CapturerControlTest, CaptureParamsReconfigureTheDeviceOnlyOnASizeChangeAfterStart)
{
    struct Step {
        bool start;
        CaptureCapability params;
        const char *call;
    };
    // The first step runs before the start and the second changes only the rate from 15 to 30, so
    // both use the preset call. The third goes from 640x480 to 320x240 on a started device and
    // uses the dynamic call. The fourth has rate 0, which counts as incomplete, so the requested
    // 160x120 is replaced as well.
    const Step steps[] = {
        {false, Params(640, 480, 15), "SetCaptureSessionPreset 640x480@15 raw 99 codec 23"},
        {true, Params(640, 480, 30), "SetCaptureSessionPreset 640x480@30 raw 99 codec 23"},
        {true, Params(320, 240, 30), "DynamicSetCaptureParams 320x240@30 raw 0 codec 23"},
        // Incomplete, no frame callback: the defaults.
        {true, Params(160, 120, 0), "DynamicSetCaptureParams 352x288@30 raw 0 codec 23"},
    };
    for (const Step &step : steps) {
        // From the third step on the device is already running, and a repeated start returns 0.
        if (step.start) {
            ASSERT_EQ(capturer_->StartCapture(), 0);
        }
        // Must follow the start, so that only the calls made by SetCaptureParam are compared.
        module_.ClearCalls();
        EXPECT_EQ(capturer_->SetCaptureParam(step.params), 0);
        EXPECT_EQ(module_.Calls(), (std::vector<std::string>{step.call}));
        CaptureCapability stored{};
        // The capturer stores what was asked for, not what it sent. After the last step it reports
        // width 160 and rate 0, although the device was given 352x288@30.
        capturer_->GetCaptureParams(stored);
        EXPECT_EQ(stored.width, step.params.width);
        EXPECT_EQ(stored.maxFPS, step.params.maxFPS);
    }
    // With a frame callback that prefers a size, incomplete parameters take it.
    CaptureFrameSink sink;
    // With these values the incomplete 176x144@0 below becomes 640x360@24 instead of the
    // 352x288@30 default.
    sink.preferWidth = 640;
    sink.preferHeight = 360;
    sink.preferFrameRate = 24;
    ASSERT_EQ(capturer_->RegisterFrameCallback(1, &sink), 0);
    module_.ClearCalls();
    EXPECT_EQ(capturer_->SetCaptureParam(Params(176, 144, 0)), 0);
    EXPECT_EQ(module_.Calls(), (std::vector<std::string>{"DynamicSetCaptureParams 640x360@24 raw 0 codec 23"}));
    // The sink is a local and the capturer lives until TearDown, so the callback has to be removed
    // before the sink goes out of scope.
    capturer_->DeregisterFrameCallback(&sink);
}

TEST_F(CapturerControlTest, StartStopAndRestartFollowTheModule)
{
    ASSERT_EQ(capturer_->SetCaptureParam(Params(640, 480, 15)), 0);
    // Any non-zero result would do: it must come back unchanged and leave the capturer not
    // started, so that the next call can try again.
    module_.startResult = 7;
    EXPECT_EQ(capturer_->StartCapture(), 7);
    EXPECT_FALSE(capturer_->Started());
    module_.startResult = 0;
    EXPECT_EQ(capturer_->StartCapture(), 0);
    EXPECT_TRUE(module_.Called("StartCapture 640x480@15 raw 0 codec 23"));
    EXPECT_TRUE(capturer_->Started());
    module_.ClearCalls();
    EXPECT_EQ(capturer_->StartCapture(), 0);
    // Starting a running capturer succeeds without touching the module.
    EXPECT_TRUE(module_.Calls().empty());

    module_.stopResult = 3;
    EXPECT_EQ(capturer_->StopProc(), 3);
    module_.stopResult = 0;
    EXPECT_EQ(capturer_->StopProc(), 0);
    // Stopping again is not an error: it returns 0 and leaves only a trace line.
    EXPECT_EQ(capturer_->StopProc(), 0);
    EXPECT_TRUE(trace_.WaitForText("capture already stopped"));

    // The restart callback (registered by modules made for a device name).
    capturer_->OnRestartCamera();
    // The capturer was stopped just before, so Started() can only be true again through the
    // restart.
    EXPECT_TRUE(module_.Called("RestartCapture"));
    EXPECT_TRUE(capturer_->Started());
}

TEST_F(CapturerControlTest, ProcessingSwitchesShareOneModule)
{
    EXPECT_FALSE(capturer_->HasProcessingModule());
    EXPECT_EQ(capturer_->EnableDeflickering(true), 0);
    // Repeating a deflickering request succeeds, whereas repeating a denoising request gives -1.
    // The same difference holds for switching off, as the last two calls of this block show.
    EXPECT_EQ(capturer_->EnableDeflickering(true), 0);
    EXPECT_TRUE(capturer_->HasProcessingModule());
    EXPECT_EQ(capturer_->EnableDenoising(true), 0);
    EXPECT_EQ(capturer_->EnableDenoising(true), -1);
    EXPECT_TRUE(trace_.WaitForText("denoising already enabled"));
    EXPECT_EQ(capturer_->EnableDeflickering(false), 0);
    // Denoising is still on and needs the module. It is dropped only when the last switch goes
    // off.
    EXPECT_TRUE(capturer_->HasProcessingModule());
    EXPECT_EQ(capturer_->EnableDenoising(false), 0);
    EXPECT_FALSE(capturer_->HasProcessingModule());
    EXPECT_EQ(capturer_->EnableDenoising(false), -1);
    EXPECT_EQ(capturer_->EnableDeflickering(false), 0);

    // No module can be made: the switches fail, the parameters give -2.
    SetCapturerProcessingFactoryForTest([](int32_t) -> VideoProcessingModule * { return nullptr; });
    // The module was dropped above, so both switches have to ask the factory, which now returns
    // null.
    EXPECT_EQ(capturer_->EnableDeflickering(true), -1);
    EXPECT_EQ(capturer_->EnableDenoising(true), -1);
    CaptureProcessParams params{};
    params.faceBeauty = 1;
    EXPECT_EQ(capturer_->SetProcessParams(params), -2);
    // The setting reached the capture module even though the call returned -2, so that result does
    // not mean that nothing was applied.
    EXPECT_TRUE(module_.Called("SetPreProcess 1"));
    // Null brings back the default way of making the module, and the same parameters then succeed.
    SetCapturerProcessingFactoryForTest(nullptr);
    EXPECT_EQ(capturer_->SetProcessParams(params), 0);
    EXPECT_TRUE(capturer_->HasProcessingModule());
}

TEST_F(CapturerControlTest, ObserverGetsReportsOnlyWhileRegistered)
{
    RecordingObserver observer;
    EXPECT_EQ(capturer_->DeRegisterObserver(), -1);
    EXPECT_EQ(capturer_->RegisterObserver(&observer), 0);
    // There is room for one observer, and a second registration fails even with the same pointer.
    EXPECT_EQ(capturer_->RegisterObserver(&observer), -1);
    EXPECT_TRUE(capturer_->HasObserver());
    // Registering also switches the rate reports on in the module.
    EXPECT_TRUE(module_.Called("EnableFrameRateCallback 1"));
    // 300 does not fit the observer's uint8_t and arrives as 300 - 256 = 44.
    module_.ReportFrameRate(300);
    module_.ReportNoPicture(1);
    EXPECT_EQ(capturer_->DeRegisterObserver(), 0);
    // Sent after deregistration, so the list of rates must stay at one entry.
    module_.ReportFrameRate(25);
    ASSERT_EQ(observer.rates.size(), 1u);
    EXPECT_EQ(observer.rates[0].first, 0x1001);
    EXPECT_EQ(observer.rates[0].second, static_cast<uint8_t>(300));
    EXPECT_EQ(observer.alarms, std::vector<bool>{true});

    // A push source has no module: both succeed.
    std::unique_ptr<ViECapturer> push(
        ViECapturer::CreateViECapture(0x1002, 1, nullptr, 0, *processThread_, nullptr, 0, nullptr));
    EXPECT_EQ(push->RegisterObserver(&observer), 0);
    EXPECT_EQ(push->DeRegisterObserver(), 0);
}

TEST_F(CapturerControlTest, FrameCallbackChangesRestartAStartedDeviceWithIncompleteParams)
{
    // Started without SetCaptureParam, so the stored parameters are 0x0@0 and count as incomplete.
    ASSERT_EQ(capturer_->StartCapture(), 0);
    CaptureFrameSink sink;
    sink.preferWidth = 640;
    sink.preferHeight = 480;
    sink.preferFrameRate = 15;
    module_.ClearCalls();
    // Not allowed yet: nothing happens.
    ASSERT_EQ(capturer_->RegisterFrameCallback(1, &sink), 0);
    EXPECT_TRUE(module_.Calls().empty());
    ASSERT_EQ(capturer_->DeregisterFrameCallback(&sink), 0);

    // Allows callback changes to reconfigure the device. Without it the same registration above
    // made no module call.
    capturer_->SetCapDevCfgStatus(true);
    ASSERT_EQ(capturer_->RegisterFrameCallback(1, &sink), 0);
    // A restart is a stop followed by a start with the stored parameters, which are still 0x0@0.
    // The sink's preference does not show in this call.
    EXPECT_EQ(module_.Calls(), (std::vector<std::string>{"StopCapture", "StartCapture 0x0@0 raw 0 codec 23"}));
    ASSERT_EQ(capturer_->DeregisterFrameCallback(&sink), 0);

    // Complete parameters are never overridden by the callbacks.
    ASSERT_EQ(capturer_->SetCaptureParam(Params(320, 240, 15)), 0);
    // Clears the calls left by the deregistration and by SetCaptureParam, so that an empty list
    // means the registration did nothing.
    module_.ClearCalls();
    ASSERT_EQ(capturer_->RegisterFrameCallback(1, &sink), 0);
    EXPECT_TRUE(module_.Calls().empty());
    EXPECT_EQ(capturer_->DeregisterFrameCallback(nullptr), -1);
    // A null argument answers true here, while the sink is registered, so it is not treated as an
    // unknown callback.
    EXPECT_TRUE(capturer_->IsFrameCallbackRegistered(nullptr));
    ASSERT_EQ(capturer_->DeregisterFrameCallback(&sink), 0);
}

TEST_F(CapturerControlTest, StatisticsCombineTheCapturerAndTheModule)
{
    ChrCapStatistics statistics{};
    // No frame was delivered in this test, so the values below are not a count of frames that
    // passed.
    EXPECT_EQ(capturer_->GetChrCapStatistics(statistics), 0);
    EXPECT_EQ(statistics.outCapFrames, 7u);
    EXPECT_EQ(statistics.capOvertimeCount, 2u);
    EXPECT_EQ(statistics.capValue3, 5u);
    std::unique_ptr<ViECapturer> push(
        ViECapturer::CreateViECapture(0x1002, 1, nullptr, 0, *processThread_, nullptr, 0, nullptr));
    EXPECT_EQ(push->GetChrCapStatistics(statistics), -1);
    // Without a module the name is null rather than empty, so callers have to check it before
    // using it as a string.
    EXPECT_EQ(push->CurrentDeviceName(), nullptr);
    EXPECT_STREQ(capturer_->CurrentDeviceName(), "fake camera");
    CaptureCapability current{};
    // Fails until the fake's current configuration is filled in below, then succeeds and returns
    // it.
    EXPECT_EQ(capturer_->CurrentDeviceCfgCap(current), -1);
    module_.current.width = 640;
    module_.current.height = 480;
    module_.current.rawType = 0;
    EXPECT_EQ(capturer_->CurrentDeviceCfgCap(current), 0);
    EXPECT_EQ(current.width, 640u);
}

// The module made last. It is not owned here and may only be used while the capturer that received
// it is alive.
FakeCaptureModule *g_made = nullptr;
std::string g_name;

VideoCaptureModule *MakeModule(int32_t, const char *name, int32_t *, int32_t, CapFailNotify *)
{
    g_name = name;
    // Only a name starting with 'h' gets 2. "h264cam" does, while "cam0" and both STB names get 1.
    g_made = new FakeCaptureModule(name[0] == 'h' ? 2 : 1);
    g_made->releaseResult = -1;  // the capturer destroys it
    return g_made;
}

TEST_F(CapturerControlTest, DeviceNamesChooseTheModuleAndItsFrameType)
{
    // No factory is set yet, so no module can be made and creation returns null instead of a
    // capturer without a module.
    std::unique_ptr<ViECapturer> none(
        ViECapturer::CreateViECapture(0x1003, 1, "cam", 0, *processThread_, nullptr, 0, nullptr));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(trace_.WaitForText("_captureModule is NULL!"));

    SetCaptureModuleFactory(&MakeModule);
    struct Case {
        const char *name;
        int32_t frameType;
        std::vector<std::string> registrations;
    };
    // Both STB names get a module built with 1, just like "cam0", yet end up with frame types 23
    // and 2, so for them the name decides. Type 0 registers no frame callback, and type 23
    // registers no data callback.
    const Case cases[] = {
        {"cam0", 0, {"RegisterCaptureDataCallback", "RegisterRestartCaptureCallback"}},
        {"h264cam",
         2,
         {"RegisterCaptureFrameCallback 2", "RegisterCaptureDataCallback", "RegisterRestartCaptureCallback"}},
        {"STB_V4L2_YUV_0", 23, {"RegisterCaptureFrameCallback 23", "RegisterRestartCaptureCallback"}},
        {"STB_V4L2_H264_YUV_0",
         2,
         {"RegisterCaptureFrameCallback 2", "RegisterCaptureDataCallback", "RegisterRestartCaptureCallback"}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<ViECapturer> capturer(
            ViECapturer::CreateViECapture(0x1003, 1, c.name, 0, *processThread_, nullptr, 0, nullptr));
        ASSERT_NE(capturer, nullptr) << c.name;
        EXPECT_EQ(capturer->FrameTypeOfModule(), c.frameType) << c.name;
        std::vector<std::string> calls = g_made->Calls();
        // Keeps only the leading calls, since later ones such as SetDeviceName are checked
        // separately. If fewer calls were recorded, resize pads with empty strings and the
        // comparison fails cleanly.
        calls.resize(c.registrations.size());
        EXPECT_EQ(calls, c.registrations) << c.name;
        EXPECT_TRUE(g_made->Called(std::string("SetDeviceName ") + c.name));
        ASSERT_EQ(capturer->StartCapture(), 0);
        ASSERT_EQ(capturer->StopProc(), 0);
        EXPECT_FALSE(capturer->Started());
        // Runs the restart callback that the capturer registered. Capture was stopped first, so
        // the started state must come from it.
        g_made->AskRestart();
        EXPECT_TRUE(capturer->Started()) << c.name;
        if (c.frameType != 0) {
            EXPECT_TRUE(g_made->Called("StopCaptureFrameType " + std::to_string(c.frameType)));
        }
    }
    std::unique_ptr<ViECapturer> screen(ViECapturer::CreateViECapture(0x1004, 1, *processThread_));
    ASSERT_NE(screen, nullptr);
    // No name was passed in, so the capturer chose this one itself and gave it to the factory.
    EXPECT_EQ(g_name, "screen_capture");
}

// The picture of a device image: luma rows of a ramp, U and V planes of
// their own values, for checking where each plane lands.
VideoFrame *MakeImage(uint32_t width, uint32_t height)
{
    // Chroma sizes round up for odd pictures. 361x271 gives planes of 181x136, so the total is
    // 97831 + 2 x 24616 = 147063 bytes, more than width x height x 3/2.
    const uint32_t cw = (width + 1) / 2;
    const uint32_t ch = (height + 1) / 2;
    const uint32_t bytes = width * height + 2 * cw * ch;
    // The caller owns the frame.
    auto *frame = new VideoFrame();
    EXPECT_EQ(frame->VerifyAndAllocate(bytes), 0);
    uint8_t *p = frame->Buffer();
    for (uint32_t i = 0; i < width * height; ++i) {
        // The ramp runs from 16 to 215 and never reaches 0, so picture bytes cannot be mistaken
        // for luma padding, and a shift by one column shows.
        p[i] = static_cast<uint8_t>(16 + i % 200);
    }
    // 60 and 200 differ from each other and from the 128 used as padding, so swapped or misplaced
    // planes are noticed.
    memset(p + width * height, 60, cw * ch);
    memset(p + width * height + cw * ch, 200, cw * ch);
    frame->SetLength(bytes);
    frame->SetWidth(width);
    frame->SetHeight(height);
    return frame;
}

TEST_F(CapturerControlTest, DeviceImagesArePaddedToAMultipleOf16)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t paddedWidth;
        uint32_t paddedHeight;
    };
    // Only the width goes up to a multiple of 16, while the height is merely made even: 361x271
    // becomes 368x272 and 17x3 becomes 32x4.
    const Case cases[] = {{360, 270, 368, 270}, {368, 270, 368, 270}, {361, 271, 368, 272}, {17, 3, 32, 4}};
    for (const Case &c : cases) {
        std::unique_ptr<VideoFrame> image(MakeImage(c.width, c.height));
        ASSERT_EQ(capturer_->SetCaptureDeviceImage(*image), 0);
        ASSERT_EQ(module_.deviceImageWidth, c.paddedWidth);
        ASSERT_EQ(module_.deviceImageHeight, c.paddedHeight);
        const std::vector<uint8_t> &out = module_.deviceImage;
        // A width that already fits is passed on byte for byte.
        if (c.width == c.paddedWidth) {
            EXPECT_EQ(out, std::vector<uint8_t>(image->Buffer(), image->Buffer() + image->Length()));
            continue;
        }
        // Fatal on purpose, because the loops below index the vector by the padded size.
        ASSERT_EQ(out.size(), c.paddedWidth * c.paddedHeight * 3 / 2);
        // The picture is centred and an odd remainder goes to the right: for 361 in 368 there are
        // 3 columns on the left and 4 on the right.
        const uint32_t left = (c.paddedWidth - c.width) / 2;
        for (uint32_t row = 0; row < c.paddedHeight; ++row) {
            for (uint32_t col = 0; col < c.paddedWidth; ++col) {
                const uint8_t got = out[row * c.paddedWidth + col];
                // Rows are added only at the bottom, columns on both sides.
                const bool inside = row < c.height && col >= left && col < left + c.width;
                const uint8_t want = inside ? image->Buffer()[row * c.width + col - left] : 0;
                ASSERT_EQ(got, want) << c.width << "x" << c.height << " luma " << row << "," << col;
            }
        }
        const uint32_t cw = (c.width + 1) / 2;
        const uint32_t ch = (c.height + 1) / 2;
        const uint32_t pcw = c.paddedWidth / 2;
        const uint32_t pch = c.paddedHeight / 2;
        // A quarter of the total padding, rounded down: 360 in 368 gives 2, and 361 in 368 gives 7
        // / 4 = 1.
        const uint32_t chromaLeft = (c.paddedWidth - c.width) / 4;
        for (int plane = 0; plane < 2; ++plane) {
            const uint8_t *p = out.data() + c.paddedWidth * c.paddedHeight + plane * pcw * pch;
            for (uint32_t row = 0; row < pch; ++row) {
                for (uint32_t col = 0; col < pcw; ++col) {
                    const bool inside = row < ch && col >= chromaLeft && col < chromaLeft + cw;
                    // 128 is neutral chroma, so together with luma 0 the border is black.
                    const uint8_t want = inside ? (plane == 0 ? 60 : 200) : 128;
                    ASSERT_EQ(p[row * pcw + col], want) << c.width << " plane " << plane << " " << row << "," << col;
                }
            }
        }
    }
    // A picture shorter than its size says is refused.
    std::unique_ptr<VideoFrame> image(MakeImage(360, 270));
    // Only the stated length shrinks. A 360x270 picture needs 145800 bytes.
    image->SetLength(100);
    EXPECT_EQ(capturer_->SetCaptureDeviceImage(*image), -1);
}

TEST_F(CapturerControlTest, ExternalCaptureInterfaceRefusesWithoutAModule)
{
    uint8_t data[16] = {};
    EXPECT_EQ(capturer_->IncomingFrame(data, sizeof(data), 4, 4, 0, 0), -1);
    EXPECT_TRUE(trace_.WaitForText("_externalCaptureModule is NULL"));
    // Starts at 5 so that the 0 checked below must have been written by the call.
    int32_t value = 5;
    EXPECT_EQ(capturer_->GetExternalValue(&value), 0);
    EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace vme_engine
