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
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "h264_direct_codec.h"
#include "scratch_dir.h"
#include "video_compare.h"
#include "video_loopback.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kFps = 30;
constexpr uint32_t kFrames = 300;
constexpr uint32_t kKbps = 800;

double CpuSeconds()
{
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main()
{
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

    video_loopback::Options options;
    options.in = clip;
    options.out = dir.Path() + "/out.y4m";
    options.bitrateKbps = kKbps;
    options.tailMs = 1000;
    // The loop's own CPU time: from the engine's initialisation to its stop,
    // without the tool reading the clip and comparing the pictures.
    const video_loopback::Report report = video_loopback::Run(options);
    const double loopCpu = report.runCpuSeconds;
    if (!report.ok) {
        std::fprintf(stderr, "loopback: %s\n", report.error.c_str());
        return 1;
    }

    const double directStart = CpuSeconds();
    const dodada_bench::DirectCodecRun direct = dodada_bench::EncodeAndDecodeDirect(
        pictures, static_cast<uint32_t>(pictures.size()), kWidth, kHeight, kFps, kKbps);
    const double directCpu = CpuSeconds() - directStart;
    const uint32_t decoded = direct.decoded;
    if (!direct.ok) {
        std::fprintf(stderr, "direct encode and decode failed\n");
        return 1;
    }

    std::printf("%s", video_loopback::FormatReport(report).c_str());
    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    std::printf("\n%ux%u at %u fps, %u pictures, %u kbit/s; load average %.2f %.2f %.2f\n", kWidth, kHeight, kFps,
                kFrames, kKbps, load[0], load[1], load[2]);
    std::printf("%-40s %10s %10s %8s\n", "case", "ours", "reference", "ratio");
    std::printf("%-40s %9.3fs %9.3fs %8.2f  (goal <= 1.3; reference decoded %u pictures)\n",
                "loopback_cpu/ours_vs_direct_codec", loopCpu, directCpu, directCpu > 0 ? loopCpu / directCpu : 0.0,
                decoded);
    std::printf("reference split: encoder %.3f s, decoder %.3f s (their calls' thread CPU time)\n",
                direct.encodeCpuSeconds, direct.decodeCpuSeconds);
    std::printf("capture-to-render delay: median %.1f ms, 95th percentile %.1f ms (%zu pictures)\n",
                report.delayMedianMs, report.delayP95Ms, report.delaysMs.size());
    return 0;
}
