// The video call between two demo processes (tools/video_call) as the tests
// run it: its set-up, the floors a call that works reaches, and what a call
// shows against them.
#ifndef DODADA_TESTS_CALL_VIDEO_CALL_CHECKS_H
#define DODADA_TESTS_CALL_VIDEO_CALL_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "speech_fixture.h"
#include "video_call.h"

namespace video_call_checks {

constexpr int kRate = 44100;
// Leading silence in A's speech: B joins after A (seconds under the
// sanitizers beside two video clients); the speech begins once both are in.
constexpr double kLeadSeconds = 5.0;
constexpr double kTailSeconds = 0.5;
// Each client's stay. Under the sanitizers a client takes seconds to start
// and join, and a watcher's first picture needs A's next key frame (every
// 5 s, or on the watcher's request); this leaves B about 8 s of A's video.
constexpr uint32_t kStayMs = 16000;
// A joining first stays longer: B's start and join take 5 to 10 s on a busy
// machine, and with A staying as long as B, B once saw only 54 captures.
constexpr uint32_t kSenderFirstStayMs = 22000;
// A's camera clip and layer. 640x360 is too slow under the sanitizers on two
// busy cores: two copies of the test under taskset -c 0,1 delivered 77 to
// 89 % at median delays of 339 to 646 ms, and once B joined only after A
// had left. 320x180 still crosses every part of the road (numbered
// pictures, H.264, SRTP, relay, watch, Y4M render).
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

// A's speech (the fixture sentence between kLeadSeconds and kTailSeconds
// of silence) made in dir, and the options of a call with it: the
// programs, the work folder, the stays, a bound of 150 s and A's layer.
// The clients leave together: the one that joined first stays longer
// only to cover the other's start, and leaves once it has seen the other
// leave instead of waiting alone in the room (the pictures are measured
// while both are in the call, and a call whose A's uplink is measured has
// B join first, so A is the first to leave). false when the speech
// fixture could not be made.
inline bool PrepareCall(const std::string &dir, video_call::Options *options)
{
    std::vector<int16_t> speech =
        dodada_fixture::MakeSpeech(dir, "The quick brown fox jumps over the lazy dog.", kRate);
    if (speech.size() <= static_cast<size_t>(kRate)) {
        return false;
    }
    speech.insert(speech.begin(), static_cast<size_t>(kLeadSeconds * kRate), 0);
    speech.insert(speech.end(), static_cast<size_t>(kTailSeconds * kRate), 0);
    const std::string in = dir + "/speech.wav";
    if (!dodada_fixture::WriteWavMono16(in, speech, kRate)) {
        return false;
    }
    options->call.server = CALL_SIGNAL_SERVER;
    options->call.demo = CALL_DEMO;
    options->call.work = dir;
    options->call.speech = in;
    options->call.rate = kRate;
    options->call.stayMs = kStayMs;
    options->call.senderStayMs = kSenderFirstStayMs;
    options->call.timeoutMs = 150000;
    options->call.leaveTogether = true;
    options->width = kWidth;
    options->height = kHeight;
    return true;
}

// The floors of a call that works (video_call_test.cpp gives the measured
// runs behind its figures).
struct Floors {
    double deliveredPercent;
    double meanPsnr;
    double medianDelayMs;
    uint32_t windowFrames;  // captures measured at least
    double audioCorrelation;
};

// The floors of A's screen share as B rendered it.
struct ShareFloors {
    double deliveredPercent = 0;
    double meanPsnr = 0;
    double medianDelayMs = 0;
    uint32_t windowFrames = 0;  // shared pictures measured at least
};

// What the share shows against its floors: one line per fault.
inline std::vector<std::string> ShareFaults(const video_call::Result &r, const ShareFloors &f)
{
    std::vector<std::string> faults;
    if (!r.shareMeasured) {
        faults.push_back("B's share not measured: " + r.shareError);
        return faults;
    }
    const dodada_video_compare::CallFigures &v = r.shareVideo;
    if (v.windowFrames < f.windowFrames) {
        faults.push_back("only " + std::to_string(v.windowFrames) + " shared pictures measured");
    }
    if (v.deliveredPercent < f.deliveredPercent) {
        faults.push_back("share delivered " + std::to_string(v.deliveredPercent) + " %");
    }
    if (v.meanPsnr < f.meanPsnr) {
        faults.push_back("share mean PSNR " + std::to_string(v.meanPsnr) + " dB");
    }
    if (v.delayMedianMs >= f.medianDelayMs) {
        faults.push_back("share median delay " + std::to_string(v.delayMedianMs) + " ms");
    }
    if (v.unmatched != 0) {
        faults.push_back(std::to_string(v.unmatched) + " rendered share pictures show no shared one");
    }
    return faults;
}

// What a call shows against the floors: one line per fault, none for a call
// that works. Without camera B did not watch A's camera (a call that
// watches A's share alone): A's camera is not measured; without heard B
// did not listen to A (a call where nobody hears anybody): A's audio is
// not measured.
inline std::vector<std::string> Faults(const video_call::Result &r, const Floors &f, bool camera = true,
                                       bool heard = true)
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
    fault(camera && !r.videoMeasured, "B's video not measured: " + r.videoError);
    if (camera && r.videoMeasured) {
        const dodada_video_compare::CallFigures &v = r.video;
        fault(v.windowFrames < f.windowFrames, "only " + std::to_string(v.windowFrames) + " captures measured");
        fault(v.deliveredPercent < f.deliveredPercent, "delivered " + std::to_string(v.deliveredPercent) + " %");
        fault(v.meanPsnr < f.meanPsnr, "mean PSNR " + std::to_string(v.meanPsnr) + " dB");
        fault(v.delayMedianMs >= f.medianDelayMs, "median delay " + std::to_string(v.delayMedianMs) + " ms");
        fault(v.unmatched != 0, std::to_string(v.unmatched) + " rendered pictures show no captured one");
    }
    fault(!r.sent.found || r.sent.packets == 0, "the relay saw no video from A");
    fault(heard && (!r.audio.ok || r.audio.correlation < f.audioCorrelation),
          "audio correlation " + std::to_string(r.audio.correlation) + " " + r.audio.error);
    return faults;
}

}  // namespace video_call_checks

#endif
