// The RTCP receiver of a network adaptation receive context: turns the items
// of one received datagram into a NetATERtcpInfo record (what arrived, the
// NACK list, the report values, the round-trip time) and keeps what later
// datagrams and the RTCP sender need: the last sender report, the last report
// block about the local stream, round-trip statistics, the remote CNAME and
// the FIR de-duplication state.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_RECEIVER_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_RECEIVER_H

#include <stdint.h>

#include "video_engine/netate/netate_rtcp_utility.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

class NetATEIDRReqReceive;
class VMEVideoNATERtcpSender;

constexpr uint32_t kRtcpFirKindFir = 64;
constexpr uint32_t kRtcpFirKindH261 = 0x10000;

// What one received datagram carried; cleared at its start.
struct NetATERtcpInfo {
    uint32_t rtcpPacketTypeFlags;  // NetATERtcpFlag bits
    uint32_t senderSsrc;
    uint32_t reportSsrc;
    uint16_t nackList[256];
    uint16_t nackCount;
    uint8_t appSubtype;
    uint32_t appName;
    uint8_t appData[kRtcpAppDataSize];
    uint16_t appLength;
    uint8_t reportPresent;
    uint8_t fractionLost;
    uint8_t extensionPresent;
    uint8_t extensionFirstByte;
    uint8_t extensionSecondByte;
    uint8_t extensionValue4;
    uint16_t extensionValue12;
    uint16_t lastRtt;
    uint16_t rtt;  // 0 when the block's LSR was not found
    uint16_t delayVariation;
    uint32_t extendedHighestSeq;
    uint32_t cumulativeLost;
    uint32_t jitter;
    uint32_t tmmbrKbit;
    uint32_t tmmbnKbit;
};

class VMEVideoNATERtcpReceiver {
public:
    VMEVideoNATERtcpReceiver();
    ~VMEVideoNATERtcpReceiver();
    VMEVideoNATERtcpReceiver(const VMEVideoNATERtcpReceiver &) = delete;
    VMEVideoNATERtcpReceiver &operator=(const VMEVideoNATERtcpReceiver &) = delete;

    void SetRemoteSsrc(uint32_t ssrc) { remoteSsrc_ = ssrc; }
    void SetOwnSsrc(uint32_t ssrc) { ownSsrc_ = ssrc; }
    void SetAcceptAnySr(uint32_t value) { acceptAnySr_ = value; }
    void SetPairedSender(const VMEVideoNATERtcpSender *sender) { sender_ = sender; }
    // While non-zero, the next FIR item is accepted whatever its sequence
    // number and timing.
    void InitFirSeq(uint8_t value);

    // Fills info from the datagram the parser walks; always 0.
    int32_t HandleRtcpDatagram(NetATERtcpInfo *info, NetATERtcpParser *parser);

    uint32_t NackPending() const { return nackPending_; }
    void SetNackPending(uint32_t value) { nackPending_ = value; }
    uint32_t LastFirKind() const { return lastFirKind_; }
    uint32_t FirReceived() const { return firReceived_; }
    uint32_t H261FirReceived() const { return h261FirReceived_; }
    // Fraction lost of the last report block in percent.
    uint32_t LossPercent() const;
    // Compact NTP (LSR) of the last remote SR and of its local arrival.
    void LastSrTimes(uint32_t *lastSr, uint32_t *arrival) const;
    // 0 with the four values; -1 (last 0) when disabled.
    int32_t GetRtt(uint16_t *last, uint16_t *current, uint16_t *minimum, uint16_t *maximum) const;
    uint32_t RttSamples() const { return rttSamples_; }
    uint32_t MaxJitter() const { return maxJitter_; }
    uint32_t PrivateRtt() const { return privateRtt_; }
    // Copies the remote CNAME, zero-terminated, into 256 bytes.
    void GetCNAME(char cname[kRtcpCnameSize]) const;
    void RegisterIDRRequestRec(NetATEIDRReqReceive *callback);
    void IDRRequestReceive();

private:
    int32_t HandleReport(NetATERtcpInfo *info, NetATERtcpParser *parser);
    void HandleReportBlock(const NetATERtcpReportBlock &block, uint32_t itemCount, NetATERtcpInfo *info);
    int32_t HandleSdes(NetATERtcpParser *parser);
    int32_t HandleNack(NetATERtcpInfo *info, NetATERtcpParser *parser);
    void HandleNackMcu(NetATERtcpInfo *info, const NetATERtcpParser &parser);
    int32_t HandleTmmb(NetATERtcpInfo *info, NetATERtcpParser *parser, bool tmmbr);
    int32_t HandleFir(NetATERtcpInfo *info, NetATERtcpParser *parser);
    void HandleH261Fir(NetATERtcpInfo *info);
    void AppendNack(NetATERtcpInfo *info, uint16_t sequence);

    uint32_t enabled_ = 1;
    const VMEVideoNATERtcpSender *sender_ = nullptr;
    uint32_t lastReportTime_ = 0;
    uint32_t lastFirSequence_ = 0xFFFFFFFFu;
    uint32_t lastFirTime_ = 0;
    uint32_t lastH261FirTime_ = 0;
    NetATERtcpReportBlock lastBlock_{};
    uint32_t maxJitter_ = 0;
    uint16_t lastRtt_ = 0;
    uint16_t minRtt_ = 0;
    uint16_t maxRtt_ = 0;
    uint16_t currentRtt_ = 0;
    uint32_t rttSamples_ = 0;
    uint16_t delayVariation_ = 0;
    int32_t minOneWay_ = 0;
    NetATERtcpReportExtension extension_{};
    char remoteCname_[kRtcpCnameSize] = {};
    uint16_t remoteCnameLength_ = 0;
    uint32_t privateRtt_ = 0;
    uint32_t lastSrNtpSeconds_ = 0;
    uint32_t lastSrNtpFraction_ = 0;
    uint32_t lastSrRtpTimestamp_ = 0;
    uint32_t lastSrPacketCount_ = 0;
    uint32_t lastSrOctetCount_ = 0;
    uint32_t firReceived_ = 0;
    uint32_t h261FirReceived_ = 0;
    uint32_t lastFirKind_ = 0;
    uint32_t lastSrArrivalSeconds_ = 0;
    uint32_t lastSrArrivalFraction_ = 0;
    uint32_t lastDatagramTime_ = 0;
    uint32_t remoteSsrc_ = 0;
    uint32_t ownSsrc_ = 0;
    uint32_t nackPending_ = 0;
    uint8_t firRearm_ = 0;
    vme_engine::CriticalSectionWrapper *lock_;
    NetATEIDRReqReceive *idrCallback_ = nullptr;
    uint32_t acceptAnySr_ = 0;
};

}  // namespace vme_v_netate

#endif
