// Where a video call's capture-to-render delay is, hop by hop, from the
// two sides' picture times files (video_times.h): the notes both engines
// write by RTP timestamp, the timestamp telling the capture time (90 x the
// capture's monotonic ms). Per picture that went all the way: capture to
// its first packet handed to A's transport (encoding and the wait for the
// pacer), first to last packet sent (the pacer spreading the picture),
// A's last packet to B's (the link's queue, its base delay and the relay),
// B's last packet to the decoder (the receive buffer's wait), decoding,
// and decoded to shown (the renderer).
#ifndef DODADA_TOOLS_VIDEO_CALL_FRAME_HOPS_H
#define DODADA_TOOLS_VIDEO_CALL_FRAME_HOPS_H

#include <cstddef>
#include <string>

namespace video_call {

struct HopFigures {
    double p50Ms = 0;
    double p95Ms = 0;
};

struct FrameHops {
    size_t pictures = 0;  // pictures with every note, captured from skipMs on
    HopFigures toSend;    // capture to A's first packet
    HopFigures pacer;     // A's first to last packet
    HopFigures link;      // A's last packet to B's last packet
    HopFigures buffer;    // B's last packet to the decoder
    HopFigures decode;
    HopFigures render;    // decoded to shown
    HopFigures total;     // capture to shown
};

// From the text of A's and B's times files; the pictures captured in the
// first skipMs after A's first one are left out (the call's start).
FrameHops ParseFrameHops(const std::string &senderTimes, const std::string &receiverTimes, double skipMs);
// ParseFrameHops of the two files (empty figures when either is missing).
FrameHops ReadFrameHops(const std::string &senderPath, const std::string &receiverPath, double skipMs);
// One line: "p50/p95" of each hop in ms.
std::string FormatFrameHops(const FrameHops &hops);

}  // namespace video_call

#endif
