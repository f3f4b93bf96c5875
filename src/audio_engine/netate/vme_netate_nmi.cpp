// The network model: per block of 50 sequence numbers, the runs in which
// packets were lost and received (a short-term record per block and a
// 20-block average), how late packets arrive against their timestamps (the
// delay figure sent back in a bare header extension), and on the sending
// side the bytes per second of each block.
#include <algorithm>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netate/vme_netate_internal.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/rtp/vme_rtp_internal.h"

namespace {

// Received packets enter through VME_NetATE_NmiRecv, which updates the lateness figures, closes
// the current block once a packet beyond it arrives, and then files the sequence number in a
// linked list. Closing a block turns the list into run statistics, empties it and moves the block
// start; VME_NetATE_NmiFetch later hands the statistics out. The sending function shares the same
// record: it takes the delay figure that the receive path left pending, and it meters outgoing
// bytes. Blocks close on sequence numbers and not on a timer, so a silent stream yields no new
// record.
constexpr int32_t kMaxNodes = 68;
constexpr int32_t kLongBlocks = 20;
constexpr int32_t kLongOffers = 3;
constexpr int32_t kLateSlots = 7;
constexpr int32_t kDevSlots = 10;
constexpr int32_t kMinDelayResult = 24;
constexpr int32_t kPeerLateMode = 29;

void AddRun(VME_NETATE_LOSS_STAT_STRU &stat, bool lost, int32_t length, int32_t totals[2])
{
    // Runs of 1 to 9 packets have their own pair, so their packet total follows from the count.
    // Pair 9 mixes lengths, which is why its packets are summed in totals (0 lost, 1 received):
    // runs of 10 and 37 give a count of 2 and a total of 47.
    const int32_t k = std::min(length, NETATE_CLASSES) - 1;
    int32_t(*pairs)[2] = lost ? stat.aiLoss : stat.aiRecv;
    pairs[k][0] += 1;
    if (k == NETATE_CLASSES - 1) {
        totals[lost ? 0 : 1] += length;
    }
}

// The block after [start, start + 49] begins at the first multiple of 50
// past its end. A stream's first block begins where its first packet put
// it, and past the 16-bit wrap start + 50 is no multiple of 50 either;
// rounding down there would begin the next block inside the one just
// counted, whose packets have left the store, and report them as a burst
// of loss that never happened. The packets in between are counted in no
// block.
uint16_t NextBlockStart(uint16_t start)
{
    // From 7 the sum is 57 with rest 7, giving 100. From 65500 it wraps to 14, giving 50.
    const uint16_t after = static_cast<uint16_t>(start + NETATE_BLOCK);
    const uint16_t rest = after % NETATE_BLOCK;
    return rest == 0 ? after : static_cast<uint16_t>(after + NETATE_BLOCK - rest);
}

void Evaluate(VME_NETATE_NMI_STRU &nmi)
{
    VME_NETATE_LOSS_STAT_STRU stat{};
    // A block with no stored packet leaves the record all zero: it counts neither as lost nor as
    // received.
    if (nmi.iNodeCount > 0) {
        bool received[NETATE_BLOCK] = {false};
        for (int32_t at = nmi.iNewest; at >= 0; at = nmi.astNodes[at].iNext) {
            // The unsigned 16-bit difference stays right across the sequence wrap. The list may
            // also hold a packet from beyond the block, so the bound check keeps the write inside
            // the array.
            const int32_t offset = static_cast<uint16_t>(nmi.astNodes[at].usSeq - nmi.usBlockStart);
            if (offset < NETATE_BLOCK) {
                received[offset] = true;
            }
        }
        int32_t totals[2] = {0, 0};
        int32_t run = 1;
        // The loop goes one step past the last slot so that the final run is closed too; the index
        // test comes first, so received[50] is not read.
        for (int32_t i = 1; i <= NETATE_BLOCK; ++i) {
            if (i < NETATE_BLOCK && received[i] == received[i - 1]) {
                ++run;
                continue;
            }
            AddRun(stat, !received[i - 1], run, totals);
            run = 1;
        }
        // Per mille of the block's packets: with only offsets 10 to 12 missing, aiLoss[2] becomes
        // {1, 60}, since 1 * 3 * 1000 / 50 is 60, and aiRecv[9] becomes {2, 940}.
        for (int32_t k = 0; k < NETATE_CLASSES - 1; ++k) {
            stat.aiLoss[k][1] = stat.aiLoss[k][0] * (k + 1) * 1000 / NETATE_BLOCK;
            stat.aiRecv[k][1] = stat.aiRecv[k][0] * (k + 1) * 1000 / NETATE_BLOCK;
        }
        stat.aiLoss[NETATE_CLASSES - 1][1] = totals[0] * 1000 / NETATE_BLOCK;
        stat.aiRecv[NETATE_CLASSES - 1][1] = totals[1] * 1000 / NETATE_BLOCK;
    }
    // A short record that was not fetched in time is replaced here, not queued.
    nmi.stShort = stat;
    nmi.iShortReady = 1;
    nmi.iBlockCounter += NETATE_BLOCK;
    for (int32_t k = 0; k < NETATE_CLASSES; ++k) {
        for (int32_t j = 0; j < 2; ++j) {
            nmi.stLong.aiLoss[k][j] += stat.aiLoss[k][j];
            nmi.stLong.aiRecv[k][j] += stat.aiRecv[k][j];
        }
    }
    if (++nmi.iLongBlocks >= kLongBlocks) {
        // The sums are turned into averages in place. Integer division drops fractions, so a run
        // length seen 19 times in 20 blocks averages to a count of 0.
        for (int32_t k = 0; k < NETATE_CLASSES; ++k) {
            for (int32_t j = 0; j < 2; ++j) {
                nmi.stLong.aiLoss[k][j] /= kLongBlocks;
                nmi.stLong.aiRecv[k][j] /= kLongBlocks;
            }
        }
        nmi.iLongReady = 1;
        nmi.iLongBlocks = 0;
    }
    // Resetting the indices is enough to empty the list, because nodes are handed out in order
    // from 0 and overwritten on use.
    nmi.iNewest = -1;
    nmi.iOldest = -1;
    nmi.iNextFree = 0;
    nmi.iNodeCount = 0;
    nmi.usBlockStart = NextBlockStart(nmi.usBlockStart);
}

uint32_t Insert(VME_NETATE_NMI_STRU &nmi, uint16_t seq)
{
    // A packet from before the current block comes too late to change a record already made, so it
    // is dropped without an error.
    if (NetateSeqDiff(seq, nmi.usBlockStart) < 0) {
        return NETATE_OK;
    }
    if (nmi.iNodeCount >= kMaxNodes) {
        return NETATE_NODES_FULL;
    }
    // Newest first; a duplicate is not linked (its node is used again).
    const int32_t node = nmi.iNextFree;
    nmi.astNodes[node].usSeq = seq;
    if (!NetateLinkNewestFirst(nmi.astNodes, nmi.iNewest, nmi.iOldest, node,
                               [](const VME_NETATE_NMI_NODE_STRU &n) { return n.usSeq; })) {
        // iNextFree has not moved yet, so the next packet overwrites this node. The list order is
        // what lets the link step find a duplicate.
        return NETATE_OK;
    }
    ++nmi.iNextFree;
    ++nmi.iNodeCount;
    return NETATE_OK;
}

// Needs seven late gaps in a row. A gap is late when the arrival distance exceeds the timestamp
// distance, in milliseconds, by more than about 5 percent; a gap in time or a timestamp going
// backwards starts the run again.
void LateAnalysis(VME_NETATE_NMI_STRU &nmi, uint32_t arrival, uint32_t ts)
{
    if (nmi.iLateFirst == 0) {
        nmi.iLateFirst = 1;
        nmi.uiLatePrevArrival = arrival;
        nmi.uiLatePrevTs = ts;
        nmi.iLateCount = 0;
        return;
    }
    const int32_t f = static_cast<int32_t>(arrival - nmi.uiLatePrevArrival);
    int64_t h = static_cast<int64_t>(static_cast<int32_t>(ts - nmi.uiLatePrevTs)) * 1000 / nmi.iSampleRate;
    nmi.uiLatePrevArrival = arrival;
    nmi.uiLatePrevTs = ts;
    if (h < 0) {
        nmi.iLateCount = 0;
        return;
    }
    h = static_cast<int64_t>(1.05 * static_cast<double>(h));
    if (h >= f) {
        nmi.iLateCount = 0;
        return;
    }
    const int32_t excess = f - static_cast<int32_t>(h);
    nmi.iMinExcess = nmi.iLateCount == 0 ? excess : std::min(nmi.iMinExcess, excess);
    nmi.aiLate[nmi.iLateCount++] = f;
    if (nmi.iLateCount < kLateSlots) {
        return;
    }
    // The cap keeps one long stall from dominating the sum. With 20 ms packets h is 21; six gaps
    // of 30 and one of 200 give a least excess of 9 and a cap of 66, so the total is 6 * 30 + 66 =
    // 246.
    const int32_t cap = static_cast<int32_t>(h) + 5 * nmi.iMinExcess;
    int32_t total = 0;
    for (int32_t &slot : nmi.aiLate) {
        slot = std::min(slot, cap);
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_DEBUG, ". VME_NetATE_NMI_DelayAnalyse,time %d", static_cast<int>(slot));
        total += slot;
    }
    nmi.usDelayValue = static_cast<uint16_t>(total);
    nmi.iDelayPending = 1;
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, ". VME_NetATE_NMI_DelayAnalyse,total time %d mindeltatime %d",
            static_cast<int>(total), static_cast<int>(nmi.iMinExcess));
    nmi.iLateCount = 0;
}

