// The packets the sending thread takes from a send context: retransmissions
// first, then an armed repeat of an FEC packet, then new packets, within the
// overshoot advice, the 100 ms and 10 ms traffic-shaping budgets and the
// retransmission store's limit; each packet sent is recorded, counted and,
// with the header extension on, stamped with its send time.
#include <string.h>

#include <mutex>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_recv_context.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

constexpr int kSendTraceModule = 8;
constexpr int kSendTraceInfo = 2;
// Sends older than this are left out of the rate that NetATE_ActualSendBitrate measures.
constexpr uint32_t kHistoryWindowMs = 800;
// Shared by NetATE_Send_GetRTP, which runs the rate steps, and NetATE_RtpWaitMs, which wakes the
// thread for them.
constexpr uint32_t kHousekeepingMs = 40;

// True for a data channel of codec type 2 whose bitrate has reached its maximum. The budgets then
// use a fixed rate of 25000 instead of the current one.
bool H265DataAtMax(const NetATESendContext *ctx)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    return p.eCodecType == 2 && p.bDataChannel != 0 &&
           static_cast<uint32_t>(ctx->_iCurBitrate.load()) >= p.uiMaxBandWidth;
}

// The shaping path's maintenance: the largest running sum over the four
// slots before the current one (most recent first), capped.
void UpdateShapingMaintenance(NetATESendContext *ctx, float k)
{
    const int32_t b = ctx->_iCurBitrate.load();
    // Kbit/s times 100 ms gives bits. With k at 1 a bitrate of 500 allows 70000 bits of credit,
    // and 1000 allows 120000.
    const double cap = (b <= 768 ? 1.4 : 1.2) * k * b * 100.0;
    int64_t sum = 0;
    int64_t largest = 0;
    uint32_t index = ctx->_dwTrafficMaintenanceIndex;
    for (uint32_t i = 0; i < kSendMaintenanceSlots - 1; ++i) {
        index = (index + kSendMaintenanceSlots - 1) % kSendMaintenanceSlots;
        const int32_t slot = ctx->aiMaintenance[index];
        // A zero slot ends the walk. ShapingAllows writes 0 for an overspent window, so credit
        // saved before an overspend is gone.
        if (slot == 0) {
            break;
        }
        sum += slot;
        // The largest sum is kept, not the last one: slots of 300, -100 and 400, newest first, sum
        // to 300, 200 and 600 and give 600. A negative slot alone leaves the credit at 0.
        if (sum > largest) {
            largest = sum;
            if (static_cast<double>(largest) > cap) {
                largest = static_cast<int64_t>(cap);
                break;
            }
        }
    }
    // The value is in bits and is added directly to the bit budget in ShapingAllows.
    ctx->_dwMaintenanceOvershootBite = static_cast<int32_t>(largest);
}

// The slot moved to still holds its value from a full turn ago, which is why
// UpdateShapingMaintenance leaves the current slot out.
void AdvanceSlot(NetATESendContext *ctx)
{
    ctx->_dwTrafficMaintenanceIndex = (ctx->_dwTrafficMaintenanceIndex + 1) % kSendMaintenanceSlots;
}

