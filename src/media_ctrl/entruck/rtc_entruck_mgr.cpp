/*
 * Measures the media path per video stream by stamping outgoing RTP packets and accounting for
 * received ones. SendPkt counts a packet and writes its header, and the first packet past the
 * period's end makes a report that the queue thread sends later. RecvPkt sorts incoming datagrams
 * into measured media, reports and acknowledgements, and updates the block of their SSRC.
 * tablesMutex_ guards the blocks and queueMutex_ the queue; closing a period takes the second
 * while holding the first, so they must not be nested the other way round. EnableEntruck comes
 * before UpdateStream, because a block copies the period length when it is made.
 */
#include "media_ctrl/entruck/rtc_entruck_mgr.h"

#include <cstdlib>
#include <cstring>

#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

using entruck::Get16;
using entruck::Get32;
using entruck::Put16;
using entruck::Put32;

namespace {

// Clock units of RtcEntruckGetTime in one second; a period length of 10 s is compared as 100000
// units.
constexpr uint32_t kUnitsPerSecond = 10000;
// Longest RTP packet that still gets a header. With the 16 header bytes in front, a stamped packet
// is at most 1416 bytes.
constexpr uint32_t kMaxRtpLength = 1400;
// Sleep between two passes of the queue thread. It bounds how late a due report is noticed, how
// long StopSendQueue waits for an idle thread, and, at one report a pass, the rate to about ten
// reports a second.
constexpr uint32_t kQueueWakeMs = 100;
constexpr uint32_t kMaxAckLag = 5;
// Periods kept on either side of the one just reported, so that late packets and those of the
// period already running keep their counts.
constexpr int32_t kKeptPeriods = 2;
constexpr uint32_t kKb = 1024;
constexpr uint8_t kRtpTopBit = 0x80;

// Keeps the low 16 bits for the narrow wire fields. A larger value wraps and is not capped: 65541
// packets are written as 5.
uint32_t Cut16(uint32_t v)
{
    return v & 0xFFFFU;
}

}  // namespace

// The report delay is half the period in whole seconds, rounded down: 10 gives 5, 5 gives 2.
RtcEntruckSendBlock::RtcEntruckSendBlock(uint32_t periodLength, uint32_t ssrcIn, uint32_t mediaTypeIn)
    : mediaType(mediaTypeIn),
      ssrc(ssrcIn),
      periodLength(static_cast<uint16_t>(periodLength)),
      reportDelay(static_cast<uint16_t>(periodLength / 2))
{
    RTC_LOG_INF(" SendBlock create ssrc %u", ssrc);
}

RtcEntruckSendBlock::~RtcEntruckSendBlock()
{
    RTC_LOG_INF(" SendBlock delete ssrc %u", ssrc);
}

// Opens period 0 at the current time. The zeroed echo times go out in the reports as they are
// until a first acknowledgement fills them.
int32_t RtcEntruckSendBlock::StartWork()
{
    periodNum = 0;
    packets = 0;
    bytes = 0;
    rtpTimestamp = 0;
    std::memset(echo, 0, sizeof(echo));
    periodStart = RtcEntruckGetTime();
    RTC_LOG_INF("ssrc (%u) start work now", ssrc);
    return 0;
}

// Takes the name only if it fits the cell field with its terminator. EntruckEncodeSend copies it
// without a further length check and relies on this limit. A null or too long name leaves the
// former one in place.
void RtcEntruckSendBlock::SetNodeId(const char *id)
{
    if (id == nullptr || std::strlen(id) >= ENTRUCK_NODE_ID_LEN) {
        RTC_LOG_ERR("nodeid is too long");
        return;
    }
    nodeId = id;
}

RtcEntruckRecvBlock::RtcEntruckRecvBlock(uint32_t periodLengthIn, uint32_t ssrcIn, uint32_t mediaTypeIn)
    : mediaType(mediaTypeIn), ssrc(ssrcIn), periodLength(static_cast<uint16_t>(periodLengthIn))
{
    RTC_LOG_INF(" RecvBlock create ssrc %u", ssrc);
}

