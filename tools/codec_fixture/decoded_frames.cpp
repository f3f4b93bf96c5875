// Decoded pictures for comparison (see decoded_frames.h).
#include "decoded_frames.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "child_process.h"
#include "codec_fixture.h"

namespace dodada_fixture {

namespace {

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

DecodedFrames DecodeWithFfmpeg(const std::string &dir, const std::vector<uint8_t> &stream, int width, int height)
{
    DecodedFrames result;
    const std::string in = dir + "/decode_in.264";
    const std::string out = dir + "/decode_out.yuv";
    const std::string log = dir + "/decode_err.txt";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
        if (!f) {
            result.error = "cannot write " + in;
            return result;
        }
    }
    const int code = RunBounded({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-xerror", "-f", "h264", "-i",
                                 in, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", out},
                                60000, "", log);
    result.error = ReadText(log);
    result.i420 = ReadFileBytes(out);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    result.frames = frameBytes == 0 ? 0 : static_cast<int>(result.i420.size() / frameBytes);
    result.ok = code == 0 && result.error.empty() && result.i420.size() % frameBytes == 0;
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(log.c_str());
    return result;
}

void AppendCroppedI420(std::vector<uint8_t> *out, const uint8_t *y, int strideY, const uint8_t *u, const uint8_t *v,
                       int strideC, int width, int height, bool interleaved)
{
    for (int r = 0; r < height; r++) {
        const uint8_t *row = y + static_cast<ptrdiff_t>(r) * strideY;
        out->insert(out->end(), row, row + width);
    }
    for (int plane = 0; plane < 2; plane++) {
        for (int r = 0; r < height / 2; r++) {
            if (interleaved) {
                const uint8_t *row = u + static_cast<ptrdiff_t>(r) * strideC;
                for (int x = 0; x < width / 2; x++) {
                    out->push_back(row[2 * x + plane]);
                }
            } else {
                const uint8_t *row = (plane == 0 ? u : v) + static_cast<ptrdiff_t>(r) * strideC;
                out->insert(out->end(), row, row + width / 2);
            }
        }
    }
}

int FirstDifferentFrame(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width, int height)
{
    const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t f = 0; f * frameBytes < n; f++) {
        const size_t at = f * frameBytes;
        const size_t len = at + frameBytes <= n ? frameBytes : n - at;
        if (len != frameBytes || !std::equal(a.begin() + static_cast<ptrdiff_t>(at),
                                             a.begin() + static_cast<ptrdiff_t>(at + len),
                                             b.begin() + static_cast<ptrdiff_t>(at))) {
            return static_cast<int>(f);
        }
    }
    return a.size() == b.size() ? -1 : static_cast<int>(n / frameBytes);
}

}  // namespace dodada_fixture