// False when the budgets hold the packet back.
bool ShapingAllows(NetATESendContext *ctx, uint32_t now, int32_t rate, float k)
{
    const double e = H265DataAtMax(ctx) ? 25000.0 : static_cast<double>(rate);
    // 100 ms at 105 percent of the rate, plus the saved credit. At 1000 kbit/s with k at 1 and no
    // credit that is 105000 bits, or 13125 bytes.
    const double budget = k * e * 105.0 + ctx->_dwMaintenanceOvershootBite;
    const double windowBits = static_cast<double>(ctx->uiWindow100Bytes) * 8.0;
    if (windowBits >= budget) {
        if (now - ctx->uiWindow100Start < 100) {
            return false;
        }
        // The window ended overspent: it leaves no credit, and the bytes above the budget are
        // carried into the next one. In the 1000 kbit/s example 14000 bytes leave 7000 bits, so
        // the new window starts at 875 bytes.
        ctx->aiMaintenance[ctx->_dwTrafficMaintenanceIndex] = 0;
        AdvanceSlot(ctx);
        const double excess = windowBits - ctx->_dwMaintenanceOvershootBite - k * 100.0 * e * 1.05;
        ctx->uiWindow100Bytes = excess > 0 ? static_cast<uint32_t>(excess / 8.0) : 0;
        // Moved by exactly 100 ms and not to now, so the overspend is paid off window by window
        // even when calls come late.
        ctx->uiWindow100Start += 100;
        UpdateShapingMaintenance(ctx, k);
        return false;
    }
    if (now - ctx->uiWindow100Start > 100) {
        // The unused part of the window becomes credit. At 1000 kbit/s 10000 bytes sent leave
        // 20000 bits, while 13000 bytes leave -4000, since the budget allows 5 percent more than
        // the rate.
        ctx->aiMaintenance[ctx->_dwTrafficMaintenanceIndex] = static_cast<int32_t>(k * e * 100.0 - windowBits);
        AdvanceSlot(ctx);
        ctx->uiWindow100Start = now;
        ctx->uiWindow100Bytes = 0;
        UpdateShapingMaintenance(ctx, k);
    }
    // The finer limit spreads packets within the 100 ms window. At 1000 kbit/s with a burst factor
    // of 2 it is 20000 bits, or 2500 bytes, per 10 ms.
    const double burst = k * e * ctx->uiBurstFactor * 10.0;
    if (static_cast<double>(ctx->uiWindow10Bytes) * 8.0 >= burst) {
        // Even when the spent window has ended, this call only restarts it and still says no. The
        // next call may send.
        if (now - ctx->uiWindow10Start > 9) {
            ctx->uiWindow10Start = now;
            ctx->uiWindow10Bytes = 0;
        }
        return false;
    }
    if (now - ctx->uiWindow10Start > 10) {
        ctx->uiWindow10Start = now;
        ctx->uiWindow10Bytes = 0;
    }
    return true;
}

// When ShapingAllows may next let a packet go (ms from now), from the
// same budgets without touching them: the end of the 100 ms window when
// its budget is spent, else the end of the 10 ms window when the burst
// limit is reached, else 0.
uint32_t ShapingWaitMs(const NetATESendContext *ctx, uint32_t now, int32_t rate, float k)
{
    const double e = H265DataAtMax(ctx) ? 25000.0 : static_cast<double>(rate);
    const double budget = k * e * 105.0 + ctx->_dwMaintenanceOvershootBite;
    uint32_t end = 0;
    if (static_cast<double>(ctx->uiWindow100Bytes) * 8.0 >= budget) {
        end = ctx->uiWindow100Start + 100;
    } else if (static_cast<double>(ctx->uiWindow10Bytes) * 8.0 >= k * e * ctx->uiBurstFactor * 10.0) {
        end = ctx->uiWindow10Start + 10;
    } else {
        return 0;
    }
    // The signed difference turns a window end that has already passed into 0, across a clock wrap
    // too.
    return static_cast<int32_t>(end - now) > 0 ? end - now : 0;
}

// Returns null when the packet has left the store. The caller holds the pool's lock and keeps it
// while using the node.
NetatePacketNode *FindInStore(NetATESendContext *ctx, uint16_t seq)
{
    for (NetatePacketNode *node = ctx->pStore->usedList.pFirst; node != nullptr; node = node->pNext) {
        if (node->uiPkLen >= 12 && NetATE_Read16(node->data + 2) == seq) {
            return node;
        }
    }
    return nullptr;
}

// The resent log's run state is one for the process (a run continues from
// whichever send context resent the number before), guarded by its lock.
struct ResendRunState {
    std::mutex lock;
    // True while the last item may still grow. NetATE_TakeResendLog closes it when it empties a
    // log.
    bool open = false;
    uint16_t start = 0;
    uint16_t last = 0;
};

// A function-local static is constructed once at first use, even if several threads get here
// together.
ResendRunState &ResendRun()
{
    static ResendRunState state;
    return state;
}

// Writes "7;" for a single number and "7-9;" for a run. The result is the length written, and
// callers treat 0 or less as failure.
int FormatRun(char *out, size_t size, uint16_t start, uint16_t last)
{
    return start == last ? snprintf_s(out, size, size - 1, "%u;", static_cast<uint32_t>(start))
                         : snprintf_s(out, size, size - 1, "%u-%u;", static_cast<uint32_t>(start),
                                      static_cast<uint32_t>(last));
}

