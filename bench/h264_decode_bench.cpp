// Speed of the own H.264 decoder against libavcodec's h264 decoder in the
// same run, one thread, decoding to memory. Streams are made at start by
// libx264 (through the ffmpeg program): 300 frames of moving lavfi content at
// 640x360 and 1280x720, baseline CAVLC at 1 Mbit/s and high CABAC (8x8
// transform) at 4 Mbit/s, with the loop filter on, split into NAL units (and
// access units for libavcodec) outside the timing. Each call decodes the
// whole stream from a fresh decoder; the two sides are timed by the
// process's CPU time in rounds A B B A (paired_ratio.h), and
// scripts/bench-codecs prints each side's instructions per frame beside
// its time. With --md5 it only prints the MD5 of each picture the own
// decoder gives for every stream, for checking that a change leaves the
// decoded pictures as they were.
//
// Pairs (ratio = own time / reference time), <kind> baseline or high:
//   <size>_<kind>_noasm/   libavcodec with its CPU flags forced to 0 goal <= 1.0
//   <size>_<kind>_asm/     libavcodec with its assembly             goal <= 2.0
//     (the own decoder's vector forms are SSE2, while libavcodec picks
//     AVX2 at run time)
//   <size>_<kind>_openh264/ the openh264 decoder (whole-stream harness,
//     its output copied), for information
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>


#include "annexb_split.h"
#include "codec_fixture.h"
#include "dodada/vl264_decoder.h"
#include "libavcodec_decode_ref.h"
#include "openh264_decode.h"
#include "paired_ratio.h"
#include "plane_md5.h"
#include "reusing_allocator.h"
#include "scratch_dir.h"