RtcEntruckRecvBlock::~RtcEntruckRecvBlock()
{
    RTC_LOG_INF(" RecvBlock delete ssrc %u", ssrc);
}

// Finds the period's statistics, or starts them at zero. The reference stays valid while other
// periods are added, until PeriodInfoMapClean erases this one.
EntruckPeriodInfo &RtcEntruckRecvBlock::PeriodInfoMapGet(int32_t period)
{
    auto it = periods.find(period);
    if (it == periods.end()) {
        it = periods.emplace(period, EntruckPeriodInfo{}).first;
        RTC_LOG_DBG("new insert ok");
    }
    return it->second;
}

// Drops periods more than two away from the given one: after the report of period 10, periods 8 to
// 12 stay.
void RtcEntruckRecvBlock::PeriodInfoMapClean(int32_t period)
{
    for (auto it = periods.begin(); it != periods.end();) {
        it = std::abs(it->first - period) > kKeptPeriods ? periods.erase(it) : std::next(it);
    }
}

// Without hooks both function pointers are null, which is why each use tests them first.
RtcEntruckMgr::RtcEntruckMgr(const RtcEntruckHooks *hooks) : hooks_(hooks != nullptr ? *hooks : RtcEntruckHooks{})
{
}

RtcEntruckMgr::~RtcEntruckMgr()
{
    StopSendQueue();
}

// Blocks made earlier keep their old period length. A second call needs a StopSendQueue in
// between, since it would overwrite the handle of a thread not yet joined.
int32_t RtcEntruckMgr::EnableEntruck(uint32_t periodLength)
{
    periodLength_ = periodLength;
    enabled_ = 1;
    // Set before the thread exists, because the thread ends when it reads 0 here.
    running_ = 1;
    const int32_t ret = KAVO_PthreadCreate(&thread_, nullptr, &SendQueueProcess, this);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate failed");
        return ret;
    }
    // Set only after a successful creation, so that StopSendQueue does not join a handle that was
    // never filled in.
    threadStarted_ = true;
    return 0;
}

// Ends the thread, then empties the queue and the tables; reports still waiting are dropped. The
// destructor calls it again after an explicit stop, and the second call finds nothing left to
// join. It must not run on the queue thread, which would wait for itself.
void RtcEntruckMgr::StopSendQueue()
{
    running_ = 0;
    // Joined with no lock held, since the thread's last pass may still need queueMutex_.
    if (threadStarted_) {
        (void)KAVO_PthreadJoin(thread_, nullptr);
        threadStarted_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(tablesMutex_);
        sendBlocks_.clear();
        recvBlocks_.clear();
    }
    enabled_ = 0;
}

// Adds or removes the block of one SSRC. Only media type 1 is measured. Creating an SSRC that
// already has a block changes nothing, so its period and counts go on. Removal destroys the block
// under the lock, which is why other methods use a block only while they hold it.
void RtcEntruckMgr::UpdateStream(uint32_t mediaType, bool remote, uint32_t ssrc, bool create, const char *nodeId)
{
    if (mediaType != 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(tablesMutex_);
    if (remote) {
        if (create) {
            if (recvBlocks_.count(ssrc) == 0) {
                recvBlocks_.emplace(ssrc, std::make_unique<RtcEntruckRecvBlock>(periodLength_, ssrc, mediaType));
            }
        } else if (recvBlocks_.erase(ssrc) == 0) {
            RTC_LOG_WARN("remote not found ssrc %u", ssrc);
        }
        return;
    }
    if (!create) {
        if (sendBlocks_.erase(ssrc) == 0) {
            RTC_LOG_WARN("local not found ssrc %u", ssrc);
        }
        return;
    }
    if (sendBlocks_.count(ssrc) != 0) {
        return;
    }
    // The slot is empty for a moment; the lock, held until return, keeps other threads from
    // finding it that way.
    auto &block = sendBlocks_[ssrc];
    block = std::make_unique<RtcEntruckSendBlock>(periodLength_, ssrc, mediaType);
    block->StartWork();
    if (nodeId != nullptr) {
        block->SetNodeId(nodeId);
    }
}

bool RtcEntruckMgr::HasSendBlock(uint32_t ssrc)
{
    std::lock_guard<std::mutex> lock(tablesMutex_);
    return sendBlocks_.count(ssrc) != 0;
}

bool RtcEntruckMgr::HasRecvBlock(uint32_t ssrc)
{
    std::lock_guard<std::mutex> lock(tablesMutex_);
    return recvBlocks_.count(ssrc) != 0;
}

size_t RtcEntruckMgr::QueueSize()
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.size();
}

