/*
 * Measures loss, delay, jitter and rates of a packet flow. IncomingPacket books each packet into
 * the burst, the lost map, the current time slot and the jitter filter. ProcessNetState, called
 * regularly, decides whether the running period may close and then condenses slots and counters
 * into the histories, whose index 0 is the newest period. The packet lock guards the measurement
 * and the lost lock the map of missing packets; where both are held, the packet lock is taken
 * first. Public methods call one another under the packet lock, so it must be re-enterable.
 */
#include "vrtp/rate/net_statistics.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "support/securec.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/history_list.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/base/seq_diff.h"

namespace vrtp {

namespace {

// A burst ends with a pause of 30 ms or at a length of 500 ms, and needs at least four counted
// packets before its rate is believed.
constexpr uint32_t kBurstGapMs = 30;
constexpr uint32_t kBurstMaxMs = 500;
constexpr uint32_t kBurstMinPackets = 4;
constexpr int32_t kVariationClamp = 10;
// The relative delay is held within +-2^24 ms (over four hours), far beyond
// any real path: a sender's send times are outside input, and the
// estimators add and subtract a dozen of these delays in 32 bits.
constexpr int64_t kRelativeDelayLimitMs = int64_t{1} << 24;
constexpr int32_t kRestartSeqGap = 65;
constexpr int32_t kRestartSendGap = 5001;
constexpr int32_t kRestartCount = 5;
constexpr uint32_t kLostSpanMs = 1000;
// A period closes between these two bounds when enough packets came, and past the upper one in any
// case.
constexpr uint32_t kPeriodMaxMs = 1000;
constexpr uint32_t kPeriodMinMs = 500;
constexpr uint32_t kRecvRateSpanMs = 2000;
constexpr uint32_t kJitterPeriodMs = 1000;

// The reference to an array of kHistory entries makes a list of another length fail to compile.
template <typename T>
void ShiftBack(T (&list)[NetStatistics::kHistory])
{
    HistoryShift(list, NetStatistics::kHistory);
}

// The low 32 bits of the clock. Arrival times must come from the same clock, because the period
// length and the age of a loss are differences between the two; such differences survive the wrap.
uint32_t Now32()
{
    return static_cast<uint32_t>(NowMs());
}

int32_t LimitRelativeDelay(int64_t delay)
{
    return static_cast<int32_t>(std::clamp(delay, -kRelativeDelayLimitMs, kRelativeDelayLimitMs));
}

}  // namespace

NetStatistics::NetStatistics(bool isStream, const VrtpPacketId &id) : m_id(id), m_isStream(isStream) {}

NetStatistics::~NetStatistics()
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_id, "enter");
    CriticalSectionScoped hold(m_lostLock);
    m_lostPacketMap.clear();
}

// All loss accounting hangs on this choice: the lost map is keyed by this number, and gaps are
// distances between two of them.
uint16_t NetStatistics::PacketSeq(const RTPHeader &header) const
{
    return m_isStream ? header.sequenceNumber : header.bweSeq;
}

void NetStatistics::SetDataChannel(bool dataChannel)
{
    CriticalSectionScoped hold(m_packetLock);
    m_dataChannel = dataChannel;
}

uint32_t NetStatistics::NetJitter()
{
    CriticalSectionScoped hold(m_packetLock);
    return m_netJitter;
}

uint32_t NetStatistics::LostMapSize()
{
    CriticalSectionScoped hold(m_lostLock);
    return static_cast<uint32_t>(m_lostPacketMap.size());
}

uint32_t NetStatistics::GetUpdateWindowTime()
{
    CriticalSectionScoped hold(m_packetLock);
    return m_updateWindowTime;
}

// An index past the end gives the oldest period instead of reading beyond the lists.
NetStatistics::Snapshot NetStatistics::History(uint32_t index)
{
    CriticalSectionScoped hold(m_packetLock);
    const uint32_t i = std::min(index, kHistory - 1);
    return Snapshot{m_jitter[i],         m_aveDelay[i], m_curdelay[i],         m_receiveList[i],
                    m_lostList[i],       m_bitsList[i], m_intervalList[i],     m_lostRate[i],
                    m_longTermLostRate[i], m_sendBR[i],  m_recvBR[i],           m_maxRecvBRList[i]};
}

// Clearing m_started stops periods from closing until another packet has set new references. The
// slots may stay as they are, because the first packet clears them.
void NetStatistics::ClearRunningFields()
{
    m_lastPacketSn = 0;
    m_lastSendTime = 0;
    m_lastArrivalTime = 0;
    m_relativeDelay = 0;
    m_updateWindowTime = 0;
    m_windowPackets = 0;
    m_windowBits = 0;
    m_windowLost = 0;
    m_windowLength = 0;
    m_started = false;
}

void NetStatistics::ClearSlots()
{
    (void)memset_s(m_slots, sizeof(m_slots), 0, sizeof(m_slots));
    m_slotIndex = 0;
    m_closedSlots = 0;
    m_slotStart = 0;
    m_jitterWindowLength = 0;
}

