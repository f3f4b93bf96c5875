// The capture object over the recording fake engine: the camera table
// (device ids, the count asked once), the format choice among a camera's
// capabilities, the engine parameters of a camera open and of a rotation
// change, the open failures and what they leave in the engine, the BMP
// reader against ffmpeg's decode of the same files, the picture thread, and
// external frames checked against their format's size.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/video/media_video_capture.h"
#include "media_video_capture_fixture.h"

namespace {

using media_test::BmpShape;
using media_test::FakeVideoEngine;
using namespace std::chrono_literals;

// An identifier whose MediaCrc32 has its low 31 bits all zero.
const char kZeroHashId[] = "usb-cam-U\x80\x8a*";

// Entries get format 100 unless the caller names another; the camera open test passes 999 for the
// entry it expects to be chosen.
VME_V_CAPABILITY Cap(uint32_t w, uint32_t h, uint32_t fps, uint32_t format = 100)
{
    return VME_V_CAPABILITY{w, h, fps, format};
}

// The picture thread's sleeps, recorded; each also yields a little real
// time so that the loop does not spin.
std::mutex g_sleepMutex;
// Appended by the picture thread and cleared or copied by the test thread, so every access holds
// g_sleepMutex.
std::vector<uint32_t> g_sleeps;

void RecordSleep(uint32_t ms)
{
    {
        // The lock ends with this block, before the real sleep, so a test that copies or clears
        // the list does not wait for the sleeping thread.
        std::lock_guard<std::mutex> lock(g_sleepMutex);
        g_sleeps.push_back(ms);
    }
    std::this_thread::sleep_for(1ms);
}

// Returns a copy taken under the lock, so the caller can compare it while a picture thread may
// still be appending.
std::vector<uint32_t> Sleeps()
{
    std::lock_guard<std::mutex> lock(g_sleepMutex);
    return g_sleeps;
}

// The camera table, count cache, default camera id and sleep hook live outside the fixture and
// would carry over from one test to the next, so they are reset on both sides of a test. The fake
// engine is a member: it exists before SetUp runs and is destroyed after TearDown.
class VideoCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoClearDeviceInfo();
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
        VideoCaptureSetSleepHook(&RecordSleep);
        std::lock_guard<std::mutex> lock(g_sleepMutex);
        g_sleeps.clear();
    }
    void TearDown() override
    {
        VideoCaptureSetSleepHook(nullptr);
        VideoClearDeviceInfo();
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
    }
    // One camera with the formats; its device id.
    uint32_t OneCamera(const std::vector<VME_V_CAPABILITY> &caps, const std::string &id = "cam-0")
    {
        engine_.SetCameras({{"Camera 0", id}});
        engine_.SetCapabilities(id, caps);
        MediaVideoCaptureDevice device{};
        // Reading entry 0 is also what enters the camera in the table that VideoGetDeviceInfoById
        // searches, so a test must come through here before it opens the camera by id. The check
        // is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(VideoGetCameraInfo(0, &device), 0U);
        return device.uiDeviceID;
    }
    static MediaVideoDevice Device(uint32_t type, uint32_t cameraId = 0, const std::string &path = "",
                                   uint16_t rate = 10, uint8_t rotation = 0)
    {
        // The zeroed struct supplies the terminator of defaultImage: string::copy writes none, and
        // the copy below stops one byte short of the array.
        MediaVideoDevice d{};
        d.enCaptureType = type;
        d.uiCameraCRCId = cameraId;
        d.usImageFrameRate = rate;
        d.uiCameraRotation = rotation;
        d.uiDataFormat = 999;
        path.copy(d.defaultImage, sizeof(d.defaultImage) - 1);
        return d;
    }
    std::string Bmp(const std::string &name, const BmpShape &shape)
    {
        const std::string path = dir_.Join(name);
        // Writing truncates an existing file, so a loop can use the same name for case after case.
        media_test::WriteBytes(path, media_test::MakeBmp(shape));
        return path;
    }

    dodada_test::TempDir dir_{"media_video_capture"};
    FakeVideoEngine engine_;
};

