// The stream's process step (NACK check every 10 ms, RTCP every second)
// and its handling of RTCP feedback from the far end, in a fixed order:
// RPSI, RPSI acknowledgement, NACK, reports, TMMBR, key-frame requests.
#include "vrtp/clock.h"
#include "vrtp/log_trace.h"
#include "vrtp/vrtp_stream_impl.h"

namespace vrtp {

// The jitter buffer and the analysis run first, so a key-frame request raised through
// JbNeedKeyFrame can still leave in the RTCP step of the same call.
void VrtpStreamImpl::ProcessEvent(uint32_t mask)
{
    (void)mask;
    std::shared_lock<std::shared_mutex> hold(m_components);
    if (m_jitterBuffer != nullptr) {
        m_jitterBuffer->ProcessEvent();
    }
    if (m_netAnalysis != nullptr) {
        m_netAnalysis->ProcessEvent();
    }
    if (m_rtcpSender == nullptr) {
        return;
    }
    RtcpStep(NowMs());
}

// Needs a non-null m_rtcpSender and the components held shared, both of which ProcessEvent
// ensures. The first two parts only hand work to the RTCP sender; the last part builds one packet
// from whatever is pending.
void VrtpStreamImpl::RtcpStep(int64_t now)
{
    // The comparison is strict: after a check at 100 ms, a step at 110 does nothing and one at 111
    // checks again.
    if (m_jitterBuffer != nullptr && now - m_lastNackCheckMs > kNackCheckMs) {
        m_lastNackCheckMs = now;
        m_lost.clear();
        // A nonzero result asks for a key frame instead of a NACK. Otherwise the analysis picks
        // which of the lost numbers to request in this round.
        if (m_jitterBuffer->GetLostPacketSn(m_lost) != 0) {
            SendFir();
        } else if (!m_lost.empty() && m_netAnalysis != nullptr) {
            m_nackList.clear();
            m_netAnalysis->GetNackSeqNum(m_lost, m_nackList);
            if (!m_nackList.empty()) {
                // Counts NACK requests, not the sequence numbers inside them.
                ++m_nackSent;
                m_rtcpSender->SendNack(m_nackList);
            }
        }
    }
    // The next interval is measured from this step, so a late step shifts the schedule instead of
    // causing a burst to catch up.
    if (now - m_lastRtcpMs > kRtcpIntervalMs) {
        m_lastRtcpMs = now;
        RTCPReportBlock block{};
        if (m_direction != VRTP_DIRECTION_SEND && m_rtcpReceiver != nullptr && m_netAnalysis != nullptr) {
            uint32_t lastSr = 0;
            uint32_t arrival = 0;
            m_rtcpReceiver->LastReceivedSR(lastSr, arrival);
            // An arrival of 0 means no sender report has come yet; the block is then handed over
            // below with all fields zero.
            if (arrival != 0) {
                uint32_t jitter = 0;
                m_netAnalysis->GetRtcpStatistics(block.fractionLost, block.cumulativeLost,
                                                 block.extendedHighestSeq, jitter);
                block.jitter = jitter;
                block.lastSr = lastSr;
                uint32_t seconds = 0;
                uint32_t fraction = 0;
                CurrentNTP(seconds, fraction);
                // Both times are the middle 32 bits of an NTP timestamp, so the delay is in
                // 1/65536 s: 2.5 s gives 163840. Unsigned subtraction survives the wrap of the
                // 16-bit seconds: 0x00008000 - 0xFFFF8000 = 0x00010000, one second.
                block.delaySinceLastSr = ((seconds << 16U) | (fraction >> 16U)) - arrival;
            }
        } else {
            m_rtcpSender->SendSr();
        }
        m_rtcpSender->SendRrBlockInfo(block);
    }
    // Checked before a buffer is acquired, so an idle step takes nothing from the pool.
    if (!m_rtcpSender->EventExist()) {
        return;
    }
    PacketWrapper *wrapper = m_pool != nullptr ? m_pool->AcquireBuffer(m_streamIndex) : nullptr;
    if (wrapper == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "AcquireBuffer failed");
        return;
    }
    wrapper->AddRef();
    RtpPacket &packet = *wrapper->m_buffer;
    ResetRtpPacket(packet);
    packet.streamIndex = m_streamIndex;
    packet.packetId = m_packetId;
    uint64_t packets = 0;
    uint64_t octets = 0;
    {
        std::lock_guard<std::mutex> stat(m_sendStatLock);
        packets = m_totalPacketNum;
        octets = m_payloadBytes;
    }
    // RTCP sender reports carry 32-bit packet and octet counts, so the 64-bit totals are cut and
    // wrap. The octets are payload bytes without RTP headers.
    if (m_rtcpSender->BuildRtcp(static_cast<uint32_t>(packets), static_cast<uint32_t>(octets), packet) == 0 &&
        m_process != nullptr) {
        (void)m_process->SendRtcpPacket(wrapper);
    }
    wrapper->Release();
}

