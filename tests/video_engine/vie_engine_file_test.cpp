// The engine's file interface over real capturers and the render manager:
// capture snapshots (a shortened wait for one that never comes, I420 and
// JPEG of a known frame, the JPEG read back by djpeg, a noise frame whose
// JPEG is longer than the I420 picture returned whole), device images and
// time-out images from I420 and JPEG pictures (cjpeg fixtures, a
// progressive one refused), the picture checks, and JPEG decoding into the
// caller's buffer; over the platform render module (its Y4M file channel),
// snapshots of a rendered frame and pictures pushed for display.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/fake_capture_module.h"
#include "common/fake_video_render.h"
#include "common/temp_dir.h"
#include "engine_fixture.h"
#include "fake_capture_device_info.h"
#include "video_engine/core/vie_capture_snapshot.h"

namespace {

using vme_test::Bytes;
using vme_test::FakeDeviceList;

// Points at the module MakeModule built last. It is not reset when a capture device is released,
// so a test may read it only between allocating the device and releasing it.
std::atomic<vme_test::FakeCaptureModule *> g_module{nullptr};

// Stands in for the engine's capture module factory. The engine and g_module get the same object,
// which lets a test look at what the engine handed to the module; the id and the failure callback
// are ignored.
vme_engine::VideoCaptureModule *MakeModule(int32_t, const char *name, int32_t *, int32_t, vme_engine::CapFailNotify *)
{
    auto *module = new vme_test::FakeCaptureModule();
    module->deviceName = name;
    module->releaseResult = -1;
    g_module.store(module);
    return module;
}

// Installs the process-wide test hooks for as long as the object lives. As a fixture member it is
// built before SetUp and destroyed after TearDown, so the hooks are in place before the engine is
// initialised and stay until its teardown is over.
struct Factories {
    Factories()
    {
        // The list is a shared instance, so it is reset before this file's single device goes in;
        // its id "usb:cam1" is the one DeviceImagesAndPictureChecks allocates.
        FakeDeviceList::Instance().Reset();
        FakeDeviceList::Instance().SetDevices({{"Front", "usb:cam1"}});
        vme_engine::SetCaptureDeviceInfoFactory(FakeDeviceList::Create);
        vme_engine::SetCaptureModuleFactory(MakeModule);
        vme_engine::SetVideoRenderFactory(&vme_test::FakeVideoRender::Create);
    }
    ~Factories()
    {
        vme_engine::SetVideoRenderFactory(nullptr);
        vme_engine::SetCaptureModuleFactory(nullptr);
        vme_engine::SetCaptureDeviceInfoFactory(nullptr);
        // CaptureSnapshots changes this process-wide wait and leaves it at 20000, so it has to be
        // put back here with the other hooks.
        vme_engine::SetCaptureSnapshotWaitForTest(0);
    }
};

// A smooth I420 picture (luma a ramp, chroma flat).
Bytes SmoothI420(uint32_t width, uint32_t height)
{
    // One luma byte per pixel, then two quarter-size chroma planes: 64x48 gives 4608 bytes.
    // Filling everything with 128 sets the chroma to neutral, and the loops then overwrite the
    // luma only. Width and height must be even.
    Bytes picture(width * height * 3 / 2, 128);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The ramp starts at 40 and stays below 200, so the cast cannot wrap: at 64x48 the
            // last sample is 40 + 110 * 160 / 112 = 197. Neighbouring samples differ by little,
            // which JPEG keeps well enough for the narrow tolerances used in the tests.
            picture[y * width + x] = static_cast<uint8_t>(40 + (x + y) * 160 / (width + height));
        }
    }
    return picture;
}

// Random luma and chroma, which JPEG can hardly compress. The fixed seed makes the picture the
// same in every run, and two calls with the same size return equal bytes.
Bytes NoiseI420(uint32_t width, uint32_t height)
{
    std::mt19937 random(7);
    Bytes picture(width * height * 3 / 2);
    for (uint8_t &sample : picture) {
        sample = static_cast<uint8_t>(random());
    }
    return picture;
}

// Writes the bytes to a new file and returns its path. The caller has to unlink it.
std::string TempFile(const Bytes &bytes)
{
    char path[] = "/tmp/vie_engine_file_testXXXXXX";
    // mkstemp replaces the X characters in place with a unique name, so path must be a writable
    // array and is valid as a name only after this call.
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return path;
}

