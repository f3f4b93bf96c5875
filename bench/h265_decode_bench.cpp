// Speed of the own H.265 decoder (IVL265D_DecodeAU; single-threaded with
// its SSE2 routines, and with its second thread) against libavcodec's hevc
// decoder and libde265 in the same run, decoding whole access units held in
// memory, a whole stream per call, timed in rounds A B B A
// (paired_ratio.h). The single-threaded pairs compare the process's CPU
// time; with --threads on the command line only the threaded pairs run,
// compared by wall-clock time (they work on two threads). With --md5 it
// only prints the MD5 of each picture the own decoder gives for every
// stream (one thread, and row threads on the wavefront streams), for
// checking that a change leaves the decoded pictures as they were.
// Streams are made at start by libx265 (through the ffmpeg program, the
// fixture's veryfast preset, no info SEI): 300 frames of moving lavfi
// content at 640x360 and 1280x720, with and without B-frames, wavefronts on
// and off, one slice or (threaded pairs) four per picture, both loop filters
// on.
//
// Pairs (ratio = own time / reference time; ours eThreadType 0 unless
// said otherwise):
//   <stream>_noasm/    libavcodec with its CPU flags forced to 0, one thread
//   <stream>_de265/    libde265 with scalar kernels, one thread
//   <stream>_asm/      libavcodec with its vector code, one thread   goal <= 2.0
//   <stream>_de265sse/ libde265 with its vector code, one thread     goal <= 1.0
// With --threads:
//   <stream>_threads/  (wavefront streams, and streams of 4 slices per
//                      picture) ours eThreadType 1 against
//                      libde265 with its vector code and two worker
//                      threads                                      goal <= 1.0
//   <stream>_speedup/  (the same streams) ours eThreadType 1 against ours
//                      eThreadType 0, decoding only (creation and deletion
//                      of the instances untimed): below 1.0 is the own
//                      speed-up
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libde265/de265.h>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "dodada/vl265_decoder.h"
#include "libavcodec_decode_ref.h"
#include "paired_ratio.h"
#include "plane_md5.h"
#include "reusing_allocator.h"
#include "scratch_dir.h"

namespace {

constexpr int kFrames = 300;

struct StreamKind {
    int width;
    int height;
    bool bframes;
    bool wpp;
    int slices = 1;

    std::string Name() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + (bframes ? "_b3" : "_p") +
               (wpp ? "_wpp" : "") + (slices > 1 ? "_slices" + std::to_string(slices) : "");
    }
};

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> accessUnits;
};

const Stream &StreamOf(const StreamKind &kind)
{
    static std::map<std::string, Stream> streams;
    const std::string name = kind.Name();
    auto it = streams.find(name);
    if (it != streams.end()) {
        return it->second;
    }
    static dodada_scratch::ScratchDir dir("h265_decode_bench");
    dodada_fixture::EncodeSettings s;
    s.codec = dodada_fixture::VideoCodec::H265;
    s.name = name;
    s.width = kind.width;
    s.height = kind.height;
    s.frames = kFrames;
    s.keyint = 300;
    s.refs = 3;
    s.source = "testsrc2";
    s.x265Extra = std::string(":info=0") + (kind.bframes ? ":bframes=3:b-adapt=0" : ":bframes=0") +
                  (kind.wpp ? ":wpp=1" : ":wpp=0") + ":slices=" + std::to_string(kind.slices) +
                  ":bitrate=" + (kind.width > 640 ? "3000" : "1000");
    Stream st;
    st.bytes = dodada_fixture::MakeStream(dir.Path(), s);
    st.accessUnits = dodada_fixture::SplitAccessUnits(st.bytes, dodada_fixture::VideoCodec::H265);
    return streams.emplace(name, std::move(st)).first->second;
}

void *OwnMalloc(void *, uint32_t size)
{
    return dodada_bench::CodecAllocator().Allocate(size);
}
void OwnFree(void *, void *p)
{
    dodada_bench::CodecAllocator().Free(p);
}
void OwnLog(void *, uint32_t, const char *, ...) {}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

