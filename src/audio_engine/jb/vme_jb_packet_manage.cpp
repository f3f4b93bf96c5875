// Jitter-buffer packet manager.
#include "audio_engine/jb/vme_jb_packet_manage.h"

#include "audio_engine/log/vme_log.h"

namespace {

// Frees a packet that is not in the list. Late packets count as lost by the buffer, repeats do
// not.
void Drop(VME_JB_PACKET_MANAGE_STRU &manager, VME_PACKET_STRU *packet, bool tooLate)
{
    if (tooLate) {
        manager.TooLateNum++;
        manager.JBLostNum++;
    }
    VME_PacketPool_FreePack(packet);
}

// Hands the oldest packet to the caller, who must free it or pass it on. In this list pstPrev
// leads to the newer neighbour and pstNext to the older one.
VME_PACKET_STRU *UnlinkOldest(VME_JB_PACKET_MANAGE_STRU &manager)
{
    VME_PACKET_STRU *oldest = manager.pstOldest;
    if (oldest == nullptr) {
        return nullptr;
    }
    manager.pstOldest = oldest->pstPrev;
    if (manager.pstOldest != nullptr) {
        manager.pstOldest->pstNext = nullptr;
    } else {
        manager.pstNewest = nullptr;
    }
    oldest->pstPrev = nullptr;
    oldest->pstNext = nullptr;
    manager.sPacketCount--;
    return oldest;
}

// Needs a non-empty list. The span runs from start to start, so a single packet spans 0 and three
// 20 ms packets span 40.
int32_t SpanMs(const VME_JB_PACKET_MANAGE_STRU &manager)
{
    return VME_JB_MsOfSamples(manager.pstConfig, TimestampDif(manager.pstNewest->u.stRtp.uiTimeStamp,
                                                              manager.pstOldest->u.stRtp.uiTimeStamp));
}

// Keeps the buffered span within limitMs, the oldest packets going first;
// true when the packet just stored was pushed out.
bool TrimTo(VME_JB_PACKET_MANAGE_STRU &manager, int32_t limitMs, const VME_PACKET_STRU *stored)
{
    // Read before the loop, which may free this packet.
    const uint32_t oldTail = manager.pstOldest->u.stRtp.uiTimeStamp;
    bool removedStored = false;
    // With a limit of 0 or more the last packet stays, as its span is 0.
    while (manager.pstOldest != nullptr && SpanMs(manager) > limitMs) {
        VME_PACKET_STRU *gone = UnlinkOldest(manager);
        removedStored = removedStored || gone == stored;
        manager.JBLostNum++;
        VME_PacketPool_FreePack(gone);
    }
    if (manager.pstOldest != nullptr) {
        uint32_t newTail = manager.pstOldest->u.stRtp.uiTimeStamp;
        if (manager.ucPlaying != 0) {
            // The play point moves by the distance cut away, which keeps its lead or lag to the
            // oldest packet; otherwise the packets left would look early by that amount.
            manager.pstConfig->ulPlayTs += static_cast<uint32_t>(TimestampDif(newTail, oldTail));
        } else {
            manager.pstConfig->ulPlayTs = newTail;
        }
    }
    return removedStored;
}

// Keeps the buffered span within the max depth.
bool Trim(VME_JB_PACKET_MANAGE_STRU &manager, const VME_PACKET_STRU *stored)
{
    return TrimTo(manager, manager.usMaxDepth, stored);
}

// Links the packet in timestamp order; false for a timestamp repeat.
bool Insert(VME_JB_PACKET_MANAGE_STRU &manager, VME_PACKET_STRU *packet, bool &trim)
{
    const uint32_t ts = packet->u.stRtp.uiTimeStamp;
    const uint16_t seq = packet->u.stRtp.usSeq;
    trim = false;
    if (manager.pstNewest == nullptr) {
        packet->pstNext = nullptr;
        packet->pstPrev = nullptr;
        manager.pstNewest = packet;
        manager.pstOldest = packet;
        if (manager.ucPlaying != 0) {
            // Counts the sequence numbers skipped since the last packet taken: 12 followed by 15
            // adds 2. Before playout there is no last played number to compare with.
            int32_t gap = VME_JB_SeqDiff(seq, manager.usLastPlayedSeq) - 1;
            manager.LostNum += gap;
            manager.TotalLost += gap;
        }
        return true;
    }
    VME_PACKET_STRU *at = manager.pstNewest;
    // Walks from the newest towards older packets and stops at the first one not newer than ts, so
    // a packet arriving in order is placed without a step.
    while (at != nullptr && VME_JB_TsNewer(at->u.stRtp.uiTimeStamp, ts) != 0) {
        at = at->pstNext;
    }
    if (at != nullptr && at->u.stRtp.uiTimeStamp == ts) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                ". VME_JB_PM_StorePacket, TS Repeat Packet (pstJBPacketManage = %p, TS = %10u)",
                static_cast<void *>(&manager), ts);
        return false;
    }
    if (at == manager.pstNewest) {
        int32_t gap = VME_JB_SeqDiff(seq, at->u.stRtp.usSeq) - 1;
        manager.LostNum += gap;
        manager.TotalLost += gap;
        packet->pstNext = at;
        packet->pstPrev = nullptr;
        at->pstPrev = packet;
        manager.pstNewest = packet;
        // Only a packet at either end can lengthen the span; one in the middle needs no trim.
        trim = true;
    } else if (at != nullptr) {
        // In the middle: a late packet fills a gap counted before.
        packet->pstNext = at;
        packet->pstPrev = at->pstPrev;
        at->pstPrev->pstNext = packet;
        at->pstPrev = packet;
        manager.LostNum--;
        manager.TotalLost--;
    } else {
        packet->pstNext = nullptr;
        packet->pstPrev = manager.pstOldest;
        manager.pstOldest->pstNext = packet;
        manager.pstOldest = packet;
        manager.LostNum--;
        manager.TotalLost--;
        trim = true;
    }
    return true;
}