// Reinit calls this, while the restarts after a stall or an abnormal period do not: the path's
// jitter estimate outlives them.
void NetStatistics::ClearJitterState()
{
    m_jitterStarted = false;
    m_jitterPrevArrival = 0;
    m_jitterPrevSend = 0;
    m_jitterPeriodStart = 0;
    (void)memset_s(m_samples, sizeof(m_samples), 0, sizeof(m_samples));
    m_sampleIndex = 0;
    m_sampleCount = 0;
    (void)memset_s(m_ranges, sizeof(m_ranges), 0, sizeof(m_ranges));
    m_rangeIndex = 0;
    m_peak = 0;
    m_smooth = 0;
    m_netJitter = 0;
}

void NetStatistics::IncomingPacket(uint32_t arrivalMs, const RTPHeader &header)
{
    CriticalSectionScoped hold(m_packetLock);
    const uint16_t seq = PacketSeq(header);
    const uint32_t sendTime = header.bweSendTimeMs;
    const bool hasExt = header.hasBweExt != 0;
    const uint64_t bits = static_cast<uint64_t>(header.totalLength) * 8;

    // 1. Counts.
    m_totalBits += bits;
    ++m_totalPackets;
    ++m_windowPackets;
    m_windowBits += bits;
    ++m_burstPackets;
    if (m_dataChannel) {
        m_dataSeen = true;
    }

    // 2. The first packet (the very first, or the first after a reset).
    if (IsFirstPacketPending()) {
        // The packet and bit counts of the window are not reset here, as they already hold this
        // packet.
        ClearSlots();
        m_relativeDelay = 0;
        m_windowLost = 0;
        m_windowLength = 0;
        m_lastPacketSn = seq;
        m_lastSendTime = sendTime;
        m_lastArrivalTime = arrivalMs;
        m_slotStart = arrivalMs;
        m_updateWindowTime = arrivalMs;
        m_burstStart = arrivalMs;
        m_burstLastArrival = arrivalMs;
        m_started = true;
        if (hasExt) {
            m_hasBweExt = true;
            m_newestSendTime = sendTime;
            m_newestCounter = header.bweCounter;
            // Each slot starts with this packet's send time and counter. CalculateSendBitRate may
            // look back into slots not yet used and then finds the first packet as its base; zeros
            // there would make a span out of the whole clock value.
            for (NetSlot &slot : m_slots) {
                slot.sendTime = sendTime;
                slot.sendCounter = header.bweCounter;
            }
        }
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_id, "Receive first packet");
        return;
    }

    // 3. Bursts.
    if (!JudgeBurst(arrivalMs)) {
        // The packet that opens a burst only marks its start. Its bits are left out, so the rate
        // is what followed over the time since then.
        m_burstBits += bits;
    }

    // 4. Newest send counter.
    if (hasExt && SystemU32Dif(sendTime, m_newestSendTime) > 0) {
        m_newestSendTime = sendTime;
        m_newestCounter = header.bweCounter;
    }

    // 5. Losses, then slots, then the jitter.
    const bool recovered = UpdateLostMap(seq, sendTime, hasExt, arrivalMs);
    // UpdateSlots moves m_lastPacketSn and m_lastSendTime forward, so the gap had to be judged by
    // UpdateLostMap before it. A retransmission stays out of the jitter, since its timing reflects
    // the request for it and not the path.
    UpdateSlots(seq, arrivalMs, sendTime, header.bweCounter, recovered);
    if (!recovered) {
        UpdateJitter(arrivalMs, sendTime);
    }

    // 6. A packet that does not advance the sequence but left long after the
    // last accepted one: the sender restarted.
    const int32_t seqGap = SystemU16Dif(seq, m_lastPacketSn);
    // Measured after UpdateSlots, so a packet that advanced the sequence has a gap of zero and
    // clears the count. What remains are packets with older numbers but much newer send times.
    const int32_t sendGap = SystemU32Dif(sendTime, m_lastSendTime);
    if (seqGap >= kRestartSeqGap || sendGap >= kRestartSendGap) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_id, "Ops! sendTime_interval:%d, netSnInterval:%d, packetNetSn:%u, m_lastPacketSn %u!",
                      sendGap, seqGap, seq, m_lastPacketSn);
        // The count is tested before it is raised, so the sixth such packet in a row marks the
        // flow abnormal; the next period check then resets the measurement.
        if (m_abnormalCount >= kRestartCount) {
            m_abnormal = true;
        }
        ++m_abnormalCount;
    } else {
        m_abnormalCount = 0;
    }
}

