// Reading a framemd5 file, and having the ffmpeg program write one, need no
// codec library: they live in the core.
#include <fstream>

#include "child_process.h"
#include "frame_md5.h"

namespace dodada_fixture {

// Lines starting with '#' are the muxer's header. Each other line is a frame whose hash is the
// last comma-separated field: "0, 1, 1, 1, 38016, abcd" gives "abcd". A missing file gives an
// empty list.
std::vector<std::string> ReadFrameMd5File(const std::string &path)
{
    std::vector<std::string> hashes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string::size_type comma = line.rfind(',');
        std::string hash = comma == std::string::npos ? line : line.substr(comma + 1);
        const std::string::size_type first = hash.find_first_not_of(' ');
        // A blank last field is kept as an empty hash, so later hashes keep their frame's index.
        hashes.push_back(first == std::string::npos ? "" : hash.substr(first));
    }
    return hashes;
}

// Success is judged by the exit code alone; messages in the .err file do not empty the list.
std::vector<std::string> FfmpegFrameMd5(const std::string &dir, const std::string &name,
                                        const std::vector<std::string> &input, int timeoutMs,
                                        const std::vector<std::string> &outputOptions)
{
    const std::string out = dir + "/" + name + ".md5";
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), outputOptions.begin(), outputOptions.end());
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so there is
    // one hash for each decoded frame.
    argv.insert(argv.end(), {"-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", out});
    if (RunBounded(argv, timeoutMs, "", dir + "/" + name + ".err") != 0) {
        return {};
    }
    return ReadFrameMd5File(out);
}

// List i belongs to inputs[i]. Names have to be distinct, since each one is an output file, and
// timeoutMs covers the whole run.
std::vector<std::vector<std::string>> FfmpegFrameMd5s(const std::string &dir, const std::string &errName,
                                                      const std::vector<FfmpegInput> &inputs, int timeoutMs)
{
    std::vector<std::vector<std::string>> hashes(inputs.size());
    if (inputs.empty()) {
        return hashes;
    }
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    for (const FfmpegInput &input : inputs) {
        argv.insert(argv.end(), input.input.begin(), input.input.end());
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The map index counts the "-i" files, so each entry must bring exactly one; an entry with
        // two would shift those after it onto the wrong input.
        argv.insert(argv.end(), {"-map", std::to_string(i) + ":v", "-fps_mode", "passthrough", "-pix_fmt", "yuv420p",
                                 "-f", "framemd5", dir + "/" + inputs[i].name + ".md5"});
    }
    if (RunBounded(argv, timeoutMs, "", dir + "/" + errName + ".err") != 0) {
        // Still one list per input, all of them empty: files finished before the failure are not
        // read.
        return hashes;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        hashes[i] = ReadFrameMd5File(dir + "/" + inputs[i].name + ".md5");
    }
    return hashes;
}

}  // namespace dodada_fixture
