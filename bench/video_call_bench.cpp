// The two-process video call (tools/video_call: the loopback signalling
// server with its media relay, two demo processes; A publishes the
// frame-numbered 640x360 clip through the Y4M camera and its speech, B
// watches A's H.264 video, renders it as Y4M and plays A's audio), against
// the own H.264 encoder and decoder called directly on the same pictures,
// measured in the same run.
// - B stays 10 s in the call; A joins first and stays 15 s, so that B's
//   10 s fall within A's stay (B's start and join take seconds).
// - Each client's CPU time is that of the whole process (from the system
//   when it is reaped: start, join, the call, leave and stop), per second
//   of its stay.
// - The encoder reference encodes the pictures A's camera handed on (as
//   many as A noted captures; picture n is the clip's picture n modulo its
//   length, as the camera plays it) at A's capture rate and at the video
//   bit rate the relay counted from A, per second of A's stay. The decoder
//   reference decodes as many pictures as B rendered once (the last of A's,
//   encoded the same way from a key frame, as B starts from one), per second
//   of B's stay.
// Rows: A against the encoder, B against the decoder, each client against
// both, and the call (A's and B's CPU seconds) against its codecs' (goal: at
// most 1.5). Every call is run --runs times (default 3); the last table
// gives the medians of the runs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "bench_median.h"

#include "call_figures.h"
#include "h264_direct_codec.h"
#include "scratch_dir.h"
#include "speech_fixture.h"
#include "video_call.h"
#include "video_compare.h"

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr uint32_t kFps = 30;
constexpr uint32_t kCallMs = 10000;        // B's stay
constexpr uint32_t kSenderStayMs = 15000;  // A's, joining first
constexpr double kLeadSeconds = 2.0;  // silence while B joins
const char *const kText =
    "The quick brown fox jumps over the lazy dog, then runs home before the rain. "
    "A stitch in time saves nine, and every cloud has a silver lining.";

struct Row {
    const char *name;
    double ours;       // CPU seconds per second of call (the call's row: CPU seconds)
    double reference;  // the same for the codec alone
    double Ratio() const { return reference > 0 ? ours / reference : 0.0; }
};

// A's capture rate from its noted capture times (frames per second,
// rounded; 0 when fewer than two).
uint32_t CaptureRate(const std::string &timesPath)
{
    std::vector<uint64_t> ns;
    std::string error;
    if (!dodada_video_compare::ReadVideoTimes(timesPath, "capture", ns, error)) {
        return 0;
    }
    ns.erase(std::remove(ns.begin(), ns.end(), 0ULL), ns.end());
    if (ns.size() < 2) {
        return 0;
    }
    std::sort(ns.begin(), ns.end());
    const double span = static_cast<double>(ns.back() - ns.front()) / 1e9;
    return span > 0 ? static_cast<uint32_t>(std::lround(static_cast<double>(ns.size() - 1) / span)) : 0;
}

using dodada_bench::Median;

