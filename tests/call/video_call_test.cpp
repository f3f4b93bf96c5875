// Two processes see each other: the demo host program joins one room twice
// over the loopback signalling server and its media relay; A publishes its
// camera (a frame-numbered Y4M clip made here) and microphone (speech), B
// watches A's video over the own H.264 encoder and decoder, renders it as
// Y4M and plays A's audio into a WAV file. The call is measured by
// tools/video_call (frames delivered, repeated, PSNR and SSIM against the
// clip picture of the same number, capture-to-render delay on the common
// monotonic clock, sent video bit rate, the audio figures of wav_compare).
// The same checks must fail on broken roads: a relay that drops all video,
// and a B that never sends its watch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "speech_fixture.h"
#include "video_call.h"

namespace {

constexpr int kRate = 44100;
// Leading silence in A's speech: B joins after A; the speech begins once
// both are in.
constexpr double kLeadSeconds = 3.0;
constexpr double kTailSeconds = 0.5;
// Each client's stay. Under the sanitizers a client takes seconds to start
// and join, and a watcher's first picture needs A's next key frame (every
// 5 s, or on the watcher's request); this leaves B about 8 s of A's video.
constexpr uint32_t kStayMs = 16000;

// The floors of a call that works (see Calls below for the measured runs).
struct Floors {
    double deliveredPercent;
    double meanPsnr;
    double medianDelayMs;
    uint32_t windowFrames;  // captures measured at least
    double audioCorrelation;
};

// What a call shows against the floors: one line per fault, none for a call
// that works.
std::vector<std::string> Faults(const video_call::Result &r, const Floors &f)
{
    std::vector<std::string> faults;
    const auto fault = [&](bool bad, const std::string &what) {
        if (bad) {
            faults.push_back(what);
        }
    };
    fault(!r.call.ok, "the call did not run: " + r.call.error);
    fault(r.call.a.exitStatus != 0, "A exited with " + std::to_string(r.call.a.exitStatus));
    fault(r.call.b.exitStatus != 0, "B exited with " + std::to_string(r.call.b.exitStatus));
    fault(!r.videoMeasured, "B's video not measured: " + r.videoError);
    if (r.videoMeasured) {
        const dodada_video_compare::CallFigures &v = r.video;
        fault(v.windowFrames < f.windowFrames, "only " + std::to_string(v.windowFrames) + " captures measured");
        fault(v.deliveredPercent < f.deliveredPercent, "delivered " + std::to_string(v.deliveredPercent) + " %");
        fault(v.meanPsnr < f.meanPsnr, "mean PSNR " + std::to_string(v.meanPsnr) + " dB");
        fault(v.delayMedianMs >= f.medianDelayMs, "median delay " + std::to_string(v.delayMedianMs) + " ms");
        fault(v.unmatched != 0, std::to_string(v.unmatched) + " rendered pictures show no captured one");
    }
    fault(!r.sent.found || r.sent.packets == 0, "the relay saw no video from A");
    fault(!r.audio.ok || r.audio.correlation < f.audioCorrelation,
          "audio correlation " + std::to_string(r.audio.correlation) + " " + r.audio.error);
    return faults;
}

struct CallCase {
    const char *name;
    bool listenerFirst;
    bool dropVideo;  // broken road: the relay forwards no video
    bool noWatch;    // broken road: B never watches A
    bool works;      // the checks must pass (else they must find the video missing)
};

class VideoCall : public ::testing::TestWithParam<CallCase> {};

TEST_P(VideoCall, OneProcessSeesAndHearsTheOther)
{
    const CallCase &c = GetParam();
    dodada_test::TempDir dir("vcall");
    std::vector<int16_t> speech =
        dodada_fixture::MakeSpeech(dir.Path(), "The quick brown fox jumps over the lazy dog.", kRate);
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "espeak-ng and sox make the fixture";
    speech.insert(speech.begin(), static_cast<size_t>(kLeadSeconds * kRate), 0);
    speech.insert(speech.end(), static_cast<size_t>(kTailSeconds * kRate), 0);
    const std::string in = dir.Join("speech.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, speech, kRate));

    video_call::Options options;
    options.call.server = CALL_SIGNAL_SERVER;
    options.call.demo = CALL_DEMO;
    options.call.work = dir.Path();
    options.call.speech = in;
    options.call.rate = kRate;
    options.call.stayMs = kStayMs;
    options.call.timeoutMs = 150000;
    options.call.listenerFirst = c.listenerFirst;
    options.call.dropVideo = c.dropVideo;
    options.call.noWatch = c.noWatch;
    const video_call::Result r = video_call::Run(options);
    ASSERT_TRUE(r.call.ok) << r.call.error << "\n" << r.call.serverOutput;
    std::printf("[ video call ] %s:\n%s[ video call ] A cpu %.2f s, B cpu %.2f s for %.0f s of call\n", c.name,
                video_call::FormatFigures(r).c_str(), r.call.a.cpuSeconds, r.call.b.cpuSeconds, kStayMs / 1000.0);

    // Measured (sanitizer build, 640x360 clip, A's camera at the engine's
    // 15 frames/s, both clients on one machine with other builds running):
    // see the values of the Calls instantiation.
    const Floors floors{90.0, 32.0, 200.0, 60, 0.5};
    const std::vector<std::string> faults = Faults(r, floors);
    std::string all;
    for (const std::string &f : faults) {
        all += f + "\n";
    }
    if (c.works) {
        EXPECT_TRUE(faults.empty()) << all << r.call.a.output << "\n" << r.call.b.output;
        // The call's figures also come back through the public API: B's
        // video statistics name A, A's show what it sends.
        EXPECT_NE(r.call.b.output.find("remote video stats " + r.call.a.user), std::string::npos);
        EXPECT_NE(r.call.a.output.find("local video stats: 640x360"), std::string::npos);
        EXPECT_NE(r.call.b.output.find("first remote video of " + r.call.a.user + ": 640x360"), std::string::npos)
            << r.call.b.output;
        EXPECT_NE(r.call.serverOutput.find("call-bob watches the video of call-alice (done)"), std::string::npos);
    } else {
        // The checks see the video missing while the rest of the call works.
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(all.find("B's video not measured: B rendered nothing"), std::string::npos) << all;
        EXPECT_EQ(r.call.a.exitStatus, 0) << r.call.a.output;
        EXPECT_EQ(r.call.b.exitStatus, 0) << r.call.b.output;
        EXPECT_TRUE(r.audio.ok && r.audio.correlation >= floors.audioCorrelation) << r.audio.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, VideoCall,
                         ::testing::Values(CallCase{"CleanH264", false, false, false, true},
                                           CallCase{"ListenerJoinsFirst", true, false, false, true},
                                           CallCase{"RelayDropsAllVideo", false, true, false, false},
                                           CallCase{"WatchNeverSent", false, false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