// Reads time stamp and SSRC from the fixed RTP header, so a packet with nothing behind that header
// is refused. An SSRC without a send block gives -1 and no header.
int32_t RtcEntruckMgr::SendPkt(uint32_t sessionId, const uint8_t *rtp, uint32_t length, uint8_t *header,
                               uint32_t capacity, uint32_t *headerLength)
{
    if (rtp == nullptr || length <= ENTRUCK_RTP_HEAD_LEN) {
        return -1;
    }
    const uint32_t ssrc = Get32(rtp + 8);
    if (ssrc == 0) {
        RTC_LOG_ERR("ssrcTmp get failed : %u", ssrc);
        return -1;
    }
    std::lock_guard<std::mutex> lock(tablesMutex_);
    auto it = sendBlocks_.find(ssrc);
    if (it == sendBlocks_.end()) {
        return -1;
    }
    RtcEntruckSendBlock &block = *it->second;
    block.rtpTimestamp = Get32(rtp + 4);
    // An oversized packet adds its bytes here but does not reach the packet count, nor can it
    // close a period.
    block.bytes += length;
    if (length > kMaxRtpLength) {
        return -1;  // counted, not stamped
    }
    block.sessionId = sessionId;
    return EncodeSmpHeader(block, header, capacity, headerLength);
}

// Counts the packet, closes the period if it is over and then writes the header. The caller holds
// tablesMutex_.
int32_t RtcEntruckMgr::EncodeSmpHeader(RtcEntruckSendBlock &block, uint8_t *buffer, uint32_t capacity,
                                       uint32_t *length)
{
    const uint32_t now = RtcEntruckGetTime();
    block.lastPktTime = now;
    // The header counts as sent bytes, matching the receiver, which adds up the length of the
    // whole datagram.
    block.bytes += ENTRUCK_SMP_HEADER_LEN;
    block.packets += 1;
    // The unsigned difference survives a wrap of the 32-bit clock. No timer closes a period: with
    // a length of 10 s, the first packet more than 100000 units after the start does, and a silent
    // stream makes no report.
    if (now - block.periodStart > static_cast<uint32_t>(block.periodLength) * kUnitsPerSecond) {
        EntruckEncodeSend(block);
        block.periodNum = static_cast<uint16_t>(block.periodNum + 1);
        block.periodStart = now;
        block.packets = 0;
        block.bytes = 0;
    }
    // Tested after the accounting, so a missing or short buffer costs the header but not the
    // count.
    if (buffer == nullptr || length == nullptr || capacity < ENTRUCK_SMP_HEADER_LEN) {
        return -1;
    }
    buffer[0] = 0xAB;
    buffer[1] = 0xCD;
    // Written after a possible reset: the packet that closes period 4 is counted in its report,
    // yet carries period 5 and packet number 0.
    Put16(buffer + 2, Cut16(block.packets));
    Put16(buffer + 4, block.periodNum);
    Put16(buffer + 6, block.periodLength);
    Put32(buffer + 8, now);
    Put32(buffer + 12, block.rtpTimestamp);
    *length = ENTRUCK_SMP_HEADER_LEN;
    return 0;
}

