/*
 * Drives the capture module with synthetic pictures under a manually advanced clock and checks
 * what reaches its callbacks. CaptureFixture registers one recorder for four callback interfaces,
 * so a pushed picture or a Process call ends up as list entries and counters that the test then
 * reads. Time is an input like the pictures: frame dropping, restarts and the device image all
 * follow the clock, so tests advance it before they push or process. Several tests call WarmUp
 * first, because the decimator drops the second and third picture it sees. The last two tests need
 * no fixture and check frame copying, the raw type table and the factory.
 */
#include "video_engine/capture/video_capture_impl.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/rotate.h>

#include "tick_clock_fixture.h"
#include "video_engine/common/video_types.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/process/video_decimator.h"

namespace vme_engine {
namespace {

using vme_test::ManualTickClock;

// Filled by brace initialisation in OnIncomingCapturedFrame, so the order of the fields is part of
// the contract: swapping width and height here would compile and silently exchange the values.
struct DeliveredFrame {
    uint32_t width;
    uint32_t height;
    int32_t codecType;
    int64_t timeMs;
    std::vector<uint8_t> bytes;
};

// Records everything the module hands to the capturer.
class RecordingCapturer : public VideoCaptureDataCallback,
                          public VideoCaptureFeedBack,
                          public RestartCaptureCallback,
                          public CapFailNotify {
public:
    void OnIncomingCapturedFrame(int32_t, VideoFrame &frame, int32_t codecType) override
    {
        // The bytes are copied out, Length() of them, because the frame is only lent for the call;
        // the tests compare pictures long after later pushes have gone through the module.
        frames.push_back({frame.Width(), frame.Height(), codecType, frame.RenderTimeMs(),
                          std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
    }
    void OnIncomingCapturedTextureFrame(int32_t, VideoCaptureTextureRecord *record) override
    {
        textures.push_back(*record);
    }
    void OnIncomingCapturedPixelBufferFrame(PixelBufferFrame *frame) override
    {
        // Only the rotation is kept. The pixel buffer itself belongs to the test, and its address
        // is not needed for the checks.
        pixelRotations.push_back(frame->rotation);
    }
    void OnIncomingCapturedCodedFrame(int32_t, VideoCaptureCodedFrame *frame) override
    {
        // As with raw pictures, the payload is copied so that it can be compared after the
        // callback has returned.
        coded.push_back(std::vector<uint8_t>(frame->data, frame->data + frame->length));
        codedMarkers.push_back(frame->keyFrameMarker);
        codedWidths.push_back(frame->width);
    }
    // The return value and the output value are deliberately different (5 and 42), so a test can
    // tell that the module passes both through and does not mix them up.
    int32_t GetConsumerMaxValue(int32_t *value) override
    {
        *value = 42;
        return 5;
    }
    void OnCaptureFrameRate(int32_t, uint32_t frameRate) override
    {
        frameRates.push_back(frameRate);
    }
    void OnNoPictureAlarm(int32_t, int32_t alarm) override
    {
        alarms.push_back(alarm);
    }
    void OnRestartCamera() override
    {
        ++restarts;
    }
    void OnSwitchCameraMode() override
    {
        ++switches;
    }
    // This and the six handlers below append a word and a comma to one string. A single comparison
    // then shows which handlers ran, how often and in what order, and a notification routed to the
    // wrong handler changes the text.
    void NotifyDeviceNoPermission(int32_t) override
    {
        failures += "permission,";
    }
    void NotifyDeviceBusy(int32_t) override
    {
        failures += "busy,";
    }
    void NotifyAppInBackGround(int32_t) override
    {
        failures += "background,";
    }
    void NotifyOpenCameraFailed(int32_t) override
    {
        failures += "open,";
    }
    void NotifyMultipleForegroundApp(int32_t) override
    {
        failures += "foreground,";
    }
    void NotifyCaptureDeviceDisconnected(int32_t) override
    {
        failures += "disconnected,";
    }
    void NotifyCaptureFailedUnknowError(int32_t) override
    {
        failures += "unknown,";
    }

    std::vector<DeliveredFrame> frames;
    std::vector<VideoCaptureTextureRecord> textures;
    std::vector<int32_t> pixelRotations;
    std::vector<std::vector<uint8_t>> coded;
    std::vector<int32_t> codedMarkers;
    std::vector<uint32_t> codedWidths;
    std::vector<uint32_t> frameRates;
    std::vector<int32_t> alarms;
    int restarts = 0;
    int switches = 0;
    std::string failures;
};

// Describes a raw picture: the codec type is set to unknown explicitly, and tests for coded
// pictures overwrite it afterwards with a number of their own.
VideoCaptureCapability Info(int32_t rawType, uint32_t width, uint32_t height)
{
    VideoCaptureCapability info;
    info.width = width;
    info.height = height;
    info.rawType = rawType;
    info.codecType = kVideoCodecUnknown;
    return info;
}

// Makes repeatable test bytes in which neighbouring rows differ. The i / 64 term breaks the period
// of 256 that i * 13 has alone: with seed 0, byte 0 is 0 and byte 256 is (3328 + 4) & 0xFF = 4. A
// copy from the wrong row or offset therefore shows up in a comparison. Different seeds give
// different contents at the same size.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 13 + i / 64 + seed) & 0xFF);
    }
    return bytes;
}

class CaptureFixture : public testing::Test {
protected:
    CaptureFixture()
    {
        // The same recorder serves all four registrations. The callbacks for coded frames are
        // registered separately, by codec type, in the test that needs them.
        capture.RegisterCaptureDataCallback(&recorder);
        capture.RegisterCaptureCallback(&recorder);
        capture.RegisterRestartCaptureCallback(&recorder);
        capture.RegisterCaptureFailCallback(&recorder);
    }