// Returns true when this packet ended the running burst and opened the next. Bits over
// milliseconds are kbit/s: 30000 bits in 50 ms give 600.
bool NetStatistics::JudgeBurst(uint32_t arrivalMs)
{
    const uint32_t sincePrevious = arrivalMs - m_burstLastArrival;
    const uint32_t length = arrivalMs - m_burstStart;
    m_burstLastArrival = arrivalMs;
    if (sincePrevious < kBurstGapMs && length < kBurstMaxMs) {
        return false;
    }
    // A burst too thin to measure repeats the rate before it, but with its own end time.
    const uint32_t previousRate = m_burstRate[0];
    for (uint32_t i = kBurstCount - 1; i > 0; --i) {
        m_burstRate[i] = m_burstRate[i - 1];
        m_burstEnd[i] = m_burstEnd[i - 1];
    }
    if (length > 0 && m_burstPackets >= kBurstMinPackets) {
        m_burstRate[0] = static_cast<uint32_t>(m_burstBits / length);
    } else {
        m_burstRate[0] = previousRate;
    }
    m_burstEnd[0] = arrivalMs;
    m_burstStart = arrivalMs;
    m_burstBits = 0;
    m_burstPackets = 0;
    return true;
}

// Compares the number with the newest one. A jump enters the skipped numbers as lost: 14 after 10
// adds 11, 12 and 13. An older number is looked up in the map and is either a retransmission or a
// late original. True is returned only for a retransmission that fills a known gap.
bool NetStatistics::UpdateLostMap(uint16_t seq, uint32_t sendTime, bool hasExt, uint32_t arrivalMs)
{
    CriticalSectionScoped hold(m_lostLock);
    const int32_t n = SystemU16Dif(seq, m_lastPacketSn);
    if (n == 0) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_id, "Ops! The interval of seq is 0. packetNetSn:%u, isStream %d", seq,
                      m_isStream ? 1 : 0);
        return false;
    }
    if (n > 1) {
        const uint32_t missing = static_cast<uint32_t>(n - 1);
        // Every packet may announce a gap of up to 32767: the sum of a
        // period stops at the largest count rather than wrap.
        m_windowLost = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(m_windowLost) + missing, std::numeric_limits<int32_t>::max()));
        if (m_isStream) {
            m_lostTotal += missing;
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_id, "lost packets begin:%u, last:%u, lostSize:%u",
                          static_cast<uint16_t>(m_lastPacketSn + 1), static_cast<uint16_t>(seq - 1), missing);
            // The largest gap is kept per span: a loss more than a second after the span began
            // starts a new one with the maximum at zero.
            if (!m_lostSpanOpen || m_lastArrivalTime - m_lostSpanStart > kLostSpanMs) {
                m_lostSpanOpen = true;
                m_lostSpanStart = m_lastArrivalTime;
                m_maxLostBurst = 0;
            }
            m_maxLostBurst = std::max(m_maxLostBurst, missing);
        }
        for (uint32_t i = 1; i <= missing; ++i) {
            const auto missingSeq = static_cast<uint16_t>(m_lastPacketSn + i);
            m_lostPacketMap[missingSeq] =
                LostPacketEntry{missingSeq, 0, m_lastPacketSn, m_lastArrivalTime, 0, sendTime, false};
        }
        return false;
    }
    if (n < 0) {
        auto it = m_lostPacketMap.find(seq);
        if (it == m_lostPacketMap.end()) {
            return false;
        }
        // The entry holds the send time of the packet that revealed the gap. If that was 5000, a
        // missing packet sent at 4990 is merely late, while one sent at 5060 was sent again.
        LostPacketEntry &entry = it->second;
        const bool retransmission = hasExt ? SystemU32Dif(sendTime, entry.sendTime) > 0
                                           : SystemU32Dif(sendTime, m_lastSendTime) < static_cast<int32_t>(m_netJitter);
        if (retransmission) {
            // The entry stays in the map, because the link did lose the packet: CountLostInWindow
            // still counts it as lost, but not as unrecovered.
            entry.recovered = true;
            VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_id, "NACK packetSN:%u, lastSN:%u, delay time:%d", seq, m_lastPacketSn,
                          SystemU32Dif(m_lastArrivalTime, entry.lostTime));
            return true;
        }
        // A late first transmission: it was not lost after all. A link that
        // reorders this much will do it again: the NACK filter waits as long
        // before asking for a missing packet.
        const int32_t lateness = SystemU32Dif(arrivalMs, entry.lostTime);
        if (lateness > 0) {
            m_reorderHold = std::max(m_reorderHold, std::min(static_cast<uint32_t>(lateness), kNackJitterCap));
            m_lastReorderMs = arrivalMs;
        }
        // Takes the loss back from the running period or, when that has none, from the period
        // closed last. Neither count goes below zero.
        if (m_windowLost > 0) {
            --m_windowLost;
        } else if (m_lostList[0] > 0) {
            --m_lostList[0];
        }
        m_lostPacketMap.erase(it);
    }
    return false;
}