// Gathers ten differences between arrival distance and timestamp distance, then judges them when
// the next packet with a new timestamp arrives. That packet's own difference is not stored, but it
// becomes the reference for the following one.
void DeviationAnalysis(VME_NETATE_NMI_STRU &nmi, uint32_t arrival, uint32_t ts)
{
    if (nmi.iDevFirst == 0) {
        nmi.iDevFirst = 1;
        nmi.uiDevPrevArrival = arrival;
        nmi.uiDevPrevTs = ts;
        nmi.iDevIndex = 0;
        return;
    }
    // Packets sharing a timestamp are skipped before the reference is updated, so they do not fill
    // slots.
    if (ts == nmi.uiDevPrevTs) {
        return;
    }
    const int32_t f = static_cast<int32_t>(arrival - nmi.uiDevPrevArrival);
    const int64_t h = static_cast<int64_t>(static_cast<int32_t>(ts - nmi.uiDevPrevTs)) * 1000 / nmi.iSampleRate;
    nmi.uiDevPrevArrival = arrival;
    nmi.uiDevPrevTs = ts;
    if (nmi.iDevIndex < kDevSlots) {
        nmi.asDev[nmi.iDevIndex++] = static_cast<int16_t>(std::clamp<int64_t>(f - h, INT16_MIN, INT16_MAX));
        return;
    }
    int32_t small = 0;
    bool positive = true;
    int16_t total = 0;
    for (int16_t slot : nmi.asDev) {
        if (slot == 0 || slot == -1) {
            ++small;
        } else if (slot < 0) {
            positive = false;
        }
        total = static_cast<int16_t>(total + slot);
    }
    // The figure counts only if the delay kept growing: at most two slots of 0 or -1 and none
    // lower. Eight slots of 2 and two of 0 total 16, which is raised to 24.
    if (small <= 2 && positive) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO,
                ". VME_NetATE_NMI_DelayAnalyse, total time %d NoBlockCount %d ,iBlockCount %d ", static_cast<int>(total),
                static_cast<int>(small), static_cast<int>(kDevSlots - small));
        nmi.usDelayValue = static_cast<uint16_t>(std::max<int32_t>(total, kMinDelayResult));
        nmi.iDelayPending = 1;
    } else {
        // A failed test also withdraws an earlier figure that no packet has carried yet.
        nmi.usDelayValue = 0;
        nmi.iDelayPending = 0;
    }
    nmi.iDevIndex = 0;
}

}  // namespace

