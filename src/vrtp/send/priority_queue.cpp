/*
 * Paces one priority's packets: PushMedia and PushArq append to two lists, and SendPacketProcess
 * takes packets from them until a check says hold or nothing is queued. Each pass closes the open
 * window if it is old enough, peeks at the head, asks PacingDecide, pops the packet and hands it
 * to the owner. Each list has its own lock and no method here holds both at once. The window,
 * history and rate fields have no lock, so only one thread may run the process step. Rates are in
 * bits per millisecond, so a rate times milliseconds compares directly with bytes times 8.
 */
#include "vrtp/send/priority_queue.h"

#include "vrtp/base/clock.h"
#include "vrtp/send/pacing_sender.h"

namespace vrtp {

namespace {

constexpr int64_t kDecreaseHoldMs = 999;
constexpr int64_t kLongWindowMs = 1000;
constexpr uint32_t kShortCheckMs = 10;
constexpr uint32_t kMidCheckMs = 100;
// PacingCalc looks back over at most this many closed windows and forms at most ten groups, so up
// to nine older groups can lend credit to the newest.
constexpr uint32_t kMaxCalcWindows = 99;
constexpr uint32_t kMaxCalcGroups = 10;

bool IsKeyLayer(const RtpPacket &packet)
{
    return packet.layerId == 2 || packet.layerId == 3;
}

void ReleaseAll(std::deque<PacketWrapper *> &list)
{
    for (PacketWrapper *wrapper : list) {
        wrapper->Release();
    }
    list.clear();
}

}  // namespace

PriorityQueue::PriorityQueue(PacingSender *owner) : m_owner(owner) {}

// The references still held are given back without a call to the owner's ReleaseCached. The inner
// scope drops the first lock before the second is taken.
PriorityQueue::~PriorityQueue()
{
    {
        CriticalSectionScoped hold(m_arqLock);
        ReleaseAll(m_arqList);
    }
    CriticalSectionScoped hold(m_mediaLock);
    ReleaseAll(m_mediaList);
}

void PriorityQueue::SetParams(const VrtpPacingPriorityParams &params)
{
    m_mode = params.mode;
    m_ratio1000 = params.ratio1000;
    m_ratio100 = params.ratio100;
    m_ratio10 = params.ratio10;
    m_idrRatio = params.IDRratio;
}

void PriorityQueue::PushMedia(PacketWrapper *wrapper)
{
    CriticalSectionScoped hold(m_mediaLock);
    m_mediaList.push_back(wrapper);
}

void PriorityQueue::PushArq(PacketWrapper *wrapper)
{
    CriticalSectionScoped hold(m_arqLock);
    m_arqList.push_back(wrapper);
    m_arqCount.store(static_cast<uint32_t>(m_arqList.size()), std::memory_order_relaxed);
}

// With a rate of 2500, a 10 ms window has 25000 bits; 4000 bytes sent are 32000 bits, so 7000 are
// carried and the next window is held once it has sent more than 18000 bits.
void PriorityQueue::UpdateWindowInfo(int64_t nowMs)
{
    if (nowMs - m_windowStartMs < static_cast<int64_t>(kWindowMs)) {
        return;
    }
    // The budget of the window's whole length; a quiet window makes up the
    // debt but earns no credit beyond it.
    const float over = m_carryBits + static_cast<float>(m_windowBytes) * 8.0F -
                       m_shortRate * static_cast<float>(nowMs - m_windowStartMs);
    // A zero short rate means the 10 ms check is off, and the debt is then dropped rather than
    // kept for when it is turned on again.
    m_carryBits = m_shortRate > 0.0F && over > 0.0F ? over : 0.0F;
    m_history.push_front({m_windowStartMs, nowMs, m_windowBytes});
    ++m_secondCount;
    m_secondBytes += m_windowBytes;
    m_windowStartMs = nowMs;
    m_windowBytes = 0;
    if (m_history.size() > kMaxHistory) {
        // Windows age out of the one-second sum only in PacingDecide, and only while the 1000 ms
        // check is on. Otherwise the count grows with the history, so the window about to be
        // popped must leave the sum here, or the count would index past the end.
        if (m_secondCount > kMaxHistory) {
            m_secondCount = kMaxHistory;
            m_secondBytes -= m_history.back().bytes;
        }
        m_history.pop_back();
    }
}

// This runs on every decision, so a decrease inside the hold time closes half of the remaining gap
// each time: from 2000 to 1000 it gives 1500, then 1250, then 1125. Increases apply at once, and
// so does the first value, because the last bandwidth starts at 0.
void PriorityQueue::UpdateBandWidth(int64_t nowMs, uint32_t bandwidth, bool isKeyLayer)
{
    if (m_lastDecreaseMs == 0) {
        m_lastDecreaseMs = nowMs;
    }
    uint32_t value = bandwidth;
    if (value < m_lastBandwidth) {
        if (nowMs - m_lastDecreaseMs > kDecreaseHoldMs) {
            m_lastDecreaseMs = nowMs;
        } else {
            value = static_cast<uint32_t>((static_cast<uint64_t>(m_lastBandwidth) + value) / 2);
        }
    }
    m_lastBandwidth = value;
    m_rate = static_cast<float>(value);
    // The ratio scales only the rate in use. The last bandwidth is stored before it, so
    // alternating key and other layers does not look like a bandwidth decrease.
    if (isKeyLayer && !m_isMain && m_aboveThreshold) {
        m_rate *= m_idrRatio.load();
    }
}

// Example at rate 2500 and ratio 1: an older 100 ms group that sent 25000 bytes used 200000 of
// 250000 bits and lends 50000. The newest group may then reach 300000 bits per 100 ms, so over
// exactly 100 ms the hold starts above 37500 bytes.
bool PriorityQueue::PacingCalc(uint32_t window, float rate)
{
    if (window != kMidCheckMs || m_history.empty() || m_history.front().end == m_history.front().start) {
        return false;
    }
    // Consecutive stretches of at least 100 ms, newest first. The newest one
    // starts with the open window, so that what is sent in it counts at
    // once (closed windows alone would let a whole backlog go in one step
    // after a quiet stretch); it is used even when the history is shorter.
    struct Group {
        int64_t start;
        int64_t end;
        uint64_t bytes;
    };
    Group groups[kMaxCalcGroups] = {};
    groups[0] = {m_windowStartMs, m_decideMs > m_windowStartMs ? m_decideMs : m_windowStartMs, m_windowBytes};
    uint32_t complete = 0;
    bool open = true;
    uint32_t used = 0;
    for (const WindowRecord &record : m_history) {
        if (used == kMaxCalcWindows || complete == kMaxCalcGroups) {
            break;
        }
        ++used;
        Group &group = groups[complete];
        if (!open) {
            group = {record.start, record.end, 0};
            open = true;
        }
        // The history runs newest first and windows adjoin, so moving the start back extends the
        // group without a gap.
        group.start = record.start;
        group.bytes += record.bytes;
        if (group.end - group.start >= static_cast<int64_t>(kMidCheckMs)) {
            ++complete;
            open = false;
        }
    }
    const Group &newest = groups[0];
    const int64_t duration0 = newest.end - newest.start;
    if (duration0 <= 0) {
        return false;
    }
    float credit = 0.0F;
    // Only complete older groups lend credit, and the first one that went over the rate ends the
    // search, so unused budget from before a burst is not counted.
    for (uint32_t i = 1; i < complete; ++i) {
        const auto duration = static_cast<float>(groups[i].end - groups[i].start);
        const float groupRate = static_cast<float>(groups[i].bytes) * 8.0F / duration;
        if (groupRate > rate) {
            break;
        }
        credit += rate * static_cast<float>(kMidCheckMs) - static_cast<float>(groups[i].bytes) * 800.0F / duration;
    }
    // Both sides are multiplied by the newest group's duration instead of dividing by it; the
    // factor 800 is 8 bits times 100 ms.
    const float budget = (rate * static_cast<float>(kMidCheckMs) * m_ratio100.load() + credit) *
                         static_cast<float>(duration0);
    return budget < static_cast<float>(newest.bytes) * 800.0F;
}

// The checks look at bytes already sent, not at the size of the waiting packet, and one failing
// check is enough to hold.
bool PriorityQueue::PacingDecide(int64_t nowMs, bool isKeyLayer)
{
    // A queue that is not enabled sends without pacing, though its bytes still count in the
    // window.
    if (!m_enabled) {
        return false;
    }
    UpdateBandWidth(nowMs, m_bandwidth, isKeyLayer);
    m_decideMs = nowMs;
    // A key layer's 10 ms budget is doubled on a queue that is not the main
    // video's: the main video's key frame leaves at the rate of its other
    // frames, so that it waits here rather than in the link's queue in
    // front of what is sent beside the pacer (the audio).
    m_shortRate = (m_mode & kModeCheck10) != 0
                      ? m_rate * m_ratio10.load() * (isKeyLayer && !m_isMain ? 2.0F : 1.0F)
                      : 0.0F;
    const float windowBits = static_cast<float>(m_windowBytes) * 8.0F;
    if (m_history.empty()) {
        // Before any window has closed, the open one is paced by elapsed time. At rate 2500, a
        // 1200-byte packet is 9600 bits, so the next waits until 4 ms have passed. The equality
        // holds even the first packet until the clock has moved.
        return m_rate * static_cast<float>(nowMs - m_windowStartMs) <= windowBits;
    }
    const uint32_t mode = m_mode;
    if ((mode & kModeCheck10) != 0 &&
        m_shortRate * static_cast<float>(kShortCheckMs) < windowBits + m_carryBits) {
        return true;
    }
    if ((mode & kModeCheck100) != 0 && PacingCalc(kMidCheckMs, m_rate)) {
        return true;
    }
    if ((mode & kModeCheck1000) != 0) {
        // The closed windows that started less than 1000 ms ago (the clock
        // only moves on, so a window that aged out stays out) and the open
        // one; start is that of the oldest taken.
        while (m_secondCount > 0 && nowMs - m_history[m_secondCount - 1].start >= kLongWindowMs) {
            m_secondBytes -= m_history[m_secondCount - 1].bytes;
            --m_secondCount;
        }
        const uint64_t bytes = m_secondBytes + m_windowBytes;
        const int64_t start = m_secondCount > 0 ? m_history[m_secondCount - 1].start : m_windowStartMs;
        if (m_rate * m_ratio1000.load() * static_cast<float>(nowMs - start) < static_cast<float>(bytes) * 8.0F) {
            return true;
        }
    }
    return false;
}

bool PriorityQueue::PeekHead(Head &head)
{
    auto copy = [&head](std::deque<PacketWrapper *> &list, bool fromArq) {
        const RtpPacket &packet = *list.front()->m_buffer;
        head = {list.front(), fromArq, packet.streamIndex, packet.timestamp, IsKeyLayer(packet)};
    };
    // The count is only a hint, so the list is checked again under its lock. A stale zero merely
    // leaves the retransmission for a later look.
    if (m_arqCount.load(std::memory_order_relaxed) != 0) {
        CriticalSectionScoped hold(m_arqLock);
        if (!m_arqList.empty()) {
            copy(m_arqList, true);
            return true;
        }
    }
    CriticalSectionScoped hold(m_mediaLock);
    if (m_mediaList.empty()) {
        return false;
    }
    copy(m_mediaList, false);
    return true;
}

bool PriorityQueue::PopHead(PacketWrapper *wrapper, bool fromArq)
{
    CriticalSection &lock = fromArq ? m_arqLock : m_mediaLock;
    std::deque<PacketWrapper *> &list = fromArq ? m_arqList : m_mediaList;
    CriticalSectionScoped hold(lock);
    // The pointer is compared but not followed, because a packet cleared since PeekHead may
    // already have been released.
    if (list.empty() || list.front() != wrapper) {
        return false;
    }
    list.pop_front();
    if (fromArq) {
        m_arqCount.store(static_cast<uint32_t>(m_arqList.size()), std::memory_order_relaxed);
    }
    return true;
}

void PriorityQueue::SendPacketProcess()
{
    for (;;) {
        const int64_t now = NowMs();
        // Zero marks a window not yet opened; without this the first update would close one
        // reaching back to time 0.
        if (m_windowStartMs == 0) {
            m_windowStartMs = now;
        }
        // Windows are closed before the queue is checked for packets, so quiet time also enters
        // the history.
        UpdateWindowInfo(now);
        Head head{};
        if (!PeekHead(head)) {
            return;
        }
        // Noted even when the packet is then held.
        m_owner->NoteSendingTimestamp(head.streamIndex, head.timestamp);
        // A bandwidth of 0 stops the queue even when pacing is not enabled.
        if (m_bandwidth == 0 || PacingDecide(now, head.keyLayer)) {
            return;
        }
        if (!PopHead(head.wrapper, head.fromArq)) {
            continue;  // cleared meanwhile: look at the new head
        }
        // The length is read while the queue's reference is still held, and counting it here lets
        // the next pass of the loop see it.
        m_windowBytes += head.wrapper->m_buffer->length;
        m_owner->SendRtpPacket(head.wrapper, head.fromArq);
        head.wrapper->Release();  // the queue's reference
    }
}

void PriorityQueue::RemoveStreamPackets(uint32_t streamIndex, uint32_t keepTimestamp)
{
    auto sweep = [&](CriticalSection &lock, std::deque<PacketWrapper *> &list) {
        CriticalSectionScoped hold(lock);
        for (auto it = list.begin(); it != list.end();) {
            const RtpPacket &packet = *(*it)->m_buffer;
            if (packet.streamIndex == streamIndex && packet.timestamp != keepTimestamp) {
                // The owner reads the packet before its reference is given back. This call runs
                // under the list's lock, so any lock the owner takes comes after it.
                m_owner->ReleaseCached(packet);
                (*it)->Release();
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(m_arqLock, m_arqList);
    {
        // Until this store the count can only be too high, which costs PeekHead a needless lock
        // but hides no packet.
        CriticalSectionScoped hold(m_arqLock);
        m_arqCount.store(static_cast<uint32_t>(m_arqList.size()), std::memory_order_relaxed);
    }
    sweep(m_mediaLock, m_mediaList);
}

uint32_t PriorityQueue::QueuedCount()
{
    // The lists are counted one after the other, so the sum is not a single snapshot while other
    // threads push or remove.
    uint32_t count = 0;
    {
        CriticalSectionScoped hold(m_arqLock);
        count += static_cast<uint32_t>(m_arqList.size());
    }
    CriticalSectionScoped hold(m_mediaLock);
    return count + static_cast<uint32_t>(m_mediaList.size());
}

}  // namespace vrtp