VME_PACKET_STRU *Take(VME_JB_PACKET_MANAGE_STRU &manager)
{
    VME_PACKET_STRU *packet = UnlinkOldest(manager);
    if (packet != nullptr) {
        // Comfort noise leaves the remembered type alone, so speech resuming with the same codec
        // is not taken for a change of type.
        if (packet->u.stRtp.ucPayloadType != VME_JB_PT_COMFORT_NOISE) {
            manager.ucLastPayloadType = packet->u.stRtp.ucPayloadType;
        }
        manager.usLastPlayedSeq = packet->u.stRtp.usSeq;
        manager.pstConfig->ulPlayTs = packet->u.stRtp.uiTimeStamp;
    }
    return packet;
}

}  // namespace

// Queued packets go back to the pool before the record is cleared, or their pointers would be
// lost. The list is read here, so the record must already hold valid or zero pointers. The config
// is only referenced, not owned.
void VME_JB_PM_Reset(VME_JB_PACKET_MANAGE_STRU *manager, uint16_t maxDepth, VME_JB_CONFIGURE_STRU *config)
{
    if (manager == nullptr) {
        return;
    }
    while (VME_PACKET_STRU *packet = UnlinkOldest(*manager)) {
        VME_PacketPool_FreePack(packet);
    }
    *manager = VME_JB_PACKET_MANAGE_STRU{};
    manager->ucFirstPacket = 1;
    manager->usMaxDepth = maxDepth;
    manager->pstConfig = config;
}

void VME_JB_PM_Destruct(VME_JB_PACKET_MANAGE_STRU *manager)
{
    if (manager == nullptr) {
        return;
    }
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, "Tip: VME_JB_PM jb lost %d,net lost = %d",
            static_cast<int>(manager->JBLostNum), static_cast<int>(manager->LostNum - manager->JBLostNum));
    while (VME_PACKET_STRU *packet = UnlinkOldest(*manager)) {
        VME_PacketPool_FreePack(packet);
    }
}

// Takes over the packet whatever the result: only VME_JB_STORED leaves it in the list, the other
// results mean it has been freed and must not be touched by the caller.
int32_t VME_JB_PM_StorePacket(VME_JB_PACKET_MANAGE_STRU *manager, VME_PACKET_STRU *packet, uint32_t mode)
{
    if (manager == nullptr || packet == nullptr || manager->pstConfig == nullptr) {
        VME_PacketPool_FreePack(packet);
        return VME_JB_REFUSED;
    }
    VME_JB_CONFIGURE_STRU &config = *manager->pstConfig;
    const uint32_t ts = packet->u.stRtp.uiTimeStamp;
    if (manager->ucFirstPacket != 0) {
        manager->ucFirstPacket = 0;
        // Anchors the play point at the first packet, whose lateness is then 0.
        config.ulPlayTs = ts;
    }
    const int32_t late = TimestampDif(ts, config.ulPlayTs);
    if (mode == VME_JB_MODE_STATIC && manager->ucPlaying != 0) {
        // The frame at the play point has already been taken, so a packet must start at least one
        // frame later: with 320 samples, an offset of 160 is refused and 320 passes.
        if (late < config.lFrameLength) {
            Drop(*manager, packet, true);
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                    ". VME_JB_PM_StorePacket, JB_STATIC  Packet too late to lost (pstJBPacketManage = %p, "
                    "TotalLostNum = %10d)",
                    static_cast<void *>(manager), static_cast<int>(manager->TotalLost));
            return VME_JB_REFUSED;
        }
    } else if (late < 0) {
        // Logged before the drop, because the sequence number is read from the packet.
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                ". VME_JB_PM_StorePacket, Packet too late to lost (pstJBPacketManage = %p, TotalLostNum = %10d, "
                "seqNum=%d)",
                static_cast<void *>(manager), static_cast<int>(manager->TotalLost), packet->u.stRtp.usSeq);
        Drop(*manager, packet, true);
        return VME_JB_TOO_LATE;
    }
    // Only a packet already played can be repeated (nothing is before the
    // first one is taken).
    if (manager->ucPlaying != 0 && packet->u.stRtp.usSeq == manager->usLastPlayedSeq) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                ". VME_JB_PM_StorePacket, SN Repeat Packet (pstJBPacketManage = %p, SN = %5d)",
                static_cast<void *>(manager), packet->u.stRtp.usSeq);
        Drop(*manager, packet, false);
        return VME_JB_REFUSED;
    }
    bool trim = false;
    if (!Insert(*manager, packet, trim)) {
        Drop(*manager, packet, false);
        return VME_JB_REFUSED;
    }
    manager->ReceivedNum++;
    // Counted before the trim, which lowers sPacketCount for each packet it unlinks.
    manager->sPacketCount++;
    manager->TotalReceived++;
    if (trim && Trim(*manager, packet)) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                ". VME_JB_PM_StorePacket, Current Packet Removed, (pstJBPacketManage = %p))",
                static_cast<void *>(manager));
        return VME_JB_REFUSED;
    }
    return VME_JB_STORED;
}