// Builds a one-cell report of the period being closed, so it has to run before the caller advances
// the number and clears the counts. The send time at offset 4 stays zero until SendQueueOnce fills
// it in.
void RtcEntruckMgr::EntruckEncodeSend(const RtcEntruckSendBlock &block)
{
    EntruckQueueItem item{};
    uint8_t *p = item.packet;
    p[0] = 0xDC;
    p[1] = 0xBA;
    p[2] = 1;
    Put32(p + 8, block.ssrc);
    uint8_t *cell = p + ENTRUCK_REPORT_HEAD_LEN;
    // Copies the terminator too; SetNodeId has made sure that both fit.
    std::memcpy(cell, block.nodeId.c_str(), block.nodeId.size() + 1);
    for (uint32_t i = 0; i < 4; ++i) {
        Put32(cell + ENTRUCK_CELL_ECHO + 4 * i, block.echo[i]);
    }
    Put16(cell + ENTRUCK_CELL_SEND_BLOCK, block.periodNum);
    Put16(cell + ENTRUCK_CELL_PERIOD, block.periodLength);
    Put32(cell + ENTRUCK_CELL_START, block.periodStart);
    Put16(cell + ENTRUCK_CELL_SEND_PKTS, Cut16(block.packets));
    Put16(cell + ENTRUCK_CELL_SEND_KB, Cut16(block.bytes / kKb));
    item.length = ENTRUCK_CLIENT_REPORT_LEN;
    item.queuedMs = KAVO_GetTimeMs();
    // Seconds to milliseconds: with a period of 10 s the report is due 5000 ms after it was
    // queued.
    item.dueMs = item.queuedMs + static_cast<uint64_t>(block.reportDelay) * 1000U;
    item.mediaType = block.mediaType;
    item.sessionId = block.sessionId;
    item.ssrc = block.ssrc;
    item.periodNum = block.periodNum;
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(item);
    RTC_LOG_INF("sendblock %u blocknum %u, push entruck into queue", item.ssrc, item.periodNum);
}

// Sleeps first and tests the flag right before each pass, so no new pass begins once the stop has
// been seen.
void *RtcEntruckMgr::SendQueueProcess(void *arg)
{
    auto *mgr = static_cast<RtcEntruckMgr *>(arg);
    RTC_LOG_INF("enter");
    for (;;) {
        KAVO_SleepMs(kQueueWakeMs);
        if (mgr->running_.load() == 0) {
            break;
        }
        mgr->SendQueueOnce();
    }
    return nullptr;
}

void RtcEntruckMgr::SendQueueOnce()
{
    EntruckQueueItem item;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Looking at the front is enough while the blocks share one period length: reports are
        // then queued in the order in which they fall due.
        if (queue_.empty() || KAVO_GetTimeMs() < queue_.front().dueMs) {
            return;
        }
        item = queue_.front();
        queue_.pop_front();
    }
    // Sent outside the queue lock, so that a send never waits on a lock
    // the send path may hold.
    Put32(item.packet + 4, RtcEntruckGetTime());
    if (hooks_.send != nullptr) {
        hooks_.send(static_cast<int32_t>(item.sessionId), static_cast<int32_t>(RtcEntruckGetPktType(item.mediaType)),
                    item.packet, static_cast<int32_t>(item.length));
    }
    RTC_LOG_INF("sendblock %u blocknum %u, send ok", item.ssrc, item.periodNum);
}

