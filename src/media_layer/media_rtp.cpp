// RTP and RTCP header readers.
#include "media_layer/media_rtp.h"

#include "media_layer/media_log.h"

namespace {

// Pulls the packet type and the SSRC out of raw RTP and RTCP headers, whose words arrive in
// network byte order. Each reader returns 0 for a null or too short packet, so a caller cannot
// tell that from a real 0.
uint32_t ReadBigEndian32(const uint8_t *p)
{
    // Each byte is widened before its shift; a plain p[0] of 0x80 or more would overflow a signed
    // int.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

uint8_t GetRtcpPacketPtType(const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        return 0;
    }
    if (length < RTCP_DEFAULT_HEAD_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "RTCP packet %u < RTCP_DEFAULT_HEAD_LEN", length);
        return 0;
    }
    return packet[1];
}

uint32_t GetRtcpPacketSsrc(const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        return 0;
    }
    if (length < RTCP_DEFAULT_HEAD_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "RTCP packet len %u < RTCP_DEFAULT_HEAD_LEN", length);
        return 0;
    }
    return ReadBigEndian32(packet + 4);
}

uint32_t GetRtpPacketSsrc(const uint8_t *packet, uint32_t length)
{
    if (packet == nullptr) {
        return 0;
    }
    if (length < RTP_DEFAULT_HEAD_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "RTP packet len %u < RTP_DEFAULT_HEAD_LEN", length);
        return 0;
    }
    // The sequence number and timestamp come first, so the SSRC is bytes 8 to 11.
    return ReadBigEndian32(packet + 8);
}