// Resent numbers as "%u;" items, a number one above the previous extending
// the item into "%u-%u;" (when the log still ends with it).
void AppendResendLog(NetATESendContext *ctx, uint16_t seq)
{
    ResendRunState &run = ResendRun();
    std::lock_guard<std::mutex> guard(run.lock);
    char entry[24];
    // The cast lets a run continue from 65535 to 0.
    if (run.open && seq == static_cast<uint16_t>(run.last + 1)) {
        char tail[24];
        const int tailLength = FormatRun(tail, sizeof(tail), run.start, run.last);
        const size_t used = strnlen(ctx->szResendLog, kSendTextLogSize);
        // The run is shared by all contexts but the log belongs to one, so the run's text must
        // really stand at this log's end before it is replaced. The longer text must fit too. With
        // "3;7-8;" and 9, "7-8;" is cut off and "7-9;" appended.
        if (tailLength > 0 && used >= static_cast<size_t>(tailLength) &&
            strcmp(ctx->szResendLog + used - static_cast<size_t>(tailLength), tail) == 0 &&
            FormatRun(entry, sizeof(entry), run.start, seq) > 0 &&
            used - static_cast<size_t>(tailLength) + strlen(entry) <= kSendTextLogSize - 1) {
            ctx->szResendLog[used - static_cast<size_t>(tailLength)] = '\0';
            NetATE_AppendSendLog(ctx->szResendLog, entry);
            run.last = seq;
            return;
        }
    }
    // When the run can't be extended, the number opens an item of its own.
    run.open = true;
    run.start = seq;
    run.last = seq;
    if (FormatRun(entry, sizeof(entry), seq, seq) > 0) {
        NetATE_AppendSendLog(ctx->szResendLog, entry);
    }
}

// The buffer must hold kNetatePacketSize bytes. A longer node is cut to that size, and 0 means
// nothing was copied.
uint32_t CopyNode(const NetatePacketNode *node, uint8_t *buffer)
{
    const uint32_t length = node->uiPkLen <= kNetatePacketSize ? node->uiPkLen : kNetatePacketSize;
    if (memcpy_s(buffer, kNetatePacketSize, node->data, length) != 0) {
        NETATE_TRACE(kSendTraceModule, 0, 0, "memcpy_s error");
        return 0;
    }
    return length;
}

// Takes ring entries until one is still in the store and returns its length, or 0 when the ring
// runs empty. Entries whose packet has been trimmed are used up on the way.
uint32_t TakeRetransmission(NetATESendContext *ctx, uint8_t *buffer, uint32_t now)
{
    uint32_t length = 0;
    vme_engine::CriticalSectionScope nackLock(ctx->pNackLock);
    while (length == 0 && ctx->uiNackReadIndex != ctx->_NackWriteindex) {
        const NetATESendNackEntry entry = ctx->nackRing[ctx->uiNackReadIndex];
        ctx->uiNackReadIndex = (ctx->uiNackReadIndex + 1) % kSendNackRingSize;
        // Too small a budget doesn't stop the resend. It is only logged, and the budget is left as
        // it is, so it can't go negative here.
        if (ctx->iArqByteBudget < static_cast<int32_t>(entry.uiLength)) {
            NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "ARQByte:%d < current length:%d", ctx->iArqByteBudget,
                         entry.uiLength);
        } else {
            ctx->iArqByteBudget -= static_cast<int32_t>(entry.uiLength);
        }
        vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
        VME_NetATE_PacketPool_Lock(ctx->pStore);
        NetatePacketNode *node = FindInStore(ctx, entry.usSeq);
        if (node != nullptr) {
            NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "Nack_Log: resend rtp nacksn:%d, uiCurrentTS:%u",
                         entry.usSeq, now);
            length = CopyNode(node, buffer);
            // Restamped as if sent now: NetATE_AddNackList compares this number with the key frame
            // mark and the time with its resend window. uiLtrTimeStamp stays, as it marks the
            // first send.
            node->uiFrameNum = ctx->usLastSentSeq;
            node->uiArrivalTime = now;
            ctx->ullResentPackets++;
            ctx->ullResentBytes += length;
            AppendResendLog(ctx, entry.usSeq);
            ctx->usLastResentSeq = entry.usSeq;
        }
        VME_NetATE_PacketPool_Unlock(ctx->pStore);
    }
    return length;
}