TEST_F(VideoCaptureTest, DeviceIdsAreTheLow31BitsOfTheIdentifierCrc)
{
    EXPECT_EQ(VideoGetDeviceIDFromName(""), 0U);
    // Masking the top bit turns 0xCADBBE3D into 0x4ADBBE3D. The unmasked value is the bitwise
    // complement of the standard CRC-32 of "abc", 0x352441C2, so a stock CRC routine gives
    // different ids unless its result is inverted.
    EXPECT_EQ(VideoGetDeviceIDFromName("abc"), 0xCADBBE3DU & 0x7FFFFFFFU);
    // An identifier hashing to 0 is still a camera: it is listed, found and
    // opened under id 0.
    const uint32_t id = OneCamera({Cap(640, 480, 30)}, kZeroHashId);
    // Id 0 is also what an unset uiCameraCRCId holds, so the open below must find the camera
    // through the table and not read 0 as "no camera". If it did, the capture type would not stay
    // MEDIA_CAPTURE_CAMERA.
    EXPECT_EQ(id, 0U);
    std::string name;
    std::string identifier;
    ASSERT_TRUE(VideoGetDeviceInfoById(0, &name, &identifier));
    EXPECT_EQ(identifier, kZeroHashId);
    CRTCVideoCapture capture;
    const MediaVideoDevice device = Device(MEDIA_CAPTURE_CAMERA, 0);
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    ASSERT_EQ(capture.EnableCapture(), 0U);
    EXPECT_EQ(capture.CaptureType(), MEDIA_CAPTURE_CAMERA);
    // The engine object is created from the identifier string, not from the hashed id, and exactly
    // once.
    EXPECT_EQ(engine_.CreatedCaptures(), std::vector<std::string>{kZeroHashId});
    char cameraName[256] = {};
    char cameraId[256] = {};
    EXPECT_EQ(capture.GetCurrentCameraInfo(cameraName, sizeof(cameraName), cameraId, sizeof(cameraId)), 0U);
    EXPECT_STREQ(cameraName, "Camera 0");
    EXPECT_STREQ(cameraId, kZeroHashId);
    EXPECT_EQ(capture.DisableCapture(), 0U);
    EXPECT_EQ(engine_.LiveCaptures(), 0U);
    // The buffer is changed between the two calls so that the empty string below can come from the
    // second call alone. That call still returns 0 on a closed capture.
    cameraId[0] = 'x';
    EXPECT_EQ(capture.GetCurrentCameraInfo(cameraName, sizeof(cameraName), cameraId, sizeof(cameraId)), 0U);
    EXPECT_STREQ(cameraId, "") << "cleared at close";
}

TEST_F(VideoCaptureTest, TextureLevelsReportTheEncoderTextureWithTheOwnersSession)
{
    media_test::EventSink sink;
    CRTCVideoCapture capture;
    capture.SetOwnerSessionId(7);
    MediaVideoDevice device = Device(MEDIA_CAPTURE_EXTERNAL);
    // The capture is never enabled here: the event comes from SetCaptureInfo itself, once for each
    // call with level 400 or 401 and not for 100. The sink is created first so that it is there to
    // receive them.
    for (uint32_t level : {100U, 400U, 401U}) {
        device.uiDataFormat = level;
        ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    }
    // The engine lists no texture-capable coder here: the flag is 0.
    const auto events = sink.Of(MEDIA_EVENT_V_ENCODER_TEXTURE);
    ASSERT_EQ(events.size(), 2U) << "levels 400 and 401 only";
    for (const auto &e : events) {
        EXPECT_EQ(e.sessionId, 7U);
        EXPECT_EQ(e.payload.size(), 4U);
        EXPECT_EQ(e.As<uint32_t>(), 0U);
    }
    EXPECT_EQ(capture.EncTexture(), 0U);
    MediaVideoDevice read{};
    ASSERT_EQ(capture.GetCaptureInfo(&read), 0U);
    // The mask comes back with all bits set although Device() left it 0, while the data format is
    // the last one written.
    EXPECT_EQ(read.uiParamMask, 0xFFFFFFFFU);
    EXPECT_EQ(read.uiDataFormat, 401U);
    EXPECT_EQ(read.enCaptureType, MEDIA_CAPTURE_EXTERNAL);
}

