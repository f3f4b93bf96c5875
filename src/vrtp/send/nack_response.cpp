/*
 * Keeps sent packets in two lists and serves requested sequence numbers from them. InputPacket, on
 * the send path, appends to the incoming list under its own short lock; ResendArqPacket moves that
 * list into the history and its index, drops what has timed out, then tests each number before
 * handing the packet to the deliver callback. The two locks are never held together, so their
 * order cannot deadlock. A stored packet carries one reference, which moves with it between the
 * lists and is released on time-out or destruction. UpdateRtt supplies the RTT and bandwidth that
 * the tests use.
 */
#include "vrtp/send/nack_response.h"

#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp/base/seq_diff.h"
#include "vrtp/base/vme_random.h"

namespace vrtp {

namespace {

constexpr uint32_t kMainTimeoutMs = 3000;
constexpr uint32_t kMainShortTimeoutMs = 1000;
constexpr uint32_t kOtherTimeoutMs = 6000;
constexpr uint32_t kOtherShortTimeoutMs = 2000;
constexpr uint32_t kMinGuardMs = 30;
constexpr uint32_t kMaxMainGuardMs = 400;
constexpr uint32_t kMinDelayLimitMs = 1000;
constexpr uint32_t kMaxDelayLimitMs = 3000;
constexpr int64_t kRateWindowMs = 200;
constexpr int64_t kWindowRestartMs = 1000;
constexpr float kArqShare = 0.7F;
constexpr float kGuardFactor = 1.1F;
constexpr float kLossForDrop = 0.25F;
constexpr uint32_t kLtrQuietMs = 2000;
constexpr int64_t kStatIntervalMs = 1000;

}  // namespace

NackResponse::NackResponse(const VrtpPacketId &packetId) : m_packetId(packetId)
{
    m_index.max_load_factor(1.0F);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
}

NackResponse::~NackResponse()
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    {
        CriticalSectionScoped hold(m_incomingLock);
        for (PacketWrapper *wrapper : m_incoming) {
            wrapper->Release();
        }
        m_incoming.clear();
    }
    // The index names the same wrappers as the history and owns no reference, so it is cleared
    // without a Release of its own.
    CriticalSectionScoped hold(m_historyLock);
    for (PacketWrapper *wrapper : m_history) {
        wrapper->Release();
    }
    m_history.clear();
    m_index.clear();
}

int32_t NackResponse::SetParams(uint32_t timeoutMs, uint32_t isMain)
{
    CriticalSectionScoped hold(m_historyLock);
    // A value of 1000 or less leaves the current time-out alone. The next UpdateRtt overwrites it
    // in any case: after 1500 is set here, an RTT of 100 on a main stream brings it back to 1000.
    if (timeoutMs > kDefaultArqTimeoutMs) {
        m_arqTimeoutMs = timeoutMs;
    }
    m_isMain = isMain;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "SetParams timeout:%u, streamType:%u", timeoutMs, isMain);
    return 0;
}

void NackResponse::RegisterDeliverCallback(PacketDeliverCallback *callback)
{
    // ResendArqPacket calls the callback under this lock, so once this returns no resend is still
    // using the previous one.
    CriticalSectionScoped hold(m_historyLock);
    m_deliver = callback;
}

void NackResponse::UpdateRtt(uint32_t rttMs, uint32_t availableBandwidthKbps)
{
    CriticalSectionScoped hold(m_historyLock);
    m_rttMs = rttMs;
    m_availBwKbps = availableBandwidthKbps;
    // Computed in 64 bits so that a huge RTT cannot wrap. The time-out takes one of two steps and
    // does not slide: on a main stream an RTT of 700 gives 2800 and so 1000 ms, an RTT of 800
    // gives 3200 and so 3000 ms.
    const uint64_t fourRtt = 4ULL * rttMs;
    uint32_t timeout = 0;
    if (m_isMain != 0) {
        timeout = fourRtt > kMainTimeoutMs ? kMainTimeoutMs : kMainShortTimeoutMs;
    } else {
        timeout = fourRtt > kOtherTimeoutMs ? kOtherTimeoutMs : kOtherShortTimeoutMs;
    }
    m_arqTimeoutMs = timeout;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "rtt %u, availBw %u, arqTimeoutThreshold %d", rttMs,
                  availableBandwidthKbps, static_cast<int>(timeout));
}