// r mod 100 (sign of r) of a fresh random value at most threshold - 100.
bool RandomRepeatPasses(int32_t threshold)
{
    // For a random value that isn't negative, a threshold of 130 passes remainders 0 to 30, 31 in
    // 100. From 199 up each draw passes.
    const int64_t r = static_cast<int64_t>(vme_engine::GenerateRandomSeed());
    return r % 100 <= threshold - 100;
}

// Decides whether an FEC packet just sent is sent once more. The first rule needs bDataChannel at
// 0 and the second needs it set, so at most one random draw is made per packet.
bool ArmsRepeat(const NetATESendContext *ctx, const NetatePacketNode *node)
{
    if (node->bIsFec == 0) {
        return false;
    }
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    const NetATERecvContext *recv = ctx->_pRecvNetATE;
    if (p.bDataChannel == 0 && recv != nullptr && recv->m_bLRedRate > 100 && (node->usNri == 2 || node->usNri == 3) &&
        RandomRepeatPasses(recv->m_bLRedRate)) {
        return true;
    }
    // The cast is there only to call GetOverRate on the context, which is const here.
    const int32_t over = const_cast<NetATESendContext *>(ctx)->fec.GetOverRate();
    return p.eCodecType == 2 && p.bDataChannel != 0 && p.h265DataChannelOption == 1 && over > 100 &&
           RandomRepeatPasses(over);
}

// The oldest packet leaves the store when it holds more than the limit.
void TrimStore(NetATESendContext *ctx)
{
    // At most one packet leaves per call, which is enough as this runs after each new packet.
    // After the limit is lowered, the store shrinks only if packets are added more slowly than
    // they go.
    if (VME_NetATE_PacketPool_UsedCount(ctx->pStore) <= ctx->_stSendParams.uiARQMaxStorePktCount) {
        return;
    }
    NetatePacketNode *oldest = nullptr;
    if (VME_NetATE_PacketPool_TakeUsed(ctx->pStore, &oldest) != 0) {
        return;
    }
    // These pointers refer to nodes in the store, so they are cleared before the node is released.
    // Left in place, they could point at a reused packet. With a null cursor NetATE_RtpWaitMs
    // looks from the head of the list.
    if (ctx->pSendCursor == oldest) {
        ctx->pSendCursor = nullptr;
    }
    if (ctx->pRepeatPacket == oldest) {
        ctx->pRepeatPacket = nullptr;
    }
    if (ctx->pLastRepeat == oldest) {
        ctx->pLastRepeat = nullptr;
    }
    const uint16_t stamp = static_cast<uint16_t>(oldest->uiFrameNum);
    // The mark only moves forward. NetATE_AddNackList then refuses packets whose stamp lies before
    // it.
    if (NetATE_SeqDiff(stamp, ctx->_usLastKeyFrameNetSN) > 0) {
        ctx->_usLastKeyFrameNetSN = stamp;
    }
    (void)VME_NetATE_PacketPool_Release(oldest);
}

// Copies the next unsent packet, stamps it for later NACKs, may arm a repeat and trims the store.
// A result of 0 means none was waiting.
uint32_t TakeNewPacket(NetATESendContext *ctx, uint8_t *buffer, uint32_t now)
{
    vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
    uint32_t length = 0;
    if (ctx->divide.GetRtpToSend(ctx->pStore, &ctx->pSendCursor, buffer, &length) != NETATE_OK || length == 0) {
        return 0;
    }
    // GetRtpToSend has moved the cursor to the packet it copied, so the cursor is the node just
    // sent.
    NetatePacketNode *node = ctx->pSendCursor;
    node->uiArrivalTime = now;
    node->uiLtrTimeStamp = now;
    // Written before usLastSentSeq is updated, so the stamp is the number sent before this one.
    // After 41, packet 42 is stamped 41 and usLastSentSeq becomes 42.
    node->uiFrameNum = ctx->usLastSentSeq;
    ctx->usLastSentSeq = NetATE_Read16(node->data + 2);
    // Sets the 10 ms limit for the calls that follow: packets with usNri 2 outside a data channel
    // double it.
    ctx->uiBurstFactor = (node->usNri == 2 && ctx->_stSendParams.bDataChannel == 0) ? 2 : 1;
    if (ArmsRepeat(ctx, node)) {
        ctx->pRepeatPacket = node;
        ctx->pLastRepeat = node;
        ctx->bRepeatResent = 0;
        ctx->bRepeatArmed = 1;
    }
    // Last, because it may remove even the packet just sent. By then it is copied, and TrimStore
    // clears the repeat pointers set above.
    TrimStore(ctx);
    return length;
}

