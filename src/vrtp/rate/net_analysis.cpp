/*
 * Adds the receiver report numbers to the statistics of one stream. Each packet first goes through
 * NetStatistics and then, if it is in order, moves the highest sequence number and the jitter
 * here. ProcessEvent closes the period and afterwards refreshes the report numbers, which
 * GetRtcpStatistics hands out unchanged until the next refresh. Streams with the bandwidth
 * extension take loss and jitter from the base class; the others use the counters kept here. The
 * packet lock guards all of it and is taken again by nested calls, so it must be re-enterable.
 */
#include "vrtp/rate/net_analysis.h"

#include <cstdlib>

#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

// Just under five seconds at 90 ticks per millisecond; a larger transit change is kept out of the
// jitter.
constexpr int64_t kMaxTransitTicks = 449999;
constexpr uint32_t kHalfRange = 0x80000000U;
constexpr uint32_t kTicksPerMsQ4 = 16 * 90;

// Compares halves of the 32-bit range: a value in the lower half against a reference in the upper
// half counts as having passed the wrap, for instance 5 against 0xFFFFFFF0.
bool Wrapped(uint32_t value, uint32_t reference)
{
    return value <= kHalfRange - 2 && reference >= kHalfRange;
}

}  // namespace

NetAnalysis::NetAnalysis(const VrtpPacketId &id) : NetStatistics(true, id) {}

void NetAnalysis::ClearAnalysis()
{
    m_lastRtcpUpdate = 0;
    m_firstPacket = true;
    m_highestSeq = 0;
    m_cycles = 0;
    m_baseSeq = 0;
    m_receivedSinceReport = 0;
    m_refArrival = 0;
    m_refTimestamp = 0;
    m_jitterQ4 = 0;
    m_fractionPercent = 0;
    m_cumulativeLost = 0;
    m_extendedHighest = 0;
    m_reportJitter = 0;
    m_valid = false;
}

void NetAnalysis::Reinit()
{
    NetStatistics::Reinit();
    CriticalSectionScoped hold(m_packetLock);
    ClearAnalysis();
}

bool NetAnalysis::InOrderPacket(uint16_t seq) const
{
    // With 1000 as the highest number, 900 is an old packet, 1000 itself a duplicate, and 700 lies
    // more than 256 behind and is taken as a restart. With 65300 as the highest, 10 is accepted as
    // a wrap.
    const uint16_t h = m_highestSeq;
    if (h >= seq) {
        // A wrap, or the remote side restarted far behind.
        return (h > 65280 && seq < 255) || static_cast<int32_t>(seq) < static_cast<int32_t>(h) - 256;
    }
    // An old packet from before the wrap is not in order.
    return !(seq >= 65281 && h <= 254);
}

void NetAnalysis::IncomingPacket(uint32_t arrivalMs, const RTPHeader &header)
{
    CriticalSectionScoped hold(m_packetLock);
    NetStatistics::IncomingPacket(arrivalMs, header);
    const uint16_t seq = header.sequenceNumber;
    if (m_firstPacket) {
        m_firstPacket = false;
        // The first packet is only the base: it is not in m_receivedSinceReport, just as the
        // distance from m_baseSeq leaves it out.
        m_highestSeq = seq;
        m_baseSeq = seq;
        m_refArrival = arrivalMs;
        m_refTimestamp = header.timestamp;
        return;
    }
    if (!InOrderPacket(seq)) {
        return;
    }
    // An accepted number below the highest is a wrap or a restart. Both add a cycle, so that the
    // extended highest number goes on growing.
    if (seq < m_highestSeq) {
        ++m_cycles;
    }
    m_highestSeq = seq;
    ++m_receivedSinceReport;
    // The arrival gap in 90 kHz ticks less the timestamp gap. Packets 40 ms and 3000 ticks apart
    // give 3600 - 3000 = 600 ticks.
    const auto transit = static_cast<int32_t>((arrivalMs - m_refArrival) * 90U + m_refTimestamp - header.timestamp);
    const int64_t magnitude = std::llabs(static_cast<int64_t>(transit));
    if (magnitude <= kMaxTransitTicks) {
        // Moves the jitter a sixteenth of the way to the new magnitude, with 8 added for rounding.
        // From 0, a magnitude of 160 ticks gives (2560 + 8) >> 4 = 160, which is 10 ticks in
        // sixteenths.
        const int64_t step = (16 * magnitude - static_cast<int64_t>(m_jitterQ4) + 8) >> 4;
        m_jitterQ4 = static_cast<uint32_t>(static_cast<int64_t>(m_jitterQ4) + step);
    }
    if (Wrapped(arrivalMs, m_refArrival) || Wrapped(header.timestamp, m_refTimestamp) ||
        header.timestamp > m_refTimestamp) {
        m_refArrival = arrivalMs;
        m_refTimestamp = header.timestamp;
    }
}