void VME_NetATE_NmiInit(VME_NETATE_NMI_STRU *nmi)
{
    // The sample rate is read before the record is cleared and survives it, so the field must hold
    // a defined value on entry; 0 becomes 16000.
    const int32_t rate = nmi->iSampleRate;
    *nmi = VME_NETATE_NMI_STRU{};
    nmi->iSampleRate = rate != 0 ? rate : 16000;
    nmi->iMinDelta = 0xFFFFFF;
    // Node index 0 is valid, so an empty list is marked by -1.
    nmi->iNewest = -1;
    nmi->iOldest = -1;
}

uint32_t VME_NetATE_NmiRecv(VME_NETATE_NMI_STRU *nmi, const VME_NETATE_RTP_INFO_STRU *info)
{
    VME_NETATE_NMI_STRU &n = *nmi;
    const uint16_t seq = info->usSeq;
    // A new SSRC discards the unfetched records, the pending delay figure and the send meter's
    // state, as they share this record. Only the sample rate and the peer mode are carried over.
    if (n.iInitialised == 0 || info->uiSsrc != n.uiSsrc) {
        const uint16_t oldStart = n.usBlockStart;
        const int32_t rate = n.iSampleRate;
        const uint8_t peer = n.ucPeerMode;
        n = VME_NETATE_NMI_STRU{};
        n.iSampleRate = rate;
        n.ucPeerMode = peer;
        n.uiSsrc = info->uiSsrc;
        n.iInitialised = 1;
        n.iMinDelta = 0xFFFFFF;
        n.iNewest = -1;
        n.iOldest = -1;
        // After an init the old start is 0, so a first packet 1007 sets the first block to 1057 to
        // 1106. The first packet itself is not counted.
        n.usBlockStart = static_cast<uint16_t>(seq - oldStart % NETATE_BLOCK + NETATE_BLOCK);
        return NETATE_OK;
    }
    // Both lateness methods divide by the sample rate, so 0 must be turned away before them.
    if (n.iSampleRate == 0) {
        return NETATE_RANGE;
    }
    if (n.ucPeerMode == kPeerLateMode) {
        LateAnalysis(n, info->uiArrival, info->uiTimestamp);
    } else {
        DeviationAnalysis(n, info->uiArrival, info->uiTimestamp);
    }
    // The closing must come before Insert, since Evaluate empties the list and would throw away
    // the packet that triggered it. One packet closes at most one block.
    if (NetateSeqDiff(seq, static_cast<uint16_t>(n.usBlockStart + NETATE_BLOCK)) >= 0) {
        Evaluate(n);
    }
    if (n.usBlockStart % NETATE_BLOCK != 0) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_DEBUG, ". NMI starsn %d ", static_cast<int>(n.usBlockStart));
    }
    return Insert(n, seq);
}

