// Video fixtures made at run time with ffmpeg: raw I420 clips from its lavfi
// sources and H.264/H.265 streams from libx264/libx265 over a table of
// encoder settings. Shared by tests and benchmarks.
#ifndef DODADA_TOOLS_CODEC_FIXTURE_H
#define DODADA_TOOLS_CODEC_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "frame_md5.h"

namespace dodada_fixture {

struct EncodeSettings {
    std::string name;  // also the file name of the stream
    VideoCodec codec = VideoCodec::H264;
    int refs = 1;
    int slices = 1;
    bool aud = false;  // access unit delimiters (H.264 streams carry x264's SEI anyway)
    int keyint = 30;   // an IDR every keyint frames, closed GOP, no B-frames
    int width = 176;
    int height = 144;
    int frames = 30;
    std::string x264Extra{};  // appended to the x264 parameters (":name=value...")
    std::string x265Extra{};  // appended to the x265 parameters; later names override earlier ones
    std::string source = "testsrc2";  // lavfi source: testsrc2, mandelbrot, smptebars...
    std::string filter{};             // lavfi filters behind it, e.g. "noise=alls=30:allf=t" or "fade=in:0:10"
    std::string pixFmt = "yuv420p";   // yuv420p10le, yuv444p... (libx264 picks the profile)
    std::string profile{};            // libx265 only: the profile asked for ("main-intra"...), else its choice
};

// The standard table: per codec refs 1 and 3, two slices, delimiters and
// periodic IDRs.
const std::vector<EncodeSettings> &StandardStreams();

// Frames of a lavfi source ("testsrc2", "smptebars", "mandelbrot"...) as
// concatenated I420 pictures; empty when ffmpeg failed.
std::vector<uint8_t> MakeI420Clip(const std::string &dir, const std::string &source, int width, int height,
                                  int frames);
// The same for a source with options of its own ("gradients=seed=7:n=4")
// followed by a filter chain (empty for none), kept as dir/name.yuv.
std::vector<uint8_t> MakeFilteredI420Clip(const std::string &dir, const std::string &name, const std::string &source,
                                          const std::string &filter, int width, int height, int frames);
// The settings' lavfi clip encoded with them, as an Annex B byte stream;
// empty when ffmpeg failed.
std::vector<uint8_t> MakeStream(const std::string &dir, const EncodeSettings &settings);
// The streams of several settings (distinct names) from one ffmpeg run, the
// same bytes as MakeStream's one by one: a program that makes many small
// streams spends most of each ffmpeg run loading its libraries. One stream
// per setting, all empty when ffmpeg failed. Settings whose arguments name
// a file (which the fixture folder cannot key) are made in a run of their
// own, so the others' run stays one the folder keeps; intra-only settings
// (keyint 1) run apart from the others (an ffmpeg run of both kinds did
// not end).
std::vector<std::vector<uint8_t>> MakeStreams(const std::string &dir, const std::vector<EncodeSettings> &settings);

std::vector<uint8_t> ReadFileBytes(const std::string &path);
bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace dodada_fixture

#endif