void NetAnalysis::ProcessEvent()
{
    NetStatistics::ProcessEvent();
    UpdateRtcpStatistics();
}

void NetAnalysis::UpdateRtcpStatistics()
{
    CriticalSectionScoped hold(m_packetLock);
    const int64_t now = NowMs();
    if (m_lastRtcpUpdate != 0 && now - m_lastRtcpUpdate < kRtcpUpdateMs) {
        return;
    }
    m_lastRtcpUpdate = now;
    // GetJitterPacketRecvCount also sets the window length that CountLostInWindow reads below, so
    // it has to run first.
    const uint32_t n = m_hasBweExt ? GetJitterPacketRecvCount() : static_cast<uint16_t>(m_highestSeq - m_baseSeq);
    if (n == 0) {
        m_fractionPercent = 0;
        m_cumulativeLost = 0;
        m_extendedHighest = 0;
        m_reportJitter = 0;
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_id, "Reset statistics, period %d, dataChannel %d",
                      static_cast<int32_t>(m_windowLength), m_dataChannel ? 1 : 0);
        return;
    }
    uint32_t fraction = 0;
    if (m_hasBweExt) {
        uint32_t lost = 0;
        uint32_t notRecovered = 0;
        lost = CountLostInWindow(false, &notRecovered);
        // Rounded up, so one loss among 100 packets gives 3 of 255. The percentage below rounds up
        // too and gives 2, so a loss in the window does not vanish from the report.
        fraction = (255 * lost + (lost + n) - 1) / (lost + n);
        m_reportJitter = m_netJitter;
        m_cumulativeLost += notRecovered;
    } else {
        // More packets in order than the distance covers (a duplicate of the
        // report's base) counts as no loss, not as a negative one.
        const uint32_t lost = n > m_receivedSinceReport ? n - m_receivedSinceReport : 0;
        // With the base at 100, the highest at 110 and nine packets received, n is 10 and one is
        // lost: the fraction is 25, or 10 percent.
        fraction = lost * 255 / n;
        m_reportJitter = m_jitterQ4 / kTicksPerMsQ4;
        m_baseSeq = m_highestSeq;
        m_receivedSinceReport = 0;
        m_cumulativeLost += lost;
    }
    m_fractionPercent = static_cast<uint8_t>((fraction * 100 + 254) / 255);
    m_extendedHighest = static_cast<uint32_t>(m_cycles) << 16 | m_highestSeq;
    m_valid = true;
}

void NetAnalysis::GetRtcpStatistics(uint8_t &fraction, uint32_t &cumulativeLost, uint32_t &extendedHighest,
                                    uint32_t &jitter)
{
    CriticalSectionScoped hold(m_packetLock);
    fraction = static_cast<uint8_t>(static_cast<uint32_t>(m_fractionPercent) * 255 / 100);
    cumulativeLost = m_cumulativeLost;
    extendedHighest = m_extendedHighest;
    jitter = m_reportJitter;
}

void NetAnalysis::GetRecvStatistics(VrtpReceiveStatistic &stat)
{
    CriticalSectionScoped hold(m_packetLock);
    stat.totalBits = m_totalBits;
    stat.totalPacketNum = m_totalPackets;
    stat.recvBitrate = static_cast<uint32_t>(m_recvBR[0]);
    stat.lostRate = static_cast<uint32_t>(m_lostRate[0]);
    stat.jitter = static_cast<uint32_t>(m_jitter[0]);
    stat.lostTotal = m_lostTotal;
    stat.maxLostBurst = m_maxLostBurst;
}

uint32_t NetAnalysis::GetCurNetJitter()
{
    return NetJitter();
}

void NetAnalysis::GetJitterPacketLostCount(uint32_t &lost, uint32_t &notRecovered)
{
    CriticalSectionScoped hold(m_packetLock);
    lost = CountLostInWindow(false, &notRecovered);
}

}  // namespace vrtp
