// One RTP or RTCP packet inside the stack with its parsed header and the
// bookkeeping of the components that hold it. Lives in a fixed block of
// kRtpPacketBlockSize bytes reused from the connection's pool.
#ifndef DODADA_VRTP_RTP_PACKET_H
#define DODADA_VRTP_RTP_PACKET_H

#include <cstdint>

#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

constexpr uint32_t kRtpPacketDataSize = 1500;
constexpr uint32_t kRtpPacketBlockSize = 1648;
constexpr uint32_t kRtpHeaderSize = 12;
constexpr uint8_t kPayloadTypeUnset = 255;

struct RtpPacket {
    uint8_t data[kRtpPacketDataSize];
    uint32_t length;  // bytes in data; received packets: datagram minus padding
    int64_t timeMs;   // arrival (received) or creation (sent)
    uint8_t *payload;
    uint32_t payloadLength;
    uint8_t *padding;  // received packets, else null
    uint32_t paddingLength;
    uint32_t extLength;   // extension bytes with its 4-byte header, 0 when absent
    uint32_t csrcLength;  // 4 x CSRC count
    uint32_t hasBweExt;
    uint32_t marker;
    uint8_t payloadType;
    uint8_t layerId;
    uint16_t sequenceNumber;
    uint32_t timestamp;
    uint32_t recover;  // rebuilt by the FEC decoder
    uint32_t refTimestamp;
    uint32_t refExtOffset;  // offset in data of the reference element's value
    uint32_t ssrc;
    uint32_t bweSendTimeMs;
    uint32_t streamIndex;
    uint32_t nalType;  // VideoStreamNalType of the payload
    uint32_t fecWordA;
    uint32_t fecWordB;
    uint32_t firstPkt;
    uint32_t firstMb;
    uint32_t isFec;
    uint32_t isKeyFrame;
    uint8_t isLtrfStream;
    uint8_t isMarkLtrf;
    uint8_t isUseLtrf;
    uint8_t bweExtId;  // id of the bandwidth-estimation element when hasBweExt
    uint32_t ltrfTs;
    int64_t lastResendMs;
    VrtpPacketId packetId;
    int64_t pacingInputMs;
};

static_assert(sizeof(RtpPacket) <= kRtpPacketBlockSize, "a packet record must fit its block");

// Every member 0 except payloadType (255), streamIndex and packetId (unset);
// the data bytes are left as they are.
void ResetRtpPacket(RtpPacket &packet);
// Copies the data bytes and the header members (not the time stamps, the
// received-side flags or the retransmission state); payload and padding
// point to the same offsets in the destination. False when the data copy
// failed (nothing else is copied then).
bool CopyRtpPacket(const RtpPacket &source, RtpPacket &destination);
// Offset in data of the one-byte header-extension element with this id (its
// id/length byte), or 0 when the packet has no such element.
uint32_t FindExtElement(const RtpPacket &packet, uint8_t id);

}  // namespace vrtp

#endif
