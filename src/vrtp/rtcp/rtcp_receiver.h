// The RTCP receiver of one stream: every received compound is parsed and
// condensed into one RtcpPacketInfo record (message kinds, the peer's report
// with a round-trip time from LSR and DLSR, retransmission requests,
// key-frame requests, bit-rate limits, long-term-reference signals, loss
// bitmaps, APP data). It keeps what the stream's own reports need: the last
// SR received and when it arrived, and the remote CNAME.
#ifndef DODADA_VRTP_RTCP_RECEIVER_H
#define DODADA_VRTP_RTCP_RECEIVER_H

#include <climits>
#include <cstdint>

#include "vrtp/base/critical_section.h"
#include "vrtp/rtcp/rtcp_parser.h"
#include "vrtp/rtcp/rtcp_sender.h"

namespace vrtp {

// Message kinds in RtcpPacketInfo::flags.
enum RtcpInfoFlag : uint32_t {
    RTCP_INFO_SR = 0x2,
    RTCP_INFO_RR = 0x4,
    RTCP_INFO_PLI = 0x10,
    RTCP_INFO_NACK = 0x20,
    RTCP_INFO_FIR = 0x40,
    RTCP_INFO_TMMBR = 0x80,
    RTCP_INFO_TMMBN = 0x100,
    RTCP_INFO_APP = 0x800,
    RTCP_INFO_SLI = 0x4000,
    RTCP_INFO_RPSI = 0x8000,
    RTCP_INFO_H261_FIR = 0x10000,
    RTCP_INFO_ARQ = 0x20000,
    RTCP_INFO_RPSI_ACK = 0x40000,
    RTCP_INFO_XR_LOSS_RLE = 0x100000,
};

constexpr uint32_t kRtcpNackListSize = 256;

struct RtcpPacketInfo {
    RtcpPacketInfo() { ResetNACKPacketIdArray(); }
    RtcpPacketInfo(const RtcpPacketInfo &) = delete;
    RtcpPacketInfo &operator=(const RtcpPacketInfo &) = delete;

    void ResetNACKPacketIdArray();
    void AddNACKPacket(uint16_t seq);
    void AddApplicationData(const uint8_t *data, uint16_t length);
    void AddReportInfo(uint8_t fraction, uint16_t lastRtt, uint16_t relDelay, uint16_t reportRtt, uint32_t highestSeq,
                       uint32_t lost, uint32_t jitterTs);
    void AddExtendedReportInfo(uint8_t v1, uint16_t v2, uint16_t v3, uint8_t v4);

    uint32_t flags = 0;
    uint32_t senderSsrc = 0;
    uint32_t matchedLocalSsrc = 0;
    uint16_t *nackList = nullptr;
    uint16_t nackCount = 0;
    uint16_t nackArray[kRtcpNackListSize] = {};
    uint8_t appSubType = 0;
    uint32_t appName = 0;
    uint8_t appData[1500] = {};
    uint16_t appLength = 0;
    uint32_t reportPresent = 0;
    uint8_t fractionLost = 0;
    uint32_t extReportPresent = 0;
    uint8_t extValue1 = 0;
    uint16_t extValue2 = 0;
    uint16_t extValue3 = 0;
    uint8_t extValue4 = 0;
    uint16_t lastRtt = 0;
    uint16_t relativeDelay = 0;
    uint16_t reportRtt = 0;
    // A receiving stream's round trip to the peer (ms, 0: none in this
    // compound), from the peer's block about the SSRC the stream's reports
    // go under (our own sent stream's, whose SR the peer echoes).
    uint16_t receiveRtt = 0;
    // The stream's round trip to the peer from the peer's DLRR answer to an
    // RRTR of ours (RFC 3611: arrival - LRR - DLRR; ms, 0: none in this
    // compound): a receiving stream's own when it sends the peer nothing.
    uint16_t xrRtt = 0;
    uint32_t extendedHighestSeq = 0;
    uint32_t cumulativeLost = 0;
    uint32_t jitter = 0;
    uint32_t sliPictureId = 0;
    uint32_t rpsiValue = 0;
    uint32_t rpsiAckValue = 0;
    uint32_t tmmbrKbps = 0;
    uint32_t tmmbnKbps = 0;
    uint16_t xrBegin = 0;
    uint16_t xrEnd = 0;
    uint16_t xrChunkBytes = 0;
    uint8_t xrChunks[1500] = {};
};

// Told when the far end asks for a key frame.
class IdrRequestCallback {
public:
    virtual void OnIdrRequest() = 0;
    virtual ~IdrRequestCallback() = default;
};

using ChannelMode = uint32_t;

class RtcpReceiver {
public:
    RtcpReceiver() = default;

