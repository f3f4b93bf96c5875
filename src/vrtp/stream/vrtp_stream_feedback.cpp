// The stream's process step (NACK check every 10 ms, RTCP every second)
// and its handling of RTCP feedback from the far end, in a fixed order:
// RPSI, RPSI acknowledgement, NACK, reports, TMMBR, key-frame requests.
#include <algorithm>

#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/stream/vrtp_stream_impl.h"

namespace vrtp {

// Drives the stream's timed work and answers the peer's RTCP. ProcessEvent holds m_components
// shared for the whole step, so a setter that replaces parts waits until the step ends. RtcpStep
// first loads requests into the RTCP sender, then builds one packet from whatever is pending. In
// the other direction, ProcessRtcpInfo turns a parsed packet into resends, network figures and
// notifications. Figures shared between these paths sit under m_reportLock, which NotifyLtr takes
// itself, so it must be free when that method is called.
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
    // RtcpStep and LtrReportStep use m_rtcpSender without a null check and rely on this one.
    if (m_rtcpSender == nullptr) {
        return;
    }
    RtcpStep(NowMs());
}

// Queues what is due, then sends at most one packet per call. Runs with m_components already held
// shared by ProcessEvent.
void VrtpStreamImpl::RtcpStep(int64_t now)
{
    if (m_jitterBuffer != nullptr && now - m_lastNackCheckMs > kNackCheckMs) {
        m_lastNackCheckMs = now;
        m_lost.clear();
        // A non-zero result asks for a key frame instead of retransmission, and whatever is in
        // m_lost is then ignored.
        if (m_jitterBuffer->GetLostPacketSn(m_lost) != 0) {
            SendFir();
        } else if (!m_lost.empty() && m_netAnalysis != nullptr) {
            m_nackList.clear();
            // The analysis picks which of the lost numbers to request now. An empty pick sends no
            // NACK and leaves m_nackSent alone.
            m_netAnalysis->GetNackSeqNum(m_lost, m_nackList);
            if (!m_nackList.empty()) {
                ++m_nackSent;
                m_rtcpSender->SendNack(m_nackList);
            }
        }
    }
    // Must run before the EventExist test below, so that a loss bitmap or a new reference mark
    // queued here can leave in this step's packet.
    LtrReportStep(now);
    if (now - m_lastRtcpMs > kRtcpIntervalMs) {
        m_lastRtcpMs = now;
        // Stays all zero when we send only, or when no SR has arrived yet. In RTCP, zero in lastSr
        // and delaySinceLastSr means that no SR was received.
        RTCPReportBlock block{};
        if (m_direction != VRTP_DIRECTION_SEND && m_rtcpReceiver != nullptr && m_netAnalysis != nullptr) {
            uint32_t lastSr = 0;
            uint32_t arrival = 0;
            m_rtcpReceiver->LastReceivedSR(lastSr, arrival);
            if (arrival != 0) {
                uint32_t jitter = 0;
                m_netAnalysis->GetRtcpStatistics(block.fractionLost, block.cumulativeLost,
                                                 block.extendedHighestSeq, jitter);
                block.jitter = jitter;
                block.lastSr = lastSr;
                uint32_t seconds = 0;
                uint32_t fraction = 0;
                CurrentNTP(seconds, fraction);
                // The delay is in 1/65536 s: the low 16 bits of the seconds and the high 16 bits
                // of the fraction, the form that arrival must have too. With arrival 0x000A0000
                // (10.0 s) and a clock of 10.5 s, 0x000A8000 - 0x000A0000 = 0x8000, half a second.
                // Unsigned subtraction stays right when the 16-bit seconds wrap.
                block.delaySinceLastSr = ((seconds << 16U) | (fraction >> 16U)) - arrival;
            }
            // The peer's DLRR answer gives the stream its round trip even
            // when we send the peer nothing whose SR our reports echo.
            m_rtcpSender->SendRrtr();
        } else {
            m_rtcpSender->SendSr();
        }
        m_rtcpSender->SendRrBlockInfo(block);
    }
    // Leave before a pool buffer is taken when nothing is pending, the usual case between two
    // intervals.
    if (!m_rtcpSender->EventExist()) {
        return;
    }
    PacketWrapper *wrapper = m_pool != nullptr ? m_pool->AcquireBuffer(m_streamIndex) : nullptr;
    if (wrapper == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "AcquireBuffer failed");
        return;
    }
    // This reference covers our own use of the wrapper and is given back by the Release at the
    // end, whether or not the build or the send succeeds.
    wrapper->AddRef();
    RtpPacket &packet = *wrapper->m_buffer;
    ResetRtpPacket(packet);
    packet.streamIndex = m_streamIndex;
    packet.packetId = m_packetId;
    uint64_t packets = 0;
    uint64_t octets = 0;
    {
        // Both counters are copied under one lock so that they belong to the same moment. They are
        // cut to 32 bits for the sender report, whose counters wrap.
        std::lock_guard<std::mutex> stat(m_sendStatLock);
        packets = m_totalPacketNum;
        octets = m_payloadBytes;
    }
    if (m_rtcpSender->BuildRtcp(static_cast<uint32_t>(packets), static_cast<uint32_t>(octets), packet) == 0 &&
        m_process != nullptr) {
        (void)m_process->SendRtcpPacket(wrapper);
    }
    wrapper->Release();
}