namespace {

constexpr int kFrames = 300;

struct Stream {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> units;          // each with its start code
    std::vector<std::vector<uint8_t>> accessUnits;
};

// The baseline CAVLC (cabac false) or high CABAC stream of a size.
const Stream &StreamOf(int width, int height, bool cabac)
{
    static std::map<int, Stream> streams;
    const int key = 2 * width + (cabac ? 1 : 0);
    auto it = streams.find(key);
    if (it != streams.end()) {
        return it->second;
    }
    static dodada_scratch::ScratchDir dir("h264_decode_bench");
    dodada_fixture::EncodeSettings s;
    s.name = (cabac ? "high_" : "baseline_") + std::to_string(width);
    s.width = width;
    s.height = height;
    s.frames = kFrames;
    s.keyint = 300;
    s.x264Extra = cabac ? ":cabac=1:8x8dct=1:weightp=0:bitrate=4000:vbv-maxrate=4000:vbv-bufsize=4000"
                        : ":cabac=0:8x8dct=0:weightp=0:bitrate=1000:vbv-maxrate=1000:vbv-bufsize=1000";
    Stream st;
    st.width = width;
    st.height = height;
    st.bytes = dodada_fixture::MakeStream(dir.Path(), s);
    for (const dodada_fixture::NalSpan &n : dodada_fixture::SplitNalUnits(st.bytes.data(), st.bytes.size())) {
        st.units.emplace_back(st.bytes.begin() + static_cast<std::ptrdiff_t>(n.startCode),
                              st.bytes.begin() + static_cast<std::ptrdiff_t>(n.offset + n.size));
    }
    st.accessUnits = dodada_fixture::SplitAccessUnits(st.bytes, dodada_fixture::VideoCodec::H264);
    return streams.emplace(key, std::move(st)).first->second;
}

void *OwnMalloc(void *, uint32_t size)
{
    return dodada_bench::CodecAllocator().Allocate(size);
}

void OwnFree(void *, void *p)
{
    dodada_bench::CodecAllocator().Free(p);
}

void OwnLog(void *, int32_t, const char *, ...) {}

// The MD5 of a picture the own decoder gave, when asked for.
void Record(const IVL264D_OUTARGS &out, int width, int height, std::vector<std::string> *md5)
{
    if (md5 == nullptr || out.bPictureOut == 0 || out.apucPlane[0] == nullptr) {
        return;
    }
    const uint8_t *const planes[3] = {out.apucPlane[0], out.apucPlane[1], out.apucPlane[2]};
    const int strides[3] = {out.iStride, out.iStride / 2, out.iStride / 2};
    md5->push_back(dodada_fixture::PlanesMd5(planes, strides, width, height));
}

// Decodes the stream once from a fresh decoder; the pictures it gave, -1 on
// a failure.
int DecodeOwn(const Stream &st, std::vector<uint8_t> &input, std::vector<std::string> *md5 = nullptr)
{
    IVL264D_INIT_PARAM params{};
    params.iRsolutionInterval = 30;
    params.MallocFxn = &OwnMalloc;
    params.FreeFxn = &OwnFree;
    params.LogFxn = &OwnLog;
    IVL264D_HANDLE handle = nullptr;
    if (IVL264D_Create(&handle, &params) != 0) {
        return -1;
    }
    int pictures = 0;
    bool failed = false;
    for (const auto &unit : st.units) {
        input.assign(unit.begin(), unit.end());  // the decoder rewrites its input
        IVL264D_INARGS in{input.data(), static_cast<int32_t>(input.size()), 1};
        IVL264D_OUTARGS out{};
        failed = failed || IVL264D_Decode(handle, &in, &out) != 0;
        pictures += out.bPictureOut != 0 ? 1 : 0;
        Record(out, st.width, st.height, md5);
    }
    (void)IVL264D_Delete(handle);
    return failed ? -1 : pictures;
}

// Stops the run when a side does not decode the stream whole: its time
// would be of something else.
void Check(const char *side, const std::string &name, int pictures)
{
    if (pictures != kFrames) {
        std::fprintf(stderr, "%s: %s gave %d pictures of %d\n", name.c_str(), side, pictures, kFrames);
        std::exit(1);
    }
}

void Register(int width, int height, bool cabac)
{
    const std::string size =
        std::to_string(width) + "x" + std::to_string(height) + (cabac ? "_high" : "_baseline");
    const Stream *st = &StreamOf(width, height, cabac);
    if (st->units.empty()) {
        std::fprintf(stderr, "%s: no stream\n", size.c_str());
        std::exit(1);
    }
    auto ours = [st, size] {
        static std::vector<uint8_t> input;
        Check("the own decoder", size, DecodeOwn(*st, input));
    };
    for (const bool assembly : {false, true}) {
        const std::string name = size + (assembly ? "_asm" : "_noasm");
        dodada_bench::PairedProcessCpu(
            name, ours,
            [st, name, assembly] {
                Check("libavcodec", name, LibavcodecDecodeOnce(AV_CODEC_ID_H264, st->accessUnits, assembly));
            },
            kFrames, size);
    }
    const std::string name = size + "_openh264";
    dodada_bench::PairedProcessCpu(
        name, ours,
        [st, name, width, height] {
            const dodada_fixture::DecodedFrames d = dodada_fixture::DecodeWithOpenh264(st->bytes, width, height);
            Check("openh264", name, d.ok ? d.frames : -1);
        },
        kFrames, size);
}

}  // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_QUIET);
    std::vector<char *> args;
    bool md5 = false;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--md5") {
            md5 = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (md5) {
        // The own decoder's pictures of every stream, in output order: what
        // a change to the decoder must leave as it is.
        for (const bool cabac : {false, true}) {
            for (const int width : {640, 1280}) {
                const Stream &st = StreamOf(width, width * 9 / 16, cabac);
                std::vector<uint8_t> input;
                std::vector<std::string> sums;
                Check("the own decoder", std::to_string(width), DecodeOwn(st, input, &sums));
                for (size_t i = 0; i < sums.size(); ++i) {
                    std::printf("%dx%d %s picture %zu %s\n", st.width, st.height, cabac ? "high" : "baseline", i,
                                sums[i].c_str());
                }
            }
        }
        return 0;
    }
    for (const bool cabac : {false, true}) {
        Register(640, 360, cabac);
        Register(1280, 720, cabac);
    }
    // Each call decodes the whole stream.
    dodada_bench::PairedDefaults() = {9, 31};
    return dodada_bench::RunPaired(static_cast<int>(args.size()), args.data(), "frame");
}
