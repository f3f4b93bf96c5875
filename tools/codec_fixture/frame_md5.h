// Per-frame MD5s of decoded pictures, the form ffmpeg's framemd5 muxer
// writes: the MD5 of the planes packed without padding (I420: Y, U, V).
#ifndef DODADA_TOOLS_FRAME_MD5_H
#define DODADA_TOOLS_FRAME_MD5_H

#include <cstdint>
#include <string>
#include <vector>

#include "annexb_split.h"

namespace dodada_fixture {

// Decodes an Annex B stream in process (libavcodec's h264 or hevc decoder)
// and returns one MD5 per output frame; empty when decoding failed or gave
// no I420 frame.
std::vector<std::string> DecodeFrameMd5(const std::vector<uint8_t> &stream, VideoCodec codec);
// MD5s of concatenated I420 pictures of the given size.
std::vector<std::string> I420FrameMd5(const std::vector<uint8_t> &clip, int width, int height);
// The hashes of a file written by ffmpeg's framemd5 muxer.
std::vector<std::string> ReadFrameMd5File(const std::string &path);
// The ffmpeg program's decoding of an input (its input arguments, e.g.
// {"-f", "h264", "-i", path}, and optional output arguments such as a filter
// placed before the output) as per-frame MD5s, its files written as
// dir/name.md5 and dir/name.err; empty when ffmpeg failed or ran over
// timeoutMs.
std::vector<std::string> FfmpegFrameMd5(const std::string &dir, const std::string &name,
                                        const std::vector<std::string> &input, int timeoutMs,
                                        const std::vector<std::string> &outputOptions = {});
// FfmpegFrameMd5 of several inputs in one ffmpeg run (its start-up costs
// more than decoding a small stream): one list per input, written as
// dir/name.md5, and what ffmpeg reports about any of them in
// dir/errName.err; all empty when ffmpeg failed or ran over timeoutMs.
struct FfmpegInput {
    std::string name;
    std::vector<std::string> input;  // its input arguments, e.g. {"-f", "hevc", "-i", path}
};
std::vector<std::vector<std::string>> FfmpegFrameMd5s(const std::string &dir, const std::string &errName,
                                                      const std::vector<FfmpegInput> &inputs, int timeoutMs);

}  // namespace dodada_fixture

#endif