// Tries the three header kinds in turn; a datagram of none of them returns 0 with nothing skipped
// and goes on as plain media. Each block is looked up and used under a single hold of
// tablesMutex_, so UpdateStream cannot remove it midway.
int32_t RtcEntruckMgr::RecvPkt(uint32_t sessionId, const uint8_t *packet, uint32_t length, uint32_t *skip)
{
    *skip = 0;
    if (RtcEntruckCheckSmpHeader(packet, length) != 0) {
        if (length < ENTRUCK_SMP_HEADER_LEN + ENTRUCK_RTP_HEAD_LEN) {
            return -1;
        }
        // With the measurement off, or for an SSRC without a receive block, the accounting is left
        // out but the header is still skipped, so the media behind it gets through.
        if (IsEnabled()) {
            std::lock_guard<std::mutex> lock(tablesMutex_);
            auto it = recvBlocks_.find(Get32(packet + ENTRUCK_SMP_HEADER_LEN + 8));
            if (it != recvBlocks_.end() && EntruckRecvSmpProc(*it->second, packet, length) != 0) {
                return -1;
            }
        }
        *skip = ENTRUCK_SMP_HEADER_LEN;
        return 0;
    }
    if (RtcEntruckCheckReportHeader(packet, length) != 0) {
        // The cell count comes from the peer, so the length must cover each announced cell before
        // one is read. Zero is refused as well, because RecvEntruckProc steps back from the count
        // to the last cell.
        const uint32_t cells = length >= ENTRUCK_REPORT_HEAD_LEN ? packet[2] : 0;
        if (cells == 0 || length < ENTRUCK_REPORT_HEAD_LEN + ENTRUCK_CELL_LEN * cells) {
            RTC_LOG_WARN("entruck report of %u bytes with %u cells refused", length, cells);
            return -1;
        }
        // Consumed even when off, so that a report is not passed on as media.
        if (!IsEnabled()) {
            return 1;
        }
        const uint32_t ssrc = Get32(packet + 8);
        RTC_LOG_INF("recv entruck ssrc : %u", ssrc);
        std::lock_guard<std::mutex> lock(tablesMutex_);
        auto it = recvBlocks_.find(ssrc);
        if (it == recvBlocks_.end()) {
            RTC_LOG_WARN(" not found ssrc %u", ssrc);
            return -1;
        }
        return RecvEntruckProc(*it->second, sessionId, packet, length) == 0 ? 1 : -1;
    }
    if (RtcEntruckCheckMetaHeader(packet, length) != 0) {
        if (length < ENTRUCK_ACK_LEN) {
            return -1;
        }
        if (!IsEnabled()) {
            return 1;
        }
        const uint32_t ssrc = Get32(packet + 4);
        RTC_LOG_INF(" recv ACK ssrc : %u", ssrc);
        std::lock_guard<std::mutex> lock(tablesMutex_);
        // An acknowledgement answers a report of this side, hence the lookup among the send
        // blocks.
        auto it = sendBlocks_.find(ssrc);
        if (it == sendBlocks_.end()) {
            RTC_LOG_WARN(" not found ssrc %u", ssrc);
            return -1;
        }
        (void)EntruckRecvAckProc(*it->second, packet);
        return 1;
    }
    return 0;
}

// Adds one measured packet to its period. The delay runs from the peer's stamp to the local clock.
int32_t RtcEntruckMgr::EntruckRecvSmpProc(RtcEntruckRecvBlock &block, const uint8_t *packet, uint32_t length)
{
    const uint32_t now = RtcEntruckGetTime();
    const uint32_t sent = Get32(packet + 8);
    const uint8_t first = packet[ENTRUCK_SMP_HEADER_LEN];
    // Behind the header must come a byte with the top bit set, as in RTP version 2, or the value
    // 1; anything else is refused before it is counted.
    if ((first & kRtpTopBit) == 0 && first != 1) {
        return -1;
    }
    // Keyed by the period in the packet, not by arrival time, so a late packet still counts where
    // the sender counted it.
    EntruckPeriodInfo &info = block.PeriodInfoMapGet(static_cast<int32_t>(Get16(packet + 4)));
    info.packets += 1;
    info.bytes += length;
    const int32_t delay = EntruckWrapDiff(sent, now);
    info.delaySum += delay;
    // Jitter sums the steps between successive delays, so the first packet adds none. Delays of
    // 100, 130 and 110 add 30 and 20. The 64-bit difference keeps two extreme 32-bit delays from
    // overflowing.
    if (info.samples > 0) {
        info.jitterSum += static_cast<uint64_t>(std::llabs(static_cast<int64_t>(info.prevDelay) - delay));
    }
    info.samples += 1;
    info.prevDelay = delay;
    return 0;
}

