// RTP intake of a receive context: the header and extension parser, the
// packet checks, stream id and SSRC changes, store growth, network analysis,
// the bitrate estimator, FEC classification, the jitter buffer and the
// recovery of completed FEC groups.
#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_context_alloc.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_rtcp_utility.h"

namespace vme_v_netate {
namespace {

constexpr int kRecvTraceModule = 8;
constexpr int kRecvTraceInfo = 2;
constexpr int kRecvTraceError = 0;
constexpr uint32_t kStaleWindow = 63;

// Walks the one-byte-header elements of [p, end). An element that does not
// fit the block, or a send-time or stream-id element shorter than 10, ends
// the walk.
void ParseElements(const NetATERecvContext *ctx, const uint8_t *p, const uint8_t *end, NetATERecvHeader *header,
                   int32_t *sendTimeFlag)
{
    while (p < end) {
        const uint8_t id = static_cast<uint8_t>(p[0] >> 4);
        // The low nibble is the data length less one, so an element takes l + 2 bytes with its
        // header byte: 0x5B is id 5 with 12 data bytes, 13 in all.
        const uint32_t l = p[0] & 0x0Fu;
        const uint32_t room = static_cast<uint32_t>(end - p);
        if (l + 2 > room) {
            return;
        }
        // An id of 0 in the context means that the element is not in use and matches nothing.
        const bool sendTime = ctx->ucSendTimeId != 0 && id == ctx->ucSendTimeId;
        const bool streamId = ctx->ucStreamIdId != 0 && id == ctx->ucStreamIdId;
        // An l of 10 guarantees 12 bytes, just enough for the send-time reads, which reach p[11];
        // the stream id needs no more than p[8].
        if ((sendTime || streamId) && l < 10) {
            return;
        }
        if (sendTime) {
            header->sendTime = NetATE_Read32(p + 4);
            header->bytesSent = NetATE_Read32(p + 8);
            *sendTimeFlag = 1;
        } else if (streamId) {
            // Sent high word first.
            header->streamId = (static_cast<uint64_t>(NetATE_Read32(p + 1)) << 32) | NetATE_Read32(p + 5);
        }
        p += l + 2;
    }
}

// The SSRC is kept in three places: this context, the RTCP receiver and the linked send context's
// RTCP sender. The link is read under the receive lock, so callers come here without holding it.
void AdoptSsrc(NetATERecvContext *ctx, uint32_t ssrc)
{
    ctx->uiRemoteSsrc = ssrc;
    ctx->rtcpReceiver.SetRemoteSsrc(ssrc);
    vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
    if (ctx->_pSendNetATE != nullptr) {
        ctx->_pSendNetATE->rtcpSender.SetRemoteSsrc(ssrc);
    }
}

void ResetLossAndJitter(NetATERecvContext *ctx, uint16_t seq)
{
    {
        // The decoding thread's statistics step writes these under the
        // receive lock.
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        ctx->netAnalyze.ResetRtcpStatistics(seq);
        ctx->renderLostRate = 0;
        ctx->zeroLostRate.cur = 0;
        ctx->jitter.cur = 0;
    }
    ctx->estimator.Reset();
    // Picked up by the next report that reaches the report-driven rate, which passes it to the
    // bandwidth management and clears it.
    ctx->bSsrcReset = 1;
    ctx->bFirstPacketSeen = 0;
}

// Every stored packet goes back to the pool and the jitter buffer starts
// over.
void FlushStore(NetATERecvContext *ctx)
{
    ctx->jb.ReInit(ctx->pStore);
}

// Rebuilds the missing packets of a completed FEC group in the store and
// tells the jitter buffer how many frames appeared; keeps the recovery-time
// statistics.
int32_t RecoverGroup(NetATERecvContext *ctx, const NetATEJbFecInfo &fec)
{
    // Taken ahead of the pool lock, so the measured time includes waiting for it.
    const uint32_t before = NetATE_RecvNow(ctx);
    int32_t appeared = 0;
    int32_t result;
    // Held across the whole parse, which works directly on the stored packets.
    VME_NetATE_PacketPool_Lock(ctx->pStore);
    // SEC5 is used for that one protection type and SEC3 for all the others. The sender's scheme
    // has to agree with the local eProtectType for the group to be read as intended.
    if (ctx->params.eProtectType == static_cast<uint32_t>(VME_V_PROTECT_SEC5_NACK)) {
        result = ctx->fec.SEC5Parse(ctx->pStore, fec.fecFirstSN, fec.fecLastSN, fec.K, fec.P, &appeared);
    } else {
        result = ctx->fec.SEC3Parse(ctx->pStore, fec.fecFirstSN, fec.fecLastSN, fec.K, fec.P, &appeared);
    }
    VME_NetATE_PacketPool_Unlock(ctx->pStore);
    if (ctx->params.eCodecType == 2) {
        ctx->jb.ExchangeH265Params(&ctx->fec);
    }
    // Rebuilt packets do not pass through Recv_PutPacket here, so the jitter buffer has to be told
    // about the frames they brought.
    if (appeared > 0) {
        ctx->jb.AddRecoverFrame(appeared);
    }
    const uint32_t took = NetATE_RecvNow(ctx) - before;
    ctx->uiFecRecoverLast = took;
    ctx->uiFecRecoverMax = took > ctx->uiFecRecoverMax ? took : ctx->uiFecRecoverMax;
    ctx->uiFecRecoverMin = took < ctx->uiFecRecoverMin ? took : ctx->uiFecRecoverMin;
    ctx->ullFecRecoverTotal += took;
    ctx->uiFecRecoverCount++;
    if (took > ctx->uiFecRecoveryThreshold) {
        ctx->uiFecSlowCount++;
    }
    return result;
}

// Refreshes the average once more than 1000 ms have gone by. The total and the count are not
// cleared, so it covers all recoveries so far: 90 ms over 4 recoveries gives 22.
void AverageRecoveryTime(NetATERecvContext *ctx)
{
    const uint32_t now = NetATE_RecvNow(ctx);
    if (now - ctx->uiFecTimer <= 1000) {
        return;
    }
    ctx->uiFecTimer = now;
    if (ctx->uiFecRecoverCount != 0) {
        ctx->uiFecRecoverAvg = static_cast<uint32_t>(ctx->ullFecRecoverTotal / ctx->uiFecRecoverCount);
    }
}

// Adds one block, and only when no free node is left, using the first empty slot of apGrowBlocks.
// If the allocation fails the slot stays null, so a later packet can try again.
int32_t GrowStore(NetATERecvContext *ctx)
{
    if (VME_NetATE_PacketPool_FreeCount(ctx->pStore) != 0) {
        return NETATE_OK;
    }
    for (NetatePacketNode *&block : ctx->apGrowBlocks) {
        if (block != nullptr) {
            continue;
        }
        block = NetATE_AllocNodes(kRecvGrowBlockPackets);
        if (block == nullptr) {
            return NETATE_ERR_MEMORY;
        }
        (void)VME_NetATE_PacketPool_AddBlock(ctx->pStore, kRecvGrowBlockPackets, block);
        NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "Recv list Add");
        return NETATE_OK;
    }
    return NETATE_OK;  // all four added: a full store is the jitter buffer's concern
}

// Returns -1 for a stale packet of the old stream.
int32_t HandleSsrc(NetATERecvContext *ctx, uint32_t ssrc, uint16_t seq)
{
    // With nothing stored there are no old packets to flush or protect, so the packet's SSRC is
    // adopted at once; loss and jitter start over only if it differs from the last one.
    const bool empty = VME_NetATE_PacketPool_UsedCount(ctx->pStore) == 0;
    if (empty) {
        if (ssrc != ctx->uiRemoteSsrc) {
            NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "SSRC CHANGED,cur_ssrc:0x%x last_ssrc:0x%x", ssrc,
                         ctx->uiRemoteSsrc);
            ResetLossAndJitter(ctx, seq);
        }
        AdoptSsrc(ctx, ssrc);
        return NETATE_OK;
    }
    const bool resync = ctx->bResyncRequest.load() != 0;
    // The usual case: same stream and no resync asked for.
    if (ssrc == ctx->uiRemoteSsrc && !resync) {
        return NETATE_OK;
    }
    // The intake has already moved usHighestSeq, so a newer packet gives 0 here and passes. With
    // the mark at 1000, packet 990 is 10 behind and dropped as a leftover of the old stream, while
    // 900 is 100 behind and starts the new one.
    const int32_t behind = NetATE_SeqDiff(ctx->usHighestSeq, seq);
    if (!resync && behind >= 1 && behind <= static_cast<int32_t>(kStaleWindow)) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0,
                     "SSRC CHANGED, old packet should be drop curNetsn:%u, firstNetSN:%u, cur ssrc %d last ssrc %u",
                     static_cast<uint32_t>(seq), static_cast<uint32_t>(ctx->iFirstSeq), static_cast<int32_t>(ssrc),
                     ctx->uiRemoteSsrc);
        return NETATE_PACKET_DROPPED;
    }
    NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "SSRC CHANGED,cur ssrc 0x%x last ssrc 0x%x", ssrc,
                 ctx->uiRemoteSsrc);
    AdoptSsrc(ctx, ssrc);
    // The old stream's packets must go before the new packet is stored, or the two streams'
    // sequence numbers would mix in one buffer.
    FlushStore(ctx);
    ResetLossAndJitter(ctx, seq);
    ctx->bResyncRequest = 0;
    return NETATE_OK;
}

}  // namespace