// Adds the packet to the open slot and closes the slot once it is long enough. The relative delay
// is the running sum of arrival gap minus send gap, so it needs no common clock: it tells how much
// later than the first packet, measured against its send time, a packet arrived.
void NetStatistics::UpdateSlots(uint16_t seq, uint32_t arrivalMs, uint32_t sendTime, uint32_t counter, bool recovered)
{
    // Both gaps are signed 32-bit differences of the sender's and our clock:
    // their difference needs 33 bits.
    const int64_t arrivalGap = SystemU32Dif(arrivalMs, m_lastArrivalTime);
    const int64_t sendGap = SystemU32Dif(sendTime, m_lastSendTime);
    // Packets sent 20 ms apart that arrive 35 ms apart give 15: a queue grew by that much. When it
    // drains, negative values bring the sum back down.
    const int64_t d = arrivalGap - sendGap;
    const int32_t clamped = (d >= -kVariationClamp && d <= kVariationClamp) ? static_cast<int32_t>(d) : kVariationClamp;
    const int32_t delay = LimitRelativeDelay(static_cast<int64_t>(m_relativeDelay) + d);
    // Only a packet that is not older than the newest one moves the references; otherwise the next
    // gap would be measured from a reordered packet.
    if (SystemU16Dif(seq, m_lastPacketSn) >= 0) {
        m_lastSendTime = sendTime;
        m_lastArrivalTime = arrivalMs;
        m_lastPacketSn = seq;
        m_relativeDelay = delay;
    }
    NetSlot &slot = m_slots[m_slotIndex];
    // A retransmission took a detour through the request for it, and its delay would look like a
    // queue.
    if (!recovered) {
        ++slot.packets;
        // An older packet adds the same sum although relativeDelay stays.
        slot.delaySum += delay;
        slot.variationSum += clamped;
    }
    // Slots close on an arrival, not on a timer, so a pause makes one long slot. The closing
    // packet's counter and send time become the reference points for the send rate, and a
    // retransmission can close a slot too.
    if (arrivalMs - m_slotStart >= kSlotMinMs) {
        slot.length = arrivalMs - m_slotStart;
        slot.sendCounter = counter;
        slot.sendTime = sendTime;
        m_slotIndex = (m_slotIndex + 1) % kSlotCount;
        m_closedSlots = std::min(m_closedSlots + 1, kSlotCount);
        NetSlot &next = m_slots[m_slotIndex];
        next.packets = 0;
        next.length = 0;
        next.delaySum = 0;
        next.variationSum = 0;
        m_slotStart = arrivalMs;
    }
}

// Follows how far the delay variation spreads. Each packet gives a sample, the difference between
// arrival gap and send gap; the spread of recent samples goes into a ring of ranges, and a high
// but not extreme range drives the peak that becomes m_netJitter.
void NetStatistics::UpdateJitter(uint32_t arrivalMs, uint32_t sendTime)
{
    if (!m_jitterStarted) {
        m_jitterStarted = true;
        m_jitterPrevArrival = arrivalMs;
        m_jitterPrevSend = sendTime;
        m_jitterPeriodStart = arrivalMs;
        return;
    }
    const int32_t a = SystemU32Dif(arrivalMs, m_jitterPrevArrival);
    const int32_t s = SystemU32Dif(sendTime, m_jitterPrevSend);
    const uint32_t sample = static_cast<uint32_t>(std::abs(static_cast<int64_t>(a) - s));
    m_samples[m_sampleIndex] = sample;
    m_sampleIndex = (m_sampleIndex + 1) % kJitterSamples;
    m_sampleCount = std::min(m_sampleCount + 1, kJitterSamples);
    uint32_t *largest = &m_samples[0];
    uint32_t *smallest = &m_samples[0];
    for (uint32_t i = 1; i < m_sampleCount; ++i) {
        if (m_samples[i] > *largest) {
            largest = &m_samples[i];
        }
        if (m_samples[i] < *smallest) {
            smallest = &m_samples[i];
        }
    }
    m_ranges[m_rangeIndex] = *largest - *smallest;
    m_rangeIndex = (m_rangeIndex + 1) % kJitterRanges;
    // One spike widens the range only once.
    *largest = *smallest;
    m_jitterPrevArrival = arrivalMs;
    m_jitterPrevSend = sendTime;

    // nth_element reorders its input, so it works on a copy: m_ranges is a ring whose order
    // decides which entry is replaced next.
    uint32_t sorted[kJitterRanges];
    if (memcpy_s(sorted, sizeof(sorted), m_ranges, sizeof(m_ranges)) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_id, "memcpy is not ok");
        return;
    }
    std::nth_element(sorted, sorted + 4, sorted + kJitterRanges, std::greater<uint32_t>());
    // The fifth largest range: four outliers in the ring leave the jitter untouched.
    const uint32_t r5 = sorted[4];
    m_peak = std::max(m_peak, r5);
    // Ranges reach 2^32 - 1 ms with hostile send times: 64 bits for the sum.
    m_smooth = static_cast<uint32_t>((uint64_t{9} * m_smooth + r5) / 10);
    // The peak rises at once but sinks slowly, by a tenth of its distance to the smoothed value:
    // 100 over 50 becomes 95. This happens after a second, or whenever the ring index reaches a
    // multiple of 50.
    if (arrivalMs - m_jitterPeriodStart > kJitterPeriodMs || m_rangeIndex % 50 == 0) {
        m_jitterPeriodStart = arrivalMs;
        if (m_peak > m_smooth) {
            m_peak -= (m_peak - m_smooth) / 10;
        }
    }
    m_netJitter = std::min(m_peak, kMaxNetJitter);
}

