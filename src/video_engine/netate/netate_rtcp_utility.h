// The RTCP pull parser of the network adaptation engine: walks one received
// datagram (a compound packet) item by item; each Iterate call returns the
// next item's type and leaves its fields readable. Besides the standard
// packets it knows the H.261 FIR packet, the XR VoIP-metrics block and the
// system's own NACK-MCU block (starting with 0x01 'A' 'R' 'Q'). The same
// unit holds the RTCP demultiplex test and the RTP header check. The parser
// never writes to the datagram and never reads outside it.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_UTILITY_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_UTILITY_H

#include <stdint.h>

namespace vme_v_netate {

// Item types (0: no more items).
enum NetATERtcpItemType : int32_t {
    kRtcpItemNone = 0,
    kRtcpItemRr = 1,
    kRtcpItemSr = 2,
    kRtcpItemReportBlock = 3,
    kRtcpItemReportExtension = 4,
    kRtcpItemSdes = 5,
    kRtcpItemSdesChunk = 6,
    kRtcpItemBye = 7,
    kRtcpItemNack = 8,
    kRtcpItemNackItem = 9,
    kRtcpItemNackMcu = 10,
    kRtcpItemPli = 11,
    kRtcpItemRpsi = 12,
    kRtcpItemSli = 13,
    kRtcpItemSliItem = 14,
    kRtcpItemTmmbr = 15,
    kRtcpItemTmmbrItem = 16,
    kRtcpItemTmmbn = 17,
    kRtcpItemTmmbnItem = 18,
    kRtcpItemFir = 19,
    kRtcpItemFirItem = 20,
    kRtcpItemRtpfbType5 = 21,
    kRtcpItemXrVoipMetrics = 22,
    kRtcpItemApp = 23,
    kRtcpItemAppData = 24,
    kRtcpItemH261Fir = 25,
};

constexpr uint8_t kNackMcuMagic[4] = {0x01, 0x41, 0x52, 0x51};
constexpr uint32_t kNackMcuSize = 84;
constexpr uint32_t kRtcpCnameSize = 256;
constexpr uint32_t kRtcpAppDataSize = 1500;

struct NetATERtcpReport {  // SR and RR headers
    uint32_t senderSsrc;
    uint32_t itemCount;
    uint32_t ntpSeconds;  // SR only
    uint32_t ntpFraction;
    uint32_t rtpTimestamp;
    uint32_t packetCount;
    uint32_t octetCount;
    uint32_t firstBlockSsrc;  // 0 without report blocks
};

struct NetATERtcpReportBlock {
    uint32_t ssrc;
    uint8_t fractionLost;
    uint32_t cumulativeLost;  // 24 bits
    uint32_t extendedHighestSeq;
    uint32_t jitter;
    uint32_t lastSr;
    uint32_t delaySinceLastSr;
};

struct NetATERtcpReportExtension {
    uint32_t ssrc;
    uint8_t firstByte;
    uint8_t value4;    // 4 bits
    uint16_t value12;  // 12 bits
    uint8_t secondByte;
};

struct NetATERtcpSdesChunk {
    uint32_t ssrc;
    char cname[kRtcpCnameSize];  // zero-terminated
    uint8_t cnameLength;
    uint32_t rttValue;  // from a private "RTT" item, 0 when absent
};

struct NetATERtcpFeedback {  // NACK, PLI, SLI, TMMBR, TMMBN and FIR headers
    uint32_t senderSsrc;
    uint32_t mediaSsrc;
};

struct NetATERtcpTmmbItem {  // TMMBR and TMMBN items
    uint32_t ssrc;
    uint32_t bitrateKbit;
    uint32_t measuredOverhead;  // 9 bits
};

struct NetATERtcpRpsi {
    uint8_t payloadType;
    uint8_t bitString[30];
    int32_t validBits;
};

struct NetATERtcpXrVoipMetrics {
    uint32_t ssrc;
    uint8_t lossRate;
    uint8_t discardRate;
    uint8_t burstDensity;
    uint8_t gapDensity;
    uint16_t burstDuration;
    uint16_t gapDuration;
    uint16_t roundTripDelay;
    uint16_t endSystemDelay;
    uint8_t signalLevel;
    uint8_t noiseLevel;
    uint8_t rerl;
    uint8_t gmin;
    uint8_t rFactor;
    uint8_t extRFactor;
    uint8_t mosLq;
    uint8_t mosCq;
    uint8_t rxConfig;
    uint16_t jbNominal;
    uint16_t jbMaximum;
    uint16_t jbAbsMax;
};

struct NetATERtcpApp {
    uint8_t subtype;
    uint32_t name;
};

struct NetATERtcpAppData {
    uint8_t data[kRtcpAppDataSize];
    uint16_t size;
};

// The fields of the item last returned; which member holds them follows
// from the item type.
union NetATERtcpItemFields {
    NetATERtcpReport report;                 // 1, 2
    NetATERtcpReportBlock reportBlock;       // 3
    NetATERtcpReportExtension extension;     // 4
    uint32_t sdesCount;                      // 5
    NetATERtcpSdesChunk sdesChunk;           // 6
    uint32_t byeSsrc;                        // 7
    NetATERtcpFeedback feedback;             // 8, 11, 13, 15, 17, 19
    struct {
        uint16_t pid;
        uint16_t blp;
    } nackItem;                              // 9
    struct {
        uint32_t base;
        uint32_t mask;
    } nackMcu;                               // 10
    NetATERtcpRpsi rpsi;                     // 12
    struct {
        uint16_t firstMb;
        uint16_t number;
        uint8_t pictureId;
    } sliItem;                               // 14
    NetATERtcpTmmbItem tmmbItem;             // 16, 18
    struct {
        uint32_t ssrc;
        uint8_t sequence;
    } firItem;                               // 20
    NetATERtcpXrVoipMetrics xrVoipMetrics;   // 22
    NetATERtcpApp app;                       // 23
    NetATERtcpAppData appData;               // 24
    uint32_t h261FirSsrc;                    // 25
};

class NetATERtcpParser {
public:
    // acceptAnyFirst 0: the datagram is valid only when it starts with an SR
    // or RR (or a NACK-MCU block).
    NetATERtcpParser(const uint8_t *data, uint32_t length, int32_t acceptAnyFirst);
    NetATERtcpParser(const NetATERtcpParser &) = delete;
    NetATERtcpParser &operator=(const NetATERtcpParser &) = delete;

