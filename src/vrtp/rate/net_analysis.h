// Network measurement of one receiving stream: the network statistics
// counted by RTP sequence number, plus the numbers of an RTCP receiver
// report block (RFC 3550: fraction lost, cumulative lost, extended highest
// sequence number, interarrival jitter) and the stream's receive statistics.
#ifndef DODADA_VRTP_NET_ANALYSIS_H
#define DODADA_VRTP_NET_ANALYSIS_H

#include <cstdint>

#include "vrtp/rate/net_statistics.h"

namespace vrtp {

class NetAnalysis : public NetStatistics {
public:
    static constexpr uint32_t kRtcpUpdateMs = 1001;

    explicit NetAnalysis(const VrtpPacketId &id);

    void IncomingPacket(uint32_t arrivalMs, const RTPHeader &header) override;
    // The period close, then the report numbers (at most once per 1001 ms).
    void ProcessEvent() override;
    void Reinit() override;

    // RFC 3550 order test against the highest sequence number.
    bool InOrderPacket(uint16_t seq) const;
    void UpdateRtcpStatistics();
    // fraction is in 1/255 units; jitter in ms.
    void GetRtcpStatistics(uint8_t &fraction, uint32_t &cumulativeLost, uint32_t &extendedHighest,
                           uint32_t &jitter);
    void GetRecvStatistics(VrtpReceiveStatistic &stat);
    uint32_t GetCurNetJitter();
    // Missing packets in the jitter window, and those of them not recovered.
    void GetJitterPacketLostCount(uint32_t &lost, uint32_t &notRecovered);
    using NetStatistics::GetJitterPacketLostCount;

private:
    void ClearAnalysis();

    int64_t m_lastRtcpUpdate = 0;
    bool m_firstPacket = true;
    uint16_t m_highestSeq = 0;
    uint16_t m_cycles = 0;
    uint16_t m_baseSeq = 0;
    uint32_t m_receivedSinceReport = 0;
    uint32_t m_refArrival = 0;
    uint32_t m_refTimestamp = 0;
    uint32_t m_jitterQ4 = 0;  // RFC 3550 jitter in 1/16 of a 90 kHz tick
    uint8_t m_fractionPercent = 0;
    uint32_t m_cumulativeLost = 0;
    uint32_t m_extendedHighest = 0;
    uint32_t m_reportJitter = 0;
    bool m_valid = false;
};

}  // namespace vrtp

#endif