// Takes no lock, because RtcpStep calls it with m_components already held and a shared_mutex must
// not be locked again by the same thread.
void VrtpStreamImpl::SendFir()
{
    if (m_rtcpSender == nullptr) {
        return;
    }
    m_rtcpSender->SendFirRequest();
    ++m_firSent;
    m_firCount = m_rtcpSender->GetSndFirRequestCount();
}

// Called back by the jitter buffer, which gets this object as its event callback in
// CreateReceiveParts.
void VrtpStreamImpl::JbNeedKeyFrame()
{
    SendFir();
}

// Passes a key-frame request to the application at most once per kIdrThrottleMs. A request inside
// that time is dropped, not postponed.
void VrtpStreamImpl::NotifyIdrRequest()
{
    const int64_t now = NowMs();
    {
        std::lock_guard<std::mutex> hold(m_idrLock);
        // m_idrNotified lets the first request through whatever the clock reads. The lock ends
        // before the callback, so the callback does not run under m_idrLock.
        if (m_idrNotified && now - m_lastIdrNotifyMs < kIdrThrottleMs) {
            return;
        }
        m_idrNotified = true;
        m_lastIdrNotifyMs = now;
    }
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
        {
            // The timestamp has to be stored before NotifyLtr, which reads it back. The inner
            // scope frees m_reportLock first, since NotifyLtr locks it again and a std::mutex is
            // not recursive.
            std::lock_guard<std::mutex> hold(m_reportLock);
            m_lastRpsiTs = info.rpsiValue;
        }
        NotifyLtr();
        if (m_rtcpSender != nullptr) {
            m_rtcpSender->OnReceivedRPSI(info.rpsiValue);
        }
    }
    if ((info.flags & RTCP_INFO_RPSI_ACK) != 0 && m_ltrFeedbackActive.load() && m_rtcpSender != nullptr) {
        m_rtcpSender->OnReceivedRpsiAck();
    }
    if ((info.flags & (RTCP_INFO_NACK | RTCP_INFO_ARQ)) != 0 && m_nackResponse != nullptr && info.nackList != nullptr) {
        ++m_nackReceived;
        // A non-zero result from the resend falls back to a key-frame request, if the application
        // enabled that event.
        if (m_nackResponse->ResendArqPacket(info.nackList, info.nackCount, m_ltr.AvgLossRate(), m_ltr.UseLtrf(),
                                            static_cast<uint32_t>(m_ltr.UseLtrfSinceMs())) != 0 &&
            m_eventEnabled.idrNotify != 0) {
            NotifyIdrRequest();
        }
    }
    if ((info.flags & (RTCP_INFO_SR | RTCP_INFO_RR)) != 0 && info.reportPresent != 0) {
        std::lock_guard<std::mutex> hold(m_reportLock);
        m_lastReportMs = now;
        // A zero round trip means none was measured and must not enter the minimum or the average.
        // The average gives the new value half the weight: 100 followed by 200 gives 150, then
        // another 200 gives 175.
        if (info.reportRtt != 0) {
            m_rtt = info.reportRtt;
            m_maxRtt = m_rtt > m_maxRtt ? m_rtt : m_maxRtt;
            m_minRtt = m_rtt < m_minRtt ? m_rtt : m_minRtt;
            m_smoothedRtt = (m_smoothedRtt + m_rtt) / 2U;
        }
        m_remoteHighestSeq = info.extendedHighestSeq;
        m_remoteCumulativeLost = info.cumulativeLost;
        m_remoteExtValue = info.extValue2;
        // Turns 90 kHz clock ticks into milliseconds: 450 ticks are 5 ms.
        m_remoteJitterMs = info.jitter / 90U;
        // Scales the report's 0..255 fraction to percent: 64 * 100 / 255 = 25.
        m_lossPercent = info.fractionLost * 100U / 255U;
        const float adjusted = m_enableLtrf != 0 ? m_ltr.RecentAdjustedLossRate(now) : -1.0F;
        if (adjusted >= 0.0F) {
            // The LTR figure can only lower the reported loss. With 0.125 against a reported 25
            // percent, 12 is kept. A negative value means there is no LTR figure.
            m_lossPercent = std::min(static_cast<uint32_t>(adjusted * 100.0F), m_lossPercent);
        }
        ApplyNetworkStatus(now);
        if ((info.flags & RTCP_INFO_SR) != 0 && info.reportRtt != 0) {
            m_rttFromSr = info.reportRtt;
        }
    }
    if (info.receiveRtt != 0) {
        // Statistics only: the receiving side's retransmission requests and
        // FEC decoding do not use a round trip, and the send-side figures
        // (m_rtt and what ApplyNetworkStatus feeds) stay the sent stream's.
        std::lock_guard<std::mutex> hold(m_reportLock);
        m_receiveRtt = info.receiveRtt;
    }
    if (info.xrRtt != 0) {
        // Statistics only, as the receive round trip above.
        std::lock_guard<std::mutex> hold(m_reportLock);
        m_xrRtt = info.xrRtt;
    }
    if ((info.flags & RTCP_INFO_TMMBR) != 0 && m_rtcpSender != nullptr) {
        m_rtcpSender->SendTmmbn(info.tmmbrKbps);
    }
    if ((info.flags & RTCP_INFO_XR_LOSS_RLE) != 0 && m_enableLtrf != 0 && m_eventEnabled.ltrNotify != 0) {
        LtrInputs inputs{};
        {
            std::lock_guard<std::mutex> hold(m_reportLock);
            // Copied under the lock so that Analyse runs without it. The values are positional and
            // must follow the field order of LtrInputs.
            inputs = {m_frameRate, m_distributionRtt, m_lastReportMs, m_mediaBandwidth, now};
        }
        if (m_ltr.Analyse(info.xrBegin, info.xrEnd, info.xrChunks, info.xrChunkBytes, inputs)) {
            NotifyLtr();
        }
    }
    if ((info.flags & (RTCP_INFO_PLI | RTCP_INFO_FIR | RTCP_INFO_H261_FIR)) != 0 && m_eventEnabled.idrNotify != 0) {
        // Counts requests as they arrive, including those that NotifyIdrRequest then throttles.
        ++m_idrRequestsReceived;
        NotifyIdrRequest();
    }
}

