// Fixture frames through the whole send side: our divider, RTP sender,
// pacing sender (ample bandwidth) and retransmission store to the output
// callback, against libavformat's RTP muxer packetising the same access
// units into a null I/O context. H.264 at a payload limit of 1350 bytes;
// the stream is made at run time with ffmpeg. Prints the ratio of our time
// to the muxer's (goal: at most 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec_fixture.h"
#include "ratio_report.h"
#include "rtp_muxer_reference.h"
#include "scratch_dir.h"
#include "vrtp/interface/vrtp_interface.h"
#include "vrtp_send_chain.h"
#include "vrtp_test_clock.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr uint32_t kLimit = 1350;

struct Clip {
    std::vector<std::vector<uint8_t>> accessUnits;
    size_t bytes = 0;
};

const Clip &GetClip()
{
    static Clip clip;
    if (!clip.accessUnits.empty()) {
        return clip;
    }
    dodada_scratch::ScratchDir dir("vrtp_send_bench");
    dodada_fixture::EncodeSettings settings;
    settings.name = "send_chain_h264";
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frames = 60;
    clip.accessUnits = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), settings),
                                                        dodada_fixture::VideoCodec::H264);
    if (clip.accessUnits.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the fixture\n");
        std::exit(1);
    }
    for (const std::vector<uint8_t> &au : clip.accessUnits) {
        clip.bytes += au.size();
    }
    return clip;
}

class CountingOutput : public ConnectionOutputCallback {
public:
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        ++packets;
        bytes += info.length;
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    uint64_t packets = 0;
    uint64_t bytes = 0;
};

void Ours(benchmark::State &state)
{
    const Clip &clip = GetClip();
    // The stack's clock moves 33 ms a frame, so the retransmission store
    // keeps about a second of packets, as on a real call.
    vrtp_test::ManualClock clock;
    VrtpRtpParams params{};
    params.pt = 96;
    params.enableBwe = 1;
    params.bweId = 2;
    params.maxDivideLen = kLimit;
    vrtp_test::SendChain chain(params, kLimit, 1000000, false);
    CountingOutput output;
    chain.pacer.RegisterPacketOutputCallback(&output);
    std::vector<std::vector<uint8_t>> frames = clip.accessUnits;
    uint32_t timestamp = 0;
    for (auto _ : state) {
        for (std::vector<uint8_t> &frame : frames) {
            if (chain.InputFrame(frame, timestamp) != 0) {
                state.SkipWithError("a frame was refused");
                return;
            }
            chain.pacer.SendPacketProcess();
            timestamp += 3000;
            clock.Advance(33);
        }
    }
    if (output.packets != chain.builtCount) {
        state.SkipWithError("packets left in the pacing queue");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clip.bytes));
}

void Reference(benchmark::State &state)
{
    const Clip &clip = GetClip();
    dodada_bench::RunRtpMuxer(state, clip.accessUnits, AV_CODEC_ID_H264, kWidth, kHeight, static_cast<int>(kLimit));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clip.bytes));
}

BENCHMARK(Ours)->Name("send_chain_h264/ours");
BENCHMARK(Reference)->Name("send_chain_h264/ref");

}  // namespace

int main(int argc, char **argv)
{
    // Logging stays off, as a quiet stack runs.
    VrtpInitParams params{nullptr, VRTP_LOG_NONE, nullptr, nullptr};
    VrtpConnection::Init(params);
    return dodada_bench::RunWithRatios(argc, argv);
}
