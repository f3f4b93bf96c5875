// CPU cost of the one-process video loopback (Y4M camera, capture, own
// H.264 encoder, network adaptation, SRTP, engine UDP transport over
// 127.0.0.1, decoding, delivery, render copy into the Y4M sink) against
// encoding and decoding the same pictures with the own H.264 encoder and
// decoder called directly, measured in the same run: 640x360 at 30 fps,
// 300 pictures, mode 0, no loss. Ratio = loopback CPU time (getrusage,
// every thread of the process, from the engine's initialisation to its
// stop: the tool's reading of the clip and comparison of the pictures are
// not the loop's) / direct CPU time; goal <= 1.3. The
// capture-to-render delay (median, 95th percentile) is printed as a figure
// to watch.
//
// The reference codes as many pictures as the loop's encoder did, with the
// control settings the engine gives its own encoder for this loop (see
// EngineEncoderSettings). Each of --runs rounds (default 5) runs the
// reference, the loop and the reference again, and sets the loop against
// the mean of the two references, so a drift in the machine's speed falls
// on both; the figures are the medians of the rounds.
//
// The loop's CPU time is also split by thread: the engine's encoding and
// decoding threads against the direct encoder's and decoder's calls (the
// codecs' own speed in the loop), and the rest of the loop (capture,
// packets, SRTP, sockets, render, the forwarders) against the direct
// codecs. The loop hands the codecs a picture every 1/30 s, and on some
// machines a processor that sleeps between pictures runs the same code more
// slowly than one kept busy (here by up to half, and by how much changes
// from one second to the next). So each round also runs the direct codecs
// at the clip's pace (sleeping until each picture is due; --no-paced leaves
// it out), and the loop and its codec threads are also set against the same
// calls at the same pace. The goal's ratio stays against the direct codecs
// run flat out.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "bench_median.h"

#include "h264_direct_codec.h"
#include "scratch_dir.h"
#include "udp_forwarder.h"
#include "video_compare.h"
#include "video_loopback.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kFps = 30;
constexpr uint32_t kFrames = 300;
constexpr uint32_t kKbps = 800;

// What the engine's own H.264 encoder runs with in this loop (the tool
// leaves quality and rate-control type at 0; the engine's encoder wrapper
// always sets the fast motion search threshold to 20, keeps key frames to
// requests and bounds slices to the 1200-byte packets less 156 bytes of
// header room). The threshold alone takes about a tenth off the encoder's
// time, so a reference with the encoder's defaults would be the slower
// coder and flatter the loop.
dodada_bench::DirectCodecSettings EngineEncoderSettings()
{
    dodada_bench::DirectCodecSettings s;
    s.quality = 0;
    s.rcType = 0;
    s.keyInterval = 0x7FFFFFFF;
    s.sliceBytes = 1200 - 156;
    s.skipThreshold = 0.0F;
    s.fmeThreshold = 20;
    return s;
}

