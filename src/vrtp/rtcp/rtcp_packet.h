// RTCP as the stack reads it: the common header check and the items the
// parser hands out, one at a time, in one fixed union.
#ifndef DODADA_VRTP_RTCP_PACKET_H
#define DODADA_VRTP_RTCP_PACKET_H

#include <cstdint>

namespace vrtp {

// Packet types.
constexpr uint8_t kRtcpPtH261Fir = 192;
constexpr uint8_t kRtcpPtSr = 200;
constexpr uint8_t kRtcpPtRr = 201;
constexpr uint8_t kRtcpPtSdes = 202;
constexpr uint8_t kRtcpPtBye = 203;
constexpr uint8_t kRtcpPtApp = 204;
constexpr uint8_t kRtcpPtRtpfb = 205;
constexpr uint8_t kRtcpPtPsfb = 206;
constexpr uint8_t kRtcpPtXr = 207;

// The private 84-byte block requesting retransmissions: 0x01 "ARQ".
constexpr uint8_t kArqMagic[4] = {0x01, 0x41, 0x52, 0x51};
constexpr uint32_t kArqBlockSize = 84;

struct RTCPCommonHeader {
    uint8_t version;
    uint32_t padding;  // the padding flag
    uint8_t count;     // report or item count, feedback format, APP subtype
    uint8_t packetType;
    uint16_t lengthInOctets;  // (word count + 1) x 4
};

// Whether a valid packet starts at begin (at most maxLength bytes up to
// end); fills the header and the padding count.
bool RTCPParseCommonHeader(const uint8_t *begin, const uint8_t *end, uint16_t &paddingCount, uint16_t maxLength,
                           RTCPCommonHeader &header);

// The parser's item types (its own codes).
enum RtcpItemType : uint32_t {
    RTCP_ITEM_NONE = 0,
    RTCP_ITEM_RR = 1,
    RTCP_ITEM_SR = 2,
    RTCP_ITEM_REPORT_BLOCK = 3,
    RTCP_ITEM_EXT_REPORT_BLOCK = 4,
    RTCP_ITEM_SDES = 5,
    RTCP_ITEM_SDES_CHUNK = 6,
    RTCP_ITEM_BYE = 7,
    RTCP_ITEM_NACK = 8,
    RTCP_ITEM_NACK_ITEM = 9,
    RTCP_ITEM_ARQ = 10,
    RTCP_ITEM_PLI = 11,
    RTCP_ITEM_RPSI = 12,
    RTCP_ITEM_RPSI_ACK = 13,
    RTCP_ITEM_SLI = 14,
    RTCP_ITEM_SLI_ITEM = 15,
    RTCP_ITEM_TMMBR = 16,
    RTCP_ITEM_TMMBR_ITEM = 17,
    RTCP_ITEM_TMMBN = 18,
    RTCP_ITEM_TMMBN_ITEM = 19,
    RTCP_ITEM_FIR = 20,
    RTCP_ITEM_FIR_ITEM = 21,
    RTCP_ITEM_RTPFB_FMT5 = 22,
    RTCP_ITEM_XR = 24,
    RTCP_ITEM_APP = 25,
    RTCP_ITEM_APP_ITEM = 26,
    RTCP_ITEM_H261_FIR = 27,
    RTCP_ITEM_XR_RRTR = 28,  // one Receiver Reference Time block
    RTCP_ITEM_XR_DLRR = 29,  // one DLRR sub-block
};

// XR block types beside Loss RLE (RFC 3611): a receiver's NTP time, and a
// media sender's answer to it (one sub-block per receiver).
constexpr uint8_t kXrBlockLossRle = 1;
constexpr uint8_t kXrBlockRrtr = 4;
constexpr uint8_t kXrBlockDlrr = 5;
constexpr uint32_t kXrRrtrBlockSize = 12;
constexpr uint32_t kXrDlrrSubBlockSize = 12;

constexpr uint32_t kRtcpCnameSize = 256;
constexpr uint32_t kRtcpLossRleBytes = 1492;
constexpr uint32_t kRtcpAppDataSize = 1500;

struct RtcpSrItem {
    uint32_t senderSsrc;
    uint8_t reportCount;
    uint32_t ntpSeconds;
    uint32_t ntpFraction;
    uint32_t rtpTimestamp;
    uint32_t packetCount;
    uint32_t octetCount;
};

struct RtcpRrItem {
    uint32_t senderSsrc;
    uint8_t reportCount;
};

struct RtcpReportBlockItem {
    uint32_t ssrc;
    uint8_t fractionLost;
    uint32_t cumulativeLost;  // 24 bits
    uint32_t extendedHighestSeq;
    uint32_t jitter;
    uint32_t lastSr;
    uint32_t delaySinceLastSr;
};

// The stack's own 8-byte block: four values whose meaning the receiving
// side does not fix.
struct RtcpExtReportBlockItem {
    uint32_t ssrc;
    uint8_t value1;
    uint16_t value2;  // 4 bits
    uint16_t value3;  // 12 bits
    uint8_t value4;
};

struct RtcpSdesChunkItem {
    uint32_t ssrc;
    char cname[kRtcpCnameSize];
    uint8_t cnameLength;
    uint32_t rtt;  // PRIV "RTT", ms
};

struct RtcpSsrcItem {
    uint32_t ssrc;
};

struct RtcpFeedbackItem {
    uint32_t senderSsrc;
    uint32_t mediaSsrc;
};

struct RtcpNackItem {
    uint16_t pid;
    uint16_t blp;
};

struct RtcpArqItem {
    uint32_t base;
    uint32_t mask;
};

struct RtcpTmmbItem {
    uint32_t ssrc;
    uint32_t bitrateKbps;
    uint32_t overhead;
};

struct RtcpSliItem {
    uint16_t first;
    uint16_t number;
    uint8_t pictureId;
};

struct RtcpRpsiItem {
    uint32_t value;
};

struct RtcpFirItem {
    uint32_t ssrc;
    uint8_t sequenceNumber;
};

// The XR header item and the Loss RLE item share the item type; isLossRle
// tells them apart.
struct RtcpLossRleItem {
    uint32_t ssrc;  // the XR packet's sender
    uint32_t isLossRle;
    uint32_t sourceSsrc;
    uint16_t beginSeq;
    uint16_t endSeq;
    uint16_t chunkBytes;
    uint8_t chunks[kRtcpLossRleBytes];
};

// A Receiver Reference Time block of an XR packet.
struct RtcpRrtrItem {
    uint32_t ssrc;  // the XR packet's sender
    uint32_t ntpSeconds;
    uint32_t ntpFraction;
};

// One DLRR sub-block: the answer to receiverSsrc's last RRTR.
struct RtcpDlrrItem {
    uint32_t ssrc;  // the XR packet's sender
    uint32_t receiverSsrc;
    uint32_t lastRr;            // middle 32 bits of the RRTR's NTP time
    uint32_t delaySinceLastRr;  // 1/65536 s
};

struct RtcpAppItem {
    uint8_t subType;
    uint32_t name;
};

struct RtcpAppDataItem {
    uint8_t data[kRtcpAppDataSize];
    uint16_t length;
};

// The current item; each item overwrites it.
union RTCPPacket {
    RtcpSrItem sr;
    RtcpRrItem rr;
    RtcpReportBlockItem reportBlock;
    RtcpExtReportBlockItem extReportBlock;
    RtcpSdesChunkItem sdesChunk;
    RtcpSsrcItem bye;
    RtcpFeedbackItem feedback;
    RtcpNackItem nack;
    RtcpArqItem arq;
    RtcpTmmbItem tmmb;
    RtcpSliItem sli;
    RtcpRpsiItem rpsi;
    RtcpFirItem fir;
    RtcpLossRleItem xr;
    RtcpLossRleItem lossRle;
    RtcpRrtrItem rrtr;
    RtcpDlrrItem dlrr;
    RtcpAppItem app;
    RtcpAppDataItem appData;
    RtcpSsrcItem h261Fir;
};

}  // namespace vrtp

#endif