// Runs the command through the shell and collects its standard output as raw bytes. The exit
// status is dropped, so a tool that is missing or fails shows up only as empty or short output,
// which the callers have to check.
Bytes RunCommand(const std::string &command)
{
    Bytes out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    uint8_t chunk[65536];
    size_t got = 0;
    // Only the got bytes of each chunk are appended, because a pipe may deliver less than a full
    // buffer; zero means the end of the output or an error.
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        out.insert(out.end(), chunk, chunk + got);
    }
    pclose(pipe);
    return out;
}

// djpeg's grey reading of a JPEG: the PGM samples after a "P5\nW H\n255\n"
// header, empty when the header differs.
Bytes DjpegLuma(const Bytes &jpeg, uint32_t width, uint32_t height)
{
    const std::string path = TempFile(jpeg);
    const Bytes pgm = RunCommand("djpeg -grayscale -pnm " + path + " 2>/dev/null");
    unlink(path.c_str());
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // The length is compared first, so the header is never read past the end of a short output.
    // For 64x48 the header takes 13 bytes and the whole must be 13 + 3072 = 3085; a picture of any
    // other size gives an empty result as well.
    if (pgm.size() != header.size() + width * height || std::string(pgm.begin(), pgm.begin() + header.size()) != header) {
        return {};
    }
    return Bytes(pgm.begin() + static_cast<long>(header.size()), pgm.end());
}

// A JPEG made by cjpeg from a grey PPM of the smooth luma.
Bytes Cjpeg(uint32_t width, uint32_t height, const std::string &options)
{
    const Bytes picture = SmoothI420(width, height);
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes file(ppm.begin(), ppm.end());
    for (uint32_t i = 0; i < width * height; ++i) {
        // P6 wants three samples per pixel. Writing the same value as red, green and blue makes
        // the colour grey, so the JPEG's luma is that value and its chroma is neutral, as in
        // SmoothI420.
        file.insert(file.end(), 3, picture[i]);
    }
    const std::string path = TempFile(file);
    // The options go into the shell command as they are. Without a working cjpeg the result is
    // empty, so tests assert that it is not before using it.
    Bytes jpeg = RunCommand("cjpeg " + options + " " + path + " 2>/dev/null");
    unlink(path.c_str());
    return jpeg;
}

// Runs the file interface against the fake capture module and the fake renderer. The three
// interfaces are fetched before Init and given back before the base fixture tears the engine down.
class FileTest : public vme_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        file_ = vme_engine::ViEFile::GetInterface(engine_);
        capture_ = vme_engine::ViECapture::GetInterface(engine_);
        render_ = vme_engine::ViERender::GetInterface(engine_);
        ASSERT_EQ(base_->Init(), 0);
    }
    void TearDown() override
    {
        // Each GetInterface in SetUp is matched by one Release here. file_ is tested on behalf of
        // all three pointers, since SetUp fetches them together.
        if (file_ != nullptr) {
            EXPECT_EQ(file_->Release(), 0);
            EXPECT_EQ(capture_->Release(), 0);
            EXPECT_EQ(render_->Release(), 0);
        }
        EngineTest::TearDown();
    }
    // Takes a snapshot of an external capture while another thread keeps
    // pushing picture into it.
    int32_t SnapshotWhileFeeding(int32_t captureId, const Bytes &picture, uint32_t width, uint32_t height,
                                 vme_engine::ViEPicture &out)
    {
        // The snapshot call blocks until a frame arrives, so the frames have to come from a second
        // thread. The caller chooses the format through out.type and, on success, owns out.data.
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            // IncomingFrame is given a writable pointer, so the thread works on its own copy and
            // the caller's picture remains good for comparing.
            Bytes copy = picture;
            vme_engine::ViEExternalFrameInfo info{};
            info.width = width;
            info.height = height;
            info.bufferLength = static_cast<uint32_t>(copy.size());
            while (!done.load()) {
                (void)capture_->IncomingFrame(captureId, copy.data(), info);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const int32_t result = file_->GetCaptureDeviceSnapshot(captureId, out);
        // The thread must be stopped and joined before returning on success and on failure alike,
        // since it refers to locals of this function.
        done.store(true);
        feeder.join();
        return result;
    }

    Factories factories_;
    vme_engine::ViEFile *file_ = nullptr;
    vme_engine::ViECapture *capture_ = nullptr;
    vme_engine::ViERender *render_ = nullptr;
};

