// The RTCP sender of one stream: requests from the stream, the RTCP
// receiver and the application only record what is to be sent; BuildRtcp
// turns every pending request into one compound packet in a fixed order.
// It also remembers when its last 60 sender reports left, for round-trip
// times, and the times of its last extended reports' receiver reference
// blocks (RRTR), whose answers (DLRR) give a receiver its round trip,
// and answers the RRTRs it is told of. The request state is guarded by a
// lock of its own (requests come from three threads).
#ifndef DODADA_VRTP_RTCP_SENDER_H
#define DODADA_VRTP_RTCP_SENDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vrtp/base/critical_section.h"
#include "vrtp/rate/net_recv_state_for_rl.h"
#include "vrtp/packet/rtp_packet.h"

namespace vrtp {

struct RTCPReportBlock {
    uint8_t fractionLost;
    uint32_t cumulativeLost;
    uint32_t extendedHighestSeq;
    uint32_t jitter;  // ms
    uint32_t lastSr;
    uint32_t delaySinceLastSr;
};

class RtcpSender {
public:
    static constexpr uint32_t kSrHistory = 60;
    static constexpr uint32_t kBitListSize = 300;
    static constexpr uint32_t kMaxNackFci = 253;
    static constexpr uint32_t kMaxNackNumbers = 450;
    static constexpr uint32_t kTalkAppSlots = 5;
    static constexpr uint32_t kRrtrHistory = 16;
    static constexpr uint32_t kDlrrReceivers = 8;

    explicit RtcpSender(uint32_t streamId);

    // Requests.
    void SendSr();
    void SendRrBlockInfo(const RTCPReportBlock &block);
    void SendNack(const std::vector<uint16_t> &list);
    void SendNackMcu(const std::vector<uint16_t> &list);
    void SendFirRequest();
    void SendH261Request();
    void SendTmmbr(uint32_t kbps);
    void SendTmmbn(uint32_t kbps);
    void SetRecvLtrfTs(uint32_t timestamp);
    void OnReceivedRPSI(uint32_t value);
    void OnReceivedRpsiAck();
    void SendBweParamForRl(const NetRecvStateForRl &state);
    void SetPktBitList(uint16_t begin, uint16_t end, const uint8_t *bits);
    void SendSIPAPP(uint8_t value, uint16_t length);
    void SendSIPAckAPP(uint8_t value, uint16_t length);
    void PutNackdata(const uint8_t *data, uint16_t length);
    void SetSIPAppItem(uint8_t subType, uint32_t name, const uint8_t *data, uint32_t length);
    void ClearSipAppItems();
    // An XR with a Receiver Reference Time block in the next compound (a
    // receiving stream's own round trip, RFC 3611).
    void SendRrtr();
    // An RRTR from ssrc (its NTP middle word lastRr, arriving at the NTP
    // middle word arrival): the next compound answers it once with a DLRR
    // sub-block; a receiver's newer RRTR replaces its older one, and with
    // more receivers than kDlrrReceivers the oldest goes.
    void OnReceivedRrtr(uint32_t ssrc, uint32_t lastRr, uint32_t arrival);

    // One compound from the pending requests into the packet's data; 0, or
    // -1 when nothing was pending or built or a builder failed (the packet
    // is then left as it was when nothing was pending).
    int32_t BuildRtcp(uint32_t packetCount, uint32_t octetCount, RtpPacket &packet);
    // Send time (ms) of the SR whose NTP middle word is lastSr; 0 when none.
    int64_t GetLastSrSendTime(uint32_t lastSr);
    // Whether lastRr is the NTP middle word of one of our last kRrtrHistory
    // RRTRs.
    bool SentRrtr(uint32_t lastRr);
    bool EventExist();