void NetStatistics::ProcessEvent()
{
    (void)ProcessNetState();
}

bool NetStatistics::ProcessNetState()
{
    // The period close reads what the receive thread writes: it runs under
    // the packet lock.
    CriticalSectionScoped hold(m_packetLock);
    if (!IsNeedUpdate()) {
        return false;
    }
    UpdateNetStatistics();
    return true;
}

// Decides whether the period may close and leaves its length in m_windowLength, which
// UpdateNetStatistics then uses. The start of the period moves only on a close, so a refused one
// goes on growing.
bool NetStatistics::IsNeedUpdate()
{
    CriticalSectionScoped hold(m_packetLock);
    if (!m_started) {
        return false;
    }
    const uint32_t now = Now32();
    m_windowLength = now - m_updateWindowTime;
    if (m_windowLength == 0) {
        return false;
    }
    bool close = false;
    // A silent flow closes here too, with no packets, which leads UpdateNetStatistics to the
    // reset.
    if (m_windowLength > kPeriodMaxMs || m_abnormal) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_id, "abnormal %d, time %d, data %d", m_abnormal ? 1 : 0,
                      static_cast<int32_t>(m_windowLength), m_dataSeen ? 1 : 0);
        close = true;
    } else if (m_dataSeen) {
        close = m_windowPackets > 0 && m_windowLength > kPeriodMinMs;
    } else {
        // Waits for more than half the packets of the last period, so that a thin period is not
        // judged early. After a period of 40 packets, 21 let it close past 500 ms, while 20 hold
        // it until it is longer than 1000 ms.
        close = m_windowLength > kPeriodMinMs &&
                static_cast<int64_t>(m_windowPackets) > static_cast<int64_t>(m_receiveList[0]) / 2;
    }
    if (close) {
        m_updateWindowTime = now;
    }
    return close;
}

// All lists move together, so one index means the same period in each of them.
void NetStatistics::MoveListsBack()
{
    ShiftBack(m_jitter);
    ShiftBack(m_aveDelay);
    ShiftBack(m_curdelay);
    ShiftBack(m_receiveList);
    ShiftBack(m_lostList);
    ShiftBack(m_bitsList);
    ShiftBack(m_intervalList);
    ShiftBack(m_lostRate);
    ShiftBack(m_longTermLostRate);
    ShiftBack(m_sendBR);
    ShiftBack(m_recvBR);
    ShiftBack(m_maxRecvBRList);
}

void NetStatistics::MoveNetStatisticsBack()
{
    MoveListsBack();
}

// Spreads the first period over the whole history, so that comparisons with earlier periods do not
// see zeros as a sudden rise. Loss is capped at 20 percent in the copies: a first period with 60
// keeps 60 at index 0 and puts 20 behind it.
void NetStatistics::FillFirstPeriod()
{
    for (uint32_t i = 1; i < kHistory; ++i) {
        m_jitter[i] = m_jitter[0];
        m_aveDelay[i] = m_aveDelay[0];
        m_receiveList[i] = m_receiveList[0];
        m_lostList[i] = m_lostList[0];
        m_bitsList[i] = m_bitsList[0];
        m_intervalList[i] = m_intervalList[0];
        m_lostRate[i] = std::min(m_lostRate[0], 20);
        m_sendBR[i] = m_sendBR[0];
        m_recvBR[i] = m_recvBR[0];
    }
}