double CpuSeconds()
{
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using dodada_bench::Median;

struct Round {
    double loopCpu = 0;
    double directCpu = 0;
    double encodeCpu = 0;
    double decodeCpu = 0;
    // The loop's encoding and decoding threads (the codecs' calls and the
    // little around them) and the rest of the loop.
    double loopEncodeCpu = 0;
    double loopDecodeCpu = 0;
    // Of the rest: the forwarders' threads (the tool's relay of every
    // datagram, not the engine's work).
    double forwarderCpu = 0;
    // The direct codecs at the clip's pace (0 with --no-paced).
    double pacedCpu = 0;
    uint64_t encoded = 0;
    double delayMedianMs = 0;
    double delayP95Ms = 0;
    double Ratio() const { return directCpu > 0 ? loopCpu / directCpu : 0.0; }
    double LoopRest() const { return loopCpu - loopEncodeCpu - loopDecodeCpu; }
    // The codecs' threads in the loop against the codecs called directly.
    double CodecRatio() const { return directCpu > 0 ? (loopEncodeCpu + loopDecodeCpu) / directCpu : 0.0; }
    double PacedCodecRatio() const { return pacedCpu > 0 ? (loopEncodeCpu + loopDecodeCpu) / pacedCpu : 0.0; }
    double PacedRatio() const { return pacedCpu > 0 ? loopCpu / pacedCpu : 0.0; }
};

bool RunLoop(const std::string &dir, const std::string &clip, bool print, Round &round)
{
    video_loopback::Options options;
    options.in = clip;
    options.out = dir + "/out.y4m";
    options.bitrateKbps = kKbps;
    options.tailMs = 1000;
    // The loop's own CPU time: from the engine's initialisation to its stop,
    // without the tool reading the clip and comparing the pictures.
    const video_loopback::Report report = video_loopback::Run(options);
    if (!report.ok || report.encoded == 0) {
        std::fprintf(stderr, "loopback: %s (%llu pictures encoded)\n", report.error.c_str(),
                     static_cast<unsigned long long>(report.encoded));
        return false;
    }
    if (print) {
        std::printf("%s", video_loopback::FormatReport(report).c_str());
    }
    round.loopCpu = report.runCpuSeconds;
    round.loopEncodeCpu = video_loopback::SecondsOf(report.threadCpu, video_loopback::kEncodingThread);
    round.loopDecodeCpu = video_loopback::SecondsOf(report.threadCpu, video_loopback::kDecodingThread);
    round.forwarderCpu = video_loopback::SecondsOf(report.threadCpu, impairment::kForwarderThreadName);
    round.encoded = report.encoded;
    round.delayMedianMs = report.delayMedianMs;
    round.delayP95Ms = report.delayP95Ms;
    return true;
}

bool RunDirect(const std::vector<std::vector<uint8_t>> &pictures, uint32_t count, Round &round, bool paced = false)
{
    const double start = CpuSeconds();
    const dodada_bench::DirectCodecRun direct = dodada_bench::EncodeAndDecodeDirect(
        pictures, count, kWidth, kHeight, kFps, kKbps, 0, EngineEncoderSettings(), paced);
    if (paced) {
        round.pacedCpu = direct.CpuSeconds();
    } else {
        round.directCpu = CpuSeconds() - start;
        round.encodeCpu = direct.encodeCpuSeconds;
        round.decodeCpu = direct.decodeCpuSeconds;
    }
    if (!direct.ok || direct.decoded != count) {
        std::fprintf(stderr, "direct encode and decode failed (%u of %u pictures decoded)\n", direct.decoded, count);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--no-paced") == 0) {
            paced = false;
        } else {
            std::fprintf(stderr, "usage: video_loopback_bench [--runs N] [--no-paced]\n");
            return 2;
        }
    }
    dodada_scratch::ScratchDir dir("video_loopback_bench");
    const std::string clip = dir.Path() + "/clip.y4m";
    std::string error;
    if (!dodada_video_compare::MakeNumberedClip(dir.Path(), clip, kWidth, kHeight, kFps, kFrames, error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return 1;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t num = 0;
    uint32_t den = 0;
    std::vector<std::vector<uint8_t>> pictures;
    if (!dodada_video_compare::ReadY4m(clip, width, height, num, den, pictures, error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return 1;
    }

    std::vector<Round> rounds;
    uint64_t lastEncoded = kFrames;
    std::printf("%-6s %10s %21s %8s %21s %21s %10s %10s %9s %12s\n", "round", "loop", "reference before/after",
                "ratio", "encoder loop/direct", "decoder loop/direct", "loop rest", "paced", "pictures", "delay ms");
    for (int run = 0; run < runs; ++run) {
        // The reference runs just before and just after the loop (B A B) and
        // counts as their mean, so that a drift of the machine's speed over
        // the loop falls on both sides. The one before codes as many
        // pictures as the previous loop's encoder did (the clip's length in
        // the first round), the one after as many as this loop's.
        Round before;
        Round round;
        if (!RunDirect(pictures, static_cast<uint32_t>(lastEncoded), before) ||
            !RunLoop(dir.Path(), clip, run == 0, round) ||
            !RunDirect(pictures, static_cast<uint32_t>(round.encoded), round)) {
            return 1;
        }
        const double afterCpu = round.directCpu;
        round.directCpu = (before.directCpu + afterCpu) / 2;
        round.encodeCpu = (before.encodeCpu + round.encodeCpu) / 2;
        round.decodeCpu = (before.decodeCpu + round.decodeCpu) / 2;
        if (paced && !RunDirect(pictures, static_cast<uint32_t>(round.encoded), round, true)) {
            return 1;
        }
        lastEncoded = round.encoded;
        std::printf("%-6d %9.3fs %9.3fs/%9.3fs %8.2f %9.3fs/%9.3fs %9.3fs/%9.3fs %9.3fs %9.3fs %9llu %5.1f/%5.1f\n",
                    run + 1, round.loopCpu, before.directCpu, afterCpu, round.Ratio(), round.loopEncodeCpu,
                    round.encodeCpu, round.loopDecodeCpu, round.decodeCpu, round.LoopRest(), round.pacedCpu,
                    static_cast<unsigned long long>(round.encoded), round.delayMedianMs, round.delayP95Ms);
        std::fflush(stdout);
        rounds.push_back(round);
    }

    auto median = [&](double Round::*field) {
        std::vector<double> values;
        for (const Round &round : rounds) {
            values.push_back(round.*field);
        }
        return Median(values);
    };
    std::vector<double> ratios;
    std::vector<double> codecRatios;
    std::vector<double> restRatios;
    std::vector<double> rests;
    for (const Round &round : rounds) {
        ratios.push_back(round.Ratio());
        codecRatios.push_back(round.CodecRatio());
        rests.push_back(round.LoopRest());
        restRatios.push_back(round.directCpu > 0 ? round.LoopRest() / round.directCpu : 0.0);
    }
    const double loopCpu = median(&Round::loopCpu);
    const double directCpu = median(&Round::directCpu);
    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    std::printf("\n%ux%u at %u fps, %u pictures, %u kbit/s, medians of %zu rounds; load average %.2f %.2f %.2f\n",
                kWidth, kHeight, kFps, kFrames, kKbps, rounds.size(), load[0], load[1], load[2]);
    std::printf("%-40s %10s %10s %8s\n", "case", "ours", "reference", "ratio");
    std::printf("%-40s %9.3fs %9.3fs %8.2f  (goal <= 1.3; median of the rounds' ratios %.2f)\n",
                "loopback_cpu/ours_vs_direct_codec", loopCpu, directCpu, directCpu > 0 ? loopCpu / directCpu : 0.0,
                Median(ratios));
    std::printf("reference split: encoder %.3f s, decoder %.3f s (their calls' thread CPU time)\n",
                median(&Round::encodeCpu), median(&Round::decodeCpu));
    std::printf("loop split: encoding thread %.3f s, decoding thread %.3f s, the rest %.3f s, of which the tool's "
                "forwarders %.3f s (medians)\n",
                median(&Round::loopEncodeCpu), median(&Round::loopDecodeCpu), Median(rests),
                median(&Round::forwarderCpu));
    std::printf("the ratio's parts (medians of the rounds): codec threads in the loop / codecs called directly %.2f, "
                "the rest of the loop / codecs called directly %.2f\n",
                Median(codecRatios), Median(restRatios));
    if (paced) {
        std::vector<double> pacedRatios;
        std::vector<double> pacedCodecRatios;
        for (const Round &round : rounds) {
            pacedRatios.push_back(round.PacedRatio());
            pacedCodecRatios.push_back(round.PacedCodecRatio());
        }
        std::printf("the direct codecs at the clip's pace: %.3f s; the loop / them %.2f, codec threads in the loop / "
                    "them %.2f (medians of the rounds)\n",
                    median(&Round::pacedCpu), Median(pacedRatios), Median(pacedCodecRatios));
    }
    std::printf("capture-to-render delay: median %.1f ms, 95th percentile %.1f ms (medians of the rounds)\n",
                median(&Round::delayMedianMs), median(&Round::delayP95Ms));
    return 0;
}