int32_t NackResponse::InputPacket(PacketWrapper *wrapper)
{
    if (wrapper == nullptr || wrapper->m_buffer == nullptr) {
        return 0;
    }
    // The store's reference is taken before the packet enters a list, because another thread can
    // release it from there.
    wrapper->AddRef();
    RtpPacket &packet = *wrapper->m_buffer;
    const int64_t now = NowMs();
    const int64_t timeout = m_arqTimeoutMs.load();
    // Age in both lists counts from this stamp. Packets are appended in sending order, so the
    // front is the oldest and pruning can stop at the first one that is young enough.
    packet.timeMs = now;
    if (packet.firstPkt != 0 &&
        VideoStreamInfo::IsKeyFrame(static_cast<VideoStreamNalType>(packet.nalType), packet.layerId)) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Update key ts %u, sn %d", packet.timestamp,
                      static_cast<int>(packet.sequenceNumber));
        // The key-frame fields are shared with the NACK path, which reads
        // them under the history lock; taken once per key frame only.
        CriticalSectionScoped hold(m_historyLock);
        m_lastKeySeq = packet.sequenceNumber;
        m_lastKeyMs = now;
        // A key frame opens a new bandwidth window, so bytes resent before it do not count against
        // requests that follow it.
        m_arqBytes = 0;
        m_windowStartMs = now;
    }
    CriticalSectionScoped hold(m_incomingLock);
    m_incoming.push_back(wrapper);
    // Keeps this list bounded while no NACK arrives, since only ResendArqPacket empties it. These
    // packets are not in the index yet, so releasing them is enough.
    while (!m_incoming.empty() && now - m_incoming.front()->m_buffer->timeMs >= timeout) {
        m_incoming.front()->Release();
        m_incoming.pop_front();
    }
    return 0;
}

void NackResponse::MoveIncomingToHistory()
{
    // The swap keeps the incoming lock short: the send path waits for an exchange of two lists,
    // not for the index insertions.
    std::deque<PacketWrapper *> taken;
    {
        CriticalSectionScoped hold(m_incomingLock);
        taken.swap(m_incoming);
    }
    CriticalSectionScoped hold(m_historyLock);
    for (PacketWrapper *wrapper : taken) {
        // The reference moves along with the pointer, hence no AddRef. A repeated sequence number
        // makes the index point to the newer packet, while the older one stays in the history
        // until it times out.
        m_index[wrapper->m_buffer->sequenceNumber] = wrapper;
        m_history.push_back(wrapper);
    }
}

void NackResponse::ReleaseTimedOut(int64_t nowMs)
{
    const int64_t timeout = m_arqTimeoutMs.load();
    while (!m_history.empty() && nowMs - m_history.front()->m_buffer->timeMs >= timeout) {
        PacketWrapper *oldest = m_history.front();
        m_history.pop_front();
        // After a sequence-number wrap the index entry may already name a
        // newer packet with the same number; that one stays findable.
        auto found = m_index.find(oldest->m_buffer->sequenceNumber);
        if (found != m_index.end() && found->second == oldest) {
            m_index.erase(found);
        }
        oldest->Release();
    }
}