// Closes the period: the histories move back first, then index 0 is written from slots and
// counters. An empty or abnormal period is not entered but resets the measurement.
void NetStatistics::UpdateNetStatistics()
{
    CriticalSectionScoped hold(m_packetLock);
    if (m_abnormal || m_windowPackets == 0) {
        UpdateNetSTatistics4Abnormal();
        return;
    }
    MoveNetStatisticsBack();

    // Delay.
    int32_t aveDelay = 0;
    int32_t curDelay = 0;
    if (GetJitterPacketdelay(aveDelay, curDelay) == 0) {
        m_aveDelay[0] = aveDelay;
        m_curdelay[0] = curDelay;
    } else {
        m_aveDelay[0] = m_aveDelay[1];
        m_curdelay[0] = m_curdelay[1];
    }
    // The spread of the six newest averages, this period's included, which is why the delay is
    // written first.
    const auto spread = std::minmax_element(m_aveDelay, m_aveDelay + 6);
    m_jitter[0] = *spread.second - *spread.first;

    // Loss.
    m_lostList[0] = m_windowLost;
    // This call fixes the window length that the loss count after it relies on. With 95 received
    // and 5 lost, the rate is 5 percent.
    const uint32_t received = GetJitterPacketRecvCount();
    const uint32_t lost = GetJitterPacketLostCount();
    if (received > 0 && !m_lossOfOwnStall) {
        m_lostRate[0] = static_cast<int32_t>(static_cast<uint64_t>(lost) * 100 / (received + lost));
    } else {
        m_lostRate[0] = m_lostRate[1];
    }
    // The first period after the receiver's own stall repeats the loss figures from before it; the
    // flag then goes, and the next period measures again.
    if (m_lossOfOwnStall) {
        m_lostList[0] = m_lostList[1];
        m_lossOfOwnStall = false;
    }
    int32_t recent[11];
    std::copy(m_lostRate, m_lostRate + 11, recent);
    std::sort(recent, recent + 11);
    // The mean of the six lowest of eleven periods, rounded up. Five periods of 50 percent among
    // six without loss leave it at 0, so short outbreaks do not pass for a lasting loss.
    m_longTermLostRate[0] = (recent[0] + recent[1] + recent[2] + recent[3] + recent[4] + recent[5] + 5) / 6;

    // Rates.
    m_receiveList[0] = static_cast<int32_t>(m_windowPackets);
    m_bitsList[0] = m_windowBits;
    m_intervalList[0] = static_cast<int32_t>(m_windowLength);
    m_curRecvBr500ms = m_windowLength > 0 ? static_cast<uint32_t>(m_windowBits / m_windowLength) : 0;
    uint32_t bitsSum = 0;
    uint32_t lengthSum = 0;
    // Adds periods from the newest back until they cover more than 2000 ms; with periods of 600 ms
    // that takes four.
    for (uint32_t i = 0; i < kHistory; ++i) {
        bitsSum += static_cast<uint32_t>(m_bitsList[i]);
        lengthSum += static_cast<uint32_t>(m_intervalList[i]);
        if (lengthSum > kRecvRateSpanMs) {
            break;
        }
    }
    m_recvBR[0] = lengthSum > 0 ? static_cast<int32_t>(bitsSum / lengthSum) : 0;
    uint32_t maxRate = static_cast<uint32_t>(m_recvBR[0]);
    for (uint32_t i = 0; i < kBurstCount; ++i) {
        // Burst ends run from newest to oldest, so the first one more than 500 ms before the close
        // ends the search.
        if (m_updateWindowTime - m_burstEnd[i] > kPeriodMinMs) {
            break;
        }
        maxRate = std::max(maxRate, m_burstRate[i]);
    }
    m_maxRecvBR = maxRate;
    m_maxRecvBRList[0] = static_cast<int32_t>(maxRate);

    // The sender's rate.
    if (m_hasBweExt) {
        const uint32_t sendRate = CalculateSendBitRate();
        // Zero means that no span could be measured, and the last rate stands.
        m_sendBR[0] = sendRate != 0 ? static_cast<int32_t>(sendRate) : m_sendBR[1];
    } else {
        // Without the sender's counter its rate is inferred from what arrived: 900 kbit/s at 10
        // percent loss gives 1000. Loss of 100 would make the divisor zero and is therefore
        // lowered first.
        if (m_lostRate[0] >= 100) {
            m_lostRate[0] = 95;
        }
        m_sendBR[0] = m_recvBR[0] * 100 / (100 - m_lostRate[0]);
    }

    // No packets in the period before means a first period or one after a reset. The copy has to
    // come after everything at index 0 is written.
    if (m_receiveList[1] == 0) {
        FillFirstPeriod();
    }
    m_windowPackets = 0;
    m_windowBits = 0;
    m_windowLost = 0;
    m_windowLength = 0;
}

void NetStatistics::ResetWindowStatistics()
{
    CriticalSectionScoped hold(m_packetLock);
    ClearRunningFields();
}

// Starts the measurement over but carries the average delays across. They stand until the next
// period with packets, when FillFirstPeriod overwrites the older entries.
void NetStatistics::UpdateNetSTatistics4Abnormal()
{
    CriticalSectionScoped hold(m_packetLock);
    int32_t keep[kHistory];
    std::copy(m_aveDelay, m_aveDelay + kHistory, keep);
    ClearRunningFields();
    InitNetStatisticsParams();
    std::copy(keep, keep + kHistory, m_aveDelay);
}

// Drops rates and references but keeps the histories of delay, loss and packet counts. As the
// packet counts stay, a non-empty period before the stall also keeps FillFirstPeriod from
// overwriting them.
void NetStatistics::RestartAfterOwnStall()
{
    CriticalSectionScoped hold(m_packetLock);
    ClearRunningFields();
    ClearMeasurement();
    m_lossOfOwnStall = true;
}

void NetStatistics::ClearMeasurement()
{
    m_abnormal = false;
    m_abnormalCount = 0;
    m_lostTotal = 0;
    m_maxLostBurst = 0;
    m_lostSpanOpen = false;
    m_lostSpanStart = 0;
    for (uint32_t i = 0; i < kHistory; ++i) {
        m_jitter[i] = 0;
        m_curdelay[i] = 0;
        m_bitsList[i] = 0;
        m_intervalList[i] = 0;
        m_sendBR[i] = 0;
        m_recvBR[i] = 0;
        m_maxRecvBRList[i] = 0;
    }
    (void)memset_s(m_burstRate, sizeof(m_burstRate), 0, sizeof(m_burstRate));
    (void)memset_s(m_burstEnd, sizeof(m_burstEnd), 0, sizeof(m_burstEnd));
}