// Goes from no frame at all, through exact I420 and lossy JPEG, to a JPEG larger than its source.
// Successful snapshots hand over a buffer that the test copies and then releases with free().
TEST_F(FileTest, CaptureSnapshots)
{
    // No frame within the (shortened) wait.
    vme_engine::SetCaptureSnapshotWaitForTest(100);
    void *external = nullptr;
    ASSERT_EQ(capture_->AllocateExternalCaptureDevice(0x1001, external), 0);
    vme_engine::ViEPicture picture{};
    // Nothing has been pushed into this device yet, so the wait runs out and the picture must stay
    // without a buffer.
    EXPECT_EQ(file_->GetCaptureDeviceSnapshot(0x1001, picture), -1);
    EXPECT_EQ(picture.data, nullptr);
    EXPECT_EQ(Lines("GetNextCapturedFrame failed!"), 1u);
    // This id was never allocated, so the call fails for lack of a device, not for lack of a
    // frame.
    EXPECT_EQ(file_->GetCaptureDeviceSnapshot(0x1005, picture), -1);
    // From here on frames are being fed about every 10 ms, so the long limit is not normally
    // reached; it only keeps a slow machine from failing the test.
    vme_engine::SetCaptureSnapshotWaitForTest(20000);

    ASSERT_EQ(capture_->StartCapture(0x1001), 0);
    const uint32_t width = 64;
    const uint32_t height = 48;
    const Bytes smooth = SmoothI420(width, height);
    // I420: the frame's bytes.
    picture = vme_engine::ViEPicture{};
    picture.type = vme_engine::kViERawI420;
    ASSERT_EQ(SnapshotWhileFeeding(0x1001, smooth, width, height, picture), 0);
    ASSERT_NE(picture.data, nullptr);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    // I420 involves no coding loss, so size and content must match exactly.
    EXPECT_EQ(Bytes(picture.data, picture.data + picture.size), smooth);
    free(picture.data);

    // JPEG: djpeg reads the luma back within 6 levels per sample.
    picture = vme_engine::ViEPicture{};
    picture.type = vme_engine::kViERawMjpeg;
    ASSERT_EQ(SnapshotWhileFeeding(0x1001, smooth, width, height, picture), 0);
    ASSERT_NE(picture.data, nullptr);
    const Bytes jpeg(picture.data, picture.data + picture.size);
    free(picture.data);
    EXPECT_LT(jpeg.size(), smooth.size());
    const Bytes luma = DjpegLuma(jpeg, width, height);
    // DjpegLuma returns nothing when the JPEG is unreadable or has other dimensions; this stops
    // the test before the loop could pass without comparing a sample.
    ASSERT_EQ(luma.size(), static_cast<size_t>(width * height));
    for (size_t i = 0; i < luma.size(); ++i) {
        ASSERT_NEAR(luma[i], smooth[i], 6) << i;
    }

    // Noise: the JPEG is longer than the I420 picture and comes back whole.
    // A small noise frame (its JPEG's tables alone outweigh its 384 bytes).
    const uint32_t small = 16;
    const Bytes noise = NoiseI420(small, small);
    // The capturer may still hand out the smooth frame it holds: I420
    // snapshots until the noise is through.
    bool through = false;
    // The number of attempts is bounded, so a capturer that never lets go of the old frame fails
    // the test and does not hang it. A leftover smooth frame is recognised by its size alone: 4608
    // bytes against 384.
    for (int attempt = 0; attempt < 50 && !through; ++attempt) {
        picture = vme_engine::ViEPicture{};
        picture.type = vme_engine::kViERawI420;
        ASSERT_EQ(SnapshotWhileFeeding(0x1001, noise, small, small, picture), 0);
        through = Bytes(picture.data, picture.data + picture.size) == noise;
        free(picture.data);
    }
    // Without this the JPEG below might be one of the smooth frame, and the size comparison would
    // say nothing about noise.
    ASSERT_TRUE(through);
    picture = vme_engine::ViEPicture{};
    picture.type = vme_engine::kViERawMjpeg;
    ASSERT_EQ(SnapshotWhileFeeding(0x1001, noise, small, small, picture), 0);
    ASSERT_NE(picture.data, nullptr);
    const Bytes noisy(picture.data, picture.data + picture.size);
    free(picture.data);
    EXPECT_GT(noisy.size(), noise.size());
    // Only the number of samples is checked, 16 * 16 = 256, because noise does not survive JPEG
    // within a narrow tolerance. A readable picture of the right size shows that the data was not
    // cut off at the I420 length.
    EXPECT_EQ(DjpegLuma(noisy, small, small).size(), static_cast<size_t>(small * small));
    EXPECT_EQ(capture_->StopCapture(0x1001), 0);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1001), 0);
}