// One call and its reference; false when either failed.
bool OneRun(const std::string &dir, const std::string &speech, std::vector<Row> &rows)
{
    video_call::Options options;
    options.call.server = BENCH_SIGNAL_SERVER;
    options.call.demo = BENCH_DEMO;
    options.call.work = dir;
    options.call.speech = speech;
    options.call.rate = kRate;
    options.call.stayMs = kCallMs;
    options.call.senderStayMs = kSenderStayMs;
    options.call.timeoutMs = 120000;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = kFps;
    options.seconds = kCallMs / 1000;  // 300 pictures: A's camera takes 15 a second
    const video_call::Result r = video_call::Run(options);
    if (!r.call.ok || r.call.a.exitStatus != 0 || r.call.b.exitStatus != 0 || !r.videoMeasured) {
        std::fprintf(stderr, "the call failed: %s %s\n%s\n%s\n", r.call.error.c_str(), r.videoError.c_str(),
                     r.call.a.output.c_str(), r.call.b.output.c_str());
        return false;
    }
    std::printf("%s", video_call::FormatFigures(r).c_str());

    std::vector<std::vector<uint8_t>> clip;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t num = 0;
    uint32_t den = 0;
    std::string error;
    if (!dodada_video_compare::ReadY4m(r.fixture, width, height, num, den, clip, error)) {
        std::fprintf(stderr, "the clip: %s\n", error.c_str());
        return false;
    }
    const uint32_t pictures = r.video.captured;
    const uint32_t shown = r.video.rendered > r.video.repeated ? r.video.rendered - r.video.repeated : 0;
    const uint32_t rate = CaptureRate(r.call.a.videoTimes);
    const auto kbps = static_cast<uint32_t>(std::lround(r.sent.Kbps()));
    if (pictures == 0 || shown == 0 || rate == 0 || kbps == 0) {
        std::fprintf(stderr, "nothing to code: %u pictures (%u shown) at %u frames/s, %u kbit/s\n", pictures, shown,
                     rate, kbps);
        return false;
    }
    const dodada_bench::DirectCodecRun sent =
        dodada_bench::EncodeAndDecodeDirect(clip, pictures, kWidth, kHeight, rate, kbps);
    const uint32_t from = pictures > shown ? pictures - shown : 0;
    const dodada_bench::DirectCodecRun seen =
        dodada_bench::EncodeAndDecodeDirect(clip, std::min(shown, pictures), kWidth, kHeight, rate, kbps, from);
    if (!sent.ok || !seen.ok || sent.decoded == 0 || seen.decoded == 0) {
        std::fprintf(stderr, "direct encode and decode failed\n");
        return false;
    }
    const double stayA = kSenderStayMs / 1000.0;
    const double stayB = kCallMs / 1000.0;
    const double a = r.call.a.cpuSeconds / stayA;
    const double b = r.call.b.cpuSeconds / stayB;
    const double enc = sent.encodeCpuSeconds / stayA;
    const double dec = seen.decodeCpuSeconds / stayB;
    std::printf("reference: %u pictures encoded at %u frames/s and %u kbit/s (%.1f kbit/s coded), %u decoded; "
                "CPU seconds: A %.3f in %.0f s, B %.3f in %.0f s, encoder %.3f, decoder %.3f\n",
                pictures, rate, kbps, 8.0 * static_cast<double>(sent.bytes) * rate / pictures / 1000.0, seen.decoded,
                r.call.a.cpuSeconds, stayA, r.call.b.cpuSeconds, stayB, sent.encodeCpuSeconds,
                seen.decodeCpuSeconds);
    rows = {{"sender_cpu_s_per_s (vs encoder alone)", a, enc},
            {"receiver_cpu_s_per_s (vs decoder alone)", b, dec},
            {"sender_cpu_s_per_s (vs encoder+decoder)", a, enc + dec},
            {"receiver_cpu_s_per_s (vs encoder+decoder)", b, enc + dec},
            {"call_cpu_s (A+B vs encoder+decoder; goal <= 1.5)", r.call.a.cpuSeconds + r.call.b.cpuSeconds,
             sent.encodeCpuSeconds + seen.decodeCpuSeconds}};
    return true;
}

void PrintRows(const std::vector<Row> &rows)
{
    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    std::printf("\n%ux%u; B in the call %.0f s, A %.0f s; load average %.2f %.2f %.2f\n", kWidth, kHeight,
                kCallMs / 1000.0, kSenderStayMs / 1000.0, load[0], load[1], load[2]);
    std::printf("%-58s %10s %10s %8s\n", "case", "ours", "reference", "ratio");
    for (const Row &row : rows) {
        std::printf("%-58s %10.4f %10.4f %8.3f\n", row.name, row.ours, row.reference, row.Ratio());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: video_call_bench [--runs N]\n");
            return 2;
        }
    }
    dodada_scratch::ScratchDir scratch("video_call_bench");
    std::vector<int16_t> speech = dodada_fixture::MakeSpeech(scratch.Path(), kText, kRate);
    if (speech.empty()) {
        std::fprintf(stderr, "espeak-ng and sox could not make the speech\n");
        return 1;
    }
    speech.insert(speech.begin(), static_cast<size_t>(kLeadSeconds * kRate), 0);
    const std::string in = scratch.Path() + "/speech.wav";
    if (!dodada_fixture::WriteWavMono16(in, speech, kRate)) {
        std::fprintf(stderr, "the speech was not written\n");
        return 1;
    }
    std::vector<std::vector<Row>> all;
    for (int run = 0; run < runs; ++run) {
        // Each call in a folder of its own, removed after it: the rendered
        // pictures of a 10 s call take a few hundred megabytes.
        dodada_scratch::ScratchDir dir("video_call_bench_run");
        std::printf("== call %d of %d\n", run + 1, runs);
        std::vector<Row> rows;
        if (!OneRun(dir.Path(), in, rows)) {
            return 1;
        }
        PrintRows(rows);
        all.push_back(rows);
    }
    if (all.size() > 1) {
        std::vector<Row> medians = all.front();
        std::printf("\nmedians of %zu calls:", all.size());
        for (size_t i = 0; i < medians.size(); ++i) {
            std::vector<double> ours;
            std::vector<double> reference;
            std::vector<double> ratios;
            for (const std::vector<Row> &rows : all) {
                ours.push_back(rows[i].ours);
                reference.push_back(rows[i].reference);
                ratios.push_back(rows[i].Ratio());
            }
            medians[i].ours = Median(ours);
            medians[i].reference = Median(reference);
            std::printf("%s %.3f", i == 0 ? "" : ",", Median(ratios));
        }
        std::printf(" (ratios, in the rows' order)");
        PrintRows(medians);
    }
    return 0;
}
