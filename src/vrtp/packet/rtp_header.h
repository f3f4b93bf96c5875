// The parsed form of a received RTP header with the stack's header-extension
// elements (RFC 8285 one-byte form, profile 0xBEDE).
#ifndef DODADA_VRTP_RTP_HEADER_H
#define DODADA_VRTP_RTP_HEADER_H

#include <cstdint>

namespace vrtp {

constexpr uint16_t kOneByteExtProfile = 0xBEDE;
constexpr uint32_t kExtHeaderSize = 4;
// Elements' sizes with their id byte.
constexpr uint32_t kCvoElementSize = 4;
constexpr uint32_t kBweElementSize = 12;
constexpr uint32_t kRefElementSize = 8;
constexpr uint32_t kServiceStreamIdElementSize = 9;
// Longest extension a receiver takes, in 32-bit words.
constexpr uint32_t kMaxExtWords = 1500;

struct RTPHeader {
    uint8_t *start;  // the datagram
    uint32_t totalLength;
    uint8_t *payload;
    uint32_t payloadLength;
    uint8_t *padding;
    uint32_t paddingLength;
    uint32_t extLength;  // with the 4-byte extension header
    uint32_t csrcLength;
    uint32_t csrcCount;
    uint32_t hasBweExt;
    uint32_t marker;
    uint8_t payloadType;
    uint16_t sequenceNumber;
    uint32_t timestamp;
    uint32_t ssrc;
    uint32_t refTimestamp;
    uint32_t refExtOffset;  // offset of the reference element's value in the datagram
    uint16_t bweSeq;        // the RTP sequence number unless the element has one
    uint8_t layerId;
    uint32_t bweCounter;
    uint32_t bweSendTimeMs;  // timestamp / 90 unless the element has one
    uint8_t isLtrfStream;
    uint8_t isMarkLtrf;
    uint32_t ltrfTs;
    uint8_t isUseLtrf;
    uint64_t serviceStreamId;
    uint32_t serviceStreamIdOffset;  // offset of the element in the extension data
    uint32_t hasServiceStreamId;
};

// Zeroed, payload type 255: the state a parse starts from.
void ResetRtpHeader(RTPHeader &header);

}  // namespace vrtp

#endif
