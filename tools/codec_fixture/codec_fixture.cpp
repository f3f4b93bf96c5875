#include "codec_fixture.h"

#include <fstream>
#include <iterator>

#include "child_process.h"
#include "fixture_cache.h"

namespace dodada_fixture {

namespace {

constexpr int kEncodeTimeoutMs = 120000;

std::string Size(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

const std::vector<EncodeSettings> &StandardStreams()
{
    static const std::vector<EncodeSettings> streams = {
        {"h264_ref1", VideoCodec::H264, 1, 1, false, 30},
        {"h264_ref3_slices2", VideoCodec::H264, 3, 2, false, 30},
        {"h264_aud_idr10", VideoCodec::H264, 1, 1, true, 10},
        {"h265_ref1", VideoCodec::H265, 1, 1, false, 30},
        {"h265_ref3_slices2", VideoCodec::H265, 3, 2, false, 30},
        {"h265_aud_idr10", VideoCodec::H265, 1, 1, true, 10},
    };
    return streams;
}

std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    // The whole file in one read: an iterator over the stream costs several
    // calls a byte in the unoptimised test build, and clips are megabytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        in.clear();
        in.seekg(0);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

std::vector<uint8_t> MakeI420Clip(const std::string &dir, const std::string &source, int width, int height,
                                  int frames)
{
    const std::string path = dir + "/" + source + "_" + Size(width, height) + ".yuv";
    const int code = RunCached({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 source + "=size=" + Size(width, height) + ":rate=30", "-frames:v",
                                 std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo", path},
                                {path}, kEncodeTimeoutMs);
    if (code != 0) {
        return {};
    }
    return ReadFileBytes(path);
}

std::vector<uint8_t> MakeFilteredI420Clip(const std::string &dir, const std::string &name, const std::string &source,
                                          const std::string &filter, int width, int height, int frames)
{
    const std::string path = dir + "/" + name + ".yuv";
    const std::string input = source + (source.find('=') == std::string::npos ? "=" : ":") +
                              "size=" + Size(width, height) + ":rate=30" + (filter.empty() ? "" : "," + filter);
    const int code = RunCached({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 input, "-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo",
                                 path},
                                {path}, kEncodeTimeoutMs);
    if (code != 0) {
        return {};
    }
    return ReadFileBytes(path);
}

namespace {

std::string StreamPath(const std::string &dir, const EncodeSettings &s)
{
    return dir + "/" + s.name + (s.codec == VideoCodec::H264 ? ".h264" : ".h265");
}

// The settings' lavfi source as an input of the ffmpeg command line.
void AddStreamInput(std::vector<std::string> &argv, const EncodeSettings &s)
{
    const std::string input =
        s.source + "=size=" + Size(s.width, s.height) + ":rate=30" + (s.filter.empty() ? "" : "," + s.filter);
    argv.insert(argv.end(), {"-f", "lavfi", "-i", input});
}

// The output options and file of the settings' stream.
void AddStreamOutput(std::vector<std::string> &argv, const std::string &dir, const EncodeSettings &s)
{
    argv.insert(argv.end(), {"-frames:v", std::to_string(s.frames), "-pix_fmt", s.pixFmt, "-threads", "1"});
    if (s.codec == VideoCodec::H264) {
        std::string params = "bframes=0:ref=" + std::to_string(s.refs) + ":keyint=" + std::to_string(s.keyint) +
                             ":min-keyint=" + std::to_string(s.keyint) + ":scenecut=0:open-gop=0:slices=" +
                             std::to_string(s.slices) + ":aud=" + (s.aud ? "1" : "0") + ":threads=1" +
                             s.x264Extra;
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", params, "-f", "h264"});
    } else {
        std::string params = "log-level=error:bframes=0:ref=" + std::to_string(s.refs) +
                             ":keyint=" + std::to_string(s.keyint) + ":min-keyint=" + std::to_string(s.keyint) +
                             ":scenecut=0:open-gop=0:slices=" + std::to_string(s.slices) +
                             ":aud=" + (s.aud ? "1" : "0") + ":frame-threads=1:pools=1" + s.x265Extra;
        argv.insert(argv.end(), {"-c:v", "libx265", "-preset", "veryfast", "-x265-params", params, "-f", "hevc"});
        if (!s.profile.empty()) {
            argv.insert(argv.end() - 2, {"-profile:v", s.profile});
        }
    }
    argv.push_back(StreamPath(dir, s));
}

const std::vector<std::string> kFfmpegQuiet = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};

}  // namespace

std::vector<uint8_t> MakeStream(const std::string &dir, const EncodeSettings &s)
{
    std::vector<std::string> argv = kFfmpegQuiet;
    AddStreamInput(argv, s);
    AddStreamOutput(argv, dir, s);
    if (RunCached(argv, {StreamPath(dir, s)}, kEncodeTimeoutMs) != 0) {
        return {};
    }
    return ReadFileBytes(StreamPath(dir, s));
}

namespace {

// True when the settings' own arguments name a file (a scaling list, say):
// a command holding them is one the fixture folder cannot keep.
bool NamesAFile(const EncodeSettings &s)
{
    std::vector<std::string> argv;
    AddStreamInput(argv, s);
    AddStreamOutput(argv, "", s);
    argv.pop_back();  // the stream's own path
    for (const std::string &arg : argv) {
        if (arg.find('/') != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One ffmpeg run for the settings at the indexes; false when it failed.
bool RunStreams(const std::string &dir, const std::vector<EncodeSettings> &settings, const std::vector<size_t> &which)
{
    std::vector<std::string> argv = kFfmpegQuiet;
    for (const size_t i : which) {
        AddStreamInput(argv, settings[i]);
    }
    std::vector<std::string> outputs;
    for (size_t n = 0; n < which.size(); ++n) {
        argv.insert(argv.end(), {"-map", std::to_string(n) + ":v"});
        AddStreamOutput(argv, dir, settings[which[n]]);
        outputs.push_back(StreamPath(dir, settings[which[n]]));
    }
    return RunCached(argv, outputs, kEncodeTimeoutMs * static_cast<int>(which.size())) == 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> MakeStreams(const std::string &dir, const std::vector<EncodeSettings> &settings)
{
    std::vector<std::vector<uint8_t>> streams(settings.size());
    // Runs of their own: the settings that name a file, so that the
    // others' command stays one the fixture folder keeps; and intra-only
    // streams (a key picture every picture) apart from the others: this
    // ffmpeg (5.1) never ended a run that encoded both kinds from lavfi
    // sources, each output written, at full load on one core.
    std::vector<size_t> groups[4];
    for (size_t i = 0; i < settings.size(); ++i) {
        groups[(NamesAFile(settings[i]) ? 2 : 0) + (settings[i].keyint == 1 ? 1 : 0)].push_back(i);
    }
    for (const std::vector<size_t> &which : groups) {
        if (!which.empty() && !RunStreams(dir, settings, which)) {
            return std::vector<std::vector<uint8_t>>(settings.size());
        }
    }
    for (size_t i = 0; i < settings.size(); ++i) {
        streams[i] = ReadFileBytes(StreamPath(dir, settings[i]));
    }
    return streams;
}

}  // namespace dodada_fixture
