// Independent RTP depayloaders as test peers: ffmpeg reading an SDP
// description on a UDP port of 127.0.0.1 (decoding straight to per-frame
// MD5s, or copying the units into an Annex B stream), and GStreamer's
// depayloader and parser reading the packets framed per RFC 4571 from a
// file (writing an Annex B stream).
#ifndef DODADA_TOOLS_RTP_PEERS_H
#define DODADA_TOOLS_RTP_PEERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "annexb_split.h"

namespace dodada_fixture {

// RTP packets in sending order, with the frame each belongs to (the sender
// pauses between frames).
struct RtpPackets {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<size_t> frame;
};

struct RtpPeerSession {
    std::string dir;   // writable scratch folder
    std::string name;  // file name stem of this run
    VideoCodec codec = VideoCodec::H264;
    uint8_t payloadType = 96;
    uint32_t ssrc = 0;             // of the packets (the closing BYE names it)
    int packetizationMode = 1;     // H.264 only, written into the SDP
    int timeoutMs = 60000;
};

// The last part of a peer's error output, for failure messages.
std::string PeerErrorText(const std::string &path);

// Sends the packets to ffmpeg over UDP and returns the MD5s of the frames it
// decoded; *error holds what went wrong when the result is empty or the run
// failed.
std::vector<std::string> RtpThroughFfmpeg(const RtpPeerSession &session, const RtpPackets &packets,
                                          std::string *error);

// Sends the packets to ffmpeg over UDP, which writes the depacketised units
// as an Annex B stream without decoding them; its path, or "" with *error
// set.
std::string RtpThroughFfmpegCopy(const RtpPeerSession &session, const RtpPackets &packets, std::string *error);

// Runs GStreamer's depayloader over the packets; the path of the Annex B
// stream it wrote, or "" with *error set.
std::string RtpThroughGstreamer(const RtpPeerSession &session, const RtpPackets &packets, std::string *error);

}  // namespace dodada_fixture

#endif