    void SetLocalSsrc(uint32_t ssrc);
    void SetRemoteSsrc(uint32_t ssrc);
    void SetRtcpCName(const std::string &name);
    uint32_t SSRC();
    uint32_t StreamId() const { return m_streamId; }
    uint32_t GetSndFirRequestCount();
    uint16_t NackPacketsBuilt();

private:
    bool EventExistLocked() const;
    int32_t BuildSR(uint8_t *buf, uint32_t &pos);
    int32_t BuildRR(uint8_t *buf, uint32_t &pos, const RTCPReportBlock *block);
    int32_t AddReportBlock(uint8_t *buf, uint32_t &pos, const RTCPReportBlock &block);
    int32_t BuildSDEC(uint8_t *buf, uint32_t &pos);
    int32_t BuildFIR(uint8_t *buf, uint32_t &pos);
    int32_t BuildFIRH261(uint8_t *buf, uint32_t &pos);
    int32_t BuildTMMB(uint8_t *buf, uint32_t &pos, uint8_t format, uint32_t kbps);
    int32_t BuildRPSI(uint8_t *buf, uint32_t &pos, uint8_t format, uint32_t value);
    int32_t BuildAPP(uint8_t *buf, uint32_t &pos);
    int32_t BuildXR(uint8_t *buf, uint32_t &pos);
    int32_t BuildRRTR(uint8_t *buf, uint32_t &pos);
    int32_t BuildDLRR(uint8_t *buf, uint32_t &pos);
    bool DlrrPending() const;
    int32_t BuildNACK(uint8_t *buf, uint32_t &pos, std::vector<uint16_t> &list);
    int32_t BuildNACKMCU(uint8_t *buf, uint32_t &pos, const std::vector<uint16_t> &list);
    void PrepareApp(uint8_t subType, const char *name, const uint8_t *data, uint16_t length);

    CriticalSection m_lock;
    uint32_t m_streamId;
    uint32_t m_localSsrc = 0;
    uint32_t m_remoteSsrc = 0;
    std::string m_cname = "VME";
    uint32_t m_packetCount = 0;
    uint32_t m_octetCount = 0;
    uint32_t m_srNtpMiddle[kSrHistory] = {};
    int64_t m_srSendTime[kSrHistory] = {};
    bool m_srPending = false;
    bool m_rrPending = false;
    RTCPReportBlock m_block{};
    bool m_blockPending = false;
    std::vector<uint16_t> m_nackList;
    bool m_nackPending = false;
    bool m_arqPending = false;
    bool m_firPending = false;
    bool m_h261Pending = false;
    int64_t m_lastFirRequestMs = 0;
    int64_t m_lastFirSentMs = 0;
    uint8_t m_firSeq = 0;
    uint32_t m_firRequestCount = 0;
    bool m_tmmbrPending = false;
    uint32_t m_tmmbrKbps = 0;
    bool m_tmmbnPending = false;
    uint32_t m_tmmbnKbps = 0;
    uint32_t m_ltrfTs = 0;
    bool m_ltrfNew = false;
    bool m_ltrfAcked = false;
    bool m_rpsiAckPending = false;
    uint32_t m_rpsiAckValue = 0;
    bool m_appPending = false;
    uint8_t m_appSubType = 0;
    uint32_t m_appName = 0;
    uint8_t m_appData[1500] = {};
    uint16_t m_appLength = 0;
    bool m_xrPending = false;
    uint16_t m_xrBegin = 0;
    uint16_t m_xrEnd = 0;
    uint16_t m_xrChunkBytes = 0;
    uint8_t m_xrBits[kBitListSize] = {};
    bool m_rrtrPending = false;
    uint32_t m_rrtrSent[kRrtrHistory] = {};  // NTP middle words, newest first
    struct DlrrEntry {
        uint32_t ssrc;
        uint32_t lastRr;
        uint32_t arrival;  // NTP middle word
        bool pending;
    };
    DlrrEntry m_dlrr[kDlrrReceivers] = {};
    uint32_t m_dlrrCount = 0;
    uint32_t m_talkNames[kTalkAppSlots] = {};
    uint32_t m_talkWords[kTalkAppSlots] = {};
    uint32_t m_talkIndex = 0;
    uint8_t m_talkSubType = 0;
    uint16_t m_nackPackets = 0;
};

}  // namespace vrtp

#endif