bool NackResponse::BeDropped(const RtpPacket &packet, float avgLossRate, bool useLtrf, uint32_t lastLtrEventMs) const
{
    // The share to drop grows with the loss: 0.25 or less gives 0, 0.5 gives 100 - 40 = 60 and 1.0
    // gives 80. The comparison also keeps a loss of zero away from the division.
    const int32_t percent = avgLossRate > kLossForDrop ? static_cast<int32_t>(100.0F - 20.0F / avgLossRate) : 0;
    const auto draw = static_cast<int32_t>(VME_Random() % 100);
    const uint32_t sinceLtr = static_cast<uint32_t>(NowMs()) - lastLtrEventMs;
    // Drop when the draw falls below the percentage: p = 0 never drops and
    // p = 60 drops 60 draws in 100.
    const bool drop = useLtrf && draw < percent && sinceLtr > kLtrQuietMs && packet.isMarkLtrf == 0 &&
                      packet.firstPkt == 0;
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "useLtrf:%d, avgLossRate:%.4f, toDrop:%d, rtpPkt->isMarkLtrf:%d, ts:%u",
                  useLtrf ? 1 : 0, static_cast<double>(avgLossRate), drop ? 1 : 0, packet.isMarkLtrf,
                  packet.timestamp);
    return drop;
}

// Tests age first, then bandwidth, then the time since the last resend. The first two end the
// whole list with -1; a packet resent too recently returns 0 with chosen false, so the caller goes
// on to the next number.
int32_t NackResponse::ChooseToResendArqPkt(RtpPacket &packet, bool &chosen, int64_t nowMs)
{
    chosen = false;
    uint32_t guard = m_rttMs < kMinGuardMs ? kMinGuardMs : m_rttMs;
    if (m_isMain != 0 && guard > kMaxMainGuardMs) {
        guard = kMaxMainGuardMs;
    }
    // Four round trips, held between 1000 and 3000 ms: an RTT of 100 gives 1000, 500 gives 2000
    // and 900 gives 3000. Only main streams are judged by it; others use the ARQ time-out.
    uint64_t delayLimit = 4ULL * m_rttMs;
    if (delayLimit < kMinDelayLimitMs) {
        delayLimit = kMinDelayLimitMs;
    } else if (delayLimit > kMaxDelayLimitMs) {
        delayLimit = kMaxDelayLimitMs;
    }
    const int64_t age = nowMs - packet.timeMs;
    const bool timedOut = m_isMain != 0 ? age > static_cast<int64_t>(delayLimit) : age > static_cast<int64_t>(m_arqTimeoutMs.load());
    if (timedOut) {
        ++m_timedOut;
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "timeout, difTime %d, delayTime %d, sn %d",
                      static_cast<int>(age), static_cast<int>(delayLimit), static_cast<int>(packet.sequenceNumber));
        return -1;
    }
    const int64_t window = nowMs - m_windowStartMs;
    const auto share = static_cast<uint32_t>(kArqShare * static_cast<float>(m_availBwKbps));
    // Bytes times 8 over milliseconds is kbit/s. With 1000 kbit/s available the share is 700, so
    // 20000 bytes in 200 ms, which is 800, are refused. A refused window is not restarted; its
    // average falls as time passes until requests fit again.
    if (window >= kRateWindowMs) {
        const auto arqRate = static_cast<uint64_t>(m_arqBytes) * 8 / static_cast<uint64_t>(window);
        if (arqRate > share) {
            ++m_overBandwidth;
            VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Too many arq bw %u, sn %d", static_cast<uint32_t>(arqRate),
                          static_cast<int>(packet.sequenceNumber));
            return -1;
        }
        if (window > kWindowRestartMs) {
            m_arqBytes = 0;
            m_windowStartMs = nowMs;
        }
    }
    // Also covers windows too short for a rate: the bytes of one window may not exceed one
    // second's worth of the share, 87500 bytes at 1000 kbit/s.
    if (static_cast<float>(m_arqBytes) * 8.0F > kArqShare * static_cast<float>(m_availBwKbps) * 1000.0F) {
        ++m_overBandwidth;
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Fast too many arq bw %u, sn %d", m_arqBytes * 8,
                      static_cast<int>(packet.sequenceNumber));
        return -1;
    }
    // An RTT of 100 gives 110 ms between two resends of a packet, an RTT of 10 is raised to 30 and
    // gives 33. Repeated requests for a copy that is still on its way are thus not answered twice.
    const auto guardLimit = static_cast<int64_t>(kGuardFactor * static_cast<float>(guard));
    if (nowMs - packet.lastResendMs > guardLimit) {
        chosen = true;
    } else {
        ++m_tooSoon;
    }
    return 0;
}