// The MD5 of a picture the own decoder gave, when asked for.
void Record(const IVL265D_OUTARGS &out, std::vector<std::string> *md5)
{
    if (md5 == nullptr || out.eDecodeStatus != 0 || out.apucPlane[0] == nullptr) {
        return;
    }
    const uint8_t *const planes[3] = {out.apucPlane[0], out.apucPlane[1], out.apucPlane[2]};
    const int strides[3] = {static_cast<int>(out.uiYStride), static_cast<int>(out.uiUVStride),
                            static_cast<int>(out.uiUVStride)};
    md5->push_back(dodada_fixture::PlanesMd5(planes, strides, static_cast<int>(out.uiDecWidth),
                                             static_cast<int>(out.uiDecHeight)));
}

// Decodes the stream once from a fresh instance and returns the wall-clock
// seconds it took; decodeOnly leaves the instance's creation and deletion
// out: creation allocates and clears every picture buffer of the stream's
// size at once, on the calling thread for both thread types (its blocks
// come from the reusing allocator, reusing_allocator.h, so no longer as
// fresh pages, which on a virtual machine cost a third or more of decoding
// the 300 frames on one thread).
double DecodeOwn(const StreamKind &kind, uint32_t threadType, bool decodeOnly, std::vector<std::string> *md5 = nullptr)
{
    const Stream &st = StreamOf(kind);
    static std::vector<uint8_t> input;
    IVL265D_INIT_PARAM params{};
    params.iMaxWidth = kind.width;
    params.iMaxHeight = kind.height;
    params.iMaxRefNum = 8;
    params.iMaxVPSNum = 1;
    params.iMaxSPSNum = 1;
    params.iMaxPPSNum = 1;
    params.iBitDepth = 8;
    params.eThreadType = threadType;
    params.eOutputOrder = 1;
    params.MallocFxn = &OwnMalloc;
    params.FreeFxn = &OwnFree;
    params.LogFxn = &OwnLog;
    IVL265D_HANDLE handle = nullptr;
    double start = WallSeconds();
    if (IVL265D_Create(&handle, &params) != 0) {
        Check("the own decoder", kind.Name(), -1);
    }
    if (decodeOnly) {
        start = WallSeconds();
    }
    int pictures = 0;
    int failures = 0;
    for (const auto &au : st.accessUnits) {
        input.assign(au.begin(), au.end());  // the decoder rewrites its input
        IVL265D_INARGS in{input.data(), static_cast<uint32_t>(input.size()), 0, 0};
        IVL265D_OUTARGS out{};
        failures += IVL265D_DecodeAU(handle, &in, &out) != 0 ? 1 : 0;
        pictures += out.eDecodeStatus == 0 && out.apucPlane[0] != nullptr ? 1 : 0;
        Record(out, md5);
    }
    for (int guard = 0; guard < 64; ++guard) {
        uint8_t none = 0;
        IVL265D_INARGS in{&none, 0, 0, 1};
        IVL265D_OUTARGS out{};
        if (IVL265D_DecodeFrame(handle, &in, &out) != 0 || out.eDecodeStatus != 0) {
            break;
        }
        pictures += out.apucPlane[0] != nullptr ? 1 : 0;
        Record(out, md5);
    }
    const double end = WallSeconds();
    (void)IVL265D_Delete(handle);
    Check("the own decoder", kind.Name(), failures != 0 ? -1 : pictures);
    return (decodeOnly ? end : WallSeconds()) - start;
}

// Pictures libde265 gave, -1 on a failure.
int DecodeDe265(const Stream &st, bool vector, int threads)
{
    bool failed = false;
    de265_decoder_context *context = de265_new_decoder();
    if (threads > 0 && de265_start_worker_threads(context, threads) != DE265_OK) {
        failed = true;
    }
    de265_set_parameter_int(context, DE265_DECODER_PARAM_ACCELERATION_CODE,
                            vector ? de265_acceleration_AUTO : de265_acceleration_SCALAR);
    int frames = 0;
    auto decode = [&]() {
        int more = 1;
        while (more != 0) {
            const de265_error error = de265_decode(context, &more);
            if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) {
                break;
            }
            if (error != DE265_OK) {
                failed = true;
                break;
            }
            while (de265_get_next_picture(context) != nullptr) {
                ++frames;
            }
        }
    };
    for (const auto &au : st.accessUnits) {
        (void)de265_push_data(context, au.data(), static_cast<int>(au.size()), 0, nullptr);
        decode();
    }
    (void)de265_flush_data(context);
    decode();
    while (de265_get_next_picture(context) != nullptr) {
        ++frames;
    }
    (void)de265_free_decoder(context);
    return failed ? -1 : frames;
}

