/*
 * Queues outgoing RTP packets by priority and hands them to the output callback, keeping byte,
 * rate and frame figures on the way. InputPacket and InputArqPacket pass through AcceptPacket,
 * which counts the packet and picks the queue of its stream's priority; SendPacketProcess runs the
 * queues, and SendRtpPacket stamps, stores, accounts and outputs one packet. RTCP bypasses the
 * queues. The lock guards settings and counters, while output and event callbacks are copied under
 * it and called after it is released. Changes to a stream's bandwidth, priority or enabled state
 * go through CalcBandwidth to the queues.
 */
#include "vrtp/send/pacing_sender.h"

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/packet/rtp_header.h"

namespace vrtp {

namespace {

constexpr int64_t kSecondMs = 1000;
// The send-time fields follow the element's id/length byte and its
// type/flags byte: sequence number (2), send time (4), byte counter (4).
constexpr uint32_t kBweFieldsOffset = 2;
constexpr uint32_t kBweFieldsSize = 10;

}  // namespace

// The data pointer is shared, not copied, so the filled info is valid only as long as the packet's
// buffer is. Length and size both get the packet's length.
void ConvertRtpPacket2VrtpPacket(RtpPacket &packet, bool isRtcp, bool isRetrans, VrtpPacketInfo &info,
                                 VrtpPacketId &id)
{
    info.data = packet.data;
    info.length = packet.length;
    info.size = packet.length;
    info.isRtcp = isRtcp ? 1 : 0;
    info.isRetrans = isRetrans ? 1 : 0;
    info.isKeyFrame = packet.isKeyFrame;
    id = packet.packetId;
}

PacingSender::PacingSender(uint32_t connectionId, NackPacketEnqueueCallback *nackCallback)
    : m_connectionId(connectionId), m_nackCallback(nackCallback)
{
    for (auto &queue : m_queues) {
        queue = std::make_unique<PriorityQueue>(this);
    }
}

PacingSender::~PacingSender()
{
    // The queues were given a pointer to this sender, so they are destroyed here, while its other
    // members still exist.
    for (auto &queue : m_queues) {
        queue.reset();
    }
}

// Valid indexes run from 0 to VRTP_MAX_STREAMS - 1. It touches no guarded state, so it can be
// called with or without the lock; the operation name only labels the log line.
bool PacingSender::CheckStreamIndex(uint32_t streamIndex, const char *operation)
{
    if (streamIndex < VRTP_MAX_STREAMS) {
        return true;
    }
    VRTP_TRACE(VRTP_LOG_ERROR, "%s: stream index %u out of range, connection %u", operation, streamIndex,
               m_connectionId);
    return false;
}

void PacingSender::SetInitParam(const VrtpPacingParams &params)
{
    VRTP_TRACE(VRTP_LOG_INFO, "pacing %d, bw %u, interval %u", static_cast<int>(params.pacing), params.bw,
               params.interval);
    CriticalSectionScoped hold(m_lock);
    m_pacing = params.pacing != 0;
    for (auto &queue : m_queues) {
        queue->SetEnabled(m_pacing);
    }
    m_intervalMs = params.interval;
    // The queues learn of a new threshold at the next CalcBandwidth, for example through
    // SetStreamBandwidth, not from this call.
    m_bwThreshold = params.bw;
}

int32_t PacingSender::SetPacingPriorityParams(VrtpPacingPriority priority, const VrtpPacingPriorityParams &params)
{
    // The priority indexes m_queues directly, so a value out of range has to be refused before
    // anything uses it.
    if (priority >= kPriorityCount) {
        VRTP_TRACE(VRTP_LOG_ERROR, "priority %u out of range, connection %u", priority, m_connectionId);
        return -1;
    }
    VRTP_TRACE(VRTP_LOG_INFO, "priority %d, mode %d, ratio1000 %f, ratio100 %f, ratio10 %f IDRratio %f",
               static_cast<int>(priority), static_cast<int>(params.mode), static_cast<double>(params.ratio1000),
               static_cast<double>(params.ratio100), static_cast<double>(params.ratio10),
               static_cast<double>(params.IDRratio));
    m_queues[priority]->SetParams(params);
    return 0;
}

// While the flag is set AcceptPacket refuses media and retransmissions, so their input methods
// return -1. RTCP does not look at it.
void PacingSender::SetDirectSendFlag(bool directSend)
{
    CriticalSectionScoped hold(m_lock);
    m_directSend = directSend;
}

int32_t PacingSender::SetStreamEnabled(uint32_t streamIndex, const VrtpPacketId &id, bool enabled)
{
    if (!CheckStreamIndex(streamIndex, "SetStreamEnabled")) {
        return -1;
    }
    VRTP_TRACE(VRTP_LOG_INFO, "enabled %d, stream %u, connection %u", enabled ? 1 : 0, id.streamId,
               id.connectionId);
    CriticalSectionScoped hold(m_lock);
    StreamEntry &entry = m_entries[streamIndex];
    // Enabling and disabling both reset the entry, including bandwidth, priority and frame
    // figures, so those settings have to be made after this call. The cumulative packet counters
    // live in m_counters and carry on.
    entry = StreamEntry{};
    m_sendingTimestamps[streamIndex].store(0, std::memory_order_relaxed);
    entry.enabled = enabled;
    entry.id = id;
    CalcBandwidth();
    return 0;
}

int32_t PacingSender::SetStreamBandwidth(uint32_t streamIndex, uint32_t bandwidth)
{
    if (!CheckStreamIndex(streamIndex, "SetStreamBandwidth")) {
        return -1;
    }
    CriticalSectionScoped hold(m_lock);
    StreamEntry &entry = m_entries[streamIndex];
    VRTP_TRACE(VRTP_LOG_INFO, "bandwidth %u, stream %u, connection %u", bandwidth, entry.id.streamId, m_connectionId);
    // The value is stored for a disabled stream too, but CalcBandwidth leaves it out of the sums.
    entry.bandwidth = bandwidth;
    CalcBandwidth();
    return 0;
}

int32_t PacingSender::SetStreamPriority(uint32_t streamIndex, VrtpPacingPriority priority, bool isMain)
{
    if (!CheckStreamIndex(streamIndex, "SetStreamPriority")) {
        return -1;
    }
    if (priority >= kPriorityCount) {
        VRTP_TRACE(VRTP_LOG_ERROR, "priority %u out of range, stream index %u, connection %u", priority, streamIndex,
                   m_connectionId);
        return -1;
    }
    CriticalSectionScoped hold(m_lock);
    StreamEntry &entry = m_entries[streamIndex];
    VRTP_TRACE(VRTP_LOG_INFO, "priority %d, isMain %d, stream %u, connection %u", static_cast<int>(priority),
               isMain ? 1 : 0, entry.id.streamId, m_connectionId);
    // Takes effect for packets accepted from now on; no queued packet is moved. The main flag goes
    // to the queue, which is shared by the streams of the same priority.
    entry.priority = priority;
    m_queues[priority]->SetIsMain(isMain);
    CalcBandwidth();
    return 0;
}

// Without clearStream this only records the two flags and returns 0, with no notification. With
// it, the stream's packets are removed from the queue of its current priority and the event
// callback is told.
int32_t PacingSender::ClearStreamCache(uint32_t streamIndex, bool clearCache, bool clearStream)
{
    if (!CheckStreamIndex(streamIndex, "ClearStreamCache")) {
        return -1;
    }
    VrtpStreamCacheCleared cleared{};
    ConnectionNotifyCallback *events = nullptr;
    {
        CriticalSectionScoped hold(m_lock);
        StreamEntry &entry = m_entries[streamIndex];
        entry.clearCache = clearCache;
        entry.clearStream = clearStream;
        VRTP_TRACE(VRTP_LOG_INFO, " connectionId %d streamid %d cleareCache %u, clearStream %u",
                   static_cast<int>(m_connectionId), static_cast<int>(entry.id.streamId), clearCache ? 1U : 0U,
                   clearStream ? 1U : 0U);
        if (!clearStream) {
            return 0;
        }
        // The queue also gets the timestamp last reported through NoteSendingTimestamp, or 0 if
        // none was reported since the stream was last enabled or disabled.
        m_queues[entry.priority]->RemoveStreamPackets(
            streamIndex, m_sendingTimestamps[streamIndex].load(std::memory_order_relaxed));
        entry.clearStream = false;
        cleared = {m_connectionId, entry.id.streamId, 1};
        events = m_events;
    }
    // Called without the lock, so the callback can call back into this sender and does not hold up
    // other threads.
    if (events != nullptr) {
        events->NotifyStreamCacheCleared(m_connectionId, &cleared);
    }
    return 0;
}

// Returns the queue for the packet, or nullptr when it is refused. Only a stream index out of
// range counts as a dropped packet; a null packet, a missing output and direct sending do not.
PriorityQueue *PacingSender::AcceptPacket(PacketWrapper *wrapper, bool isArq)
{
    CriticalSectionScoped hold(m_lock);
    if (wrapper == nullptr || wrapper->m_buffer == nullptr || m_output == nullptr || m_directSend) {
        return nullptr;
    }
    RtpPacket &packet = *wrapper->m_buffer;
    if (!CheckStreamIndex(packet.streamIndex, "InputPacket")) {
        ++m_droppedPackets;
        return nullptr;
    }
    StreamCounters &counters = m_counters[packet.streamIndex];
    // Retransmission is tested before FEC, as in UpdateSendStatistics, so a packet lands in the
    // same class going in and coming out. Retransmissions stay out of the per-second counts, which
    // serve the FEC ratio.
    if (isArq) {
        ++counters.inArq;
    } else if (packet.isFec != 0) {
        ++counters.inFec;
        ++counters.secondInFec;
    } else {
        ++counters.inMedia;
        ++counters.secondInMedia;
    }
    StreamEntry &entry = m_entries[packet.streamIndex];
    // Added before the caller pushes the packet; otherwise a sending thread could subtract the
    // bytes in ReleaseCached before they were counted.
    entry.cachedBytes += static_cast<int32_t>(packet.length);
    m_cachedDataByte += static_cast<int32_t>(packet.length);
    return m_queues[entry.priority].get();
}

int32_t PacingSender::InputPacket(PacketWrapper *wrapper)
{
    PriorityQueue *queue = AcceptPacket(wrapper, false);
    if (queue == nullptr) {
        return -1;
    }
    RtpPacket &packet = *wrapper->m_buffer;
    // Only the packet with the marker is stamped, because the pacing delay of a frame is taken
    // when that packet leaves. The stamp has to be set before the push, after which the packet may
    // be sent at any moment.
    if (packet.marker != 0) {
        packet.pacingInputMs = NowMs();
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "rtp id %u sn %u ts %u", packet.packetId.streamId, packet.sequenceNumber,
               packet.timestamp);
    // The reference for the queue is taken before the push, so the packet cannot vanish between
    // the two steps if the caller's reference goes away.
    wrapper->AddRef();
    queue->PushMedia(wrapper);
    return 0;
}

int32_t PacingSender::InputArqPacket(PacketWrapper *wrapper)
{
    PriorityQueue *queue = AcceptPacket(wrapper, true);
    if (queue == nullptr) {
        return -1;
    }
    wrapper->AddRef();
    queue->PushArq(wrapper);
    return 0;
}

// Goes straight to the output in the caller's thread, without pacing and without touching the
// counters.
int32_t PacingSender::InputRtcpPacket(PacketWrapper *wrapper)
{
    if (wrapper == nullptr || wrapper->m_buffer == nullptr) {
        return -1;
    }
    RtpPacket &packet = *wrapper->m_buffer;
    return OutputRtcp(packet.packetId, packet.data, packet.length);
}

// Returns -1 only when no output is registered. The result of the send itself is ignored, so 0
// means handed over, not delivered.
int32_t PacingSender::OutputRtcp(const VrtpPacketId &id, uint8_t *data, uint32_t length)
{
    ConnectionOutputCallback *output = nullptr;
    {
        CriticalSectionScoped hold(m_lock);
        output = m_output;
    }
    if (output == nullptr) {
        return -1;
    }
    VrtpPacketId packetId = id;
    VrtpPacketInfo info{data, length, length, 1, 0, 0};
    (void)output->SendPacket(packetId, info);
    return 0;
}

int32_t PacingSender::DirectSendPacket(PacketWrapper *wrapper, bool isRetrans)
{
    (void)wrapper;
    (void)isRetrans;
    return 0;
}

void PacingSender::SendPacketProcess()
{
    {
        // The lock covers only the flag; the queues run without it. With pacing off the method
        // ends here, so no status notification is sent either.
        CriticalSectionScoped hold(m_lock);
        if (!m_pacing) {
            return;
        }
    }
    // Queues are served in index order, the lowest first, on every pass.
    for (auto &queue : m_queues) {
        queue->SendPacketProcess();
    }
    NotifyProcess();
}

void PacingSender::NoteSendingTimestamp(uint32_t streamIndex, uint32_t timestamp)
{
    if (streamIndex >= VRTP_MAX_STREAMS) {
        return;
    }
    // An atomic takes the place of the lock here. Relaxed order is enough because the timestamp
    // stands alone and no other data is published through it.
    m_sendingTimestamps[streamIndex].store(timestamp, std::memory_order_relaxed);
}

// Takes back what AcceptPacket added, for the stream and for the connection. SendRtpPacket calls
// it with the lock already held, so the lock has to be re-entrant.
void PacingSender::ReleaseCached(const RtpPacket &packet)
{
    if (packet.streamIndex >= VRTP_MAX_STREAMS) {
        return;
    }
    CriticalSectionScoped hold(m_lock);
    m_entries[packet.streamIndex].cachedBytes -= static_cast<int32_t>(packet.length);
    m_cachedDataByte -= static_cast<int32_t>(packet.length);
}

// Runs for first sends and retransmissions alike and writes into the packet itself, so a resend
// carries new values in place of the old ones. The two running counters have no lock, so calls
// must not overlap.
void PacingSender::StampBwe(RtpPacket &packet, int64_t nowMs)
{
    // The element is found by its id, so the fields land in it whatever
    // element comes before it (the orientation element does on key frames).
    const uint32_t element = FindExtElement(packet, packet.bweExtId);
    if (element == 0 || element + kBweElementSize > packet.length) {
        VRTP_TRACE(VRTP_LOG_WARNING, "no bandwidth-estimation element, sn %u", packet.sequenceNumber);
        return;
    }
    // Counted only once the element is found, so packets without one leave no gap in the numbers.
    // The byte counter includes the current packet: from zero, packets of 1200 and 1000 bytes
    // carry 1 and 1200, then 2 and 2200. The number wraps at 65536, the byte counter at 32 bits.
    m_bweBytes += packet.length;
    ++m_bweCount;
    uint8_t fields[kBweFieldsSize];
    AssignUWord16ToBuffer(fields, static_cast<uint16_t>(m_bweCount));
    AssignUWord32ToBuffer(fields + 2, static_cast<uint32_t>(nowMs));
    AssignUWord32ToBuffer(fields + 6, static_cast<uint32_t>(m_bweBytes));
    (void)memcpy_s(packet.data + element + kBweFieldsOffset, kBweFieldsSize, fields, kBweFieldsSize);
}

// Needs a wrapper with a buffer and a stream index in range, which AcceptPacket has checked for
// queued packets; the statistics index their arrays without testing again.
void PacingSender::SendRtpPacket(PacketWrapper *wrapper, bool isRetrans)
{
    RtpPacket &packet = *wrapper->m_buffer;
    const int64_t now = NowMs();
    if (packet.hasBweExt != 0) {
        StampBwe(packet, now);
    }
    // Comes before the output, so the packet is already stored when the peer's first request for
    // it can arrive. Retransmissions are left out, as they came from the store.
    if (!isRetrans && m_nackCallback != nullptr) {
        (void)m_nackCallback->EnqueueNackPacket(wrapper);
    }
    ConnectionOutputCallback *output = nullptr;
    {
        CriticalSectionScoped hold(m_lock);
        // Bytes are released and the packet is counted even when no output is registered, so the
        // cached totals follow the queues and not the result of the send.
        ReleaseCached(packet);
        UpdateSendStatistics(packet, isRetrans, now);
        output = m_output;
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "rtp id %u ssrc %u changesn %u to %u ts %u retran %u", packet.packetId.streamId,
               packet.ssrc, packet.sequenceNumber, packet.sequenceNumber, packet.timestamp, isRetrans ? 1U : 0U);
    if (output != nullptr) {
        VrtpPacketId id{};
        VrtpPacketInfo info{};
        ConvertRtpPacket2VrtpPacket(packet, false, isRetrans, info, id);
        (void)output->SendPacket(id, info);
    }
}

void PacingSender::UpdateFrameStatistics(StreamEntry &entry, uint8_t layerId, uint64_t delay, int64_t nowMs)
{
    StreamSendFrameStatistic &frames = entry.frames;
    ++frames.framesSent;
    if (layerId >= 2) {
        ++frames.framesLayer23;
    } else if (layerId == 1) {
        ++frames.framesLayer1;
    } else {
        ++frames.framesLayer0;
    }
    // The first frame opens the window. Only a later frame can close it, so during a pause the
    // last figures stay as they are.
    if (entry.secondStartMs == 0) {
        entry.secondStartMs = nowMs;
    }
    ++entry.framesInSecond;
    entry.delaySum += delay;
    if (delay > frames.maxDelay) {
        frames.maxDelay = delay;
    }
    const int64_t elapsed = nowMs - entry.secondStartMs;
    // At least one frame has been counted by now, so the division is defined. For example, 31
    // frames in 1033 ms give 31000 / 1033 = 30 frames per second.
    if (elapsed > kSecondMs) {
        frames.frameRate = static_cast<uint32_t>(entry.framesInSecond * 1000ULL / static_cast<uint64_t>(elapsed));
        frames.aveDelay = entry.delaySum / entry.framesInSecond;
        entry.framesInSecond = 0;
        entry.delaySum = 0;
        frames.maxDelay = 0;
        entry.secondStartMs = nowMs;
    }
}

// The caller holds the lock. The packet is added before the window is tested, so the one that
// closes a window is part of its rate.
void PacingSender::UpdateSendStatistics(const RtpPacket &packet, bool isRetrans, int64_t nowMs)
{
    ++m_totalPacketNum;
    m_totalBytes += packet.length;
    if (m_rateWindowStartMs == 0) {
        m_rateWindowStartMs = nowMs;
    }
    m_rateWindowBytes += packet.length;
    const uint32_t index = packet.streamIndex;
    StreamCounters &counters = m_counters[index];
    counters.secondBytes += packet.length;
    const int64_t windowMs = nowMs - m_rateWindowStartMs;
    if (windowMs > kSecondMs) {
        // Bytes times 8 over milliseconds is kbit/s: 250000 bytes in 1001 ms give 1998.
        m_sendBitrate = static_cast<uint32_t>(m_rateWindowBytes * 8 / static_cast<uint64_t>(windowMs));
        VRTP_TRACE(VRTP_LOG_DEBUG, "connectionid %u sendbitrate %u", m_connectionId, m_sendBitrate);
        m_rateWindowStartMs = nowMs;
        m_rateWindowBytes = 0;
    }
    if (isRetrans) {
        ++counters.outArq;
    } else if (packet.isFec != 0) {
        ++counters.outFec;
    } else {
        ++counters.outMedia;
        // A frame is counted once, when its marker packet leaves. A packet without an input stamp
        // counts with a delay of 0.
        if (packet.marker != 0) {
            const uint64_t delay =
                packet.pacingInputMs != 0 ? static_cast<uint64_t>(nowMs - packet.pacingInputMs) : 0;
            UpdateFrameStatistics(m_entries[index], packet.layerId, delay, nowMs);
        }
    }
    RecordStatistics(nowMs);
}

void PacingSender::RecordStatistics(int64_t nowMs)
{
    // The first call only starts the interval, as there is no earlier time to divide by.
    if (m_lastStatisticsMs == 0) {
        m_lastStatisticsMs = nowMs;
        return;
    }
    const int64_t elapsed = nowMs - m_lastStatisticsMs;
    if (elapsed < kSecondMs) {
        return;
    }
    for (uint32_t i = 0; i < VRTP_MAX_STREAMS; ++i) {
        StreamCounters &c = m_counters[i];
        StreamEntry &entry = m_entries[i];
        // Skips streams that never carried a packet. The counts are cumulative, so a stream that
        // has gone quiet is still visited and its rate drops to 0.
        if (c.inMedia + c.inFec + c.inArq + c.outMedia + c.outFec + c.outArq == 0) {
            continue;
        }
        entry.sendBitrate = static_cast<uint32_t>(c.secondBytes * 8 / static_cast<uint64_t>(elapsed));
        const uint32_t fecPercent = c.secondInMedia != 0 ? c.secondInFec * 100 / c.secondInMedia : 0;
        VRTP_TRACE(VRTP_LOG_INFO,
                   "input: %u|%u|%u, output: %u|%u|%u, fec: %u, cached: %d, sendBr: %u, targetBr: %u, stream %u, "
                   "connection %u",
                   c.inMedia, c.inFec, c.inArq, c.outMedia, c.outFec, c.outArq, fecPercent, entry.cachedBytes,
                   entry.sendBitrate, entry.bandwidth, entry.id.streamId, m_connectionId);
        c.secondInMedia = 0;
        c.secondInFec = 0;
        c.secondBytes = 0;
    }
    m_lastStatisticsMs = nowMs;
}

// Needs the lock held. It sums from scratch, so there is no running total to correct when a stream
// changes. Enabled streams of 3000 and 1000 in one priority and 500 in another give their queues
// 4000 and 500, with a target of 4500.
void PacingSender::CalcBandwidth()
{
    uint32_t total = 0;
    uint32_t perPriority[kPriorityCount] = {};
    for (const StreamEntry &entry : m_entries) {
        if (!entry.enabled) {
            continue;
        }
        total += entry.bandwidth;
        perPriority[entry.priority] += entry.bandwidth;
    }
    m_targetBandwidth = total;
    for (uint32_t i = 0; i < kPriorityCount; ++i) {
        m_queues[i]->SetBandwidth(perPriority[i]);
        // Every queue is compared by the connection's total, not by its own share, so all of them
        // switch together. A threshold of 0 is always reached.
        m_queues[i]->SetAboveThreshold(total >= m_bwThreshold);
    }
}

void PacingSender::NotifyProcess()
{
    const int64_t now = NowMs();
    {
        CriticalSectionScoped hold(m_lock);
        if (now - m_lastNotifyMs <= static_cast<int64_t>(m_intervalMs)) {
            return;
        }
    }
    VrtpPacingStatus status{};
    ConnectionNotifyCallback *events = nullptr;
    {
        CriticalSectionScoped hold(m_lock);
        // Set before the callback is looked at, so the interval also runs while nobody is
        // registered.
        m_lastNotifyMs = now;
        if (m_events == nullptr) {
            return;
        }
        events = m_events;
        status.connectionId = m_connectionId;
        status.targetBandwidth = m_targetBandwidth;
        status.cachedDataByte = static_cast<uint32_t>(m_cachedDataByte);
        // Filled under one hold of the lock, so the stream figures and the totals above belong to
        // the same moment.
        for (const StreamEntry &entry : m_entries) {
            if (!entry.enabled) {
                continue;
            }
            status.streams[status.streamCount++] = {entry.id.streamId, entry.bandwidth,
                                                    static_cast<uint32_t>(entry.cachedBytes)};
        }
        // A backlog follows a cut of the target (loss or delay on the
        // link) until the encoder's rate has followed it: a warning, the
        // first and then each 50th.
        if (static_cast<uint64_t>(m_targetBandwidth) * 100 < static_cast<uint64_t>(m_cachedDataByte) * 8 &&
            m_backlogNotices++ % 50 == 0) {
            // The limit is what the target rate carries in 100 ms: at 1000 kbit/s that is 100000
            // bits, or 12500 bytes. The notice counter moves only while the backlog is above it.
            VRTP_TRACE(VRTP_LOG_WARNING, "ConnectionId %u targetBandwidth %u cachedDataByte %u", m_connectionId,
                       m_targetBandwidth, static_cast<uint32_t>(m_cachedDataByte));
        }
    }
    events->NotifyPacingStatus(m_connectionId, &status);
}

// With a null callback AcceptPacket refuses packets and OutputRtcp returns -1. The pointer is used
// after the lock is released, so the previous callback must stay alive until calls already under
// way have ended.
void PacingSender::RegisterPacketOutputCallback(ConnectionOutputCallback *callback)
{
    CriticalSectionScoped hold(m_lock);
    m_output = callback;
}

// The same lifetime rule holds here, as notifications are also made from a copy of the pointer
// outside the lock.
void PacingSender::RegisterEventCallback(ConnectionNotifyCallback *callback)
{
    CriticalSectionScoped hold(m_lock);
    m_events = callback;
}

// On -1 both results are left untouched. The packet counts go on across SetStreamEnabled, while
// bitrate, cached bytes and frame figures start again with the entry.
int32_t PacingSender::GetStreamSendStatistics(uint32_t streamIndex, StreamSendPktStatistic &packets,
                                              StreamSendFrameStatistic &frames)
{
    if (!CheckStreamIndex(streamIndex, "GetStreamSendStatistics")) {
        return -1;
    }
    CriticalSectionScoped hold(m_lock);
    const StreamEntry &entry = m_entries[streamIndex];
    const StreamCounters &c = m_counters[streamIndex];
    packets = {entry.sendBitrate, c.inMedia, c.inFec, c.inArq, c.outMedia, c.outFec, c.outArq,
               static_cast<uint32_t>(entry.cachedBytes)};
    frames = entry.frames;
    return 0;
}

void PacingSender::GetConnectionSendStatistics(VrtpConnectionSendStatistic &stat)
{
    CriticalSectionScoped hold(m_lock);
    // Totals cover media, FEC and retransmissions of all streams but not RTCP, which is never
    // counted. The bitrate is that of the last closed window and stays unchanged while nothing is
    // sent.
    stat.totalBytes = m_totalBytes;
    stat.totalPacketNum = m_totalPacketNum;
    stat.sendBitrate = m_sendBitrate;
    stat.targetBandwidth = m_targetBandwidth;
    stat.cachedDataByte = static_cast<uint32_t>(m_cachedDataByte);
}

// Counts packets refused for a stream index out of range, not those removed by ClearStreamCache.
uint32_t PacingSender::DroppedPackets()
{
    CriticalSectionScoped hold(m_lock);
    return m_droppedPackets;
}

}  // namespace vrtp