void UpdateSendStatistics(NetATESendContext *ctx, uint32_t now)
{
    // The frame count and the frame-put mark come from the encoder's thread.
    vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
    const uint32_t elapsed = now - ctx->uiSendWindowStart;
    // Nothing is recorded before the first frame is put, and after that about once a second.
    if (ctx->bFramePut == 0 || elapsed < 1000) {
        return;
    }
    // Bits per millisecond are kbit/s: 125000 bytes in 1000 ms give 1000.
    NetATE_RecordStat(&ctx->sendBitrate, static_cast<int32_t>(ctx->ullWindowBytes * 8 / elapsed));
    // The 0.2 lifts a value just under a whole number: 29.9 frames per second are recorded as 30
    // instead of 29.
    NetATE_RecordStat(&ctx->sendFrameRate, static_cast<int32_t>(ctx->uiWindowFrames * 1000.0 / elapsed + 0.2));
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "SendBitRate %d, SendFrameRate %d", ctx->sendBitrate.cur,
                 ctx->sendFrameRate.cur);
    ctx->ullWindowBytes = 0;
    ctx->uiWindowFrames = 0;
    ctx->uiSendWindowStart = now;
}

// Counts a packet that is about to leave and stamps it in the caller's buffer. New packets,
// repeats and retransmissions all pass through here, so each copy gets a fresh stamp while the
// stored packet stays unchanged.
void RecordSentPacket(NetATESendContext *ctx, uint8_t *buffer, uint32_t length, uint32_t now)
{
    vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    // The history is kept in just the cases where NetATE_Send_GetRTP measures the rate. With
    // shaping on and another protection type the budgets do the limiting.
    if (p.bDateTrafficShaping == 0 || p.eProtectType == VME_V_PROTECT_SEC5_NACK) {
        ctx->history[ctx->uiHistoryHead] = {now, length};
        ctx->uiHistoryHead = (ctx->uiHistoryHead + 1) % kSendHistorySize;
        if (ctx->uiHistoryCount < kSendHistorySize) {
            ctx->uiHistoryCount++;
        }
    }
    ctx->ullSentBytes += length;
    ctx->ullWindowBytes += length;
    ctx->ullSentPayload += length > 12 ? length - 12 : 0;
    ctx->ullSentPackets++;
    ctx->uiWindowPackets++;
    // Bit 0x10 of the first byte is the RTP extension flag. The fixed header takes 12 bytes and
    // the extension's own header 4, so the first element starts at byte 16 with its id in the
    // upper four bits. A CVO element in front moves the stamp from byte 20 to 24.
    if (ctx->bRtpExtHeader != 0 && length >= 16 && (buffer[0] & 0x10) != 0) {
        uint32_t at = 20;
        if (ctx->bCvoEnable != 0 && (buffer[16] >> 4) == ctx->ucCvoId) {
            at = 24;
        }
        // Both 32-bit fields must fit in the packet. The byte count written already includes this
        // packet, because the total was raised above.
        if (at + 8 <= length) {
            NetATE_Write32(buffer + at, now);
            NetATE_Write32(buffer + at + 4, static_cast<uint32_t>(ctx->ullSentBytes));
        }
    }
    const uint32_t elapsed = now - ctx->uiPacketWindowStart;
    if (elapsed >= 1000) {
        NetATE_RecordStat(&ctx->packetRate, static_cast<int32_t>(ctx->uiWindowPackets * 1000ULL / elapsed));
        ctx->uiWindowPackets = 0;
        ctx->uiPacketWindowStart = now;
    }
}

}  // namespace