// Device images pass through three kinds of check, each with its own error code, before they reach
// the module; the same JPEG fixtures then go through DecodeJpgFile.
TEST_F(FileTest, DeviceImagesAndPictureChecks)
{
    ASSERT_EQ(capture_->AllocateCaptureDevice("usb:cam1", 8, 0x1001, 0), 0);
    vme_test::FakeCaptureModule *module = g_module.load();
    ASSERT_NE(module, nullptr);
    Bytes i420 = SmoothI420(640, 480);
    struct Case {
        const char *what;
        int32_t captureId;
        uint32_t width;
        uint32_t size;
        uint32_t type;
        uint32_t error;  // 0: accepted
    };
    // Each refused row breaks one thing only. The full picture is 640 * 480 * 3 / 2 = 460800
    // bytes; the 636 wide row carries the matching 636 * 480 * 3 / 2 = 457920, so its size cannot
    // be the reason for the refusal.
    const Case cases[] = {
        {"picture type 5", 0x1001, 640, 460800, 5, 12400},
        {"no such capture", 0x1003, 640, 460800, 0, 12404},
        {"636 wide", 0x1001, 636, 457920, 0, 12401},
        {"size field one byte short", 0x1001, 640, 460799, 0, 12401},
        {"accepted", 0x1001, 640, 460800, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vme_engine::ViEPicture picture{i420.data(), c.size, c.width, 480, c.type, 0};
        // Clears the code left by the previous row. Otherwise a stale 12401 could satisfy the next
        // row, and the accepted row could not expect 0.
        Shared().SetLastError(0);
        EXPECT_EQ(file_->SetCaptureDeviceImage(c.captureId, picture), c.error == 0 ? 0 : -1);
        EXPECT_EQ(base_->LastError(), c.error);
    }
    // The accepted row comes last, and its I420 bytes must reach the module unchanged.
    EXPECT_EQ(module->deviceImage, i420);

    // JPEG device images: a baseline one decoded, a progressive one refused.
    const Bytes baseline = Cjpeg(64, 48, "-quality 95");
    const Bytes progressive = Cjpeg(64, 48, "-progressive");
    // An empty fixture would be refused too and make the progressive check pass for the wrong
    // reason, so both are checked first.
    ASSERT_FALSE(baseline.empty());
    ASSERT_FALSE(progressive.empty());
    // Width and height are left at 0 because a JPEG carries its own; the module's 64 and 48 below
    // can only have come from the decoded stream. The picture merely points into the vector, which
    // has to outlive it.
    vme_engine::ViEPicture jpeg{const_cast<uint8_t *>(baseline.data()), static_cast<uint32_t>(baseline.size()), 0, 0,
                                vme_engine::kViERawMjpeg, 0};
    ASSERT_EQ(file_->SetCaptureDeviceImage(0x1001, jpeg), 0);
    EXPECT_EQ(module->deviceImageWidth, 64u);
    EXPECT_EQ(module->deviceImageHeight, 48u);
    jpeg.data = const_cast<uint8_t *>(progressive.data());
    jpeg.size = static_cast<uint32_t>(progressive.size());
    EXPECT_EQ(file_->SetCaptureDeviceImage(0x1001, jpeg), -1);
    EXPECT_EQ(base_->LastError(), 12401u);

    // Decoding into the caller's buffer: exactly large enough, or one byte
    // short (12400).
    jpeg.data = const_cast<uint8_t *>(baseline.data());
    jpeg.size = static_cast<uint32_t>(baseline.size());
    Bytes out(64 * 48 * 3 / 2);
    // For the output picture, size is the room in the caller's buffer: 64 * 48 * 3 / 2 = 4608
    // bytes are needed and 4607 are offered. Width and height start at 0 and are filled in by a
    // successful decode.
    vme_engine::ViEPicture decoded{out.data(), static_cast<uint32_t>(out.size() - 1), 0, 0, 0, 0};
    EXPECT_EQ(file_->DecodeJpgFile(jpeg, decoded), -1);
    EXPECT_EQ(base_->LastError(), 12400u);
    decoded.size = static_cast<uint32_t>(out.size());
    ASSERT_EQ(file_->DecodeJpgFile(jpeg, decoded), 0);
    EXPECT_EQ(decoded.width, 64u);
    EXPECT_EQ(decoded.height, 48u);
    const Bytes expected = SmoothI420(64, 48);
    // Compares the luma plane only, the first 3072 bytes. The tolerance of 4 relies on the fixture
    // being made at quality 95.
    for (size_t i = 0; i < 64 * 48; ++i) {
        ASSERT_NEAR(out[i], expected[i], 4) << i;
    }
    jpeg.data = const_cast<uint8_t *>(progressive.data());
    jpeg.size = static_cast<uint32_t>(progressive.size());
    // The buffer is large enough this time, so the code is 12401 for the JPEG itself and not 12400
    // as for the short buffer.
    EXPECT_EQ(file_->DecodeJpgFile(jpeg, decoded), -1);
    EXPECT_EQ(base_->LastError(), 12401u);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1001), 0);
}