// Only registers the request with the RTCP sender; the packet itself is built later in RtcpStep.
void VrtpStreamImpl::SendFir()
{
    if (m_rtcpSender == nullptr) {
        return;
    }
    m_rtcpSender->SendFirRequest();
    ++m_firSent;
    m_firCount = m_rtcpSender->GetSndFirRequestCount();
}

void VrtpStreamImpl::JbNeedKeyFrame()
{
    SendFir();
}

// Key-frame requests and failed retransmissions share this throttle. With requests at 1000, 1150
// and 1200 ms, the first and third pass; the suppressed one does not move the timer. m_idrNotified
// lets the first request through whatever the clock reads.
void VrtpStreamImpl::NotifyIdrRequest()
{
    const int64_t now = NowMs();
    {
        std::lock_guard<std::mutex> hold(m_idrLock);
        if (m_idrNotified && now - m_lastIdrNotifyMs < kIdrThrottleMs) {
            return;
        }
        m_idrNotified = true;
        m_lastIdrNotifyMs = now;
    }
    // m_idrLock is already released here, so a slow callback cannot block other requests on it.
    if (m_notify != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Notify Fir");
        ++m_firCount;
        VrtpPacketId id = m_packetId;
        m_notify->NotifyIdrRequest(id);
    }
}

// Caller holds the components shared.
void VrtpStreamImpl::ProcessRtcpInfo(RtcpPacketInfo &info)
{
    const int64_t now = NowMs();
    if ((info.flags & RTCP_INFO_RPSI) != 0 && info.rpsiValue != 0 && m_enableLtrf != 0 &&
        m_eventEnabled.ltrNotify != 0) {
        VrtpLtrEvent event{};
        {
            // The values are copied under the lock and the callback runs after it is released.
            std::lock_guard<std::mutex> hold(m_reportLock);
            event.frameTs = info.rpsiValue;
            event.useLtrf = m_useLtrf ? 1U : 0U;
            event.rtt = m_distributionRtt;
        }
        if (m_notify != nullptr) {
            VrtpPacketId id = m_packetId;
            m_notify->NotifyLtrEvent(id, event);
        }
        if (m_rtcpSender != nullptr) {
            m_rtcpSender->OnReceivedRPSI(info.rpsiValue);
        }
    }
    if ((info.flags & (RTCP_INFO_NACK | RTCP_INFO_ARQ)) != 0 && m_nackResponse != nullptr && info.nackList != nullptr) {
        float avgLoss = 0.0F;
        bool useLtrf = false;
        int64_t since = 0;
        {
            std::lock_guard<std::mutex> hold(m_reportLock);
            avgLoss = m_avgLossRate;
            useLtrf = m_useLtrf;
            since = m_useLtrfSinceMs;
        }
        ++m_nackReceived;
        // When the retransmission reports failure, a key frame is requested from the encoder side
        // instead, provided that event is enabled.
        if (m_nackResponse->ResendArqPacket(info.nackList, info.nackCount, avgLoss, useLtrf,
                                            static_cast<uint32_t>(since)) != 0 &&
            m_eventEnabled.idrNotify != 0) {
            NotifyIdrRequest();
        }
    }
    if ((info.flags & (RTCP_INFO_SR | RTCP_INFO_RR)) != 0 && info.reportPresent != 0) {
        // Held through ApplyNetworkStatus, which therefore must not lock m_reportLock again.
        std::lock_guard<std::mutex> hold(m_reportLock);
        m_lastReportMs = now;
        // A round trip of 0 means the report gave none, so the earlier values stay. The smoothed
        // value averages old and new equally: from 30, two reports of 90 give 60 and then 75.
        if (info.reportRtt != 0) {
            m_rtt = info.reportRtt;
            m_maxRtt = m_rtt > m_maxRtt ? m_rtt : m_maxRtt;
            m_minRtt = m_rtt < m_minRtt ? m_rtt : m_minRtt;
            m_smoothedRtt = (m_smoothedRtt + m_rtt) / 2U;
        }
        m_remoteHighestSeq = info.extendedHighestSeq;
        m_remoteCumulativeLost = info.cumulativeLost;
        m_remoteExtValue = info.extValue2;
        // Jitter arrives in ticks of a 90 kHz clock, 90 to the millisecond, so 900 becomes 10 ms.
        m_remoteJitterMs = info.jitter / 90U;
        // The loss fraction runs from 0 to 255: 64 gives 25 percent, 255 gives 100, and values
        // below 3 round down to 0.
        m_lossPercent = info.fractionLost * 100U / 255U;
        ApplyNetworkStatus(now);
        if ((info.flags & RTCP_INFO_SR) != 0 && info.reportRtt != 0) {
            m_rttFromSr = info.reportRtt;
        }
    }
    if ((info.flags & RTCP_INFO_TMMBR) != 0 && m_rtcpSender != nullptr) {
        m_rtcpSender->SendTmmbn(info.tmmbrKbps);
    }
    if ((info.flags & (RTCP_INFO_PLI | RTCP_INFO_FIR | RTCP_INFO_H261_FIR)) != 0 && m_eventEnabled.idrNotify != 0) {
        // Counted before the throttle, so suppressed requests are included.
        ++m_idrRequestsReceived;
        NotifyIdrRequest();
    }
}

}  // namespace vrtp