int32_t NackResponse::ResendArqPacket(const uint16_t *sequenceNumbers, uint32_t count, float avgLossRate, bool useLtrf,
                                      uint32_t lastLtrEventMs)
{
    if (sequenceNumbers == nullptr && count != 0) {
        return -1;
    }
    // Must come before the lock below, as it takes both locks itself, and before the lookup, as
    // packets still in the incoming list are not in the index.
    MoveIncomingToHistory();
    CriticalSectionScoped hold(m_historyLock);
    ++m_requestCount;
    const int64_t now = NowMs();
    ReleaseTimedOut(now);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t seq = sequenceNumbers[i];
        // A packet before the latest key frame is served as any other: the
        // peer asks only for what it still wants (its frames before a
        // periodic key frame); a peer that jumps to the key frame stops
        // asking for them. Counted, as such requests follow a key frame.
        if (m_lastKeySeq >= 0 && now - m_lastKeyMs <= static_cast<int64_t>(m_arqTimeoutMs.load()) &&
            SystemU16Dif(seq, static_cast<uint16_t>(m_lastKeySeq)) < 0) {
            ++m_beforeKey;
        }
        auto found = m_index.find(seq);
        if (found == m_index.end()) {
            ++m_notFound;
            return -1;
        }
        PacketWrapper *wrapper = found->second;
        if (wrapper->m_buffer == nullptr || BeDropped(*wrapper->m_buffer, avgLossRate, useLtrf, lastLtrEventMs)) {
            VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Ops! sn %d", static_cast<int>(seq));
            continue;
        }
        RtpPacket &packet = *wrapper->m_buffer;
        bool chosen = false;
        if (ChooseToResendArqPkt(packet, chosen, now) != 0) {
            return -1;
        }
        if (chosen) {
            if (m_deliver != nullptr) {
                (void)m_deliver->DeliverArqPacket(wrapper);
            }
            // Stamp and byte count feed the next calls of ChooseToResendArqPkt: the stamp starts
            // the guard time, the bytes use up the share.
            packet.lastResendMs = now;
            m_arqBytes += packet.length;
            ++m_resent;
            VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Resend rtpSn:%u, rtt %d arqSendByte: %u", packet.sequenceNumber,
                          static_cast<int>(m_rttMs), m_arqBytes);
        }
    }
    // Reached only when the whole list was walked; a list ended early by -1 updates the counters
    // but logs nothing.
    RecordStatistics(now);
    return 0;
}

void NackResponse::RecordStatistics(int64_t nowMs)
{
    if (m_lastStatMs != 0 && nowMs - m_lastStatMs < kStatIntervalMs) {
        return;
    }
    m_lastStatMs = nowMs;
    // Requests before the latest key frame are also in one of the others.
    const uint32_t answered = m_resent + m_notFound + m_timedOut + m_overBandwidth + m_tooSoon;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "RequestCnt %u, Response %u|%u|%u|%u|%u|%u|%u", m_requestCount, answered,
                  m_resent, m_beforeKey, m_notFound, m_timedOut, m_overBandwidth, m_tooSoon);
}

void NackResponse::GetStreamNackStatistic(VrtpSendStatistic &stat)
{
    CriticalSectionScoped hold(m_historyLock);
    stat.nackResent = m_resent;
    stat.nackNotFound = m_notFound;
    stat.nackBeforeKeyFrame = m_beforeKey;
    stat.nackTooSoon = m_tooSoon;
    stat.nackTimedOut = m_timedOut;
    stat.nackOverBandwidth = m_overBandwidth;
}

uint32_t NackResponse::KeptCount()
{
    // The locks are taken one after the other, so packets moved between the two counts can be
    // counted twice.
    uint32_t count = 0;
    {
        CriticalSectionScoped hold(m_incomingLock);
        count += static_cast<uint32_t>(m_incoming.size());
    }
    CriticalSectionScoped hold(m_historyLock);
    return count + static_cast<uint32_t>(m_history.size());
}

}  // namespace vrtp