int32_t VME_NetATE_NmiFetch(VME_NETATE_NMI_STRU *nmi, VME_NETATE_LOSS_STAT_STRU *out, uint16_t *blockEnd)
{
    // The average goes first and is offered on three calls before it is cleared; a short record
    // stays ready meanwhile.
    if (nmi->iLongReady != 0) {
        *out = nmi->stLong;
        *blockEnd = static_cast<uint16_t>(nmi->usBlockStart - 1);
        if (++nmi->iLongSent >= kLongOffers) {
            nmi->iLongReady = 0;
            nmi->iLongSent = 0;
            nmi->stLong = VME_NETATE_LOSS_STAT_STRU{};
        }
        return 1;
    }
    if (nmi->iShortReady != 0) {
        *out = nmi->stShort;
        *blockEnd = static_cast<uint16_t>(nmi->usBlockStart - 1);
        nmi->iShortReady = 0;
        return 0;
    }
    return -1;
}

int32_t VME_NETATE_NMI_Send_PutPacket(VME_NETATE_NMI_STRU *nmi, uint8_t *data, uint32_t *length, uint32_t now,
                                      int32_t *rate, uint16_t *blockEnd)
{
    VME_NETATE_NMI_STRU &n = *nmi;
    // The delay figure rides in a bare extension head (profile = value,
    // length 0). A packet that carries its own extension keeps it; the
    // figure then waits for a packet without one.
    if (n.iDelayPending != 0 && *length >= 12 && *length + 4 <= NETATE_MAX_PACKET && (data[0] & 0x10) == 0) {
        // The extension head belongs after the fixed 12 bytes and the CSRC list, 4 bytes per
        // entry: with two entries it goes at 20. The buffer must have room for NETATE_MAX_PACKET
        // bytes, as the rest is moved up by 4.
        const uint32_t at = 12U + 4U * (data[0] & 0x0FU);
        if (at <= *length) {
            if (VME_mmmove(data + at + 4, NETATE_MAX_PACKET - at - 4, data + at, *length - at) != 0) {
                VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "memmove_s failed");
            } else {
                // The extension bit, the length and the pending flag change only after the move
                // succeeded; otherwise the packet stays as it was and the figure waits for the
                // next one.
                VmePutBe16(data + at, n.usDelayValue);
                VmePutBe16(data + at + 2, 0);
                data[0] = static_cast<uint8_t>(data[0] | 0x10);
                *length += 4;
                n.iDelayPending = 0;
            }
        }
    }
    // The sequence number is read whatever the length, so the caller must pass a complete RTP
    // header.
    const uint16_t seq = static_cast<uint16_t>(VmeBe16(data + 2));
    if (n.iMeterStarted == 0) {
        n.iMeterStarted = 1;
        n.usMeterMarker = static_cast<uint16_t>(((seq + NETATE_BLOCK) / NETATE_BLOCK) * NETATE_BLOCK);
        n.uiMeterStart = now;
        n.iMeterBytes = 0;
        return 0;
    }
    // Taken unsigned, a packet before the marker gives a large offset, so one comparison rejects
    // both sides of the block.
    const uint16_t offset = static_cast<uint16_t>(seq - n.usMeterMarker);
    if (offset >= NETATE_BLOCK) {
        return 0;
    }
    // The length already includes an extension head added above.
    n.iMeterBytes += static_cast<int32_t>(*length);
    if (offset != NETATE_BLOCK - 1) {
        return 0;
    }
    // The unsigned difference survives a wrap of the millisecond clock. Fifty packets of 60 bytes
    // in 1000 ms give 3000 bytes per second; no elapsed time gives 0 instead of a division by
    // zero.
    const float seconds = static_cast<float>(now - n.uiMeterStart) / 1000.0F;
    const int32_t bandwidth = seconds > 0 ? static_cast<int32_t>(static_cast<float>(n.iMeterBytes) / seconds) : 0;
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_DEBUG, ". VME_NetATE_NMI_Send_PutPacket,ft %f ", static_cast<double>(seconds));
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_DEBUG, ". VME_NetATE_NMI_Send_PutPacket,piPktLen %d iSendBandWidth %d fbw %f ",
            static_cast<int>(*length), static_cast<int>(bandwidth), static_cast<double>(bandwidth));
    *rate = bandwidth;
    *blockEnd = static_cast<uint16_t>(n.usMeterMarker + NETATE_BLOCK - 1);
    // Rounding down matters at the sequence wrap: 65500 + 50 becomes 14 and then 0, so the next
    // block meters packets 14 to 49. Its rate still fits, because the clock restarts here as well.
    n.usMeterMarker = static_cast<uint16_t>(((static_cast<uint16_t>(n.usMeterMarker + NETATE_BLOCK)) / NETATE_BLOCK) *
                                            NETATE_BLOCK);
    n.iMeterBytes = 0;
    n.uiMeterStart = now;
    return 1;
}
