// A pull parser over one received compound RTCP buffer: Begin gives the
// first item, Iterate each following one, Packet the current item's fields.
// No allocation; malformed packets are skipped with a log line or end the
// iteration. RTCPPacketIterator steps over whole packets only.
#ifndef DODADA_VRTP_RTCP_PARSER_H
#define DODADA_VRTP_RTCP_PARSER_H

#include <cstdint>

#include "vrtp/rtcp/rtcp_packet.h"

namespace vrtp {

class RTCPParserV2 {
public:
    enum State : uint32_t {
        STATE_TOP_LEVEL = 0,
        STATE_REPORT_BLOCK = 1,
        STATE_EXT_REPORT_BLOCK = 2,
        STATE_SDES_CHUNK = 3,
        STATE_BYE = 4,
        STATE_NACK_ITEM = 5,
        STATE_TMMBR_ITEM = 6,
        STATE_TMMBN_ITEM = 7,
        STATE_SLI_ITEM = 8,
        STATE_RPSI_ITEM = 9,
        STATE_RPSI_ACK_ITEM = 10,
        STATE_FIR_ITEM = 11,
        STATE_XR_BLOCK = 12,
        STATE_APP_ITEM = 13,
        STATE_H261_FIR_ITEM = 14,
        STATE_END = 15,  // after an ARQ block, or when iteration ended
        STATE_XR_DLRR = 16,
    };

    // Validates at once: a buffer starting with the ARQ magic is valid;
    // otherwise the first packet must pass the header check and, unless
    // reduced-size RTCP is allowed, be an SR or an RR.
    RTCPParserV2(const uint8_t *data, uint32_t length, bool reducedSizeAllowed);

    bool IsValid() const { return m_valid; }
    RtcpItemType Begin();
    RtcpItemType Iterate();
    RtcpItemType PacketType() const { return m_packetType; }
    const RTCPPacket &Packet() const { return m_packet; }
    // Bytes from the cursor to the buffer end, less the current padding.
    int32_t LengthLeft() const;
    void EndCurrentBlock() { m_ptr = m_blockEnd; }

private:
    void Validate();
    void IterateTopLevel();
    bool ArqCheck();
    // Packet readers: whether they produced an item.
    bool ParseSR();
    bool ParseRR();
    void SetReportCount(uint8_t count, uint32_t headerSize);
    bool ParseSDES();
    bool ParseBYE();
    bool ParseFBCommon(const RTCPCommonHeader &header);
    bool ParseAPP(const RTCPCommonHeader &header);
    bool ParseXR();
    bool ParseH261Fir();
    // Item readers.
    bool ParseReportBlockItem();
    bool ParseExtendedReportBlockItem();
    bool ParseSDESChunk();
    // -1 error, 0 end of the chunk's items, 1 an item was read.
    int ParseSDESItem(bool &hasCname);
    bool ParseBYEItem();
    bool ParseNACKItem();
    bool ParseTMMBItem(RtcpItemType type);
    bool ParseSLIItem();
    bool ParseRPSIItem();
    bool ParseRPSIAckItem();
    bool ParseFIRItem();
    bool ParseXRItem();
    bool ParseXRLossRle();
    bool ParseXRDlrrItem();
    bool ParseAPPItem();
    bool ParseH261FirItem();
    // Room after padding: packet end minus cursor minus padding count.
    int32_t RoomAfterPadding() const;
    int32_t BytesLeft() const { return static_cast<int32_t>(m_blockEnd - m_ptr); }
    // Back to the top level with the cursor at the packet end: no item.
    bool EndBlock();

    const uint8_t *m_data;
    bool m_reducedSize;
    const uint8_t *m_end;
    bool m_valid = false;
    const uint8_t *m_ptr;
    const uint8_t *m_blockEnd;
    uint32_t m_state = STATE_TOP_LEVEL;
    uint8_t m_remaining = 0;
    uint8_t m_splitMark = 0;
    uint16_t m_paddingCount = 0;
    uint16_t m_maxLength;
    // The XR packet being read: its sender, and the end of its DLRR block.
    uint32_t m_xrSsrc = 0;
    const uint8_t *m_xrBlockEnd = nullptr;
    RtcpItemType m_packetType = RTCP_ITEM_NONE;
    RTCPPacket m_packet;
};

class RTCPPacketIterator {
public:
    RTCPPacketIterator(const uint8_t *data, uint16_t length);
    const RTCPCommonHeader *Begin();
    const RTCPCommonHeader *Iterate();
    const RTCPCommonHeader *Current() const { return m_current != nullptr ? &m_header : nullptr; }

private:
    const uint8_t *m_data;
    const uint8_t *m_end;
    const uint8_t *m_current;
    uint16_t m_length;
    uint16_t m_paddingCount = 0;
    RTCPCommonHeader m_header{};
};

}  // namespace vrtp

#endif