    // The decimator's warm-up keeps the first frame and drops the next two.
    void WarmUp()
    {
        const std::vector<uint8_t> frame = Pattern(CalcBufferSize(kI420, 16, 16));
        for (int i = 0; i < 3; ++i) {
            // The clock has to move before each push: a picture that arrives in the same
            // millisecond as the last one, without a capture time, is dropped before it can count
            // for the warm-up.
            clock.AdvanceMs(100);
            ASSERT_EQ(capture.IncomingFrame(frame.data(), static_cast<uint32_t>(frame.size()),
                                            Info(kVideoRawI420, 16, 16), 0, 0),
                      0);
        }
        // One of three pictures came through although all three pushes returned 0, so a dropped
        // picture is not an error to the caller. The list is cleared so that tests can count from
        // zero. An ASSERT that fails in this helper returns from the helper, not from the test
        // that called it.
        ASSERT_EQ(recorder.frames.size(), 1U);
        recorder.frames.clear();
    }

    // Passes 0 for the line doubling argument, which LineDoublingCopiesEvenRowsDown sets itself. A
    // capture time of 0 means that none is given, and the module then stamps the picture from the
    // clock.
    int32_t Push(const std::vector<uint8_t> &data, const VideoCaptureCapability &info, int64_t captureTimeMs = 0)
    {
        return capture.IncomingFrame(data.data(), static_cast<uint32_t>(data.size()), info, 0, captureTimeMs);
    }