// Uses the period number and report time that RecvEntruckProc has just stored. It runs under
// tablesMutex_, which is not recursive, so the send hook must not call back into a method that
// takes it.
void RtcEntruckMgr::EntruckSendAck(const RtcEntruckRecvBlock &block, uint32_t sessionId)
{
    uint8_t ack[ENTRUCK_ACK_LEN] = {0xDC, 0xFE, 3, 0};
    Put32(ack + 4, block.ssrc);
    Put16(ack + 8, block.blockNum);
    Put16(ack + 10, block.periodLength);
    // The peer's own send time goes back unchanged, followed by the local receive and answer
    // times, both read here.
    Put32(ack + 12, block.reportTimeEcho);
    Put32(ack + 16, RtcEntruckGetTime());
    Put32(ack + 20, RtcEntruckGetTime());
    if (hooks_.send != nullptr) {
        hooks_.send(static_cast<int32_t>(sessionId), static_cast<int32_t>(RtcEntruckGetPktType(block.mediaType)), ack,
                    static_cast<int32_t>(ENTRUCK_ACK_LEN));
    }
}

// Acknowledges a report, sets this client's statistics beside it and hands the extended copy to
// the track hook. It needs at least one cell and runs under tablesMutex_, so the track hook is
// bound by the same rule as the send hook.
int32_t RtcEntruckMgr::RecvEntruckProc(RtcEntruckRecvBlock &block, uint32_t sessionId, const uint8_t *report,
                                       uint32_t length)
{
    (void)length;  // the caller checked that the cells are within it
    RTC_LOG_DBG("enter");
    const uint32_t cells = report[2];
    // The last cell names the period that this client's own counts are matched with.
    const uint8_t *lastCell = report + ENTRUCK_REPORT_HEAD_LEN + ENTRUCK_CELL_LEN * (cells - 1);
    block.blockNum = static_cast<uint16_t>(Get16(lastCell + ENTRUCK_CELL_SEND_BLOCK));
    block.reportTimeEcho = Get32(report + 4);
    EntruckSendAck(block, sessionId);
    for (uint32_t i = 0; i < cells; ++i) {
        const uint8_t *cell = report + ENTRUCK_REPORT_HEAD_LEN + ENTRUCK_CELL_LEN * i;
        char nodeId[ENTRUCK_NODE_ID_LEN];
        // The name comes from the peer and may lack a terminator, so the last byte is overwritten
        // before it is logged as a string.
        std::memcpy(nodeId, cell, sizeof(nodeId));
        nodeId[sizeof(nodeId) - 1] = '\0';
        RTC_LOG_DBG("RTC-ZIZ Measure Meta Data Cell nodeID %s", nodeId);
        RTC_LOG_INF("ssrc %u block %u useQtn %u delay %d jitter %u recv %u/%u KB sent %u/%u KB", block.ssrc,
                    Get16(cell + ENTRUCK_CELL_SEND_BLOCK), Get32(cell + 64),
                    static_cast<int32_t>(Get32(cell + ENTRUCK_CELL_DELAY)), Get16(cell + ENTRUCK_CELL_JITTER),
                    Get16(cell + ENTRUCK_CELL_RECV_PKTS), Get16(cell + ENTRUCK_CELL_RECV_KB),
                    Get16(cell + ENTRUCK_CELL_SEND_PKTS), Get16(cell + ENTRUCK_CELL_SEND_KB));
    }
    // If no packet of the period arrived, this yields zeros, and the cell then reports zero
    // packets, delay and jitter.
    const EntruckPeriodInfo info = block.PeriodInfoMapGet(block.blockNum);
    block.PeriodInfoMapClean(block.blockNum);
    if (info.samples == 0) {
        RTC_LOG_INF("no packet recv - blocknum: %u", block.blockNum);
    }
    // A mean of 32-bit delays fits 32 bits; the jitter field is cut to 16.
    const auto delay = static_cast<int32_t>(info.samples > 0 ? info.delaySum / info.samples : 0);
    // One step fewer than samples: delays of 100, 130 and 110 give 50 / 2 = 25. The test for more
    // than one sample also prevents a division by zero.
    const auto jitter = static_cast<uint32_t>(info.samples > 1 ? info.jitterSum / (info.samples - 1) : 0);
    // A full report has no room for another cell. It is refused here, though its acknowledgement
    // has already gone out.
    if (cells + 1 > ENTRUCK_MAX_CELLS) {
        return -1;
    }
    // The report with this client's cell, in a buffer sized for eight.
    uint8_t out[ENTRUCK_REPORT_MAX_LEN] = {};
    const uint32_t inLength = ENTRUCK_REPORT_HEAD_LEN + ENTRUCK_CELL_LEN * cells;
    std::memcpy(out, report, inLength);
    out[2] = static_cast<uint8_t>(cells + 1);
    uint8_t *cell = out + inLength;
    Put16(cell + ENTRUCK_CELL_RECV_BLOCK, block.blockNum);
    Put16(cell + ENTRUCK_CELL_JITTER, Cut16(jitter));
    Put32(cell + ENTRUCK_CELL_DELAY, static_cast<uint32_t>(delay));
    Put16(cell + ENTRUCK_CELL_RECV_PKTS, Cut16(info.packets));
    Put16(cell + ENTRUCK_CELL_RECV_KB, Cut16(info.bytes / kKb));
    RTC_LOG_DBG("RTC-ZIZ Measure Meta Data Cell nodeID lastnode");
    RTC_LOG_INF("ssrc %u block %u delay %d jitter %u recv %u/%u KB", block.ssrc, block.blockNum, delay, jitter,
                info.packets, info.bytes / kKb);
    // The first report of a stream is only counted; the hook gets them from the second on.
    if (block.reports > 0 && hooks_.track != nullptr) {
        hooks_.track(sessionId, block.mediaType, block.ssrc, out, inLength + ENTRUCK_CELL_LEN);
    }
    block.reports += 1;
    RTC_LOG_DBG("leave");
    return 0;
}

// Stores the four times that the next closed period puts in its report. RecvPkt ignores the result
// and consumes the packet either way.
int32_t RtcEntruckMgr::EntruckRecvAckProc(RtcEntruckSendBlock &block, const uint8_t *ack)
{
    const uint32_t now = RtcEntruckGetTime();
    const uint32_t acked = Get16(ack + 8);
    RTC_LOG_INF("EntruckRecvAckProc - recv block num = %d, my block num = %d", acked, block.periodNum);
    // Takes the current period and the five before it: at period 12, numbers 7 to 12 pass, 6 and
    // 13 do not. The first test must stay first, since the unsigned subtraction would wrap for a
    // larger number.
    if (acked > block.periodNum || block.periodNum - acked > kMaxAckLag) {
        RTC_LOG_WARN("entruck block num is not correct!");
        return -1;
    }
    block.echo[0] = Get32(ack + 12);
    block.echo[1] = Get32(ack + 16);
    block.echo[2] = Get32(ack + 20);
    block.echo[3] = now;
    RTC_LOG_INF("%u - %u - %u - %u", block.echo[0], block.echo[1], block.echo[2], block.echo[3]);
    return 0;
}
