// Fixture frames to RTP packets: our divider and RTP sender building into
// pooled packets against libavformat's RTP muxer packetising the same access
// units into a null I/O context, at payload limits of 1350 and 255 bytes, for
// H.264 and H.265 (the fixture streams made at run time with ffmpeg). Prints
// the ratio of our time to the muxer's (goal: at most 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "ratio_report.h"
#include "rtp_muxer_reference.h"
#include "scratch_dir.h"
#include "vrtp/interface/vrtp_interface.h"
#include "vrtp/packet/video_nal.h"
#include "vrtp/base/log_trace.h"
#include "vrtp_send_harness.h"

namespace {

using dodada_fixture::VideoCodec;

// One codec's encoded access units, kept for both sides of the comparison. bytes is the sum of
// their sizes, so throughput counts the encoded input once per pass and leaves out packet headers.
struct Clip {
    VideoCodec codec;
    std::vector<std::vector<uint8_t>> accessUnits;
    size_t bytes = 0;
};

// Encodes a codec's clip on the first request and keeps it in a function-local map, so later runs
// at other limits reuse it. Map nodes do not move, so a returned reference stays valid when the
// other codec is added. The lookup and insert take no lock, so calls must not overlap.
const Clip &GetClip(VideoCodec codec)
{
    static std::map<VideoCodec, Clip> clips;
    auto found = clips.find(codec);
    if (found != clips.end()) {
        return found->second;
    }
    dodada_scratch::ScratchDir dir("vrtp_bench");
    dodada_fixture::EncodeSettings settings;
    settings.name = codec == VideoCodec::H264 ? "bench_h264" : "bench_h265";
    settings.codec = codec;
    settings.width = 640;
    settings.height = 360;
    settings.frames = 60;
    Clip clip;
    clip.codec = codec;
    clip.accessUnits = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), settings), codec);
    for (const std::vector<uint8_t> &au : clip.accessUnits) {
        clip.bytes += au.size();
    }
    // Stops before an empty clip is stored, since a run without access units would time an empty
    // loop.
    if (clip.accessUnits.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the %s fixture\n", settings.name.c_str());
        std::exit(1);
    }
    return clips.emplace(codec, std::move(clip)).first->second;
}

void Ours(benchmark::State &state, VideoCodec codec)
{
    const Clip &clip = GetClip(codec);
    const auto limit = static_cast<uint32_t>(state.range(0));
    VrtpRtpParams params{};
    params.pt = 96;
    params.enableBwe = 1;
    params.bweId = 1;
    params.enableRef = 1;
    params.refId = 4;
    params.maxDivideLen = limit;
    vrtp_test::SendHarness harness(codec == VideoCodec::H264 ? VRTP_CODEC_H264 : VRTP_CODEC_H265, limit, params,
                                   0x1234);
    // The cached clip is const and also feeds the reference run, so the harness gets its own
    // writable copy, made once outside the timed loop.
    std::vector<std::vector<uint8_t>> frames = clip.accessUnits;
    uint64_t packets = 0;
    const vrtp_test::SendHarness::Sink sink = [&packets](const vrtp::RtpPacket &packet) {
        packets += packet.length != 0 ? 1 : 0;
    };
    for (auto _ : state) {
        for (size_t i = 0; i < frames.size(); ++i) {
            VrtpFrameInfo frame{};
            frame.data = frames[i].data();
            frame.length = static_cast<uint32_t>(frames[i].size());
            // Steps of 3000 ticks of the 90 kHz video clock are 30 frames a second: index 2 gives
            // 6000. Each pass starts again at 0.
            frame.timestamp = static_cast<uint32_t>(i * 3000);
            (void)harness.InputFrame(frame, sink);
        }
    }
    benchmark::DoNotOptimize(packets);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clip.bytes));
}

void Reference(benchmark::State &state, VideoCodec codec)
{
    const Clip &clip = GetClip(codec);
    // The size must match the one encoded in GetClip, and the limit is the same benchmark argument
    // that Ours uses.
    dodada_bench::RunRtpMuxer(state, clip.accessUnits, codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC,
                              640, 360, static_cast<int>(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clip.bytes));
}

// Each Arg arrives as state.range(0), the payload limit. Both sides of a pair need the same list,
// so that every time has its counterpart.
BENCHMARK_CAPTURE(Ours, h264, VideoCodec::H264)->Name("packetise_h264/ours")->Arg(1350)->Arg(255);
BENCHMARK_CAPTURE(Reference, h264, VideoCodec::H264)->Name("packetise_h264/ref")->Arg(1350)->Arg(255);
BENCHMARK_CAPTURE(Ours, h265, VideoCodec::H265)->Name("packetise_h265/ours")->Arg(1350)->Arg(255);
BENCHMARK_CAPTURE(Reference, h265, VideoCodec::H265)->Name("packetise_h265/ref")->Arg(1350)->Arg(255);

}  // namespace

int main(int argc, char **argv)
{
    // Logging stays off, as a quiet stack runs.
    VrtpInitParams params{nullptr, VRTP_LOG_NONE, nullptr, nullptr};
    // Must come before the benchmarks run, so the log level is set when the first harness is
    // built.
    VrtpConnection::Init(params);
    return dodada_bench::RunWithRatios(argc, argv);
}
