// Arbitrary bytes as the content of the Y4M file a synthetic camera plays:
// the file reader (header, frame headers, pictures read to the end and
// read again from the start, with buffers of exactly the picture's size and
// one byte short) and the camera source that hands the pictures on as NV12
// pixel buffers. The input is the content of a file in memory.
// With DODADA_FUZZ_SEED_DIR set, small Y4M files of ffmpeg (4:2:0 in both
// colour ranges, interlacing and aspect tags, an NTSC frame rate) are written
// there first as seeds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "video_engine/capture/camera_frame_source.h"

namespace {

// Pictures read per input at most: enough to reach the end of any input
// the fuzzer makes of small pictures and to start over once.
constexpr int kMaxReads = 8;

// The input file: an anonymous file in memory, opened by the reader through
// its /proc path (a file on disk would make every input wait for the disk).
int InputFile()
{
    static const int fd = memfd_create("y4m_camera_fuzz", 0);
    if (fd < 0) {
        std::abort();
    }
    return fd;
}

const std::string &InputPath()
{
    static const std::string path = "/proc/self/fd/" + std::to_string(InputFile());
    return path;
}

void WriteInput(const uint8_t *data, size_t size)
{
    const int fd = InputFile();
    if (ftruncate(fd, 0) != 0) {
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) {
            std::abort();
        }
        done += static_cast<size_t>(written);
    }
}

void WriteSeeds(const std::string &dir)
{
    struct Seed {
        const char *name;
        const char *size;
        const char *rate;
        const char *filter;  // after the pixel format
        const char *format;
    };
    const Seed seeds[] = {
        {"testsrc2", "16x8", "30", "", "yuv420p"},
        {"smptebars", "32x18", "25", "setsar=4/3", "yuv420p"},
        {"mandelbrot", "24x16", "30000/1001", "fieldorder=tff", "yuv420p"},
        {"testsrc2", "8x6", "15", "", "yuvj420p"},
    };
    int index = 0;
    for (const Seed &seed : seeds) {
        const std::string out = dir + "/y4m_" + std::to_string(index++) + ".y4m";
        std::string filter = std::string("format=") + seed.format;
        if (seed.filter[0] != '\0') {
            filter += std::string(",") + seed.filter;
        }
        (void)dodada_fixture::RunBounded({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          std::string(seed.name) + "=size=" + seed.size + ":rate=" + seed.rate,
                                          "-frames:v", "3", "-vf", filter, "-strict", "-1", out},
                                         30000);
    }
}

void CheckPictureReads(const std::string &path)
{
    vme_engine::Y4mFileReader reader;
    if (reader.Open(path) != 0) {
        return;
    }
    const vme_engine::Y4mStreamInfo &info = reader.Info();
    if (info.width == 0 || info.height == 0 || (info.width & 1U) != 0 || (info.height & 1U) != 0 ||
        info.rateNumerator == 0 || info.rateDenominator == 0) {
        std::abort();  // Open took a header it must refuse
    }
    const size_t bytes = static_cast<size_t>(info.width) * info.height * 3 / 2;
    // Each buffer is exactly the picture: a write past it is caught.
    std::vector<uint8_t> picture(bytes);
    std::vector<uint8_t> short1(bytes - 1);
    if (reader.ReadNextFrame(short1.data(), short1.size()) != -1 || reader.FramesRead() != 0) {
        std::abort();  // a destination below the picture size must be refused
    }
    int result = 0;
    for (int i = 0; i < kMaxReads && result == 0; ++i) {
        result = reader.ReadNextFrame(picture.data(), picture.size());
    }
    // Playing in a loop: after the end the first picture comes again.
    for (int i = 0; i < 2; ++i) {
        if (reader.ReadFrame(picture.data(), picture.size()) != 0) {
            break;
        }
    }
    std::vector<uint8_t> luma(static_cast<size_t>(info.width) * info.height);
    std::vector<uint8_t> chroma(bytes - luma.size());
    (void)reader.ReadFrame(luma.data(), chroma.data());
}

void CheckCameraSource(const std::string &path)
{
    // A clock 100 ms further on each call: the file's rate decides how many
    // pictures each call skips.
    uint64_t nowUs = 0;
    std::unique_ptr<vme_engine::CameraFrameSource> source =
        vme_engine::CreateY4mFrameSource(path, [&nowUs] { return nowUs += 100000; });
    if (source == nullptr) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (source->NextFrame(640, 480) == nullptr) {
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    (void)InputPath();
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WriteInput(data, size);
    const std::string &path = InputPath();
    CheckPictureReads(path);
    CheckCameraSource(path);
    return 0;
}
