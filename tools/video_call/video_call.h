// One video call between two demo processes (audio_call.h with its video
// switch): A publishes its camera, the frame-numbered clip of
// tools/video_compare made in the work folder at the start, and its
// microphone; B watches A's video, renders it as Y4M and plays A's audio
// into out.wav. Afterwards the call is measured: the video figures of
// call_figures.h, the audio figures of wav_compare (correlation and
// mouth-to-ear delay), the lip sync (audio delay minus the median video
// delay), the video bit rate A sent, as the relay counted it, and the
// pictures' delay hop by hop (frame_hops.h).
#ifndef DODADA_TOOLS_VIDEO_CALL_H
#define DODADA_TOOLS_VIDEO_CALL_H

#include <cstdint>
#include <string>
#include <vector>

#include "audio_call.h"
#include "call_figures.h"
#include "frame_hops.h"
#include "wav_compare.h"

namespace video_call {

struct Options {
    // server, demo, work, speech, stay, impairment, order, timeout; video,
    // cameraY4m and renderDir are set by Run.
    audio_call::Options call;
    uint32_t width = 640;  // the camera clip and A's layer (640x360, 320x180 or 160x90)
    uint32_t height = 360;
    uint32_t fps = 30;
    uint32_t seconds = 10;
    uint32_t tailMs = 1000;  // captures this close to A's last one are not counted as lost
    // A also shares its screen: a frame-numbered clip of its own size
    // (another than the camera's: B's rendered files of each stream are
    // told apart by the size of the first), pushed at shareFps; B watches
    // it beside A's camera.
    // With shareOnly B watches the share alone (A still publishes its
    // camera): a receiver that watches both gives the camera the least the
    // share leaves it.
    bool share = false;
    bool shareOnly = false;
    uint32_t shareWidth = 160;
    uint32_t shareHeight = 90;
    uint32_t shareFps = 15;
};

// A's video as the relay counted it when A left.
struct SentVideo {
    bool found = false;
    unsigned long long packets = 0;
    unsigned long long payloadBytes = 0;
    double seconds = 0;
    unsigned long long repeats = 0;  // retransmissions: packets repeating one the relay had received
    double Kbps() const { return seconds > 0 ? 8.0 * static_cast<double>(payloadBytes) / seconds / 1000.0 : 0; }
};
SentVideo ParseSentVideo(const std::string &serverOutput, const std::string &user);

// What A offered its uplink in each second from its first video packet, as
// the relay counted it before any cap on that uplink (bytes of RTP and
// RTCP packets: all of them, and those of A's video).
struct Uplink {
    std::vector<unsigned long long> bytes;
    std::vector<unsigned long long> videoBytes;
    // The mean rate (kbit/s) of the whole seconds from fromSecond on; the
    // last second, cut short by A's leaving, is left out. 0 when there is
    // no such second; Seconds gives their number.
    double Kbps(size_t fromSecond, bool video) const;
    size_t Seconds(size_t fromSecond) const;
};
Uplink ParseUplink(const std::string &serverOutput, const std::string &user);

struct Result {
    audio_call::Result call;
    std::string fixture;                // A's camera clip
    std::vector<std::string> rendered;  // B's Y4M files in the order written
    bool videoMeasured = false;
    std::string videoError;
    dodada_video_compare::CallFigures video;
    wav_compare::Comparison audio;
    SentVideo sent;
    Uplink uplink;  // A's uplink per second
    double lipSyncMs = 0;  // audio delay minus median video delay (both measured)
    FrameHops hops;        // where the camera's pictures spent their time, from 5 s on
    // A call with a share: A's share clip, B's Y4M files of the share and
    // their figures against the clip and A's share times.
    std::string shareFixture;
    std::vector<std::string> shareRendered;
    bool shareMeasured = false;
    std::string shareError;
    dodada_video_compare::CallFigures shareVideo;
};

// Makes the clip, runs the call and measures it; result.call.ok is false
// when the call could not run (the clip not made counts), videoMeasured when
// B's pictures could be measured.
Result Run(const Options &options);

// B's rendered Y4M files ("render_<stream>_<n>.y4m") by stream, each
// stream's in the order written, the streams in the order of their ids.
std::vector<std::vector<std::string>> RenderedStreams(const std::string &folder);

// The figures as the program prints them.
std::string FormatFigures(const Result &result);

}  // namespace video_call

#endif
