// The frame-numbered fixture clip: ffmpeg's testsrc2 as raw I420, each
// picture's number drawn in, written as Y4M.
#include <fstream>
#include <iterator>

#include "child_process.h"
#include "video_compare.h"
#include "video_engine/common/frame_number_code.h"

namespace dodada_video_compare {

namespace {

// In milliseconds, so one ffmpeg run is given two minutes.
constexpr int kFfmpegTimeoutMs = 120000;

}  // namespace

bool MakeNumberedClip(const std::string &scratchDir, const std::string &path, uint32_t width, uint32_t height,
                      uint32_t rate, uint32_t frames, std::string &error)
{
    // 4:2:0 chroma has half the width and height of luma, so an odd side would leave no whole
    // chroma plane, and the size computed below would not fit.
    if (vme_engine::FrameNumberCodeHeight(width, height) == 0 || (width & 1U) != 0 || (height & 1U) != 0 ||
        rate == 0) {
        error = "a numbered clip needs an even size that holds the frame-number code and a rate";
        return false;
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The name varies only with the size, and -y overwrites, so two runs sharing a scratch
    // directory and size use the same raw file and must not overlap.
    const std::string raw = scratchDir + "/numbered_source_" + size + ".yuv";
    const int code =
        dodada_fixture::RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                    "-i", "testsrc2=size=" + size + ":rate=" + std::to_string(rate), "-frames:v",
                                    std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo", raw},
                                   kFfmpegTimeoutMs);
    if (code != 0) {
        error = "ffmpeg could not make the testsrc2 clip (exit " + std::to_string(code) + ")";
        return false;
    }
    std::ifstream in(raw, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t pictureBytes = static_cast<size_t>(width) * height * 3 / 2;
    // The slices below rely on this exact length: at 320x240 a picture is 115200 bytes, so 10
    // frames must give 1152000. A shorter file would make them read past the end of bytes.
    if (bytes.size() != pictureBytes * frames) {
        error = "ffmpeg's testsrc2 clip has " + std::to_string(bytes.size()) + " bytes, not " +
                std::to_string(pictureBytes * frames);
        return false;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t n = 0; n < frames; ++n) {
        std::vector<uint8_t> picture(bytes.begin() + static_cast<std::ptrdiff_t>(pictureBytes * n),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(pictureBytes * (n + 1)));
        // The number drawn is the picture's zero-based position in the clip.
        if (vme_engine::DrawFrameNumber(picture.data(), width, width, height, n) != 0) {
            error = "the frame number could not be drawn";
            return false;
        }
        pictures.push_back(std::move(picture));
    }
    if (!WriteY4m(path, width, height, rate, 1, pictures)) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace dodada_video_compare
