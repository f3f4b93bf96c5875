// Writes the RTP header of a sending stream's packets with the stack's
// header-extension elements: orientation (on a key frame's or a rotation
// change's last packet), bandwidth estimation (filled at send time by
// pacing) and the reference timestamp with the long-term-reference flags.
#ifndef DODADA_VRTP_RTP_SENDER_H
#define DODADA_VRTP_RTP_SENDER_H

#include <cstdint>

#include "vrtp/packet/rtp_packet.h"
#include "vrtp/packet/video_nal.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class RtpSender {
public:
    explicit RtpSender(const VrtpPacketId &packetId = {VRTP_ID_UNSET, VRTP_ID_UNSET});

    void SetRtpParams(const VrtpRtpParams &params);
    void enableE2EE(bool enable);
    void EnableLtrf(bool enable);
    // Only H.264 and H.265 change the codec written in the reference element.
    void SetCodecType(VrtpCodecType codecType);
    void SetLocalSsrc(uint32_t ssrc);

    // Header, elements and the raw packet's pieces; -1 (nothing built, no
    // sequence number used) when the payload does not fit the packet.
    int32_t BuildPacket(const VideoRawPacket &raw, RtpPacket &packet);
    // The header of an FEC packet whose payload already lies behind the
    // header room.
    void BuildFecPacket(RtpPacket &packet);
    // A new sequence number and this stream's SSRC and payload type for a
    // packet sent again.
    void RebuildPacket(RtpPacket &packet);

    uint16_t SequenceNumber() const { return m_sequenceNumber; }

private:
    struct Elements {
        bool cvo;
        bool bwe;
        bool ref;
    };

    uint32_t CalcExtHeaderLen(const VideoRawPacket &raw, Elements &elements);
    void FillRtpHeader(const VideoRawPacket &raw, const Elements &elements, uint32_t extLength, RtpPacket &packet);
    void BuildRTPHeadCVO(uint8_t *element) const;
    void BuildRTPHeadNet(uint8_t *element, uint8_t layerId) const;
    void BuildRTPHeadRefTS(uint8_t *element, const VideoRawPacket &raw) const;

    VrtpPacketId m_packetId;
    bool m_enableCvo = false;
    uint8_t m_cvoId = 0;
    uint32_t m_lastRotation = 0;
    bool m_enableBwe = false;
    uint8_t m_bweId = 1;
    bool m_enableRef = false;
    uint8_t m_refId = 4;
    bool m_enableE2EE = false;
    bool m_enableLtrf = false;
    bool m_frameLtrf = false;
    uint8_t m_refCodec = 0;
    uint8_t m_pt = 0;
    uint16_t m_sequenceNumber = 0;
    uint32_t m_ssrc = 0;
};

}  // namespace vrtp

#endif
