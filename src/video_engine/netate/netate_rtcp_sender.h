// The RTCP sender of a network adaptation send context: builds one RTCP
// datagram per SendRTCP call from a flag word (sender or receiver report
// with SDES CNAME, PLI, FIR, H.261 FIR, TMMBR, TMMBN, SLI, BYE, APP, generic
// NACK and the system's 84-byte NACK-MCU block) and keeps the history of its
// own sender reports, from which the paired RTCP receiver turns the LSR of a
// received report block into a round-trip time.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_SENDER_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_SENDER_H

#include <stdint.h>

#include <map>

#include "video_engine/netate/netate_app.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

// Flag word of SendRTCP (and of the receiver's datagram record).
enum NetATERtcpFlag : uint32_t {
    kRtcpFlagSr = 0x2,
    kRtcpFlagRr = 0x4,
    kRtcpFlagBye = 0x8,
    kRtcpFlagPli = 0x10,
    kRtcpFlagNack = 0x20,
    kRtcpFlagFir = 0x40,
    kRtcpFlagTmmbr = 0x80,
    kRtcpFlagTmmbn = 0x100,
    kRtcpFlagApp = 0x800,
    kRtcpFlagSli = 0x4000,
    kRtcpFlagH261Fir = 0x10000,
    kRtcpFlagNackMcu = 0x20000,
};

constexpr uint32_t kRtcpMaxDatagram = 1500;
constexpr uint32_t kRtcpSrHistorySize = 60;
constexpr uint32_t kRtcpMaxNackList = 256;
constexpr uint32_t kRtcpNothingBuilt = 4;

// Receiver report values about one remote stream.
struct NetATEReportStats {
    uint8_t fractionLost;
    uint32_t cumulativeLost;  // 24 bits used
    uint32_t extendedHighestSeq;
    uint32_t jitterMs;
    uint32_t lastSr;
    uint32_t delaySinceLastSr;
};

class VMEVideoNATERtcpSender {
public:
    VMEVideoNATERtcpSender();
    ~VMEVideoNATERtcpSender();
    VMEVideoNATERtcpSender(const VMEVideoNATERtcpSender &) = delete;
    VMEVideoNATERtcpSender &operator=(const VMEVideoNATERtcpSender &) = delete;

    int32_t Init(uint32_t ownSsrc);
    // -1 for null or a name of 255 characters or more.
    int32_t SetCNAME(const char *cname);
    // Ignores null and empty names; a name that does not fit is refused.
    void SetRtcpCName(const char *cname);
    const char *CName() const { return cname_; }
    void SetOwnSsrc(uint32_t ssrc) { ownSsrc_ = ssrc; }
    uint32_t OwnSsrc() const { return ownSsrc_; }
    void SetRemoteSsrc(uint32_t ssrc) { remoteSsrc_ = ssrc; }
    void SetPacketCounts(uint32_t packets, uint32_t octets);
    // Milliseconds taken off the NTP time of sender reports; negative: 0.
    void SetNtpOffset(int32_t offsetMs) { ntpOffsetMs_ = offsetMs; }
    void SetTmmbrBitrate(uint32_t kbit);
    void SetTmmbnBitrate(uint32_t kbit) { tmmbnKbit_ = kbit; }
    void SetMeasuredOverhead(uint32_t overhead) { measuredOverhead_ = overhead & 0x1FF; }
    // Clears the pending TMMBR when the received bitrate lies within 75% to
    // 105% of the requested one.
    void CheckTmmbrAcknowledged(uint32_t receivedKbit);
    bool TmmbrPending() const { return tmmbrPending_; }
    uint32_t LastTmmbrSent() const { return lastTmmbrSentKbit_; }
    uint32_t FirCount() const { return firCount_; }
    uint16_t NackPacketsBuilt() const { return nackPacketsBuilt_; }
    uint8_t FirSequence() const { return firSequence_; }

    // Send time in ms of the own sender report with this compact NTP time;
    // 0 when lsr is 0 or none matches. Safe to call from another thread.
    uint32_t SrSendTime(uint32_t lsr) const;

    // The pending APP packet. NetAPP: 8 or 16 data bytes (other lengths
    // leave it unchanged, -1).
    int32_t SetNetAppData(const NetAppReport &report, uint32_t length);
    void SetJitterAppData(uint16_t jitter);
    void SetExtendAppData(const JitterReportBlock &block);
    // A stored RTP packet retransmitted inside RTCP (subtype 23).
    int32_t PutNackdata(const uint8_t *packet, uint32_t length);