// Returns -1 for a malformed header, 0 when there is no extension, and otherwise the extension's
// size with its 4-byte head. The fixed 12 bytes, *csrcBytes and this value add up to the offset of
// the payload. The outputs are reset first, so they are defined on failure too.
int32_t NetATE_ParseRtpHeader(const NetATERecvContext *ctx, const uint8_t *packet, uint32_t length,
                              NetATERecvHeader *header, uint32_t *csrcBytes, int32_t *sendTimeFlag)
{
    *header = NetATERecvHeader{};
    *csrcBytes = 0;
    *sendTimeFlag = 0;
    if (packet == nullptr || length < 12) {
        return -1;
    }
    // The low four bits count the CSRC entries of 4 bytes each, so at most 60 bytes.
    const uint32_t csrc = 4u * (packet[0] & 0x0Fu);
    if (12 + csrc > length) {
        return -1;
    }
    *csrcBytes = csrc;
    header->sequence = NetATE_Read16(packet + 2);
    const uint32_t timestamp = NetATE_Read32(packet + 4);
    header->ssrc = NetATE_Read32(packet + 8);
    // Fallback for packets without a send-time element: the RTP timestamp at 90 ticks per
    // millisecond, so 900000 becomes 10000 ms.
    header->sendTime = timestamp / 90;
    if ((packet[0] & 0x10) == 0) {
        return 0;
    }
    const uint32_t ext = 12 + csrc;
    if (ext + 4 > length) {
        return -1;
    }
    const uint16_t profile = NetATE_Read16(packet + ext);
    // The word count is turned into bytes: 0 and 3 give 12. The mask keeps six bits of the high
    // byte, which limits the block to 65532 bytes.
    const uint32_t blockLength = (static_cast<uint32_t>(packet[ext + 2] & 0x3F) << 10) |
                                 (static_cast<uint32_t>(packet[ext + 3]) << 2);
    if (ext + 4 + blockLength > length) {
        return -1;
    }
    // 0xBEDE marks the one-byte element form. A block with another profile is not read, but its
    // length still counts in the return value.
    if (profile == 0xBEDE && blockLength != 0) {
        ParseElements(ctx, packet + ext + 4, packet + ext + 4 + blockLength, header, sendTimeFlag);
    }
    if (*sendTimeFlag == 0) {
        header->sendTime = timestamp / 90;
    }
    return static_cast<int32_t>(blockLength + 4);
}

