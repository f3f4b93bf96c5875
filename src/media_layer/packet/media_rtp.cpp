// RTP and RTCP header readers.
#include "media_layer/packet/media_rtp.h"

#include "media_layer/common/media_log.h"

namespace {

uint32_t ReadBigEndian32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

namespace {

// The header bytes at offset, or null (logged) when the packet is shorter
// than the header it must hold.
const uint8_t *HeaderAt(const uint8_t *packet, uint32_t length, uint32_t headerLen, const char *shortText)
{
    if (packet == nullptr) {
        return nullptr;
    }
    if (length < headerLen) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "%s %u < %s", shortText, length,
                   headerLen == RTP_DEFAULT_HEAD_LEN ? "RTP_DEFAULT_HEAD_LEN" : "RTCP_DEFAULT_HEAD_LEN");
        return nullptr;
    }
    return packet;
}

}  // namespace

uint8_t GetRtcpPacketPtType(const uint8_t *packet, uint32_t length)
{
    const uint8_t *header = HeaderAt(packet, length, RTCP_DEFAULT_HEAD_LEN, "RTCP packet");
    return header != nullptr ? header[1] : 0;
}

uint32_t GetRtcpPacketSsrc(const uint8_t *packet, uint32_t length)
{
    const uint8_t *header = HeaderAt(packet, length, RTCP_DEFAULT_HEAD_LEN, "RTCP packet len");
    return header != nullptr ? ReadBigEndian32(header + 4) : 0;
}

uint32_t GetRtpPacketSsrc(const uint8_t *packet, uint32_t length)
{
    const uint8_t *header = HeaderAt(packet, length, RTP_DEFAULT_HEAD_LEN, "RTP packet len");
    return header != nullptr ? ReadBigEndian32(header + 8) : 0;
}
