// Writes RTP and RTCP packets into a classic pcap capture file, each one
// wrapped in synthetic Ethernet, IPv4 and UDP headers so that packet
// analysers decode it directly. Calls on one writer must not overlap.
#ifndef DODADA_VIDEO_ENGINE_UTILITY_RTP_RTCP_SAVE_TO_PCAP_H
#define DODADA_VIDEO_ENGINE_UTILITY_RTP_RTCP_SAVE_TO_PCAP_H

#include <stdint.h>
#include <stdio.h>

namespace vme_engine {

class RtpRtcpSaveToPcap {
public:
    // Largest packet a record takes (1800-byte record less 58 header bytes).
    static constexpr int32_t kMaxPacketLength = 1742;
    static constexpr uint16_t kRtpSourcePort = 2222;
    static constexpr uint16_t kRtpDestinationPort = 4444;
    static constexpr uint16_t kRtcpSourcePort = 2223;
    static constexpr uint16_t kRtcpDestinationPort = 4445;

    RtpRtcpSaveToPcap() = default;
    virtual ~RtpRtcpSaveToPcap();
    RtpRtcpSaveToPcap(const RtpRtcpSaveToPcap &) = delete;
    RtpRtcpSaveToPcap &operator=(const RtpRtcpSaveToPcap &) = delete;

    // Opens (creates or truncates) the capture file and writes its header;
    // only the first successful call opens a file, later ones return 0 and
    // change nothing. -1 for a path without '/', a missing directory, a
    // directory part of 1024 characters or more, or a file that cannot be
    // opened.
    int32_t OpenFile(const char *path);
    // Appends one record; -1 with no file open, for a packet of more than
    // kMaxPacketLength bytes, or when the record could not be written whole
    // (the file is then cut back to its last whole record).
    int32_t SavePacketToPcap(const void *packet, int32_t length, bool isRTCP);

private:
    FILE *file_ = nullptr;
    bool newFilePending_ = true;
    long recordsEnd_ = 0;  // file size after the last whole record
};

}  // namespace vme_engine

#endif