// Returns the next packet, now owned by the caller, or null. Null means either an empty buffer,
// which sets the waiting state, or an oldest packet that is not due yet, which stays queued.
VME_PACKET_STRU *VME_JB_PM_TakeNext(VME_JB_PACKET_MANAGE_STRU *manager, uint32_t mode, uint16_t initDepth,
                                    uint32_t now)
{
    if (manager == nullptr || manager->pstConfig == nullptr) {
        return nullptr;
    }
    VME_JB_CONFIGURE_STRU &config = *manager->pstConfig;
    VME_PACKET_STRU *oldest = manager->pstOldest;
    if (oldest == nullptr) {
        config.usState = VME_JB_STATE_WAITING;
        return nullptr;
    }
    const uint8_t pt = oldest->u.stRtp.ucPayloadType;
    if (manager->ucPlaying != 0 && pt != VME_JB_PT_COMFORT_NOISE && pt != manager->ucLastPayloadType) {
        // A new payload type is decoded at once (static mode: once the
        // initial depth has passed since its arrival).
        if (mode == VME_JB_MODE_ADAPTIVE ||
            static_cast<int32_t>(now - (oldest->u.stRtp.uiArrivalTime + initDepth)) >= 0) {
            manager->ucForce = 1;
        }
    }
    if (manager->ucForce == 0 && config.usState == VME_JB_STATE_WAITING) {
        config.usState = VME_JB_STATE_RUNNING;
        int32_t late = TimestampDif(oldest->u.stRtp.uiTimeStamp, config.ulPlayTs);
        // Samples produced while waiting count towards the due time. With a frame of 320 and 640
        // pending, 960 are allowed: a packet 320 ahead is taken and adds 640 to DataLenBlocked.
        int32_t allowed = config.lFrameLength + config.lPendingAdvance;
        if (late <= allowed) {
            manager->DataLenBlocked += allowed - late;
            config.lPendingAdvance = 0;
            return Take(*manager);
        }
        // Still too far ahead: the pending samples move into the play point, so the next call
        // measures from there. A packet 1600 ahead with 640 pending is then 960 ahead.
        config.ulPlayTs += static_cast<uint32_t>(config.lPendingAdvance);
        config.lPendingAdvance = 0;
        return nullptr;
    }
    if (manager->ucForce == 0) {
        if (manager->ucPlaying == 0) {
            manager->ucPlaying = 1;
            return Take(*manager);
        }
        if (TimestampDif(oldest->u.stRtp.uiTimeStamp, config.ulPlayTs) > config.lFrameLength) {
            return nullptr;  // not due yet: a gap to conceal
        }
        return Take(*manager);
    }
    config.usState = VME_JB_STATE_RUNNING;
    // Take sets the play point to the packet's own timestamp, so samples pending against the old
    // one no longer apply.
    config.lPendingAdvance = 0;
    return Take(*manager);
}

// Drops the oldest packets until the span is at least ms shorter, or one packet is left, and
// returns the ms really removed. A span of 100 with 20 ms packets and a request of 30 gets a limit
// of 70, ends at 60 and returns 40.
int32_t VME_JB_PM_Shed(VME_JB_PACKET_MANAGE_STRU *manager, int32_t ms)
{
    if (manager == nullptr || manager->pstConfig == nullptr || manager->pstOldest == nullptr || ms <= 0) {
        return 0;
    }
    const int32_t before = SpanMs(*manager);
    (void)TrimTo(*manager, before > ms ? before - ms : 0, nullptr);
    return manager->pstOldest != nullptr ? before - SpanMs(*manager) : before;
}