// Entry for packets from the network and for those resent in APP packets. Checks come first, then
// the counters, the SSRC handling, the analysis and estimator, the FEC classification and the
// store, and last the recovery of a group this packet completed. The receive lock is taken in
// short scopes, never across the whole call, because helpers such as AdoptSsrc take it themselves.
int32_t NetATE_Recv_PutRTP(NetATERecvContext *ctx, const uint8_t *packet, uint32_t length, uint32_t arrival,
                           int32_t retransmission)
{
    if (ctx->pStore == nullptr || ctx->pRecvLock == nullptr) {
        return NETATE_ERR_STATE;
    }
    NetATERecvHeader header{};
    uint32_t csrc = 0;
    int32_t sendTimeFlag = 0;
    const int32_t ext = NetATE_ParseRtpHeader(ctx, packet, length, &header, &csrc, &sendTimeFlag);
    // ext is tested first because a negative value must not reach the cast. The last test demands
    // at least one byte after the header, and the size limit is what lets the packet fit the stack
    // copy further down.
    if (ext < 0 || length > kNetatePacketSize || length <= 12 + csrc + static_cast<uint32_t>(ext)) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "Recv_Err NULL Packet");
        return NETATE_ERR_PACKET;
    }
    const uint32_t headerLength = 12 + csrc + static_cast<uint32_t>(ext);
    // A stream id of 0 means none was sent. Without a callback the stored id does not change
    // either.
    if (header.streamId != 0 && header.streamId != ctx->_streamId && ctx->pfnStreamIdChange != nullptr) {
        ctx->_streamId = header.streamId;
        ctx->pfnStreamIdChange(ctx->pStreamIdOwner, ctx->uiStreamIdUser, kRecvStreamIdChangeEvent, &ctx->_streamId);
    }

    uint32_t payloadLength = length;
    if ((packet[0] & 0x20) != 0) {
        // The last byte gives the padding, itself included: 1000 bytes ending in 4 leave 996.
        // payloadLength still contains the header, here and in all uses below.
        const uint32_t padding = packet[length - 1];
        if (padding > length - headerLength) {
            NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "Recv_Err NULL Packet");
            return NETATE_ERR_PACKET;
        }
        payloadLength = length - padding;
        NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "uiNewPkLen:%d,uiPkLen:%d", payloadLength, length);
    }
    {
        // The decoding thread's statistics step and the getters read and
        // reset the counters under the receive lock.
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        // Counts the datagram as it came in, with padding, and also when it is dropped later;
        // ullRecvBytes below takes stored packets only, without padding.
        ctx->ullRecvBits += 8ULL * length;
        ctx->uiSecondBits += 8u * length;
    }

    // Has to come before HandleSsrc, which measures a packet's age against this mark. A late
    // packet leaves the mark where it is.
    if (ctx->bHighestValid == 0) {
        ctx->usHighestSeq = header.sequence;
        ctx->bHighestValid = 1;
    } else if (NetATE_SeqDiff(header.sequence, ctx->usHighestSeq) > 0) {
        ctx->usHighestSeq = header.sequence;
    }
    // Also the first packet of a stream after an SSRC change (which clears
    // the mark) counts: the rate feedback waits for it.
    ctx->bFirstPacketSeen = 1;
    // An unexpected payload type is counted but does not stop the packet.
    if ((packet[1] & 0x7Fu) != ctx->uiExpectedPT) {
        ctx->uiPtMismatch++;
    }

    // Done before the put, so that a full pool can gain nodes for this packet.
    if (GrowStore(ctx) != NETATE_OK) {
        return NETATE_ERR_MEMORY;
    }
    if (HandleSsrc(ctx, header.ssrc, header.sequence) != NETATE_OK) {
        return NETATE_PACKET_DROPPED;
    }

    const uint32_t timestamp = NetATE_Read32(packet + 4);
    {
        // The decoding thread's statistics step reads the network analysis
        // under the receive lock.
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        ctx->netAnalyze.AnalysePacket(header.sequence, payloadLength, timestamp, arrival);
        // A send time in the packet takes precedence; the bStg analysis is used only without one.
        if (sendTimeFlag != 0) {
            ctx->netAnalyze.AnalyseNetATEPacket(arrival, header.sequence, header.sendTime);
        } else if (ctx->bStg != 0) {
            NetATERtpHeader rtp{};
            rtp.marker = static_cast<uint8_t>(packet[1] >> 7);
            rtp.payloadType = static_cast<uint8_t>(packet[1] & 0x7F);
            rtp.sequenceNumber = header.sequence;
            rtp.timestamp = timestamp;
            rtp.ssrc = header.ssrc;
            rtp.headerLength = headerLength;
            const int32_t protect =
                ctx->_pSendNetATE != nullptr ? static_cast<int32_t>(ctx->_pSendNetATE->_stSendParams.eProtectType) : 0;
            ctx->netAnalyze.AnalyseStgPacket(rtp, payloadLength, protect);
        }
    }
    const ReceivedPacketInfo info{header.sequence, header.sendTime, header.bytesSent, timestamp, header.ssrc};
    // Ahead of the FEC classification, so FEC packets count towards the bitrate as well, and ahead
    // of the put, which is given the estimator's jitter.
    ctx->estimator.incomingPacket(arrival, payloadLength, info, retransmission != 0, sendTimeFlag != 0);

    // FEC classification works on a copy (an SEC3 packet is un-escaped in
    // place).
    uint8_t copy[kNetatePacketSize];
    if (memcpy_s(copy, sizeof(copy), packet, payloadLength) != 0) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "memcpy_s error");
        return NETATE_ERR_PACKET;
    }
    uint32_t fecLength = payloadLength;
    NetATEFecInfo fecInfo{};
    const int32_t isFec = ctx->fec.IsFecPacket(copy, &fecLength, headerLength, &fecInfo);
    // Such a packet is left out of the store and the packet count, yet reported as NETATE_OK, so
    // the caller sees no error.
    if (fecInfo.bOldFormat != 0 || (isFec == 1 && fecInfo.K == 0)) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "Recv_Err FEC Packet");
        return NETATE_OK;
    }
    if (isFec == 1) {
        ctx->ullFecBytes += fecLength;
    }

    NetATEJbFecInfo fec = NetATE_JbFecInfoFrom(fecInfo);
    fec.bIsFec = isFec == 1 ? 1 : 0;
    // A FEC packet is stored from the copy, with the length the classifier left in fecLength; any
    // other packet goes in from the caller's buffer.
    const NetATEJbPut put{isFec == 1 ? copy : packet, isFec == 1 ? fecLength : payloadLength, arrival,
                          static_cast<uint16_t>(headerLength), ctx->estimator.Jitter()};
    int32_t keyMaterial = 0;
    int32_t newFrame = 0;
    const int32_t stored = ctx->jb.Recv_PutPacket(ctx->pStore, put, &fec, &keyMaterial, &newFrame);
    // The jitter buffer changed: the decoding thread looks again.
    ctx->wake.Set();
    // Key material has arrived, so the request for it, raised for instance by NetATE_RecvReset, is
    // withdrawn.
    if (keyMaterial != 0) {
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        if (ctx->_pSendNetATE != nullptr) {
            ctx->_pSendNetATE->bNeedFir = 0;
        }
    }
    if (ctx->params.eCodecType == 2) {
        ctx->jb.ExchangeH265Params(&ctx->fec);
    }
    // A packet the jitter buffer refuses adds nothing to the packet counters and starts no
    // recovery, even though the decoding thread was woken.
    if (stored != 0) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceError, 0, "Recv_PutPacket err %d", stored);
        return stored;
    }

    // Negative means that no packet has been stored yet; NetATE_RecvReset relies on this.
    if (ctx->iFirstSeq < 0) {
        ctx->iFirstSeq = header.sequence;
    }
    {
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        ctx->ullRecvPackets++;
        ctx->ullRecvBytes += payloadLength;
        ctx->uiSecondPackets++;
    }

    int32_t recovered = NETATE_OK;
    // Set by the put when this packet makes its group recoverable.
    if (fec.canrecover != 0) {
        recovered = RecoverGroup(ctx, fec);
    } else {
        // Zero tells that the latest stored packet needed no recovery.
        ctx->uiFecRecoverLast = 0;
    }
    AverageRecoveryTime(ctx);
    // A second wake, because the first came before the group was rebuilt and the thread may have
    // looked too early.
    if (fec.canrecover != 0) {
        ctx->wake.Set();
    }
    NetATE_RecvWakeFeedback(ctx);
    // The packet itself is stored by now; an error here comes from the recovery alone.
    return recovered;
}

void NetATE_RecvReset(NetATERecvContext *ctx)
{
    if (ctx->pStore == nullptr || ctx->pRecvLock == nullptr) {
        return;
    }
    FlushStore(ctx);
    ctx->estimator.Reset();
    vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
    // A key frame is asked for only if a packet was stored before; otherwise there is no picture
    // to repair. The send side is woken so that it sees the flag without waiting.
    if (ctx->_pSendNetATE != nullptr && ctx->iFirstSeq >= 0) {
        ctx->_pSendNetATE->bNeedFir = 1;
        ctx->_pSendNetATE->wake.Set();
    }
    ctx->wake.Set();
}

}  // namespace vme_v_netate