void NetStatistics::InitNetStatisticsParams()
{
    ClearMeasurement();
    for (uint32_t i = 0; i < kHistory; ++i) {
        m_aveDelay[i] = 0;
        m_receiveList[i] = 0;
        m_lostList[i] = 0;
        m_lostRate[i] = 0;
        m_longTermLostRate[i] = 0;
    }
}

// The complete reset, including jitter, totals and the lost map, which the smaller restarts leave
// alone.
void NetStatistics::Reinit()
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_id, "enter");
    CriticalSectionScoped hold(m_packetLock);
    ClearSlots();
    ClearJitterState();
    ClearRunningFields();
    m_totalBits = 0;
    m_totalPackets = 0;
    m_hasBweExt = false;
    m_dataSeen = false;
    m_newestSendTime = 0;
    m_newestCounter = 0;
    m_burstStart = 0;
    m_burstLastArrival = 0;
    m_burstBits = 0;
    m_burstPackets = 0;
    m_curRecvBr500ms = 0;
    m_maxRecvBR = 50000;
    InitNetStatisticsParams();
    CriticalSectionScoped holdMap(m_lostLock);
    m_lostPacketMap.clear();
    m_reorderHold = 0;
    m_lastReorderMs = 0;
}

// Averages the slots from the newest closed one backwards until the window is long enough and
// holds enough packets. If the slots run out earlier, the mean covers what there is. On -1,
// curDelay is left untouched.
int32_t NetStatistics::GetJitterPacketdelay(int32_t &aveDelay, int32_t &curDelay)
{
    CriticalSectionScoped hold(m_packetLock);
    uint64_t packets = 0;
    uint64_t length = 0;
    int64_t delaySum = 0;
    int64_t variationSum = 0;
    uint32_t taken = 0;
    // The mean covers at least 30 packets and three times the path's
    // jitter, but no more than kDelayWindowMostMs of arrivals: the jitter of
    // a queue that filled and drained is seconds, and a stream sent at its
    // lowest rate brings a few packets a second, so that a window of
    // seconds kept a drained queue's delay in the figure long after the
    // link had emptied it.
    const uint64_t window = std::min<uint64_t>(3ULL * m_netJitter, kDelayWindowMostMs);
    while (taken < m_closedSlots && taken <= 200 && length <= 10000) {
        const NetSlot &slot = m_slots[(m_slotIndex + kSlotCount - 1 - taken) % kSlotCount];
        ++taken;
        packets += slot.packets;
        length += slot.length;
        delaySum += slot.delaySum;
        variationSum += slot.variationSum;
        if (length >= 500 && (packets >= 30 || length >= kDelayWindowMostMs) && length > window) {
            break;
        }
    }
    // A window of slots that held only recovered packets has no delay to
    // average (it may still be long enough to be met).
    if (packets == 0) {
        aveDelay = 0;
        return -1;
    }
    const auto count = static_cast<int64_t>(packets);
    aveDelay = static_cast<int32_t>(delaySum / count);
    curDelay = static_cast<int32_t>((variationSum + count / 2) / count);
    return 0;
}

// The delay of the newest closed slot alone, which shows a change sooner than the windowed mean.
// False, with delay untouched, when no slot has closed or it held only retransmissions.
bool NetStatistics::NewestSlotDelay(int32_t &delay)
{
    CriticalSectionScoped hold(m_packetLock);
    if (m_closedSlots == 0) {
        return false;
    }
    const NetSlot &slot = m_slots[(m_slotIndex + kSlotCount - 1) % kSlotCount];
    if (slot.packets == 0) {
        return false;
    }
    delay = static_cast<int32_t>(slot.delaySum / static_cast<int64_t>(slot.packets));
    return true;
}

// Skips the newest slots until they span the jitter, because packets from that time may still be
// on their way, and counts the slots behind them. With a jitter of 80 ms and slots of 25 ms, four
// are skipped. Returns 0 and a window of zero length when the history is too short.
uint32_t NetStatistics::GetJitterPacketRecvCount()
{
    CriticalSectionScoped hold(m_packetLock);
    uint32_t i = 0;
    uint64_t recent = 0;
    while (recent < m_netJitter) {
        if (i >= m_closedSlots || i >= kSlotCount - 1) {
            m_jitterWindowLength = 0;
            return 0;
        }
        recent += m_slots[(m_slotIndex + kSlotCount - 1 - i) % kSlotCount].length;
        ++i;
    }
    uint32_t packets = 0;
    uint32_t length = 0;
    uint32_t more = 0;
    // Goes on until the window has 500 ms and 50 packets, bounded by 200 slots and by a length
    // above 5000 ms.
    while (i < m_closedSlots && more < 200 && length <= 5000 && (length < 500 || packets <= 49)) {
        const NetSlot &slot = m_slots[(m_slotIndex + kSlotCount - 1 - i) % kSlotCount];
        packets += slot.packets;
        length += slot.length;
        ++i;
        ++more;
    }
    m_jitterWindowLength = length;
    return packets;
}