// Checks that a time-out value out of range is corrected and still accepted, while a bad picture
// or window is refused.
TEST_F(FileTest, TimeoutImageClamps)
{
    // Only the address matters: it serves as the window handle, and the later variable other gives
    // a second handle that has no renderer.
    static char window;
    ASSERT_NE(render_->CreateRenderer(&window, 0), nullptr);
    Bytes i420 = SmoothI420(64, 48);
    vme_engine::ViEPicture picture{i420.data(), static_cast<uint32_t>(i420.size()), 64, 48, 0, 0};
    struct Case {
        uint32_t timeoutMs;
        const char *line;  // null: no clamp
    };
    // 33 and 10000 are the limits and are themselves accepted without a trace line. 32 is raised
    // to 33, 20000 is lowered to 10000, and the call returns 0 in both cases.
    const Case cases[] = {{0, " Invalid timeoutMs, using 33."},
                          {32, " Invalid timeoutMs, using 33."},
                          {33, nullptr},
                          {10000, nullptr},
                          {20000, " Invalid timeoutMs, using 10000."}};
    size_t clamps = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(file_->SetRenderTimeoutImage(&window, picture, c.timeoutMs), 0) << c.timeoutMs;
        clamps += c.line != nullptr ? 1 : 0;
    }
    EXPECT_EQ(Lines(" Invalid timeoutMs, using 33."), 2u);
    EXPECT_EQ(Lines(" Invalid timeoutMs, using 10000."), 1u);
    // The shorter text matches both messages, so the total of 3 also shows that the two values
    // within range left no line.
    EXPECT_EQ(Lines(" Invalid timeoutMs"), clamps);
    // The bytes are still I420, so treating them as a JPEG fails. The type goes back to 0
    // afterwards, so that the next refusal can only come from the window.
    picture.type = vme_engine::kViERawMjpeg;
    EXPECT_EQ(file_->SetRenderTimeoutImage(&window, picture, 100), -1);
    EXPECT_EQ(base_->LastError(), 12400u);
    picture.type = 0;
    static char other;
    EXPECT_EQ(file_->SetRenderTimeoutImage(&other, picture, 100), -1);
    EXPECT_EQ(base_->LastError(), 12400u);
    // Window and type are good again; 60x48 would need 4320 bytes, but the size still says 4608
    // for 64x48. This refusal has a code of its own, 12402.
    picture.width = 60;
    EXPECT_EQ(file_->SetRenderTimeoutImage(&window, picture, 100), -1);
    EXPECT_EQ(base_->LastError(), 12402u);
    // Render snapshots: a window without a renderer, and one that has
    // rendered nothing yet.
    vme_engine::ViEPicture snapshot{};
    EXPECT_EQ(file_->GetRenderSnapshot(0, &other, snapshot), -1);
    EXPECT_EQ(file_->GetRenderSnapshot(0, &window, snapshot), -1);
    EXPECT_EQ(snapshot.data, nullptr);
    // Both calls fail but only one line appears: a window without a renderer is turned away before
    // the question of a picture arises.
    EXPECT_EQ(Lines("There are no picture currently!"), 1u);
    EXPECT_EQ(render_->DeleteRenderer(&window), 0);
}

}  // namespace

