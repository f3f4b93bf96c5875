// The relay's side of the overlay header in front of every datagram: it
// reads version 1 (4 bytes) and version 0 (fixed part, segment list,
// overlay option, no digest) and writes either version toward a client.
#ifndef DODADA_TOOLS_MEDIA_RELAY_RELAY_OVERLAY_H
#define DODADA_TOOLS_MEDIA_RELAY_RELAY_OVERLAY_H

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace media_relay {

constexpr size_t kMaxDatagram = 1500;
constexpr size_t kMaxOverlayPayload = 1400;
constexpr uint16_t kFlagOverlay = 0x0010;
constexpr uint16_t kFlagMeasureRequest = 0x0012;
constexpr uint16_t kFlagMeasureResponse = 0x0014;
constexpr size_t kV1HeadLen = 4;
constexpr size_t kV0HeadLen = 32;  // fixed part and overlay option
constexpr size_t kMeasureBodyLen = 40;

struct OverlayFrame {
    uint8_t version = 1;
    uint16_t flags = 0;
    size_t headerLen = 0;  // the payload runs from here to the end
    bool IsMeasureRequest() const
    {
        return version == 0 && (flags & kFlagOverlay) != 0 && (flags & 0x0006) == 0x0002;
    }
    bool IsMeasurement() const { return (flags & kFlagOverlay) != 0 && (flags & 0x0006) != 0; }
};

// False when the datagram is no well-formed overlay datagram.
bool ParseOverlay(const uint8_t *data, size_t len, OverlayFrame *frame);

// Writes a header of the given version and flags for payloadLen bytes sent
// from `from` to `to`; returns its length (4 or 32). buf holds at least 32.
size_t BuildOverlay(uint8_t *buf, uint8_t version, uint16_t flags, size_t payloadLen, const sockaddr_in &from,
                    const sockaddr_in &to);

}  // namespace media_relay

#endif