TEST_F(VideoCaptureTest, TheCameraCountIsAskedOnceItIsNotZero)
{
    // Starts at a value that is not the answer, so the 0 checked below must have been written by
    // the call.
    uint32_t count = 7;
    ASSERT_EQ(VideoGetCameraCount(&count), 0U);
    EXPECT_EQ(count, 0U);
    engine_.SetCameras({{"front", "f"}, {"back", "b"}});
    ASSERT_EQ(VideoGetCameraCount(&count), 0U) << "0 is not kept";
    EXPECT_EQ(count, 2U);
    engine_.SetCameras({{"front", "f"}});
    ASSERT_EQ(VideoGetCameraCount(&count), 0U);
    EXPECT_EQ(count, 2U) << "the first non-zero count stays";
    // Three calls reached the count function but two reached the engine: the one that got 0 and
    // the one that got 2. The third was answered from the cache even though the engine by then
    // listed one camera.
    EXPECT_EQ(engine_.Count("VME_V_Engine_GetCameraCount"), 2U);

    MediaVideoCaptureDevice device{};
    EXPECT_EQ(VideoGetCameraInfo(5, &device), MEDIA_ERR_INVALID);
    ASSERT_EQ(VideoGetCameraInfo(0, &device), 0U);
    EXPECT_STREQ(device.strName, "front");
    EXPECT_EQ(device.uiIndex, 0U);
    EXPECT_EQ(device.uiOrienation, 90U) << "the engine's orientation";
    EXPECT_EQ(device.uiDeviceID, VideoGetDeviceIDFromName("f"));
    VideoClearDeviceInfo();
    EXPECT_FALSE(VideoGetDeviceInfoById(device.uiDeviceID, nullptr, nullptr));
}

// One request against one capability list; expected is the index into caps, or -1 when no entry
// can be used.
struct ChoiceCase {
    const char *name;
    std::vector<VME_V_CAPABILITY> caps;
    uint32_t width, height, fps;
    int32_t expected;
};

TEST_F(VideoCaptureTest, FormatChoiceByClassAreaAndFrameRate)
{
    // For 1280x720 the first two entries share the 16:9 aspect and are large enough, so the
    // smaller area wins, 921600 against 2073600 pixels. For 1080x720 no entry has the same aspect,
    // and 1280x720 is again the smallest that covers the request.
    const std::vector<VME_V_CAPABILITY> three = {Cap(1280, 720, 30), Cap(1920, 1080, 30), Cap(640, 480, 30)};
    const ChoiceCase cases[] = {
        {"same aspect large enough (class 0)", three, 1280, 720, 30, 0},
        {"default request 1080x720: large enough, smallest area (class 1)", three, 1080, 720, 30, 0},
        {"nothing large: class 4 empty, class 5 largest", {Cap(640, 480, 30), Cap(640, 360, 15)}, 1280, 720, 30, 0},
        {"same aspect beats a smaller area", {Cap(1440, 1080, 30), Cap(1920, 1080, 30)}, 1280, 720, 30, 1},
        {"equal area keeps the lower rate", {Cap(1280, 720, 60), Cap(1280, 720, 30)}, 1280, 720, 25, 1},
        {"60 and above are one rate: the earlier stays", {Cap(1280, 720, 120), Cap(1280, 720, 60)}, 1280, 720, 30, 0},
        {"full tie keeps the earlier index", {Cap(1280, 720, 30), Cap(1280, 720, 30)}, 1280, 720, 30, 0},
        {"too slow but large: equal area keeps the higher rate", {Cap(1280, 720, 20), Cap(1280, 720, 24)}, 1280, 720,
         30, 1},
        {"small and fast: the largest", {Cap(320, 180, 30), Cap(640, 360, 30)}, 1280, 720, 30, 1},
        {"squares, out of range and slow formats skipped",
         {Cap(720, 720, 30), Cap(2560, 1440, 30), Cap(1280, 720, 3), Cap(64, 64, 30), Cap(640, 360, 30)},
         1280,
         720,
         30,
         4},
        {"nothing usable", {Cap(720, 720, 30), Cap(1280, 720, 4)}, 1280, 720, 30, -1},
    };
    // The rate rule turns around with the request. Asked for 25, the equal-sized 60 and 30 both
    // suffice and 30 wins; asked for 30, neither 20 nor 24 suffices and 24 wins as the nearer.
    // Aspect ranks above area: 1920x1080 beats 1440x1080 for a 16:9 request although it has more
    // pixels.
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        engine_.SetCapabilities("choice", c.caps);
        VME_V_CAMERA_INFO camera{};
        // The identifier alone ties this record to the scripted capabilities; the camera is never
        // listed in the table, since the choice works straight from the record and the count
        // passed in.
        std::snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "choice");
        EXPECT_EQ(VideoFindBestCaptureIndex(&camera, static_cast<int32_t>(c.caps.size()), c.width, c.height, c.fps),
                  c.expected);
    }
}

