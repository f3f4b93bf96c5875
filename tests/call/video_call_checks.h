// The checks of a video call between two demo processes (tools/video_call):
// the floors a call that works reaches, and what a call shows against them.
#ifndef DODADA_TESTS_CALL_VIDEO_CALL_CHECKS_H
#define DODADA_TESTS_CALL_VIDEO_CALL_CHECKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "video_call.h"

namespace video_call_checks {

// The floors of a call that works (video_call_test.cpp gives the measured
// runs behind its figures).
struct Floors {
    double deliveredPercent;
    double meanPsnr;
    double medianDelayMs;
    uint32_t windowFrames;  // captures measured at least
    double audioCorrelation;
};

// What a call shows against the floors: one line per fault, none for a call
// that works.
inline std::vector<std::string> Faults(const video_call::Result &r, const Floors &f)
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

}  // namespace video_call_checks

#endif