    // Records a NACK request: -1 for more than 256 entries or with the NACK
    // switch off.
    int32_t RequestNack(const uint16_t *list, uint32_t count);
    void SetNackSwitch(uint32_t value) { nackSwitch_ = value; }

    // Streams of the optional remote-SSRC map (empty for a single stream).
    void SetRemoteStream(uint32_t key, uint32_t ssrc);
    void SetRemoteStreamTmmbnPending(uint32_t key);
    void SetRemoteStreamStats(uint32_t key, const NetATEReportStats &stats);

    // Builds one datagram into out (1500 bytes): 0 with *outLength > 0; 4
    // with *outLength 0 when nothing was built; -1 when RTCP is off, a
    // builder failed, or NACK-MCU was asked without a list.
    int32_t SendRTCP(uint8_t *out, uint32_t *outLength, uint32_t flags, uint16_t nackCount, const uint16_t *nackList,
                     uint32_t firIntervalMs, uint8_t sliPictureId, uint32_t streamKey,
                     const NetATEReportStats *stats);

private:
    struct RemoteStream {
        uint32_t ssrc = 0;
        bool tmmbnPending = false;
        bool hasStats = false;
        NetATEReportStats stats{};
    };
    struct BuildContext {
        uint8_t *buffer;
        uint32_t position;
        uint16_t nackCount;
        const uint16_t *nackList;
        uint32_t firIntervalMs;
        uint8_t sliPictureId;
        uint32_t streamKey;
        const NetATEReportStats *stats;
        uint32_t tick;
    };

    uint32_t Room(const BuildContext &ctx) const { return kRtcpMaxDatagram - ctx.position; }
    // The media SSRC for the stream key: the remote SSRC, or the map entry's
    // (false when the map has no entry).
    bool MediaSsrc(uint32_t streamKey, uint32_t *ssrc) const;
    int32_t BuildSr(BuildContext &ctx);
    int32_t BuildRr(BuildContext &ctx, bool withStats);
    int32_t AddReportBlocks(BuildContext &ctx, const NetATEReportStats *stats, uint8_t *count);
    int32_t BuildSdes(BuildContext &ctx);
    int32_t BuildPli(BuildContext &ctx);
    int32_t BuildFir(BuildContext &ctx);
    int32_t BuildH261Fir(BuildContext &ctx);
    int32_t BuildTmmbr(BuildContext &ctx);
    int32_t BuildTmmbn(BuildContext &ctx);
    int32_t BuildSli(BuildContext &ctx);
    int32_t BuildBye(BuildContext &ctx);
    int32_t BuildApp(BuildContext &ctx);
    int32_t BuildNack(BuildContext &ctx);
    int32_t BuildNackMcu(BuildContext &ctx);
    void SetApp(uint8_t subtype, const uint8_t *data, uint32_t length);

    uint32_t rtcpStatus_ = 0;
    std::map<uint32_t, RemoteStream> remoteStreams_;
    bool tmmbrPending_ = false;
    uint32_t measuredOverhead_ = 0;
    int32_t ntpOffsetMs_ = 0;
    uint32_t tmmbrKbit_ = 0;
    uint32_t tmmbnKbit_ = 0;
    uint32_t lastTmmbrSentKbit_ = 0;
    uint32_t packetCount_ = 0;
    uint32_t octetCount_ = 0;
    uint32_t lastFirTime_ = 0;
    uint32_t srHistoryNtp_[kRtcpSrHistorySize] = {};
    uint32_t srHistoryTimeMs_[kRtcpSrHistorySize] = {};
    vme_engine::CriticalSectionWrapper *historyLock_;
    uint32_t ownSsrc_ = 0;
    uint32_t remoteSsrc_ = 0;
    uint16_t appLength_ = 0;  // the name is always "VLGG"
    uint8_t appSubtype_ = 0;
    uint16_t nackPacketsBuilt_ = 0;
    uint8_t firSequence_ = 0;
    char cname_[256] = {};
    uint8_t appData_[kRtcpMaxDatagram] = {};
    uint16_t lastNackSeq_ = 0;
    uint32_t lastNackRequestTime_ = 0;
    uint32_t nackSwitch_ = 0;
    uint32_t firCount_ = 0;
};

}  // namespace vme_v_netate

#endif
