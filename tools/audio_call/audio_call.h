// One audio call between two demo processes: starts the loopback signalling
// server (with its media relay, impairing what each client receives when
// asked), then the sender A and, once A is in the room, the receiver B (or
// the other way round), each subscribing to the other's audio or hearing the
// room's loudest three, each with its audio device chosen through the engine's DODADA_AUDIO_*
// setting: A's microphone reads the speech WAV, B's loudspeaker writes
// out.wav, and both streams write their first-buffer times; asked, both
// print the volume reports. Waits for both
// to exit (bounded), then stops the server. Every process's output is kept
// in the work folder; the CPU time of each client is taken from the system
// when it is reaped.
// A cued call does not rest on fixed times: A's microphone stays silent
// until the call is up (both media connections made, B playing and having
// decoded A's first audio or, hearing the loudest three, reported the audio
// it receives), then the speech starts on
// A's device cue; A leaves once the speech is over and B once it has seen A
// leave. The stays only bound the waits. However long the start takes on a
// loaded machine, no speech is said before B can hear it.
// With devices of their own (deviceEnvA, deviceEnvB) the clients use
// those instead, and the test plays and records at the cue.
// A video call is the same with the demo's "video" mode: A also publishes
// its camera, a Y4M file (DODADA_VIDEO_CAMERA=y4m); B keeps its camera off,
// watches A's video and renders it as Y4M files into a folder
// (DODADA_VIDEO_RENDER=y4m); both note their pictures' capture or render
// times (DODADA_VIDEO_TIMES). Asked, B publishes the same clip as its
// camera too and A watches it (its own Y4M files). With a share clip A also shares its screen
// (the demo's --share) and B watches it too (--watch-share).
#ifndef DODADA_TOOLS_AUDIO_CALL_H
#define DODADA_TOOLS_AUDIO_CALL_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace audio_call {