// Locks m_reportLock for the copy alone and calls the application after releasing it. Callers must
// not hold that lock.
void VrtpStreamImpl::NotifyLtr()
{
    if (m_notify == nullptr) {
        return;
    }
    VrtpLtrEvent event{};
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        event.frameTs = m_lastRpsiTs;
        event.rtt = m_distributionRtt;
    }
    event.useLtrf = m_ltr.UseLtrf() ? 1U : 0U;
    VrtpPacketId id = m_packetId;
    m_notify->NotifyLtrEvent(id, event);
}

// Receive thread: the packet's LTR flag switches the buffer's reference
// handling; packets of an LTR stream go into the loss window.
void VrtpStreamImpl::RecordLtrPacket(const RTPHeader &header, int64_t now)
{
    const bool flag = header.isLtrfStream != 0;
    // The buffer is told only when the flag changes, not for each packet.
    if (flag != m_lastPacketLtrFlag) {
        m_jitterBuffer->LtrEnableRefExt(flag ? 1 : 0);
        m_lastPacketLtrFlag = flag;
    }
    const bool active = flag && m_enableLtrf != 0;
    // Tells the process thread and the RPSI acknowledgement path whether LTR feedback applies. It
    // needs both the packet's flag and our own codec setting.
    m_ltrFeedbackActive = active;
    if (active) {
        m_ltrWindow.Record(header.sequenceNumber, header.bweSendTimeMs, m_netAnalysis->GetCurNetJitter(), now);
    }
}

// Process thread: the completed window every 200 ms, and the long-term
// reference the buffer holds.
void VrtpStreamImpl::LtrReportStep(int64_t now)
{
    if (!m_ltrFeedbackActive.load()) {
        return;
    }
    uint16_t begin = 0;
    uint16_t end = 0;
    LtrLossWindow::Bitmap bitmap{};
    if (m_ltrWindow.TakeReport(now, begin, end, bitmap)) {
        m_rtcpSender->SetPktBitList(begin, end, bitmap.data());
    }
    if (m_jitterBuffer != nullptr) {
        const uint32_t mark = m_jitterBuffer->GetMarkLtrf();
        // The mark is sent once per change, so an unchanged reference adds nothing to the RTCP
        // packet.
        if (mark != m_lastMarkLtrf) {
            m_rtcpSender->SetRecvLtrfTs(mark);
            m_lastMarkLtrf = mark;
        }
    }
}

}  // namespace vrtp
