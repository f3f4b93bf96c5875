#include "video_engine/capture/camera_frame_source.h"

#include <gtest/gtest.h>

#include <libyuv/convert.h>

#include <atomic>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define Y4M_TEST_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Y4M_TEST_ALLOCATION_HOOKS 1
#endif
#endif
#ifdef Y4M_TEST_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

#include "child_process.h"
#include "codec_fixture.h"
#include "scratch_dir.h"
#include "video_engine/common/frame_number_code.h"

namespace vme_engine {
namespace {

// The buffer's NV12 picture as I420 (rows without padding).
std::vector<uint8_t> ToI420(const CpuPixelBuffer &buffer)
{
    const int w = static_cast<int>(buffer.width);
    const int h = static_cast<int>(buffer.height);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t *u = out.data() + static_cast<size_t>(w) * h;
    uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
    EXPECT_EQ(libyuv::NV12ToI420(buffer.planes[0], static_cast<int>(buffer.strides[0]), buffer.planes[1],
                                 static_cast<int>(buffer.strides[1]), out.data(), w, u, w / 2, v, w / 2, w, h),
              0);
    return out;
}

TEST(PatternFrameSource, MovingBarsCarryCountingFrameNumbers)
{
    std::unique_ptr<CameraFrameSource> source = CreatePatternFrameSource();
    std::vector<uint8_t> previous;
    for (uint32_t i = 0; i < 5; ++i) {
        CpuPixelBuffer *buffer = source->NextFrame(176, 144);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->format, kPixelFormatNV12Full);
        EXPECT_EQ(buffer->width, 176U);
        EXPECT_GT(buffer->strides[0], 176U);  // padded rows
        uint32_t number = 0;
        ASSERT_EQ(ReadFrameNumber(buffer->planes[0], buffer->strides[0], 176, 144, &number), 0);
        EXPECT_EQ(number, i);
        // The bars below the code move from frame to frame.
        std::vector<uint8_t> picture = ToI420(*buffer);
        std::vector<uint8_t> lowerRows(picture.begin() + 64 * 176, picture.begin() + 144 * 176);
        EXPECT_NE(lowerRows, previous);
        previous = lowerRows;
    }
    // A new size is made at once, the count goes on.
    CpuPixelBuffer *large = source->NextFrame(640, 480);
    ASSERT_NE(large, nullptr);
    uint32_t number = 0;
    ASSERT_EQ(ReadFrameNumber(large->planes[0], large->strides[0], 640, 480, &number), 0);
    EXPECT_EQ(number, 5U);
}

class Y4mSourceTest : public testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir.Path() + "/" + name;
        EXPECT_TRUE(dodada_fixture::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        return path;
    }

    dodada_scratch::ScratchDir dir{"y4m_source"};
};

// A file ffmpeg wrote plays frame by frame equal to ffmpeg's own decode of
// it, and starts over after its last picture: with padded rows (176 wide)
// and with rows the buffer holds unpadded (128 wide).
TEST_F(Y4mSourceTest, PlaysAnFfmpegFileInALoop)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        bool padded;
    };
    const Case cases[] = {{176, 144, true}, {128, 96, false}};
    for (const Case &c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string y4m = dir.Path() + "/clip_" + size + ".y4m";
        const std::string raw = dir.Path() + "/clip_" + size + ".yuv";
        ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc2=size=" + size + ":rate=15", "-frames:v", "4", "-pix_fmt",
                                              "yuv420p", y4m},
                                             60000),
                  0);
        ASSERT_EQ(dodada_fixture::RunBounded({"ffmpeg", "-v", "error", "-y", "-i", y4m, "-f", "rawvideo", "-pix_fmt",
                                              "yuv420p", raw},
                                             60000),
                  0);
        const std::vector<uint8_t> reference = dodada_fixture::ReadFileBytes(raw);
        const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3 / 2;
        ASSERT_EQ(reference.size(), frameBytes * 4);

        Y4mFileReader reader;
        ASSERT_EQ(reader.Open(y4m), 0);
        EXPECT_EQ(reader.Info().width, c.width);
        EXPECT_EQ(reader.Info().height, c.height);
        EXPECT_EQ(reader.Info().rateNumerator, 15U);
        EXPECT_EQ(reader.Info().rateDenominator, 1U);

        // Called at the file's own rate (15/s): one picture after the other.
        uint64_t nowUs = 0;
        std::unique_ptr<CameraFrameSource> source = CreateY4mFrameSource(y4m, [&nowUs] { return nowUs; });
        ASSERT_NE(source, nullptr);
        for (size_t i = 0; i < 9; ++i, nowUs += 1000000 / 15) {
            CpuPixelBuffer *buffer = source->NextFrame(640, 480);  // a file keeps its own size
            ASSERT_NE(buffer, nullptr);
            ASSERT_EQ(buffer->width, c.width);
            EXPECT_EQ(buffer->strides[0] > c.width, c.padded) << size;
            const std::vector<uint8_t> picture = ToI420(*buffer);
            const size_t index = i % 4;
            EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reference.begin() + frameBytes * index))
                << size << " picture " << i;
        }
    }
}