// What both clients get beside the call's own settings: arguments put
// before the log folder and environment variables. ok false stops the call.
struct ClientExtras {
    bool ok = true;
    std::string error;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

struct Options {
    std::string server;  // the signal_server program
    std::string demo;    // the demo host program
    std::string work;    // an existing folder for files and outputs
    std::string speech;  // A's microphone: 16-bit mono WAV at rate
    int rate = 44100;
    uint32_t stayMs = 5000;  // how long each client stays in the room
    uint32_t senderStayMs = 0;  // A's stay when A joins first (0: stayMs)
    double lossPercent = 0.0;
    uint32_t jitterMs = 0;
    uint64_t seed = 1;
    uint32_t timeoutMs = 60000;  // for each process to finish
    bool topThree = false;       // hear the loudest three instead of subscribing
    bool listenerFirst = false;  // B joins first (staying twice stayMs) and A once B is in the room
    // A cued call (see above): speechMs is how long A's speech file lasts
    // and cueSettleMs the wait between the call being up and the cue.
    bool cued = false;
    uint32_t speechMs = 0;
    uint32_t cueSettleMs = 300;
    // A call whose clients leave together (for a call that is not cued):
    // once either has left and exited, the other leaves as soon as it has
    // seen it leave, instead of waiting out the rest of its stay in a room
    // of its own. The stays still decide when the first one leaves.
    bool leaveTogether = false;
    // The analytics collector origin the clients report to (none when
    // empty) and each client's data folder (XDG_DATA_HOME; inherited when
    // empty).
    std::string analyticsUrl;
    uint32_t lingerMs = 0;  // each client's wait between leaving and stopping
    uint32_t volumeReportMs = 0;  // each client asks for the volume reports this often (0: not)
    std::string dataHomeA;
    std::string dataHomeB;
    // A video call: A's camera file and the folder B renders into (made by
    // Run). B watches A's video unless noWatch (a broken road for tests).
    bool video = false;
    std::string cameraY4m;
    std::string renderDir;
    bool noWatch = false;
    // A video call where B also publishes its camera (the same clip, at
    // videoSize) and A watches it, rendering it as Y4M files into the work
    // folder's render-alice: each side then both sends and receives video.
    bool receiverPublishes = false;
    // Neither client subscribes to remote audio (the demo's
    // --no-remote-audio): nobody hears anybody, and out.wav stays silent.
    bool hearNone = false;
    // A's screen share in a video call: the Y4M clip A shares (none when
    // empty) at shareFps pictures a second; B watches it (unless noWatch).
    // A's share times go to the client's shareTimes.
    std::string shareY4m;
    uint32_t shareFps = 15;
    bool watchCamera = true;  // false: B watches the share alone, not A's camera
    bool dropVideo = false;  // the relay forwards no video (a broken road for tests)
    // The X display B watches A's video on, in the demo's own window,
    // instead of rendering Y4M files into renderDir; empty: none (the
    // clients never get the caller's DISPLAY).
    std::string display;
    // The clients' audio devices from settings of their own instead of the
    // WAV device (speech and out.wav are then not used): each client's
    // variables (e.g. DODADA_AUDIO_DEVICE=pulse, PULSE_SOURCE, PULSE_SINK);
    // both empty: the WAV devices. A cued call then runs onCue at the cue
    // (the test starts the speech on A's device and B's recording there).
    std::vector<std::pair<std::string, std::string>> deviceEnvA;
    std::vector<std::pair<std::string, std::string>> deviceEnvB;
    std::function<void()> onCue;
    std::string videoSize = "640x360";  // A's layer (WxH), asked by the server and set by A
    uint32_t senderUpCapKbps = 0;       // the relay caps what it takes in from A (0: no cap)
    // Bottleneck links (the signalling server's --link-up / --link-down
    // LINK) on A's uplink and B's downlink; empty: none.
    std::string senderUpLink;
    std::string receiverDownLink;
    // More arguments of the signalling server (e.g. its certificate, its
    // media addresses).
    std::vector<std::string> serverArgs;
    // The receiver starved of processor time mid-call: B is stopped
    // (SIGSTOP) receiverStopAtMs after it starts, for receiverStopMs, and
    // then continued (SIGCONT); 0: never.
    uint32_t receiverStopAtMs = 0;
    uint32_t receiverStopMs = 0;
    // Called once the server listens, with its URL, before either client
    // starts (e.g. to start a proxy for the server's port): what both
    // clients get beside their own settings.
    std::function<ClientExtras(const std::string &serverUrl)> clientExtras;
};

struct Client {
    std::string user;
    int exitStatus = -1;   // -1: did not exit normally
    std::string output;    // what it printed
    std::string times;     // its device's first-buffer times file
    std::string videoTimes;  // a video call's picture times file
    std::string shareTimes;  // the sender's screen-share capture times (a call with a share)
    double cpuSeconds = 0.0;
};

struct Result {
    bool ok = false;  // every process ran and was reaped
    std::string error;
    Client a;  // sender
    Client b;  // receiver
    int serverStatus = -1;
    std::string serverOutput;
    std::string outWav;  // what B played
    // A cued call: from the second client's start until the call was up
    // (-1: never).
    double readyMs = -1.0;
};

Result Run(const Options &options);

// Whether an entry of the caller's environment ("NAME=value") is a device
// setting a launched client does not inherit, since the call gives its own:
// DODADA_AUDIO_* and DODADA_VIDEO_*, and DISPLAY (a client draws off-screen
// unless the call names a display). The engine's voice-processing switch
// (kVoiceProcessingVariable) is the caller's choice, not a device's, and
// passes through: test entries set it off, so that what B plays can be
// compared with what A's microphone took.
inline constexpr const char *kVoiceProcessingVariable = "DODADA_AUDIO_VOICE_PROCESSING";
bool IsCallDeviceSetting(const std::string &entry);

}  // namespace audio_call

#endif