    bool IsValid() const { return valid_; }
    // Restarts at the first byte and returns the first item.
    int32_t Begin();
    // The next item's type; 0 when the datagram is used up or the walk ended.
    int32_t Iterate();
    int32_t ItemType() const { return itemType_; }
    const NetATERtcpItemFields &Item() const { return item_; }
    // The item count of the packet being walked (the 5-bit count field).
    uint32_t PacketItemCount() const { return packetCount_; }
    // Bytes from the position to the datagram end, less the padding.
    int32_t BytesLeft() const;

private:
    enum class State {
        kTopLevel,
        kReportBlock,
        kReportExtension,
        kSdesChunk,
        kBye,
        kNackItem,
        kTmmbrItem,
        kTmmbnItem,
        kSliItem,
        kRpsi,
        kFirItem,
        kAppData,
        kH261Fir,
        kDone,
    };
    struct Header {
        uint8_t version;
        bool padding;
        uint8_t count;
        uint8_t type;
        uint32_t length;  // bytes of the whole packet
    };

    bool ParseCommonHeader(const uint8_t *at, Header *header) const;
    void Validate();
    void ParseTopLevel();
    bool ParseNackMcu();
    // Packet bytes from the position to the end less the padding.
    uint32_t PacketBytesLeft() const;
    void EndPacket();
    void SkipPacket(const char *trace);
    bool ParseSr();
    bool ParseRr();
    bool ParseFeedbackCommon(uint32_t fmt, bool payloadSpecific);
    bool ParseXr();
    bool ParseApp();
    void ParseReportBlock();
    void ParseReportExtension();
    void ParseSdesChunk();
    enum class SdesChunkResult { kCname, kNoCname, kBad };
    SdesChunkResult ParseSdesItems(NetATERtcpSdesChunk *chunk);
    void ParseBye();
    void ParseNackItem();
    void ParseTmmbItem(int32_t type);
    void ParseSliItem();
    void ParseRpsi();
    void ParseFirItem();
    void ParseAppData();
    void ParseH261Fir();

    const uint8_t *dataBegin_;
    const uint8_t *dataEnd_;
    int32_t acceptAnyFirst_;
    bool valid_ = false;
    const uint8_t *position_;
    const uint8_t *packetBegin_ = nullptr;
    const uint8_t *packetEnd_ = nullptr;
    State state_ = State::kTopLevel;
    uint32_t packetCount_ = 0;
    uint32_t itemsLeft_ = 0;
    uint32_t halfCount_ = 0;
    uint32_t padding_ = 0;
    uint16_t totalLength_;
    int32_t itemType_ = kRtcpItemNone;
    NetATERtcpItemFields item_;
};

// 1 when the datagram's payload type byte is 192 or 200..207.
int32_t NetATE_IsRtcpPacket(const uint8_t *data, uint32_t length);

struct NetATERtpHeader {
    uint8_t marker;
    uint8_t payloadType;
    uint16_t sequenceNumber;
    uint32_t timestamp;
    uint32_t ssrc;
    uint8_t csrcCount;
    uint32_t csrcs[15];
    uint8_t paddingLength;  // last byte when the padding bit is set
    uint32_t headerLength;  // fixed header, CSRCs and the extension
};

// 1 when the RTP header (with its CSRCs and extension) lies inside the data;
// 0 otherwise (header left as far as read).
int32_t NetATE_RtpHeaderCheck(const uint8_t *data, uint32_t length, NetATERtpHeader *header);

}  // namespace vme_v_netate

#endif
