// One process, one video engine, driven only through its VME_V_* functions:
// a Y4M clip is captured (the Y4M camera, or pushed frame by frame through
// an external capture), encoded with the own H.264 encoder, sent over
// 127.0.0.1, received, decoded and rendered into a Y4M file by the render
// file sink, then measured against the clip.
//
// Mode 0 (the network adaptation engine): the encoder channel sends through
// its own UDP transport, from its own source ports, to the decoder
// channel's local receiver; an RTCP-only pair (an RTCP-only encoder channel
// joined to the decoder, an RTCP-only decoder channel joined to the
// encoder) carries the receiver's reports and NACK/PLI back. Every datagram
// crosses the impairment library's UDP forwarder (seeded loss and jitter).
// Mode 1 (the RTP stack): the encoder pair on a send connection, the
// decoder pair on a receive connection; every channel sends through the
// packet callback onto a 127.0.0.1 socket, the datagrams cross the
// forwarder, and a reader hands them to the decoder channels' external
// receive. SRTP and SRTCP (AES-CM-128, HMAC-SHA1-80) with fresh random keys
// both ways unless switched off.
#ifndef DODADA_TOOLS_VIDEO_LOOPBACK_H
#define DODADA_TOOLS_VIDEO_LOOPBACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "thread_cpu.h"
#include "video_compare.h"

namespace video_loopback {

// The names the engine's H.264 encoding thread and its decoding thread
// carry (a thread's name keeps its first 15 characters).
inline constexpr const char *kEncodingThread = "H264EncodingThr";
inline constexpr const char *kDecodingThread = "DecodingThread";

struct Options {
    std::string in;   // I420 Y4M clip, numbered pictures (video_compare's fixture)
    std::string out;  // the rendered stream, Y4M
    int mode = 0;     // 0 network adaptation over the engine's UDP transport, 1 RTP stack
    bool push = false;  // feed the clip through an external capture instead of the Y4M camera
    uint32_t bitrateKbps = 400;
    bool srtp = true;
    double lossPercent = 0;
    uint32_t jitterMs = 0;
    uint64_t seed = 7;
    std::string pcapDir;  // the decoder's received-packet dump goes here (empty: none)
    // How long the ends run on after the last picture was captured, for the
    // last frames to arrive.
    uint32_t tailMs = 1500;
    // Bound on the whole run (capture of the clip included).
    uint32_t timeoutMs = 60000;
};

struct Report {
    bool ok = false;      // clean start, run and stop
    std::string error;    // why not
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
    uint32_t clipFrames = 0;
    // Pictures of the clip that left the capture (by their numbers, each
    // counted once), the encoder's count, the pictures written by the render
    // sink (repeats included).
    uint32_t captured = 0;
    // Pictures the capture delivered after the camera started its file over
    // (its next round; they may show as repeats or, when their first round
    // was lost, out of order).
    uint32_t capturedAfterRestart = 0;
    // Every picture the capture delivered, one the camera gave again (asked
    // for the next before it was due, as on a loaded machine) each time:
    // the encoder may take each of them.
    uint32_t captureDeliveries = 0;
    uint64_t encoded = 0;
    uint32_t rendered = 0;
    // Packets the encoder channel sent, those the decoder channel received,
    // those the decoder counted lost; the forwarder's own counts of the media
    // direction (offered, delivered, dropped).
    uint64_t packetsSent = 0;
    uint64_t bytesSent = 0;
    uint64_t packetsReceived = 0;
    uint64_t packetsLost = 0;
    uint64_t forwarderOffered = 0;
    uint64_t forwarderDelivered = 0;
    uint64_t forwarderDropped = 0;
    uint64_t feedbackOffered = 0;  // RTCP datagrams, both ways
    // Packets the encoder channel sent again on a NACK (the network
    // adaptation's count; the RTP stack's decoder counts its NACK requests
    // instead, below).
    uint64_t resentPackets = 0;
    // The decoder's statistics at the end.
    uint64_t decodedFrames = 0;
    uint64_t receivedFrames = 0;
    uint32_t nackRequests = 0;
    uint32_t keyRequests = 0;
    uint32_t srtpFailures = 0;
    // Pictures the decoder handed on (its output hook) and those that
    // reached the render (its input hook), counted at the same moment as the
    // decoder's statistics, and the difference: the pictures dropped on the
    // way, which are the renderer's frame-decimator drops (its designed
    // drops at the start, and those while a burst of pictures raises its
    // rate estimate above its target). A decoded picture the delivery to the
    // render had not taken when the next one came would count here too. The
    // engine reports the decimator's drops nowhere else (its render
    // statistics have no such count).
    uint32_t decoderOutput = 0;
    uint32_t renderInput = 0;
    uint32_t droppedBeforeRender = 0;
    float lossPercentSeen = 0;  // the receive statistics' loss figure
    uint32_t jitterMsSeen = 0;
    uint32_t rttMs = 0;
    // Bit rate of the encoded stream over the capture time (payload and
    // headers as sent, kbit/s).
    double sendKbps = 0;
    // Capture-to-render delay per picture rendered (first showing), ms on
    // the monotonic clock, indexed as rendered.
    std::vector<double> delaysMs;
    double delayMedianMs = 0;
    double delayP95Ms = 0;
    // CPU time of the whole process (every thread) from the engine's
    // initialisation to the end of the stop: the loop's own work, without
    // reading the clip before it or comparing the pictures after it.
    double runCpuSeconds = 0;
    // The same span's CPU time by thread name, up to the start of the stop
    // (the stop's own work, and threads that ended before it such as the
    // camera's, are in runCpuSeconds only), largest first: the
    // engine's encoding and decoding threads (kEncodingThread,
    // kDecodingThread) hold the codecs' calls, the others capture, send,
    // receive, render and forward.
    std::vector<ThreadCpu> threadCpu;
    // The rendered file against the clip.
    dodada_video_compare::CompareResult compare;
    // The received-packet dump (empty when none was asked for).
    std::string pcapPath;
};

// Options from the command line; false with a message on a bad one.
bool ParseArgs(int argc, char **argv, Options &options, std::string &error);

// Runs one loop; the engine is initialised and exited inside.
Report Run(const Options &options);

// The report as printed by the program.
std::string FormatReport(const Report &report);

}  // namespace video_loopback

#endif