namespace {

// A Y4M file's frames (I420 of the size its header names).
std::vector<Bytes> Y4mFrames(const std::string &path, uint32_t width, uint32_t height)
{
    // A file that cannot be opened reads as empty and then fails the header check, so the caller
    // gets no frames.
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the start of the header is compared, up to the blank after the height; the parameters
    // that follow are not looked at.
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " ";
    std::vector<Bytes> frames;
    if (file.size() < header.size() || std::string(file.begin(), file.begin() + header.size()) != header) {
        return frames;
    }
    const size_t picture = width * height * 3 / 2;
    const std::string marker = "FRAME\n";
    // The stream header ends at the first newline, so this is the position of the first frame
    // marker.
    size_t at = std::string(file.begin(), file.end()).find('\n') + 1;
    // Only complete frames are taken, so a last one that is still being written is left out. The
    // marker is skipped by its length without being compared: at 32x16 each step is 6 + 768 = 774
    // bytes.
    while (at + marker.size() + picture <= file.size()) {
        at += marker.size();
        frames.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + picture));
        at += picture;
    }
    return frames;
}

// The platform render module over the Y4M file channel: what a window shows
// is what its stream last drew and what lands in the stream's files.
class RealRenderTest : public vme_test::EngineTest {
protected:
    void SetUp() override
    {
        // Both variables are set before the base fixture starts and removed after its teardown, so
        // they hold for the engine's whole life and do not leak into later tests. setenv copies
        // the strings, so the temporary path may go away.
        setenv("DODADA_VIDEO_RENDER", "y4m", 1);
        setenv("DODADA_VIDEO_RENDER_DIR", dir_.Path().c_str(), 1);
        EngineTest::SetUp();
        file_ = vme_engine::ViEFile::GetInterface(engine_);
        capture_ = vme_engine::ViECapture::GetInterface(engine_);
        render_ = vme_engine::ViERender::GetInterface(engine_);
        ASSERT_EQ(base_->Init(), 0);
    }
    void TearDown() override
    {
        if (file_ != nullptr) {
            EXPECT_EQ(file_->Release(), 0);
            EXPECT_EQ(capture_->Release(), 0);
            EXPECT_EQ(render_->Release(), 0);
        }
        EngineTest::TearDown();
        unsetenv("DODADA_VIDEO_RENDER");
        unsetenv("DODADA_VIDEO_RENDER_DIR");
    }
    // Snapshots the window's stream while another thread keeps pushing
    // picture into the capture it shows, until one comes or about 10 s.
    int32_t RenderSnapshotWhileFeeding(int32_t captureId, const Bytes &picture, uint32_t width, uint32_t height,
                                       void *window, vme_engine::ViEPicture &out)
    {
        // A render snapshot does not wait for a frame but fails while nothing has been rendered,
        // so the call is repeated while the second thread feeds the capture.
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            Bytes copy = picture;
            vme_engine::ViEExternalFrameInfo info{};
            info.width = width;
            info.height = height;
            info.bufferLength = static_cast<uint32_t>(copy.size());
            while (!done.load()) {
                (void)capture_->IncomingFrame(captureId, copy.data(), info);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // out is reset before each attempt, which would also wipe the format the caller asked for;
        // it is kept here and put back each time.
        const uint32_t type = out.type;
        int32_t result = -1;
        for (int attempt = 0; attempt < 1000 && result != 0; ++attempt) {
            out = vme_engine::ViEPicture{};
            out.type = type;
            result = file_->GetRenderSnapshot(static_cast<uint32_t>(captureId), window, out);
            if (result != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Stops the feeding before returning, so no frame is pushed behind the caller's back, and
        // the thread does not outlive the locals it refers to.
        done.store(true);
        feeder.join();
        return result;
    }

    // Deleted only with the fixture object, after TearDown, so the files can be read during the
    // test and the renderer is gone before its directory.
    dodada_test::TempDir dir_{"vie_engine_real_render"};
    vme_engine::ViEFile *file_ = nullptr;
    vme_engine::ViECapture *capture_ = nullptr;
    vme_engine::ViERender *render_ = nullptr;
    // Its address is the window handle.
    int view_ = 0;
};

// Follows one frame from the capture to the window and compares it twice, in the snapshot and in
// the file on disk; then pushes pictures to the same window without a capture.
TEST_F(RealRenderTest, SnapshotsOfARenderedFrameAndPushedPictures)
{
    void *external = nullptr;
    ASSERT_EQ(capture_->AllocateExternalCaptureDevice(0x1001, external), 0);
    ASSERT_EQ(capture_->StartCapture(0x1001), 0);
    ASSERT_NE(render_->CreateRenderer(&view_, 0), nullptr);
    // Connects the capture to the window; without this the frames fed below would not reach the
    // renderer.
    ASSERT_EQ(render_->AddRenderer(0x1001, &view_), 0);
    // The API starts a render object under its own render id.
    ASSERT_EQ(render_->StartRender(0x3000, &view_), 0);

    const uint32_t width = 64;
    const uint32_t height = 48;
    const Bytes smooth = SmoothI420(width, height);
    vme_engine::ViEPicture picture{};
    picture.type = vme_engine::kViERawI420;
    ASSERT_EQ(RenderSnapshotWhileFeeding(0x1001, smooth, width, height, &view_, picture), 0);
    ASSERT_NE(picture.data, nullptr);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    // The frame keeps its size on the way, so the I420 snapshot must equal the fed bytes exactly.
    EXPECT_EQ(Bytes(picture.data, picture.data + picture.size), smooth);
    free(picture.data);

    picture = vme_engine::ViEPicture{};
    picture.type = vme_engine::kViERawMjpeg;
    ASSERT_EQ(RenderSnapshotWhileFeeding(0x1001, smooth, width, height, &view_, picture), 0);
    const Bytes jpeg(picture.data, picture.data + picture.size);
    free(picture.data);
    const Bytes luma = DjpegLuma(jpeg, width, height);
    ASSERT_EQ(luma.size(), static_cast<size_t>(width * height));
    for (size_t i = 0; i < luma.size(); ++i) {
        ASSERT_NEAR(luma[i], smooth[i], 6) << i;
    }
    // The number in the file name is the capture id in decimal: 0x1001 is 4097.
    const std::string frames0 = dir_.Path() + "/render_4097_0.y4m";
    const std::vector<Bytes> drawn = Y4mFrames(frames0, width, height);
    ASSERT_FALSE(drawn.empty());
    // Every fed frame is the same picture, so it does not matter how many were drawn or which one
    // came last.
    EXPECT_EQ(drawn.back(), smooth);

    // Pictures pushed for display are drawn at once: the I420 one as it is,
    // the ARGB one (mid grey) turned into I420.
    const uint32_t w = 32;
    const uint32_t h = 16;
    const Bytes i420 = SmoothI420(w, h);
    // Four bytes per pixel, all 128, so the order of the colour bytes cannot affect the result.
    const Bytes grey(w * h * 4, 128);
    EXPECT_EQ(file_->DisplayYuvImage(&view_, i420.data(), w, h), 0);
    EXPECT_EQ(file_->DisplayImage(&view_, grey.data(), w, h), 0);
    // The pushed pictures are 32x16, and a Y4M header names one size for the whole file, so they
    // are looked up in the stream's second file.
    const std::vector<Bytes> pushed = Y4mFrames(dir_.Path() + "/render_4097_1.y4m", w, h);
    // Exactly the two pushed pictures, in the order of the calls. No captured frame can slip in
    // between, since the feeding thread has been joined.
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0], i420);
    // BT.601 studio range: grey 128 is luma 126, chroma 128.
    for (size_t i = 0; i < w * h; ++i) {
        // 16 + 128 * 219 / 255 is 125.9, so 126 with two levels left for rounding.
        ASSERT_NEAR(pushed[1][i], 126, 2) << i;
    }
    // The rest of the picture, bytes 512 to 767, is the two chroma planes, which are neutral for
    // grey.
    for (size_t i = w * h; i < pushed[1].size(); ++i) {
        ASSERT_NEAR(pushed[1][i], 128, 1) << i;
    }

    // Undone in the reverse order of the setup: rendering stops and the capture leaves the window
    // before the window's renderer and then the capture device are removed.
    EXPECT_EQ(render_->StopRender(0x3000, &view_), 0);
    EXPECT_EQ(render_->RemoveRenderer(0x1001, &view_), 0);
    EXPECT_EQ(render_->DeleteRenderer(&view_), 0);
    EXPECT_EQ(capture_->StopCapture(0x1001), 0);
    EXPECT_EQ(capture_->ReleaseCaptureDevice(0x1001), 0);
}

}  // namespace
