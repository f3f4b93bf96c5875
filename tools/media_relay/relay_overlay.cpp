#include "relay_overlay.h"

#include <cstring>

namespace media_relay {

namespace {

uint16_t Be16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

constexpr size_t kV0Fixed = 20;
constexpr size_t kMaxHeadArea = 60;
constexpr size_t kOverlayOption = 12;

}  // namespace

bool ParseOverlay(const uint8_t *data, size_t len, OverlayFrame *frame)
{
    if (len <= kV1HeadLen || len > kMaxDatagram) {
        return false;
    }
    frame->version = data[0] & 0x0F;
    frame->flags = Be16(data + 2);
    if (frame->version == 1) {
        frame->headerLen = kV1HeadLen;
        return true;
    }
    if (frame->version != 0 || len < kV0Fixed) {
        return false;
    }
    const size_t payloadLen = Be16(data + 8);
    const bool noDigest = (data[7] & 0x80) != 0;
    if (payloadLen == 0 || payloadLen >= len || payloadLen > kMaxOverlayPayload || len - payloadLen > kMaxHeadArea ||
        !noDigest || len - payloadLen < kV0Fixed) {
        return false;
    }
    size_t optArea = len - payloadLen - kV0Fixed;
    const int8_t firstSegment = static_cast<int8_t>(data[10]);
    if ((frame->flags & 0x0001) != 0 && firstSegment >= 0) {
        const size_t segments = static_cast<size_t>(firstSegment + 1) * 4;
        if (segments > optArea) {
            return false;
        }
        optArea -= segments;
    }
    if ((frame->flags & (kFlagOverlay | 0x0020)) == 0 || optArea < kOverlayOption) {
        return false;
    }
    frame->headerLen = len - payloadLen;
    return true;
}

size_t BuildOverlay(uint8_t *buf, uint8_t version, uint16_t flags, size_t payloadLen, const sockaddr_in &from,
                    const sockaddr_in &to)
{
    buf[0] = version & 0x0F;
    buf[1] = 0xFF;
    buf[2] = static_cast<uint8_t>(flags >> 8);
    buf[3] = static_cast<uint8_t>(flags);
    if (version == 1) {
        return kV1HeadLen;
    }
    std::memset(buf + 4, 0, kV0HeadLen - 4);
    buf[7] = 0x80;  // no digest
    buf[8] = static_cast<uint8_t>(payloadLen >> 8);
    buf[9] = static_cast<uint8_t>(payloadLen);
    buf[10] = 0xFF;  // no segment list
    buf[11] = 0xFF;
    std::memcpy(buf + 20, &from.sin_port, 2);
    std::memcpy(buf + 22, &to.sin_port, 2);
    std::memcpy(buf + 24, &to.sin_addr.s_addr, 4);
    std::memcpy(buf + 28, &from.sin_addr.s_addr, 4);
    return kV0HeadLen;
}

}  // namespace media_relay