// Counts the losses that fall into the window GetJitterPacketRecvCount measured last, so received
// and lost packets cover the same time. The caller holds the packet lock, since slot start, jitter
// and window length are read here. With prune set, entries of age kLostKeepMs or more leave the
// map.
uint32_t NetStatistics::CountLostInWindow(bool prune, uint32_t *notRecovered)
{
    CriticalSectionScoped hold(m_lostLock);
    uint32_t lost = 0;
    uint32_t open = 0;
    for (auto it = m_lostPacketMap.begin(); it != m_lostPacketMap.end();) {
        const LostPacketEntry &entry = it->second;
        if (prune && SystemU32Dif(m_lastArrivalTime, entry.lostTime) >= static_cast<int32_t>(kLostKeepMs)) {
            it = m_lostPacketMap.erase(it);
            continue;
        }
        const int64_t age = SystemU32Dif(m_slotStart, entry.lostTime);
        // With a jitter of 80 and a window of 500 ms, ages from 81 to 579 count; newer gaps may
        // yet be filled by late packets.
        if (age > m_netJitter && age < static_cast<int64_t>(m_netJitter) + m_jitterWindowLength) {
            ++lost;
            if (!entry.recovered) {
                ++open;
            }
        }
        ++it;
    }
    if (notRecovered != nullptr) {
        *notRecovered = open;
    }
    return lost;
}

// The period close comes through here, and its pruning keeps old entries from piling up in the
// map.
uint32_t NetStatistics::GetJitterPacketLostCount()
{
    CriticalSectionScoped hold(m_packetLock);
    return CountLostInWindow(true, nullptr);
}

// Looks back for a slot closed by a packet sent at least a second before the newest one, for at
// most 99 steps, and divides the growth of the sender's byte counter by the time between. A growth
// of 125000 bytes in 1000 ms is 1000 kbit/s. The unsigned difference survives a wrap of the
// counter.
uint32_t NetStatistics::CalculateSendBitRate()
{
    CriticalSectionScoped hold(m_packetLock);
    uint32_t index = (m_slotIndex + kSlotCount - 1) % kSlotCount;
    for (uint32_t step = 0; step < 99; ++step) {
        if (SystemU32Dif(m_newestSendTime, m_slots[index].sendTime) >= 1000) {
            break;
        }
        index = (index + kSlotCount - 1) % kSlotCount;
    }
    const NetSlot &slot = m_slots[index];
    const int32_t span = SystemU32Dif(m_newestSendTime, slot.sendTime);
    if (span <= 0) {
        return 0;
    }
    // The byte counter and send times are the sender's: a rate beyond what
    // the period histories hold (signed 32 bits) stops there.
    const uint64_t rate = static_cast<uint64_t>(m_newestCounter - slot.sendCounter) * 8 / static_cast<uint32_t>(span);
    return static_cast<uint32_t>(std::min<uint64_t>(rate, std::numeric_limits<int32_t>::max()));
}

// Filters the wanted numbers and appends those to be requested now to toRequest, which is not
// cleared. A number without an entry in the map passes at once, as nothing is known that would
// justify waiting.
void NetStatistics::GetNackSeqNum(const std::vector<uint16_t> &wanted, std::vector<uint16_t> &toRequest)
{
    CriticalSectionScoped hold(m_packetLock);
    CriticalSectionScoped holdMap(m_lostLock);
    // The lowered value stays in m_netJitter until UpdateJitter next derives it from the peak.
    if (m_netJitter > kNackJitterCap) {
        m_netJitter = kNackJitterCap;
    }
    const uint32_t now = Now32();
    // Without fresh reordering, the hold shrinks by an eighth, rounded up: 80 becomes 70. The
    // rounding lets it reach zero instead of sticking at a small value.
    if (m_reorderHold > 0 && SystemU32Dif(now, m_lastReorderMs) > static_cast<int32_t>(kReorderDecayMs)) {
        m_reorderHold -= (m_reorderHold + 7) / 8;
        m_lastReorderMs = now;
    }
    const uint32_t holdMs = std::max(m_netJitter, m_reorderHold);
    for (const uint16_t seq : wanted) {
        auto it = m_lostPacketMap.find(seq);
        if (it == m_lostPacketMap.end()) {
            toRequest.push_back(seq);
            continue;
        }
        LostPacketEntry &entry = it->second;
        // Only the first request waits, to give a reordered packet time to arrive. Once a number
        // was requested, this filter no longer delays it.
        if (entry.nackCount == 0 && SystemU32Dif(now, entry.lostTime) <= static_cast<int32_t>(holdMs)) {
            continue;
        }
        ++entry.nackCount;
        entry.lastNackTime = now;
        toRequest.push_back(seq);
    }
}

}  // namespace vrtp