    // 0, or -1 (the info untouched) for a buffer the parser refuses.
    int32_t InputPacket(const uint8_t *data, uint32_t length, RtcpPacketInfo &info);
    void RegisterRtcpSender(RtcpSender *sender) { m_sender = sender; }
    void SetSSRC(uint32_t ssrc);
    void SetRemoteSSRC(uint32_t ssrc);
    // The LSR to echo (middle 32 bits of the last SR's NTP time) and the
    // middle 32 bits of the local NTP time it arrived; 0 before any SR.
    void LastReceivedSR(uint32_t &lastSr, uint32_t &arrival);
    uint32_t GetFirType() const { return m_firType; }
    uint32_t GetLossRate() const { return m_fractionLost * 100U / 255U; }
    int32_t rtt(uint32_t remoteSsrc, uint16_t *last, uint16_t *lastCopy, uint16_t *smallest, uint16_t *largest) const;
    void GetRemoteRTCPCName(char *buffer, uint32_t size) const;
    void SetRecvParams(ChannelMode mode);
    void InitFirSeq(uint32_t flag);
    void RegisterIDRRequestRec(IdrRequestCallback *callback);
    void IDRRequestReceive();
    uint32_t GetIsSendNackPkt() const { return m_nackPending; }
    void SetSendNackPkt(uint32_t flag) { m_nackPending = flag; }
    int32_t SetRtpParams(const void *) { return 0; }
    // SSRC of the first packet of an RTCP buffer (bytes 4..7); 0 when shorter.
    static uint32_t FindSsrc(const uint8_t *data, uint32_t length);

private:
    void ParserToPacketInfo(RTCPParserV2 &parser, RtcpPacketInfo &info);
    uint32_t HandleSenderReceiverReport(RTCPParserV2 &parser, RtcpItemType type, RtcpPacketInfo &info);
    void HandleReportBlock(const RtcpReportBlockItem &block, uint8_t reportCount, RtcpPacketInfo &info);
    // True when block is about the SSRC our reports go under rather than
    // the stream's own (a receiving stream's sender is our sent stream):
    // its round trip (RFC 3550: arrival - LSR - DLSR, on the one NTP clock
    // of the process) goes to info.receiveRtt and nothing else is taken.
    bool TakeReceiveRtt(const RtcpReportBlockItem &block, RtcpPacketInfo &info);
    uint32_t HandleSDES(RTCPParserV2 &parser);
    uint32_t HandleNACK(RTCPParserV2 &parser, RtcpPacketInfo &info);
    uint32_t HandleNackMcu(RTCPParserV2 &parser, RtcpPacketInfo &info);
    uint32_t HandleTMMB(RTCPParserV2 &parser, RtcpItemType itemType, RtcpPacketInfo &info);
    uint32_t HandleSLI(RTCPParserV2 &parser, RtcpPacketInfo &info);
    uint32_t HandleRPSI(RTCPParserV2 &parser, RtcpItemType itemType, RtcpPacketInfo &info);
    uint32_t HandleFIR(RTCPParserV2 &parser, RtcpPacketInfo &info);
    uint32_t HandleH261Fir(RTCPParserV2 &parser, RtcpPacketInfo &info);
    uint32_t HandleXRLossRLE(RTCPParserV2 &parser, RtcpPacketInfo &info);
    // An RRTR: the RTCP sender answers it with a DLRR sub-block.
    uint32_t HandleXrRrtr(RTCPParserV2 &parser);
    // DLRR sub-blocks: one from the stream's remote SSRC whose LRR is one
    // of the RTCP sender's RRTRs gives info.xrRtt.
    uint32_t HandleXrDlrr(RTCPParserV2 &parser, RtcpPacketInfo &info);

    uint32_t m_status = 1;
    RtcpSender *m_sender = nullptr;
    uint32_t m_lastReportMs = 0;
    uint32_t m_lastFirSeq = 0;
    uint32_t m_lastFirMs = 0;
    uint32_t m_lastH261FirMs = 0;
    uint8_t m_fractionLost = 0;
    uint32_t m_cumulativeLost = 0;
    uint32_t m_highestSeq = 0;
    uint32_t m_jitter = 0;
    uint32_t m_lastSrEcho = 0;
    uint32_t m_dlsr = 0;
    uint32_t m_maxJitter = 0;
    uint16_t m_rttLast = 0;
    uint16_t m_rttMin = 0;
    uint16_t m_rttMax = 0;
    uint16_t m_rttLastCopy = 0;
    uint32_t m_rttSamples = 0;
    uint16_t m_relativeDelay = 0;
    int32_t m_minSrDelay = INT32_MAX;
    uint8_t m_ext1 = 0;
    uint16_t m_ext2 = 0;
    uint16_t m_ext3 = 0;
    uint8_t m_ext4 = 0;
    char m_cname[kRtcpCnameSize + 1] = {};
    uint16_t m_cnameLength = 0;
    uint32_t m_peerRtt = 0;
    uint32_t m_srNtpSeconds = 0;
    uint32_t m_srNtpFraction = 0;
    uint32_t m_srRtpTimestamp = 0;
    uint32_t m_srPacketCount = 0;
    uint32_t m_srOctetCount = 0;
    uint32_t m_srArrivalSeconds = 0;
    uint32_t m_srArrivalFraction = 0;
    bool m_firSeen = false;
    bool m_h261FirSeen = false;
    uint32_t m_firType = 0;
    uint32_t m_lastBufferMs = 0;
    uint32_t m_remoteSsrc = 0;
    uint32_t m_localSsrc = 0;
    uint32_t m_initFir = 0;
    CriticalSection m_srLock;
    IdrRequestCallback *m_idrCallback = nullptr;
    ChannelMode m_mode = 0;
    uint32_t m_nackPending = 0;
};

}  // namespace vrtp

#endif