// Hands the log over and empties it under the run lock, so no resent number is added between the
// copy and the clearing. The size must be at least 1.
void NetATE_TakeResendLog(NetATESendContext *ctx, char *out, uint32_t size)
{
    ResendRunState &run = ResendRun();
    std::lock_guard<std::mutex> guard(run.lock);
    (void)strncpy_s(out, size, ctx->szResendLog, size - 1);
    ctx->szResendLog[0] = '\0';
    run.open = false;  // the next number starts a new item
}


// The way NetATE_BuildRtcp gets a retransmission to carry in an APP packet. It is recorded like
// any sent packet, but its bytes aren't added to the shaping windows, which only
// NetATE_Send_GetRTP fills.
uint32_t NetATE_TakeNackPacket(NetATESendContext *ctx, uint8_t *buffer, uint32_t now)
{
    if (ctx->pSendLock == nullptr || ctx->pNackLock == nullptr || ctx->pStore == nullptr) {
        return 0;
    }
    const uint32_t length = TakeRetransmission(ctx, buffer, now);
    if (length != 0) {
        RecordSentPacket(ctx, buffer, length, now);
    }
    return length;
}

// Measures the recent rate in kbit/s by walking the history from the newest entry back. It returns
// 0 when the entries don't span a usable time.
int32_t NetATE_ActualSendBitrate(NetATESendContext *ctx, uint32_t now)
{
    vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
    if (ctx->uiHistoryCount == 0) {
        return 0;
    }
    uint64_t sum = 0;
    uint32_t walked = 0;
    uint32_t age = 0;
    bool stopped = false;
    while (walked < ctx->uiHistoryCount) {
        // The head is the next slot to write, so the newest entry lies one before it. A head of 0
        // leads to the last slot.
        const uint32_t index = (ctx->uiHistoryHead + kSendHistorySize - 1 - walked) % kSendHistorySize;
        // The receive thread asks with a clock reading that may be a little
        // older than the sending thread's newest stamps: such an entry is
        // new (age 0), not 4 billion ms old.
        const auto diff = static_cast<int32_t>(now - ctx->history[index].uiTime);
        age = diff > 0 ? static_cast<uint32_t>(diff) : 0;
        if (age > kHistoryWindowMs) {
            stopped = true;
            break;
        }
        sum += ctx->history[index].uiLength;
        walked++;
    }
    // Entries past the stop can't count again, as they only get older, so later walks are shorter.
    if (stopped && ctx->uiHistoryCount > kSendHistoryKeep) {
        ctx->uiHistoryCount = walked;  // the stop entry and every older one go
    }
    // A full ring that spans less than 501 ms holds the newest packets of a
    // burst faster than it can keep for 800 ms: the rate comes from the
    // packets it holds (such a burst must not read as nothing sent).
    const bool burst = !stopped && ctx->uiHistoryCount == kSendHistorySize && age > 0;
    // The age is that of the last entry looked at. Below 501 ms the span is too short to trust,
    // and above 1499 ms there was a long pause.
    if (!burst && (age < 501 || age > 1499)) {
        return 0;
    }
    // Bytes still queued and the retransmission budget count as if sent, so the overshoot shows
    // before they leave. 60000 bytes sent, 10000 queued and 5000 to resend over 600 ms give 1000
    // kbit/s.
    const int64_t waiting = ctx->divide.GetQueuedBytes() > 0 ? ctx->divide.GetQueuedBytes() : 0;
    const int64_t arq = ctx->iArqByteBudget > 0 ? ctx->iArqByteBudget : 0;
    return static_cast<int32_t>((static_cast<int64_t>(sum) + waiting + arq) * 8 / age);
}

