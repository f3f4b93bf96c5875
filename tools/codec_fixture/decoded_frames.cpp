// Decoded pictures for comparison (see decoded_frames.h).
#include "decoded_frames.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "child_process.h"
#include "codec_fixture.h"

namespace dodada_fixture {

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty log, so the exit
// code has to be looked at as well.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteStream(const std::string &path, const std::vector<uint8_t> &stream)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
    return static_cast<bool>(f);
}

// Counts whole frames and requires the output to end on a frame boundary. At 176x144 a frame is
// 38016 bytes: 76032 bytes give 2 frames, while 80000 bytes also give 2 but leave ok false. The
// i420 bytes and the count are filled in for a failed run too.
void Finish(DecodedFrames *result, int code, std::string error, std::vector<uint8_t> i420, int width, int height)
{
    result->error = std::move(error);
    result->i420 = std::move(i420);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    result->frames = frameBytes == 0 ? 0 : static_cast<int>(result->i420.size() / frameBytes);
    result->ok = code == 0 && result->error.empty() && result->i420.size() % frameBytes == 0;
}

}  // namespace

// The scratch names are fixed, so two calls running at once need different directories.
DecodedFrames DecodeWithFfmpeg(const std::string &dir, const std::vector<uint8_t> &stream, int width, int height)
{
    DecodedFrames result;
    const std::string in = dir + "/decode_in.264";
    const std::string out = dir + "/decode_out.yuv";
    const std::string log = dir + "/decode_err.txt";
    if (!WriteStream(in, stream)) {
        result.error = "cannot write " + in;
        return result;
    }
    // With "-v error" the log holds nothing but errors, which lets Finish treat any text in it as
    // a failure even when the exit code is 0.
    const int code = RunBounded({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-xerror", "-f", "h264", "-i",
                                 in, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", out},
                                60000, "", log);
    Finish(&result, code, ReadText(log), ReadFileBytes(out), width, height);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(log.c_str());
    return result;
}

// Stream i is input i and output i of the shared run, and results keep that order. The numbered
// scratch files do not clash with the unnumbered ones DecodeWithFfmpeg uses in the same directory.
std::vector<DecodedFrames> DecodeManyWithFfmpeg(const std::string &dir, const std::vector<StreamToDecode> &streams)
{
    std::vector<DecodedFrames> results(streams.size());
    if (streams.empty()) {
        return results;
    }
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-xerror"};
    std::vector<std::string> files;
    bool written = true;
    for (size_t i = 0; i < streams.size(); ++i) {
        const std::string in = dir + "/decode_in" + std::to_string(i) + ".264";
        files.push_back(in);
        // After one failed write the later streams are not written, but their names still go into
        // the lists so that the clean-up below can index them all.
        written = written && WriteStream(in, *streams[i].stream);
        argv.insert(argv.end(), {"-f", "h264", "-i", in});
    }
    std::vector<std::string> outs;
    for (size_t i = 0; i < streams.size(); ++i) {
        outs.push_back(dir + "/decode_out" + std::to_string(i) + ".yuv");
        // Output options hold for the next output file only, hence the repeat per stream. The map
        // ties output 1 to the video of input 1; without it ffmpeg would choose the input itself.
        argv.insert(argv.end(), {"-map", std::to_string(i) + ":v", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y",
                                 outs.back()});
    }
    const std::string log = dir + "/decode_many_err.txt";
    // The limit grows with the number of streams, 3 streams getting 180000 ms. The -1 for a failed
    // write leads to the one by one decoding below.
    const int code = written ? RunBounded(argv, 60000 * static_cast<int>(streams.size()), "", log) : -1;
    const std::string error = written ? ReadText(log) : std::string();
    for (size_t i = 0; i < streams.size(); ++i) {
        if (code == 0 && error.empty()) {
            Finish(&results[i], code, "", ReadFileBytes(outs[i]), streams[i].width, streams[i].height);
        }
        std::remove(outs[i].c_str());
        std::remove(files[i].c_str());
    }
    std::remove(log.c_str());
    // The shared log cannot tell which stream a message belongs to, so one bad stream sends all of
    // them through DecodeWithFfmpeg.
    if (code != 0 || !error.empty()) {
        for (size_t i = 0; i < streams.size(); ++i) {
            results[i] = DecodeWithFfmpeg(dir, *streams[i].stream, streams[i].width, streams[i].height);
        }
    }
    return results;
}

// Chroma sizes round down, so an odd width or height loses its last chroma column or row. Strides
// may be larger than the width; the padding is left behind.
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
                    // Cb sits at even bytes and Cr at odd ones: for x = 3, plane 0 takes byte 6
                    // and plane 1 byte 7. Going over the rows once per plane puts all of Cb before
                    // Cr.
                    out->push_back(row[2 * x + plane]);
                }
            } else {
                const uint8_t *row = (plane == 0 ? u : v) + static_cast<ptrdiff_t>(r) * strideC;
                out->insert(out->end(), row, row + width / 2);
            }
        }
    }
}

// Compares frame by frame over the length both have. With one sequence of 2 frames and the other
// of 1 equal frame, the loop finds nothing and the sizes decide: the answer is 1, the first frame
// the shorter one lacks.
int FirstDifferentFrame(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width, int height)
{
    const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t f = 0; f * frameBytes < n; f++) {
        const size_t at = f * frameBytes;
        // Clamped so that the comparison stays inside both buffers; a cut-off frame counts as
        // different whatever its bytes.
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