// A side timed by the wall clock, for the threaded pairs.
template <typename Body>
dodada_bench::PairedSide WallSide(Body body)
{
    return [body](int calls) {
        double seconds = 0.0;
        for (int i = 0; i < calls; ++i) {
            seconds += body();
        }
        return seconds;
    };
}

void RegisterThreaded(const StreamKind &kind)
{
    const std::string name = kind.Name();
    if (!kind.wpp && kind.slices == 1) {
        return;
    }
    const Stream *st = &StreamOf(kind);
    dodada_bench::PairedSelfTimed(
        name + "_threads", WallSide([kind] { return DecodeOwn(kind, 1, false); }),
        WallSide([st, name] {
            const double start = WallSeconds();
            Check("libde265", name, DecodeDe265(*st, true, 2));
            return WallSeconds() - start;
        }),
        kFrames);
    dodada_bench::PairedSelfTimed(name + "_speedup", WallSide([kind] { return DecodeOwn(kind, 1, true); }),
                                  WallSide([kind] { return DecodeOwn(kind, 0, true); }), kFrames);
}

void Register(const StreamKind &kind, bool threaded)
{
    const std::string name = kind.Name();
    if (threaded) {
        RegisterThreaded(kind);
        return;
    }
    const Stream *st = &StreamOf(kind);
    if (st->accessUnits.empty()) {
        std::fprintf(stderr, "%s: no stream\n", name.c_str());
        std::exit(1);
    }
    auto ours = [kind] { (void)DecodeOwn(kind, 0, false); };
    for (const bool assembly : {false, true}) {
        const std::string pair = name + (assembly ? "_asm" : "_noasm");
        dodada_bench::PairedProcessCpu(
            pair, ours,
            [st, pair, assembly] {
                Check("libavcodec", pair, LibavcodecDecodeOnce(AV_CODEC_ID_HEVC, st->accessUnits, assembly));
            },
            kFrames, name);
    }
    for (const bool vector : {false, true}) {
        const std::string pair = name + (vector ? "_de265sse" : "_de265");
        dodada_bench::PairedProcessCpu(
            pair, ours, [st, pair, vector] { Check("libde265", pair, DecodeDe265(*st, vector, 0)); }, kFrames, name);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_QUIET);
    bool threaded = false;
    bool md5 = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--threads") {
            threaded = true;
        } else if (std::string(argv[i]) == "--md5") {
            md5 = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    const StreamKind kinds[] = {StreamKind{640, 360, false, false}, StreamKind{640, 360, false, true},
                                StreamKind{640, 360, true, false},  StreamKind{640, 360, true, true},
                                StreamKind{1280, 720, false, false}, StreamKind{1280, 720, true, true}};
    if (md5) {
        // The own decoder's pictures of every stream, in output order, one
        // thread and (wavefront streams) row threads: what a change to the
        // decoder must leave as it is.
        for (const StreamKind &kind : kinds) {
            for (const uint32_t threadType : {0u, 1u}) {
                if (threadType == 1 && !kind.wpp) {
                    continue;
                }
                std::vector<std::string> sums;
                (void)DecodeOwn(kind, threadType, true, &sums);
                for (size_t i = 0; i < sums.size(); ++i) {
                    std::printf("%s threads %u picture %zu %s\n", kind.Name().c_str(), threadType, i, sums[i].c_str());
                }
            }
        }
        return 0;
    }
    for (const StreamKind &kind : kinds) {
        Register(kind, threaded);
    }
    // Pictures of several slices, whose slice segments the row threads
    // decode in one go.
    if (threaded) {
        for (const StreamKind &kind : {StreamKind{640, 360, false, true, 4}, StreamKind{1280, 720, true, false, 4}}) {
            RegisterThreaded(kind);
        }
    }
    // Each call decodes the whole stream.
    dodada_bench::PairedDefaults() = {9, 31};
    return dodada_bench::RunPaired(static_cast<int>(args.size()), args.data(), "frame");
}