// Tells the sending thread how long it may sleep, by looking at what NetATE_Send_GetRTP would take
// next without taking it. The two have to agree, or packets wait too long or the thread spins.
uint32_t NetATE_RtpWaitMs(NetATESendContext *ctx, uint32_t now)
{
    if (ctx->pSendLock == nullptr || ctx->pNackLock == nullptr || ctx->pStore == nullptr) {
        return kNetATENoDue;
    }
    // The parameters are set under the RTCP lock on the caller's thread
    // while this thread is running.
    bool shaping = false;
    bool dataChannel = false;
    // The lock is released before the NACK and send locks are taken, so it is never held together
    // with them here.
    if (ctx->pRtcpLock != nullptr) {
        vme_engine::CriticalSectionScope rtcpLock(ctx->pRtcpLock);
        shaping = ctx->_stSendParams.bDateTrafficShaping == 1;
        dataChannel = ctx->_stSendParams.bDataChannel != 0;
    }
    // The Wi-Fi and backlog rate steps run every 40 ms while configured.
    NetATEDue due(now, ctx->uiLastRtpStep);
    const NetATERecvContext *recv = ctx->_pRecvNetATE;
    if (ctx->bRtpStepped != 0 && recv != nullptr &&
        (ctx->iWiFiRSSI != 0 || (ctx->iStgMode == 1 && !dataChannel))) {
        due.Add(ctx->uiHousekeepingTime + kHousekeepingMs);
    }
    bool waiting = false;
    {
        vme_engine::CriticalSectionScope nackLock(ctx->pNackLock);
        // With retransmissions inside APP packets the ring is emptied by the RTCP step, so it is
        // no reason to wake for RTP.
        waiting = ctx->bNackInApp == 0 && ctx->uiNackReadIndex != ctx->_NackWriteindex;
    }
    vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
    const int32_t flow = ctx->_iFlowCtrlBitrate.load();
    waiting = waiting || (ctx->pRepeatPacket != nullptr && ctx->bRepeatArmed != 0) ||
              (flow > 0 && ctx->pLastRepeat != nullptr && (shaping || ctx->bRepeatResent == 0));
    if (!waiting) {
        VME_NetATE_PacketPool_Lock(ctx->pStore);
        // The cursor is the last packet sent, so what follows it is unsent. Without a cursor the
        // whole list is.
        waiting = (ctx->pSendCursor != nullptr ? ctx->pSendCursor->pNext : ctx->pStore->usedList.pFirst) != nullptr;
        VME_NetATE_PacketPool_Unlock(ctx->pStore);
    }
    if (!waiting) {
        return due.WaitMs();
    }
    // Held back by the shaping budget: until a window ends. Held back by a
    // rate of 0 or the transport's backlog (set from other threads): the
    // retry interval.
    const int32_t cur = ctx->_iCurBitrate.load();
    uint32_t wait = kNetATESendRetryMs;
    if (shaping && cur != 0 && !(ctx->iStgMode == 1 && ctx->_iUnsentPktCount.load() > 50)) {
        const uint32_t window = ShapingWaitMs(ctx, now, flow > 0 ? flow : cur, ctx->fShapingCoefficient);
        // A window end is used only if it comes before the retry interval. A longer hold is
        // checked again at each retry.
        if (window != 0 && window < wait) {
            wait = window;
        }
    }
    due.AddWait(wait);
    return due.WaitMs();
}