// A file plays in real time against the clock whatever the rate the
// camera is asked at: a 30/s clip asked at 15/s shows every second picture,
// a 15/s clip asked at 30/s each picture twice; asked at its own rate with
// ticks up to 20 ms early or late, every picture once; after a stall the
// picture of now. Each tick shows the picture nearest to its time. Picture
// i of the clip has the value i in every byte.
TEST_F(Y4mSourceTest, FollowsTheFilesFrameRateOnTheClock)
{
    constexpr uint32_t kPictures = 12;
    const auto clip = [&](const std::string &rate) {
        std::string bytes = "YUV4MPEG2 W8 H8 F" + rate + " C420jpeg\n";
        for (uint32_t i = 0; i < kPictures; ++i) {
            bytes += "FRAME\n" + std::string(8 * 8 * 3 / 2, static_cast<char>(i));
        }
        return Write("rate.y4m", bytes);
    };
    struct Case {
        const char *name;
        const char *fileRate;
        std::vector<uint64_t> callsUs;   // the camera's ticks
        std::vector<uint32_t> pictures;  // the clip picture each tick shows
    };
    const auto ticks = [](uint64_t periodNumerator, uint64_t periodDenominator, int count, int64_t wobbleUs) {
        std::vector<uint64_t> out;
        for (int i = 0; i < count; ++i) {
            const int64_t wobble = i == 0 ? 0 : (i % 2 == 0 ? wobbleUs : -wobbleUs);
            out.push_back(static_cast<uint64_t>(
                1000000 + static_cast<int64_t>(static_cast<uint64_t>(i) * 1000000 * periodNumerator / periodDenominator) +
                wobble));
        }
        return out;
    };
    const Case cases[] = {
        {"30/s file at 15/s", "30:1", ticks(1, 15, 8, 0), {0, 2, 4, 6, 8, 10, 0, 2}},
        // Ticks 33 ms apart: none falls on the middle between two pictures.
        {"15/s file at 30/s", "15:1", {1000000, 1033000, 1066000, 1099000, 1132000, 1165000, 1198000, 1231000},
         {0, 0, 1, 1, 2, 2, 3, 3}},
        {"15/s file at 15/s, ticks off by 20 ms", "15:1", ticks(1, 15, 14, 20000),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}},
        {"NTSC file at its own rate", "30000:1001", ticks(1001, 30000, 6, 0), {0, 1, 2, 3, 4, 5}},
        {"30/s file, a stall of a second", "30:1", {1000000, 1066667, 2066667, 2133333},
         {0, 2, 32 % kPictures, 34 % kPictures}},
    };
    // Without a clock the caller paces: one picture after the other.
    {
        std::unique_ptr<CameraFrameSource> source = CreateY4mFrameSource(clip("30:1"), CameraClock());
        ASSERT_NE(source, nullptr);
        for (uint32_t i = 0; i < kPictures + 2; ++i) {
            CpuPixelBuffer *buffer = source->NextFrame(8, 8);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->planes[0][0], i % kPictures) << "call " << i;
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t nowUs = 0;
        std::unique_ptr<CameraFrameSource> source = CreateY4mFrameSource(clip(c.fileRate), [&nowUs] { return nowUs; });
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(c.callsUs.size(), c.pictures.size());
        for (size_t i = 0; i < c.callsUs.size(); ++i) {
            nowUs = c.callsUs[i];
            CpuPixelBuffer *buffer = source->NextFrame(8, 8);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->planes[0][0], c.pictures[i]) << "tick " << i;
            EXPECT_EQ(buffer->planes[1][0], c.pictures[i]) << "tick " << i;
        }
    }
}