    // The order of these members matters. The clock is constructed before the module that runs on
    // it, and since destruction goes in reverse, the module is gone before the recorder to which
    // it holds pointers.
    ManualTickClock clock;
    RecordingCapturer recorder;
    VideoCaptureImpl capture{7};
};

TEST_F(CaptureFixture, FramesInTheSameMillisecondAndWrongLengths)
{
    WarmUp();
    const std::vector<uint8_t> frame = Pattern(CalcBufferSize(kI420, 32, 16));
    clock.AdvanceMs(100);
    ASSERT_EQ(Push(frame, Info(kVideoRawI420, 32, 16)), 0);
    ASSERT_EQ(recorder.frames.size(), 1U);
    // Without a capture time the delivered time is the clock's current millisecond.
    EXPECT_EQ(recorder.frames[0].timeMs, clock.Ms());
    EXPECT_EQ(recorder.frames[0].codecType, kVideoCodecUnknown);
    EXPECT_EQ(recorder.frames[0].bytes, frame);
    // Same millisecond, no capture time: dropped silently.
    EXPECT_EQ(Push(frame, Info(kVideoRawI420, 32, 16)), 0);
    EXPECT_EQ(recorder.frames.size(), 1U);
    // A capture time given by the driver is used as it is.
    EXPECT_EQ(Push(frame, Info(kVideoRawI420, 32, 16), 12345), 0);
    ASSERT_EQ(recorder.frames.size(), 2U);
    EXPECT_EQ(recorder.frames[1].timeMs, 12345);

    clock.AdvanceMs(100);
    // One byte short of a 32x16 I420 picture. The wrong length is refused with -1, unlike the
    // silent drop above, and nothing is delivered.
    std::vector<uint8_t> shorter(frame.begin(), frame.end() - 1);
    EXPECT_EQ(Push(shorter, Info(kVideoRawI420, 32, 16)), -1);
    EXPECT_EQ(capture.IncomingFrame(nullptr, 10, Info(kVideoRawI420, 32, 16), 0, 0), -1);
    EXPECT_EQ(recorder.frames.size(), 2U);

    CaptureStatistics statistics{};
    ASSERT_EQ(capture.GetChrCapStatistics(&statistics), 0);
    // Three warm-up pictures, the delivered one, the one dropped in the same millisecond, the one
    // with a capture time and the short one make 7. Dropped pictures and pictures of a wrong
    // length are thus counted as incoming.
    EXPECT_EQ(statistics.incomingFrames, 7U);  // the null frame is not counted
    EXPECT_EQ(capture.GetChrCapStatistics(nullptr), -1);
    EXPECT_EQ(capture.SetChrCapStatistics(nullptr), -1);
}

// Ties a rotation code of the module to the angle and to the libyuv mode that must give the same
// picture.
struct RotationCase {
    int32_t code;
    int32_t degrees;
    libyuv::RotationMode mode;
};

// The codes do not grow with the angle: 0 means 180 degrees and 10 means none. The quarter turn
// back is -90 here, which is 270 for libyuv and in the rotation that pixel buffer frames report.
const RotationCase kRotations[] = {
    {10, 0, libyuv::kRotate0}, {15, 90, libyuv::kRotate90}, {0, 180, libyuv::kRotate180}, {5, -90, libyuv::kRotate270}};

TEST_F(CaptureFixture, RawFormatsAtEachRotationMatchLibyuv)
{
    WarmUp();
    constexpr int kW = 64;
    constexpr int kH = 48;
    // 64x48 gives 3072 luma bytes and 1536 chroma bytes. The same 4608 bytes serve as NV12 and as
    // I420; only the reading of the chroma part differs.
    const std::vector<uint8_t> planar = Pattern(kW * kH * 3 / 2, 1);
    const std::vector<uint8_t> packed = Pattern(kW * kH * 2, 2);
    for (const RotationCase &r : kRotations) {
        ASSERT_EQ(capture.SetCaptureRotation(r.code), 0);
        // A quarter turn exchanges the sides, so the output is 48x64 with a luma stride of 48 and
        // chroma strides of 24. The plane offsets stay the same, since the area does: U starts at
        // 3072 and V at 3840.
        const bool swap = r.degrees == 90 || r.degrees == -90;
        const int ow = swap ? kH : kW;
        const int oh = swap ? kW : kH;
        std::vector<uint8_t> expected(kW * kH * 3 / 2);
        uint8_t *y = expected.data();

        // NV12 and I420 are rotated by the conversion.
        libyuv::NV12ToI420Rotate(planar.data(), kW, planar.data() + kW * kH, kW, y, ow, y + kW * kH, ow / 2,
                                 y + kW * kH * 5 / 4, ow / 2, kW, kH, r.mode);
        // Pushes 100 ms apart are slow enough for the decimator to let all of them through, which
        // the total at the end of the test relies on.
        clock.AdvanceMs(100);
        ASSERT_EQ(Push(planar, Info(kVideoRawNV12, kW, kH)), 0);
        ASSERT_FALSE(recorder.frames.empty());
        EXPECT_EQ(recorder.frames.back().width, static_cast<uint32_t>(ow)) << "NV12 " << r.degrees;
        EXPECT_EQ(recorder.frames.back().height, static_cast<uint32_t>(oh)) << "NV12 " << r.degrees;
        EXPECT_EQ(recorder.frames.back().bytes, expected) << "NV12 " << r.degrees;

        // Overwrites the NV12 expectation in the same buffer, which works because the NV12 picture
        // has already been compared.
        libyuv::I420Rotate(planar.data(), kW, planar.data() + kW * kH, kW / 2, planar.data() + kW * kH * 5 / 4, kW / 2,
                           y, ow, y + kW * kH, ow / 2, y + kW * kH * 5 / 4, ow / 2, kW, kH, r.mode);
        clock.AdvanceMs(100);
        ASSERT_EQ(Push(planar, Info(kVideoRawI420, kW, kH)), 0);
        EXPECT_EQ(recorder.frames.back().width, static_cast<uint32_t>(ow)) << "I420 " << r.degrees;
        EXPECT_EQ(recorder.frames.back().bytes, expected) << "I420 " << r.degrees;

        // UYVY is converted but not rotated: luma as libyuv gives it; the
        // engine's conversion takes chroma from the upper row of each pair
        // (libyuv averages the two rows).
        libyuv::UYVYToI420(packed.data(), kW * 2, y, kW, y + kW * kH, kW / 2, y + kW * kH * 5 / 4, kW / 2, kW, kH);
        for (int row = 0; row < kH / 2; ++row) {
            for (int x = 0; x < kW / 2; ++x) {
                // In UYVY four bytes hold two pixels as U, Y, V, Y, hence byte 0 for U and byte 2
                // for V. Rows go in steps of two: for row 1 and x 3 the offset is 2 * 128 + 12 =
                // 268, the fourth group of picture row 2.
                const uint8_t *pair = packed.data() + (2 * row) * kW * 2 + 4 * x;
                y[kW * kH + row * kW / 2 + x] = pair[0];
                y[kW * kH * 5 / 4 + row * kW / 2 + x] = pair[2];
            }
        }
        clock.AdvanceMs(100);
        ASSERT_EQ(Push(packed, Info(kVideoRawUYVY, kW, kH)), 0);
        EXPECT_EQ(recorder.frames.back().width, static_cast<uint32_t>(kW)) << "UYVY " << r.degrees;
        EXPECT_EQ(recorder.frames.back().bytes, expected) << "UYVY " << r.degrees;

        // RGB24 keeps its size whatever the rotation.
        clock.AdvanceMs(100);
        ASSERT_EQ(Push(Pattern(kW * kH * 3), Info(kVideoRawRGB24, kW, kH)), 0);
        EXPECT_EQ(recorder.frames.back().width, static_cast<uint32_t>(kW)) << "RGB24 " << r.degrees;
        EXPECT_EQ(recorder.frames.back().height, static_cast<uint32_t>(kH)) << "RGB24 " << r.degrees;
    }
    // Four formats at four rotations. A picture dropped by the decimator or delivered twice would
    // change this number even if the compared contents were right.
    EXPECT_EQ(recorder.frames.size(), 16U);
}

TEST_F(CaptureFixture, CodedFramesPassThroughOrGoToTheirFrameCallback)
{
    // 333 bytes are far fewer than a raw 320x240 picture needs. With a codec type set, the picture
    // is delivered byte for byte at that length.
    const std::vector<uint8_t> payload = Pattern(333);
    VideoCaptureCapability info = Info(kVideoRawUnknown, 320, 240);
    info.codecType = 7;
    // No warm-up is needed here, since a single picture is pushed through the decimator and the
    // first one is kept.
    clock.AdvanceMs(100);
    ASSERT_EQ(Push(payload, info), 0);
    ASSERT_EQ(recorder.frames.size(), 1U);
    EXPECT_EQ(recorder.frames[0].codecType, 7);
    EXPECT_EQ(recorder.frames[0].width, 320U);
    EXPECT_EQ(recorder.frames[0].bytes, payload);

    RecordingCapturer second;
    ASSERT_EQ(capture.RegisterCaptureFrameCallback(&recorder, 7), 0);
    // The second registration for codec type 7 returns 0 but changes nothing: the recorder goes on
    // receiving the frames and the second capturer stays empty.
    ASSERT_EQ(capture.RegisterCaptureFrameCallback(&second, 7), 0);  // the first one stays
    ASSERT_EQ(capture.IncomingFrameCoded(payload.data(), 333, info, 0), 0);
    ASSERT_EQ(capture.IncomingFrameCoded(payload.data(), 333, info, 1), 0);
    info.codecType = 8;
    // No callback is registered for type 8, so the call succeeds and delivers nothing. That leaves
    // two coded frames from three calls.
    ASSERT_EQ(capture.IncomingFrameCoded(payload.data(), 333, info, 0), 0);
    ASSERT_EQ(recorder.coded.size(), 2U);
    EXPECT_EQ(recorder.coded[0], payload);
    // The last argument of IncomingFrameCoded is turned round on its way: 0 arrives as marker 1,
    // and 1 as marker 0.
    EXPECT_EQ(recorder.codedMarkers, std::vector<int32_t>({1, 0}));
    EXPECT_EQ(recorder.codedWidths[0], 320U);
    EXPECT_TRUE(second.coded.empty());
    ASSERT_EQ(capture.DeRegisterCaptureFrameCallback(7), 0);
    // Removing a callback that is already gone still returns 0, so callers need not keep track of
    // it.
    EXPECT_EQ(capture.DeRegisterCaptureFrameCallback(7), 0);
    info.codecType = 7;
    ASSERT_EQ(capture.IncomingFrameCoded(payload.data(), 333, info, 0), 0);
    EXPECT_EQ(recorder.coded.size(), 2U);

    // Texture frames: one per millisecond.
    clock.AdvanceMs(5);
    ASSERT_EQ(capture.IncomingFrameTexture(0x1234, 1, 2, 3, 4, 5), 0);
    // The clock has not moved since the call above, so this frame is dropped while the call still
    // returns 0.
    ASSERT_EQ(capture.IncomingFrameTexture(0x1234, 1, 2, 3, 4, 5), 0);
    ASSERT_EQ(recorder.textures.size(), 1U);
    EXPECT_EQ(recorder.textures[0].handle, 0x1234U);
    EXPECT_EQ(recorder.textures[0].values[4], 5);
    EXPECT_EQ(recorder.textures[0].timeStampMs, clock.Ms());
    int32_t value = 0;
    EXPECT_EQ(capture.GetConsumerMaxValue(&value), 5);
    EXPECT_EQ(value, 42);
}

TEST_F(CaptureFixture, PixelBufferFramesRestartOnceAndTakeTheRotation)
{
    PixelBufferFrame empty;
    const VideoCaptureCapability info = Info(kVideoRawNV12, 64, 48);
    clock.AdvanceMs(100);
    // A frame without a pixel buffer asks for a camera restart the first time and returns 0. The
    // next one returns -1 and must not ask again, or a camera that keeps sending empty frames
    // would be restarted over and over.
    ASSERT_EQ(capture.IncomingPixelBufferFrame(empty, info), 0);
    EXPECT_EQ(recorder.restarts, 1);
    clock.AdvanceMs(100);
    EXPECT_EQ(capture.IncomingPixelBufferFrame(empty, info), -1);
    EXPECT_EQ(recorder.restarts, 1);

    CpuPixelBuffer buffer;
    PixelBufferFrame frame;
    frame.pixelBuffer = &buffer;
    for (int i = 0; i < 2; ++i) {  // the rest of the warm-up
        clock.AdvanceMs(100);
        ASSERT_EQ(capture.IncomingPixelBufferFrame(frame, info), 0);
    }
    // Removes whatever rotations came in during the warm-up, so that the list below holds the four
    // measured frames alone.
    recorder.pixelRotations.clear();
    for (const RotationCase &r : kRotations) {
        ASSERT_EQ(capture.SetCaptureRotation(r.code), 0);
        clock.AdvanceMs(100);
        ASSERT_EQ(capture.IncomingPixelBufferFrame(frame, info), 0);
    }
    EXPECT_EQ(recorder.pixelRotations, std::vector<int32_t>({0, 90, 180, 270}));
    VideoCaptureCapability coded = info;
    coded.codecType = 2;
    // A pixel buffer is accepted for raw video only; with a codec type set the call fails.
    EXPECT_EQ(capture.IncomingPixelBufferFrame(frame, coded), -1);
}

TEST_F(CaptureFixture, RestartAfterTwoSilentSecondsThenSwitchAfterTwoMore)
{
    WarmUp();
    const std::vector<uint8_t> frame = Pattern(CalcBufferSize(kI420, 16, 16));
    // Thirty pictures 33.333 ms apart give about one second of normal 30 fps input, so that the
    // silence that follows is a change from a running camera.
    for (int i = 0; i < 30; ++i) {
        clock.AdvanceUs(33333);
        ASSERT_EQ(Push(frame, Info(kVideoRawI420, 16, 16)), 0);
    }
    std::vector<int> restartAt, switchAt;
    for (int second = 1; second <= 12; ++second) {
        clock.AdvanceMs(1000);
        // The counters only grow, so comparing them before and after Process shows in which second
        // a callback came.
        const int restarts = recorder.restarts;
        const int switches = recorder.switches;
        ASSERT_EQ(capture.Process(), 0);
        if (recorder.restarts != restarts) {
            restartAt.push_back(second);
        }
        if (recorder.switches != switches) {
            switchAt.push_back(second);
        }
    }
    // The frames stay in the 2-second window for the first Process.
    EXPECT_EQ(restartAt, std::vector<int>({3}));
    EXPECT_EQ(switchAt, std::vector<int>({5}));
    EXPECT_EQ(capture.RestartsDone(), 1);
    EXPECT_EQ(capture.SwitchesDone(), 1);
}

TEST_F(CaptureFixture, NoFramesEverSwitchesOnceAfterFiveSeconds)
{
    std::vector<int> switchAt;
    for (int second = 1; second <= 12; ++second) {
        clock.AdvanceMs(1000);
        const int switches = recorder.switches;
        ASSERT_EQ(capture.Process(), 0);
        if (recorder.switches != switches) {
            switchAt.push_back(second);
        }
    }
    // Without a first picture there is no restart, and the automatic switch comes once in twelve
    // seconds.
    EXPECT_EQ(switchAt, std::vector<int>({5}));
    EXPECT_EQ(recorder.restarts, 0);
    // A switch requested by the caller goes through even after the automatic one has been used up.
    EXPECT_EQ(capture.SwitchCameraMode(), 0);
    EXPECT_EQ(recorder.switches, 2);
}

TEST_F(CaptureFixture, DeviceImageEverySixtySixMillisecondsPostponedByFrames)
{
    VideoFrame image;
    const std::vector<uint8_t> imageBytes = Pattern(CalcBufferSize(kI420, 32, 16), 9);
    image.CopyBuffer(imageBytes.data(), static_cast<uint32_t>(imageBytes.size()));
    image.SetWidth(32);
    image.SetHeight(16);
    // The rate has to lie between bounds: 0 and 61 are refused, and 15 is taken. At 15 per second
    // the interval is 1000 / 15 = 66 ms in whole milliseconds.
    EXPECT_EQ(capture.SetDeviceImage(image, 0), -1);
    EXPECT_EQ(capture.SetDeviceImage(image, 61), -1);
    ASSERT_EQ(capture.SetDeviceImage(image, 15), 0);

    // Tells the device image from camera pictures by width alone, so the camera pictures pushed in
    // this test have to stay 16 wide.
    auto images = [this] {
        int count = 0;
        for (const DeliveredFrame &f : recorder.frames) {
            count += f.width == 32 ? 1 : 0;
        }
        return count;
    };
    // The first image is due at once, with no clock movement. After it the full interval has to
    // pass: nothing at 65 ms, the second image at 66.
    ASSERT_EQ(capture.Process(), 0);
    ASSERT_EQ(images(), 1);
    EXPECT_EQ(recorder.frames[0].bytes, imageBytes);
    EXPECT_EQ(recorder.frames[0].timeMs, clock.Ms());
    EXPECT_EQ(capture.TimeUntilNextProcess(), 66);
    clock.AdvanceMs(65);
    ASSERT_EQ(capture.Process(), 0);
    EXPECT_EQ(images(), 1);
    clock.AdvanceMs(1);
    ASSERT_EQ(capture.Process(), 0);
    EXPECT_EQ(images(), 2);

    // A camera frame postpones the image by a whole interval.
    clock.AdvanceMs(30);
    const std::vector<uint8_t> frame = Pattern(CalcBufferSize(kI420, 16, 16));
    ASSERT_EQ(Push(frame, Info(kVideoRawI420, 16, 16)), 0);
    clock.AdvanceMs(65);
    // The camera picture came 30 ms after the last image and started the interval anew, so 66 - 65
    // = 1 ms is left. Without that the image would have been due 36 ms after the camera picture.
    EXPECT_EQ(capture.TimeUntilNextProcess(), 1);
    ASSERT_EQ(capture.Process(), 0);
    EXPECT_EQ(images(), 2);
    clock.AdvanceMs(1);
    ASSERT_EQ(capture.Process(), 0);
    EXPECT_EQ(images(), 3);
    // Three images and one camera picture.
    EXPECT_EQ(recorder.frames.size(), 4U);
}

TEST_F(CaptureFixture, FrameRateRequestsTakeTheHighest)
{
    // Requests are kept per requester, named by the first argument, and a rate of 0 withdraws one.
    // Withdrawing 25 brings back the 15 that requester 1 still asks for.
    capture.CVS_SetFrameRate(1, 15);
    EXPECT_EQ(capture.Decimator()->GetTargetFrameRate(), 15U);
    capture.CVS_SetFrameRate(2, 25);
    EXPECT_EQ(capture.Decimator()->GetTargetFrameRate(), 25U);
    capture.CVS_SetFrameRate(2, 0);
    EXPECT_EQ(capture.Decimator()->GetTargetFrameRate(), 15U);
    capture.CVS_SetFrameRate(1, 0);  // nothing left: the target stays
    EXPECT_EQ(capture.Decimator()->GetTargetFrameRate(), 15U);

    // 30 frames per second pushed at a target of 15: half delivered.
    WarmUp();
    const std::vector<uint8_t> frame = Pattern(CalcBufferSize(kI420, 16, 16));
    capture.CVS_SetFrameRate(1, 15);
    size_t before = 0;
    for (int i = 0; i < 120; ++i) {
        clock.AdvanceUs(33333);
        ASSERT_EQ(Push(frame, Info(kVideoRawI420, 16, 16)), 0);
        // Only the second half is counted, so that the decimator has settled on its input rate. 60
        // pictures at 30 per second last two seconds, which makes 30 at the target of 15, give or
        // take one at the edges.
        if (i == 59) {
            before = recorder.frames.size();
        }
    }
    EXPECT_NEAR(static_cast<double>(recorder.frames.size() - before), 30.0, 1.0);
}

TEST_F(CaptureFixture, FeedbackAlarmAndFailureNotifications)
{
    ASSERT_EQ(capture.EnableFrameRateCallback(true), 0);
    ASSERT_EQ(capture.EnableNoPictureAlarm(true), 0);
    WarmUp();
    // Just over one second, so that the per-second reports are due. The value is 1 after a second
    // with pictures and 0 after one without.
    clock.AdvanceMs(1001);
    ASSERT_EQ(capture.Process(), 0);
    EXPECT_EQ(recorder.alarms, std::vector<int32_t>({1}));
    EXPECT_EQ(recorder.frameRates.size(), 1U);
    clock.AdvanceMs(1001);
    ASSERT_EQ(capture.Process(), 0);
    EXPECT_EQ(recorder.alarms, std::vector<int32_t>({1, 0}));

    capture.NotifyDeviceNoPermission();
    capture.NotifyDeviceBusy();
    capture.NotifyAppInBackGround();
    capture.NotifyOpenCameraFailed();
    capture.NotifyMultipleForegroundApp();
    capture.NotifyCaptureDeviceDisconnected();
    capture.NotifyCaptureFailedUnknowError();
    EXPECT_EQ(recorder.failures, "permission,busy,background,open,foreground,disconnected,unknown,");
    capture.DeRegisterCaptureFailCallback();
    capture.NotifyDeviceBusy();
    EXPECT_EQ(recorder.failures, "permission,busy,background,open,foreground,disconnected,unknown,");
}

TEST_F(CaptureFixture, LineDoublingCopiesEvenRowsDown)
{
    WarmUp();
    constexpr uint32_t kW = 8, kH = 4;
    const std::vector<uint8_t> frame = Pattern(kW * kH * 3 / 2, 5);
    clock.AdvanceMs(100);
    ASSERT_EQ(capture.IncomingFrame(frame.data(), static_cast<uint32_t>(frame.size()), Info(kVideoRawI420, kW, kH), 1,
                                    0),
              0);
    ASSERT_EQ(recorder.frames.size(), 1U);
    const std::vector<uint8_t> &out = recorder.frames[0].bytes;
    for (uint32_t y = 0; y < kH; ++y) {
        // Clearing the lowest bit of y gives the source row: rows 0 and 1 show row 0, rows 2 and 3
        // show row 2.
        EXPECT_EQ(memcmp(&out[y * kW], &frame[(y & ~1U) * kW], kW), 0) << "luma row " << y;
    }
    for (uint32_t plane = 0; plane < 2; ++plane) {
        // For 8x4 the chroma planes start at 32 and 40 and have two rows of four bytes. Both rows
        // have to equal row 0 of their plane, so doubling applies to chroma rows as well as to
        // luma.
        const uint32_t base = kW * kH + plane * kW * kH / 4;
        for (uint32_t y = 0; y < kH / 2; ++y) {
            EXPECT_EQ(memcmp(&out[base + y * kW / 2], &frame[base + (y & ~1U) * kW / 2], kW / 2), 0)
                << "chroma " << plane << " row " << y;
        }
    }
}

TEST(CaptureFrameCopyTest, CopyFrameGrowsKeepsAndCopiesEveryField)
{
    VideoFrame source;
    const std::vector<uint8_t> bytes = Pattern(100);
    source.CopyBuffer(bytes.data(), 100);
    source.SetWidth(10);
    source.SetHeight(6);
    source.SetTimeStamp(9);
    source.SetRenderTimeMs(77);
    source.targetWidth = 320;
    source.videoType = 3;

    VideoFrame destination;
    // The destination starts with a smaller buffer and other contents, so the copy has to grow it,
    // and leftover bytes would be noticed.
    const std::vector<uint8_t> old = Pattern(40, 3);
    destination.CopyBuffer(old.data(), 40);
    ASSERT_EQ(destination.CopyFrame(source), 0);
    EXPECT_EQ(destination.Size(), 100U);
    EXPECT_EQ(destination.Length(), 100U);
    EXPECT_EQ(memcmp(destination.Buffer(), bytes.data(), 100), 0);
    // The buffer allocated for growth has to start at a multiple of 16 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(destination.Buffer()) % 16, 0U);
    EXPECT_EQ(destination.Width(), 10U);
    EXPECT_EQ(destination.Height(), 6U);
    EXPECT_EQ(destination.TimeStamp(), 9U);
    EXPECT_EQ(destination.RenderTimeMs(), 77);
    EXPECT_EQ(destination.targetWidth, 320U);
    EXPECT_EQ(destination.videoType, 3);

    // A shorter source keeps the capacity.
    VideoFrame shorter;
    shorter.CopyBuffer(old.data(), 40);
    ASSERT_EQ(destination.CopyFrame(shorter), 0);
    // Size() is the capacity and stays at 100, while Length() is the number of valid bytes and
    // drops to 40.
    EXPECT_EQ(destination.Size(), 100U);
    EXPECT_EQ(destination.Length(), 40U);

    VideoFrame empty;
    // Copying a frame without data fails and leaves the destination as it was.
    EXPECT_EQ(destination.CopyFrame(empty), -1);
    EXPECT_EQ(destination.Length(), 40U);
}

TEST(CaptureFactoryTest, RawTypeTableAndFactory)
{
    // The position in this table is the raw type number, so the order must not change. Entry 13 is
    // unknown within the range, just as numbers outside the table are.
    const VideoType expected[17] = {kI420, kYV12, kYUY2, kUYVY, kIYUV, kARGB, kRGB24, kRGB565, kARGB4444,
                                    kARGB1555, kMJPEG, kNV12, kNV21, kUnknown, kReserved16, kRGBA, kReserved19};
    for (int32_t raw = 0; raw < 17; ++raw) {
        EXPECT_EQ(RawVideoTypeToVideoType(raw), expected[raw]) << raw;
    }
    EXPECT_EQ(RawVideoTypeToVideoType(-1), kUnknown);
    EXPECT_EQ(RawVideoTypeToVideoType(99), kUnknown);

    VideoCaptureExternal *external = nullptr;
    // The factory returns the module and sets the second argument to its interface for external
    // input. Only the module is destroyed at the end.
    VideoCaptureModule *module = CreateVideoCaptureModule(3, external);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->ShouldDropFrame(), 0);
    EXPECT_EQ(external->SwitchCameraMode(), -1);  // no restart callback
    VideoCaptureCapability capability;
    capability.width = 1280;
    // The module made by the factory has no camera behind it here: starting and stopping both
    // return -1, and the raw type of the current capability stays unknown.
    EXPECT_EQ(module->StartCapture(capability), -1);
    EXPECT_EQ(module->StopCapture(), -1);
    EXPECT_EQ(module->CurrentCapability().rawType, kVideoRawUnknown);
    DestroyCaptureModule(module);
    DestroyCaptureModule(nullptr);
}

}  // namespace
}  // namespace vme_engine