// Gives the thread at most one packet per call. NETATE_OK with a length of 0 means nothing was
// waiting or something held it back. The gates run from the cheapest to the shaping budgets, and
// only then is a packet taken, because a packet once taken can't be put back.
int32_t NetATE_Send_GetRTP(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length)
{
    *length = 0;
    if (ctx->pSendLock == nullptr || ctx->pNackLock == nullptr || ctx->pStore == nullptr) {
        return NETATE_ERR_STATE;
    }
    const uint32_t now = NetATE_SendNow(ctx);
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    const bool shaping = p.bDateTrafficShaping == 1;
    const bool sec5 = p.eProtectType == VME_V_PROTECT_SEC5_NACK;
    // With shaping on, only SEC5_NACK still needs the measured rate. For the others 0 keeps the
    // overshoot test below from firing.
    const int32_t actual = (shaping && !sec5) ? 0 : NetATE_ActualSendBitrate(ctx, now);
    const int32_t flow = ctx->_iFlowCtrlBitrate.load();
    const int32_t cur = ctx->_iCurBitrate.load();
    const int32_t rate = flow > 0 ? flow : cur;
    ctx->uiLastRtpStep = now;
    ctx->bRtpStepped = 1;

    // Done before the gates, so the rate steps go on even while the backlog or a rate of 0 holds
    // packets back.
    if (now - ctx->uiHousekeepingTime >= kHousekeepingMs) {
        NetATERecvContext *recv = ctx->_pRecvNetATE;
        if (ctx->iWiFiRSSI != 0 && recv != nullptr) {
            NetATE_SetWiFiRate(recv, ctx, now);
        }
        if (ctx->iStgMode == 1 && recv != nullptr && p.bDataChannel == 0) {
            NetATE_SetRateByUnsentPktCount(recv, ctx, now);
        }
        ctx->uiHousekeepingTime = now;
    }
    if (ctx->iStgMode == 1 && ctx->_iUnsentPktCount.load() > 50) {
        NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "return packet _iUnsentPktCount= %d",
                     ctx->_iUnsentPktCount.load());
        return NETATE_OK;
    }
    if (cur == 0) {
        return NETATE_OK;
    }

    // 10 percent above the bitrate is tolerated, 8 percent with SEC5_NACK: for 1000 that is 1100
    // or 1080. Going over only raises bNeedDropFrame, and this packet is still sent.
    const double limit = cur * (sec5 ? 1.08 : 1.1);
    if (static_cast<double>(actual) > limit) {
        ctx->bNeedDropFrame = 1;
        if (now - ctx->uiLastOvershootLog >= 501) {
            NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0,
                         "bNeedDropFrame:%d, iActualBitrate:%4d, iCurBitrate:%4d, uiMaxBandWidth:%4u", 1, actual, cur,
                         p.uiMaxBandWidth);
            ctx->uiLastOvershootLog = now;
        }
    } else {
        ctx->bNeedDropFrame = 0;
    }

    // A new coefficient is taken over before the budget test, so a single call works with one
    // value throughout.
    if (ctx->bOverAdjPending != 0) {
        ctx->fShapingCoefficient = ctx->fPendingOverAdj;
        ctx->bOverAdjPending = 0;
    }
    // The test also closes and restarts windows, so it runs once per call.
    if (shaping && !ShapingAllows(ctx, now, rate, ctx->fShapingCoefficient)) {
        return NETATE_OK;
    }

    uint32_t sent = 0;
    if (ctx->bNackInApp == 0) {
        sent = TakeRetransmission(ctx, buffer, now);
    }
    if (sent == 0) {
        if (ctx->pRepeatPacket != nullptr && ctx->bRepeatArmed != 0) {
            vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
            sent = CopyNode(ctx->pRepeatPacket, buffer);
            // Cleared after one copy, so an armed packet is repeated once this way. pLastRepeat
            // keeps it for the flow control case below.
            ctx->pRepeatPacket = nullptr;
            ctx->ullRepeatPackets++;
        } else {
            sent = TakeNewPacket(ctx, buffer, now);
        }
    }
    // Under flow control an idle list repeats the last armed packet: with
    // shaping on as often as the budgets allow, without shaping once per
    // arming (else the sending thread would loop on copies of it).
    if (sent == 0 && flow > 0 && ctx->pLastRepeat != nullptr && (shaping || ctx->bRepeatResent == 0)) {
        vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
        // Tested again under the send lock, which guards the node while it is copied.
        if (ctx->pLastRepeat != nullptr) {
            sent = CopyNode(ctx->pLastRepeat, buffer);
            ctx->bRepeatResent = 1;
            ctx->ullRepeatPackets++;
            NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0,
                         "send repeat packet. length: %4u, _iCurBitrate:%4u, _iFlowCtrlBitrate:%4u", sent, cur, flow);
        }
    }

    // Retransmissions and repeats use up the budgets like new packets.
    ctx->uiWindow10Bytes += sent;
    ctx->uiWindow100Bytes += sent;
    if (H265DataAtMax(ctx)) {
        ctx->_dwShappingSendByte += sent;
        ctx->_uiTrafficSendByte += sent;
    } else {
        ctx->_dwShappingSendByte = 0;
        ctx->_uiTrafficSendByte = 0;
    }
    // Runs before this packet is recorded, so its bytes belong to the window that starts here if
    // one has just ended.
    UpdateSendStatistics(ctx, now);
    if (sent != 0) {
        RecordSentPacket(ctx, buffer, sent, now);
    }
    *length = sent;
    return NETATE_OK;
}

}  // namespace vme_v_netate