TEST_F(VideoCaptureTest, CameraOpenCapsTheRatesAndARotationChangeOnlyResetsTheParameters)
{
    // The second entry matches the 1280x720 request, and its 60 fps is cut twice: to the requested
    // 30 in the capability the capture reports, then to 15 in the parameters given to the engine.
    // The over-time interval of 33 ms agrees with 1000 / 30, so it follows the first cut and not
    // the second. The picture rate of 10 plays no part.
    const uint32_t id = OneCamera({Cap(640, 480, 30), Cap(1280, 720, 60, 999)});
    CRTCVideoCapture capture;
    const VideoCaptureCap want{1280, 720, 30};
    capture.SetCaptureCapability(&want);
    MediaVideoDevice device = Device(MEDIA_CAPTURE_CAMERA, id, "", 10, 1);
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    ASSERT_EQ(capture.EnableCapture(), 0U);
    EXPECT_EQ(capture.CaptureStarted(), 1U);
    EXPECT_EQ(capture.CaptureEnabled(), 1U);
    VideoCaptureCap inUse{};
    capture.GetCameraCurrentCapability(&inUse);
    EXPECT_EQ(inUse.uiWidth, 1280U);
    EXPECT_EQ(inUse.uiHeight, 720U);
    EXPECT_EQ(inUse.uiFrameRate, 30U) << "60 lowered to the request";
    auto params = engine_.Records<VME_V_CAPTURE_PARAMS>("VME_V_Capture_SetParams");
    ASSERT_EQ(params.size(), 1U);
    EXPECT_EQ(params[0].uiWidth, 1280U);
    EXPECT_EQ(params[0].uiHeight, 720U);
    EXPECT_EQ(params[0].uiFrameRate, 15U) << "the engine gets at most 15";
    EXPECT_EQ(params[0].eRotationType, 90U);
    EXPECT_EQ(engine_.Count("VME_V_Capture_SetChrParams"), 1U);
    EXPECT_EQ(engine_.Records<VME_V_CAP_CHR_PARAMS>("VME_V_Capture_SetChrParams")[0].uiCapOverTimeInterval, 33U);

    // Clears the call counts of the open, so that the zero counts of Stop and Create below speak
    // for the rotation changes alone.
    engine_.ClearCalls();
    const uint8_t rotations[] = {3, 200};
    // Small rotation values are quarter turns, 1 giving 90 and 3 giving 270, while 200 is passed
    // on unchanged as degrees.
    const uint32_t degrees[] = {270, 200};
    for (int i = 0; i < 2; ++i) {
        device.uiCameraRotation = rotations[i];
        ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
        params = engine_.Records<VME_V_CAPTURE_PARAMS>("VME_V_Capture_SetParams");
        EXPECT_EQ(params.back().eRotationType, degrees[i]);
    }
    EXPECT_EQ(engine_.Count("VME_V_Capture_Stop"), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Capture_Create()"), 0U);
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    // Three is the record of the open plus one for each of the two rotation changes; the repeated
    // call with 200 adds none.
    EXPECT_EQ(engine_.Records<VME_V_CAPTURE_PARAMS>("VME_V_Capture_SetParams").size(), 3U)
        << "an unchanged rotation sets nothing";
}

TEST_F(VideoCaptureTest, OpenFailuresFallBackToPictureAndLeaveNoEngineCapture)
{
    struct FailCase {
        const char *name;
        const char *scripted;  // engine function made to fail
        std::vector<VME_V_CAPABILITY> caps;
        uint32_t expected;
        // The capture type once the open has failed: 1 for the failures before the engine start, 0
        // when the start itself is refused.
        uint32_t typeAfter;
    };
    const FailCase cases[] = {
        {"engine object refused", "VME_V_Capture_Create", {Cap(640, 480, 30)}, VIDEO_CAPTURE_ERR_CREATE, 1},
        {"no usable format", "", {Cap(720, 720, 30)}, VIDEO_CAPTURE_ERR_NO_FORMAT, 1},
        {"parameters refused", "VME_V_Capture_SetParams", {Cap(640, 480, 30)}, VIDEO_CAPTURE_ERR_PARAMS, 1},
        {"start refused", "VME_V_Capture_Start", {Cap(640, 480, 30)}, VIDEO_CAPTURE_ERR_START, 0},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case registers its camera anew with other capabilities, so the table and the cached
        // count of the case before are dropped first.
        VideoClearDeviceInfo();
        VideoResetCameraCountCache();
        const uint32_t id = OneCamera(c.caps);
        // The "no usable format" case names no function: its failure comes from the square 720x720
        // entry, which the format choice skips.
        engine_.Script(c.scripted, 1);
        CRTCVideoCapture capture;
        const MediaVideoDevice device = Device(MEDIA_CAPTURE_CAMERA, id, dir_.Join("missing.bmp"));
        ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
        EXPECT_EQ(capture.EnableCapture(), c.expected);
        engine_.Script(c.scripted, 0);
        EXPECT_EQ(capture.CaptureType(), c.typeAfter);
        EXPECT_EQ(capture.CaptureStarted(), 0U);
        EXPECT_EQ(capture.EngineHandle(), nullptr);
        // In the last three cases the engine object already exists when the open fails, so this
        // holds only if the failure path releases it.
        EXPECT_EQ(engine_.LiveCaptures(), 0U) << "no engine capture object left behind";
    }
    // An unknown camera id opens the picture source instead.
    CRTCVideoCapture capture;
    const MediaVideoDevice device = Device(MEDIA_CAPTURE_CAMERA, 12345, dir_.Join("missing.bmp"));
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    engine_.ClearCalls();
    EXPECT_EQ(capture.EnableCapture(), 0U);
    EXPECT_EQ(capture.CaptureType(), MEDIA_CAPTURE_PICTURE);
    // The picture source needs an engine capture too. A count of one shows that no camera object
    // was tried first for the unknown id.
    EXPECT_EQ(engine_.Count("VME_V_Capture_Create()"), 1U);
    EXPECT_TRUE(capture.PictureThreadRunning());
    EXPECT_EQ(capture.DisableCapture(), 0U);
    EXPECT_FALSE(capture.PictureThreadRunning()) << "the stop joins the thread";
}

TEST_F(VideoCaptureTest, BmpReaderAcceptsOnly24BitBottomUpPicturesAndMatchesFfmpeg)
{
    struct BmpCase {
        const char *name;
        BmpShape shape;
        int32_t expected;
    };
    const BmpCase cases[] = {
        {"24-bit 320x240", {320, 240, 24}, 0},
        {"24-bit 1000x700 (read; the thread refuses it)", {1000, 700, 24}, 0},
        {"top-down", {320, -240, 24}, -1},
        {"pixels cut short", {320, 240, 24, 1}, -1},
        {"16-bit", {320, 240, 16}, -1},
        {"wider than 1920", {1936, 16, 24}, -1},
        {"81 bytes: 1x9 fits", {1, 9, 24}, 0},
    };
    for (const BmpCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Bmp("case.bmp", c.shape);
        VideoBmpInfo info{};
        // With no buffer the reader works as a size query: it checks the file and fills info, and
        // the second call below fetches the pixels. Bad files, even one with a single pixel byte
        // missing, already fail here.
        ASSERT_EQ(VideoBmpReader(path.c_str(), nullptr, 0, &info), c.expected);
        if (c.expected != 0) {
            continue;
        }
        EXPECT_EQ(info.uiWidth, c.shape.width);
        EXPECT_EQ(info.uiHeight, static_cast<uint32_t>(c.shape.height));
        EXPECT_EQ(info.uiBitCount, 24U);
        std::vector<uint8_t> pixels(static_cast<size_t>(info.uiWidth) * info.uiHeight * 3, 0);
        ASSERT_EQ(VideoBmpReader(path.c_str(), pixels.data(), static_cast<uint32_t>(pixels.size()), &info), 0);
        // ffmpeg expects each row padded to 4 bytes, while MakeBmp writes none. The 1x9 picture
        // has 3-byte rows, so the two would disagree on it and it is left out of the comparison.
        if (c.shape.width % 4 == 0) {
            // Rows without padding are what ffmpeg reads too when the row
            // length is a multiple of 4.
            EXPECT_EQ(pixels, media_test::FfmpegBgr24(path)) << "rows top-down, bytes in the file's order";
        }
        // One byte too few still returns 0 and copies nothing, so the return value does not tell a
        // caller that its buffer was too small; the size has to be taken from info beforehand.
        std::vector<uint8_t> shorter(pixels.size() - 1, 0);
        ASSERT_EQ(VideoBmpReader(path.c_str(), shorter.data(), static_cast<uint32_t>(shorter.size()), &info), 0);
        EXPECT_EQ(shorter, std::vector<uint8_t>(shorter.size(), 0)) << "a short buffer gets nothing";
    }
    // 80 bytes and less fail on length alone; a missing file fails to open.
    const std::vector<uint8_t> full = media_test::MakeBmp({1, 9, 24});
    // A 1x9 picture takes 54 header bytes plus 9 rows of 3, 81 in all, so the cut removes just the
    // last pixel byte and puts the file on the refused side of the length limit.
    media_test::WriteBytes(dir_.Join("80.bmp"), std::vector<uint8_t>(full.begin(), full.begin() + 80));
    VideoBmpInfo info{};
    EXPECT_EQ(VideoBmpReader(dir_.Join("80.bmp").c_str(), nullptr, 0, &info), -1);
    EXPECT_EQ(VideoBmpReader(dir_.Join("none.bmp").c_str(), nullptr, 0, &info), -1);
    EXPECT_EQ(VideoBmpReader(nullptr, nullptr, 0, &info), -1);
}

TEST_F(VideoCaptureTest, PictureThreadSendsTheFileAtItsRateAndStopsWithTheCapture)
{
    const std::string good = Bmp("good.bmp", {320, 240, 24});
    std::vector<uint8_t> expected(320 * 240 * 3, 0);
    VideoBmpInfo info{};
    // The expected pixels come from the same reader the thread's picture is compared with; the BMP
    // reader test is what ties that reader to ffmpeg's decode.
    ASSERT_EQ(VideoBmpReader(good.c_str(), expected.data(), static_cast<uint32_t>(expected.size()), &info), 0);

    struct PictureCase {
        const char *name;
        std::string path;
        uint16_t rate;
        uint32_t width, height;
        // The wait between frames is 1000 / rate in milliseconds: 40 for 25 fps and 100 for 10
        // fps. Rate 0 cannot be divided by and has its own value, 33.
        uint32_t sleepMs;
    };
    const PictureCase cases[] = {
        {"picture at 25 fps", good, 25, 320, 240, 40},
        {"rate 0 waits 33 ms", good, 0, 320, 240, 33},
        {"unreadable path: black 1280x720", dir_.Join("missing.bmp"), 10, 1280, 720, 100},
    };
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(g_sleepMutex);
            g_sleeps.clear();
        }
        // The engine is shared by all cases and its frame count keeps growing, so each case waits
        // for three frames beyond this starting point.
        const size_t before = engine_.InputFrames();
        CRTCVideoCapture capture;
        const MediaVideoDevice device = Device(MEDIA_CAPTURE_PICTURE, 0, c.path, c.rate);
        ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
        ASSERT_EQ(capture.EnableCapture(), 0U);
        ASSERT_TRUE(engine_.WaitInputFrames(before + 3, 20s));
        ASSERT_EQ(capture.DisableCapture(), 0U);
        EXPECT_FALSE(capture.PictureThreadRunning());
        EXPECT_TRUE(capture.PictureThreadDone());
        // Taken after DisableCapture has joined the thread; taken earlier, a frame still on its
        // way could change the count and the last input.
        const size_t after = engine_.InputFrames();
        const media_test::FakeVideoEngine::InputFrame frame = engine_.LastInput();
        EXPECT_EQ(frame.format, VIDEO_RAW_TYPE_BMP24);
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        if (c.width == 320) {
            EXPECT_EQ(frame.bytes, expected);
        } else {
            // 1280 * 720 * 3 bytes, a full black 24-bit picture. An unreadable file therefore does
            // not fail the capture; frames still go out at the configured rate.
            EXPECT_EQ(frame.bytes.size(), 2764800U);
            EXPECT_EQ(frame.bytes, std::vector<uint8_t>(2764800U, 0));
        }
        const std::vector<uint32_t> sleeps = Sleeps();
        // Without this check the comparison below would pass on an empty list, because its
        // expected vector takes its length from the recorded one. How many sleeps there are
        // depends on timing, so only their values are compared.
        ASSERT_FALSE(sleeps.empty());
        EXPECT_EQ(sleeps, std::vector<uint32_t>(sleeps.size(), c.sleepMs));
        EXPECT_EQ(engine_.InputFrames(), after) << "no frame after the join";
    }

    // Sizes that are not multiples of 16 end the thread without a frame.
    {
        std::lock_guard<std::mutex> lock(g_sleepMutex);
        g_sleeps.clear();
    }
    const size_t before = engine_.InputFrames();
    CRTCVideoCapture capture;
    // 1000 leaves 8 and 700 leaves 12 when divided by 16, whereas 320x240 and 1280x720 divide
    // evenly. The reader accepts this file and EnableCapture succeeds; the refusal happens inside
    // the thread.
    const MediaVideoDevice device = Device(MEDIA_CAPTURE_PICTURE, 0, Bmp("odd.bmp", {1000, 700, 24}), 25);
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    ASSERT_EQ(capture.EnableCapture(), 0U);
    // The thread ends by itself here, so the test polls its done flag, for about 10 s at most,
    // before it stops the capture. Stopping first would hide whether the size or the stop ended
    // it.
    for (int i = 0; i < 2000 && !capture.PictureThreadDone(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(capture.PictureThreadDone());
    EXPECT_EQ(engine_.InputFrames(), before);
    EXPECT_TRUE(Sleeps().empty()) << "the thread ended before its loop";
    EXPECT_EQ(capture.DisableCapture(), 0U);
}

TEST_F(VideoCaptureTest, ExternalFramesShorterThanTheirFormatAreRefused)
{
    CRTCVideoCapture capture;
    MediaVideoFrame frame{};
    // Sized for 4 bytes per pixel, the largest format tried, so every length claimed below is
    // backed by real bytes. The frame keeps a raw pointer into this vector, which must not be
    // resized while the frame is in use.
    std::vector<uint8_t> bytes(640 * 480 * 4, 1);
    frame.pcData = bytes.data();
    frame.uiWidth = 640;
    frame.uiHeight = 480;
    frame.eFormat = 100;
    frame.uiDataLen = 640 * 480 * 3 / 2;
    // The frame itself is complete, 460800 bytes for format 100, so the missing start is the sole
    // reason for the refusal.
    EXPECT_EQ(capture.InputExternData(&frame), MEDIA_ERR_INVALID) << "not started";
    const MediaVideoDevice device = Device(MEDIA_CAPTURE_EXTERNAL);
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    ASSERT_EQ(capture.EnableCapture(), 0U);
    EXPECT_FALSE(capture.PictureThreadRunning());

    // The lengths sit on the exact limit for 640x480 and one byte below it: 1.5 bytes per pixel
    // for format 100, 2 for 102, 3 for 201 and 4 for 206.
    struct FrameCase {
        uint32_t format;
        uint32_t length;
        bool accepted;
    };
    const FrameCase cases[] = {
        {100, 460800, true},  {100, 460799, false}, {102, 614400, true}, {102, 614399, false},
        {201, 921600, true},  {201, 921599, false}, {206, 1228800, true}, {206, 1228799, false},
        {300, 1000, true},  // a JPEG's length is its own
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.length));
        const size_t before = engine_.InputFrames();
        frame.eFormat = c.format;
        frame.uiDataLen = c.length;
        EXPECT_EQ(capture.InputExternData(&frame), c.accepted ? 0U : MEDIA_ERR_INVALID);
        // A refused frame must not reach the engine either, so the input count is checked along
        // with the return value.
        EXPECT_EQ(engine_.InputFrames(), before + (c.accepted ? 1 : 0));
    }
    EXPECT_EQ(capture.DisableCapture(), 0U);
}

}  // namespace