TEST_F(Y4mSourceTest, RefusesFilesItCannotRead)
{
    const std::string picture(8 * 8 * 3 / 2, 'x');
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing magic", "YUV4MPEG W8 H8\nFRAME\n" + picture},
        {"4:2:2", "YUV4MPEG2 W8 H8 C422\nFRAME\n" + picture},
        {"10 bit", "YUV4MPEG2 W8 H8 C420p10\nFRAME\n" + picture},
        {"odd width", "YUV4MPEG2 W7 H8\nFRAME\n" + picture},
        {"no size", "YUV4MPEG2 F30:1\nFRAME\n" + picture},
        {"huge size", "YUV4MPEG2 W99999 H8\nFRAME\n" + picture},
        {"zero rate", "YUV4MPEG2 W8 H8 F0:1\nFRAME\n" + picture},
        {"no picture", "YUV4MPEG2 W8 H8\n"},
        {"short picture", "YUV4MPEG2 W8 H8\nFRAME\n" + picture.substr(1)},
        {"bad frame header", "YUV4MPEG2 W8 H8\nFRAMX\n" + picture},
        {"endless header", "YUV4MPEG2 W8 H8 " + std::string(4000, 'X')},
    };
    for (const Case &c : cases) {
        Y4mFileReader reader;
        EXPECT_EQ(reader.Open(Write("bad.y4m", c.bytes)), -1) << c.name;
    }
    Y4mFileReader reader;
    EXPECT_EQ(reader.Open(dir.Path() + "/absent.y4m"), -1);
    EXPECT_EQ(CreateY4mFrameSource(dir.Path() + "/absent.y4m"), nullptr);

    // Frame parameters and a truncated last picture are taken: the reader
    // starts over instead of returning the partial picture.
    std::string first(picture.size(), '\x10');
    std::string second(picture.size(), '\x20');
    ASSERT_EQ(reader.Open(Write("ok.y4m", "YUV4MPEG2 W8 H8 C420jpeg Ip A1:1\nFRAME Ixyz\n" + first + "FRAME\n" +
                                              second + "FRAME\n" + second.substr(3))),
              0);
    std::vector<uint8_t> out(picture.size());
    const uint8_t expected[] = {0x10, 0x20, 0x10, 0x20};
    for (uint8_t value : expected) {
        ASSERT_EQ(reader.ReadFrame(out.data(), out.size()), 0);
        EXPECT_EQ(out[0], value);
        EXPECT_EQ(out.back(), value);
    }
    EXPECT_EQ(reader.ReadFrame(out.data(), out.size() - 1), -1);
}

#ifdef Y4M_TEST_ALLOCATION_HOOKS
// The largest block allocated while recording is on (the sanitizer's hooks
// see every allocation of the process).
std::atomic<bool> g_recording{false};
std::atomic<size_t> g_largest{0};

void NoteAllocation(const volatile void *, size_t size)
{
    if (g_recording.load()) {
        size_t seen = g_largest.load();
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
}

void NoteFree(const volatile void *) {}
#endif

// A file shorter than one picture of the size its header announces is
// refused before a buffer of that size is made: a header of a few bytes must
// not make the camera allocate hundreds of megabytes.
TEST_F(Y4mSourceTest, RefusesAFileShorterThanItsPictureWithoutMakingItsBuffer)
{
#ifndef Y4M_TEST_ALLOCATION_HOOKS
    GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
#else
    static const int hooks = __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteFree);
    ASSERT_NE(hooks, 0);
    struct Case {
        const char *name;
        uint32_t width;
        uint32_t height;
        size_t pictureBytesPresent;
    };
    const Case cases[] = {
        {"16384 x 16384, a header only", 16384, 16384, 0},
        {"16384 x 16384, a few bytes", 16384, 16384, 100},
        {"4096 x 2160, one byte short", 4096, 2160, size_t{4096} * 2160 * 3 / 2 - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t picture = size_t{c.width} * c.height * 3 / 2;
        const std::string path = Write("short.y4m", "YUV4MPEG2 W" + std::to_string(c.width) + " H" +
                                                        std::to_string(c.height) + " F30:1 C420jpeg\nFRAME\n" +
                                                        std::string(c.pictureBytesPresent, '\x40'));
        g_largest = 0;
        g_recording = true;
        Y4mFileReader reader;
        const int32_t opened = reader.Open(path);
        std::unique_ptr<CameraFrameSource> source = CreateY4mFrameSource(path);
        g_recording = false;
        EXPECT_EQ(opened, -1);
        EXPECT_EQ(source, nullptr);
        EXPECT_LT(g_largest.load(), picture / 4);
    }
#endif
}

}  // namespace
}  // namespace vme_engine
