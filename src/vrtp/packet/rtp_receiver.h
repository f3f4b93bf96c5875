// Reads received RTP headers with the stack's extension elements and fills
// packet records from them.
#ifndef DODADA_VRTP_RTP_RECEIVER_H
#define DODADA_VRTP_RTP_RECEIVER_H

#include <cstdint>

#include "vrtp/packet/rtp_header.h"
#include "vrtp/packet/rtp_packet.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class RtpReceiver {
public:
    explicit RtpReceiver(const VrtpPacketId &packetId = {VRTP_ID_UNSET, VRTP_ID_UNSET});

    void SetRtpParams(const VrtpRtpParams &params);
    uint8_t GetBweExtId() const { return m_bweId; }
    bool IsEnableBweExt() const { return m_enableBwe; }
    bool IsEnableServiceStreamId() const { return m_enableServiceStreamId; }

    // Parses a datagram into a header the caller reset (ResetRtpHeader).
    // 0, or negative for a datagram that is refused: shorter than the fixed
    // header (-1), CSRCs filling it (-1), bad padding (-2, -3), an extension
    // that does not fit (-4, -5, -6). A malformed element (-7, -8) only loses
    // the elements from it on. Clears the padding bit in the datagram.
    int32_t ParseRtpHeader(uint8_t *data, uint32_t length, RTPHeader &header);
    // Copies the parsed datagram into the packet with the header's values;
    // -1 for a datagram longer than a packet.
    int32_t InputPacket(const RTPHeader &header, RtpPacket &packet);
    // Parse, then fill.
    int32_t InputPacket(uint8_t *data, uint32_t length, RtpPacket &packet);

    // The SSRC of an RTP datagram; 0 when it is shorter than the fixed header.
    static uint32_t FindSsrc(const uint8_t *data, uint32_t length);

private:
    int32_t ParseExtHeader(uint8_t *ext, uint32_t room, RTPHeader &header);
    int32_t ParseOneByteHeader(const uint8_t *elements, uint32_t size, uint32_t datagramOffset, RTPHeader &header);
    void ParseLtrfInfo(uint8_t flags, RTPHeader &header) const;

    VrtpPacketId m_packetId;
    bool m_enableCvo = false;
    uint8_t m_cvoId = 0;
    bool m_enableBwe = false;
    uint8_t m_bweId = 1;
    bool m_enableRef = false;
    uint8_t m_refId = 4;
    bool m_enableServiceStreamId = false;
    uint8_t m_serviceStreamIdExtId = 5;
};

}  // namespace vrtp

#endif
