// Receive side of the FEC object: recognising FEC packets and storing
// packets, received or recovered, in the receive queue.
#include <string.h>

#include "video_engine/netate/netate_bit_reader.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec.h"

namespace vme_v_netate {

namespace {

constexpr int kTraceModule = 4;
constexpr int kTraceError = 0;
constexpr int kTraceInfo = 2;

uint16_t SeqOf(const NetatePacketNode *node)
{
    return NetATE_Read16(node->data + 2);
}

// Links slot into the used list after prev (at the head when prev is null).
void LinkAfter(VME_NetATE_PacketPool *pool, NetatePacketNode *prev, NetatePacketNode *slot)
{
    NetatePacketList *list = pool->pUsedList;
    slot->pPrev = prev;
    // The old successor is read before prev's link is overwritten below; the other order would
    // make slot its own successor. A null successor means slot becomes the tail, so both list ends
    // stay right, also in an empty list.
    slot->pNext = prev != nullptr ? prev->pNext : list->pFirst;
    if (slot->pNext != nullptr) {
        slot->pNext->pPrev = slot;
    } else {
        list->pLast = slot;
    }
    if (prev != nullptr) {
        prev->pNext = slot;
    } else {
        list->pFirst = slot;
    }
    ++list->uiCount;
}

}  // namespace

// Reads the size as a run of 0xFF bytes plus a last byte below 255, then takes the fixed trailer
// from the packet's end. A parity of 600 bytes gives size 607 and the bytes 0xFF 0xFF 0x61. On -1
// sei is left untouched.
int32_t NetATE_FecReadSei(const uint8_t *packet, uint32_t length, uint32_t header, uint32_t nalHeaderSize,
                          NetATEFecSei *sei)
{
    uint32_t at = header + nalHeaderSize + 1;  // behind the payload type
    uint32_t size = 0;
    while (at < length && packet[at] == 0xFF) {
        size += 255;
        ++at;
    }
    if (at >= length) {
        return -1;
    }
    size += packet[at++];
    // parity, W, length parity and K, then the stop byte
    if (size < 7 || static_cast<uint64_t>(at) + size + 1 != length) {
        return -1;
    }
    sei->parityOffset = at;
    sei->parityLength = size - 7;
    const uint8_t *trailer = packet + length - 8;
    sei->word = static_cast<uint32_t>(trailer[0]) | (static_cast<uint32_t>(trailer[1]) << 8) |
                (static_cast<uint32_t>(trailer[2]) << 16) | (static_cast<uint32_t>(trailer[3]) << 24);
    sei->lengthParity[0] = trailer[4];
    sei->lengthParity[1] = trailer[5];
    sei->K = trailer[6];
    return 0;
}

// Returns 1 for an FEC packet of the configured codec, else 0. It may rewrite packet and shorten
// *length, so the caller must go on with the new length.
int32_t VMEVideoNATEErrCorrect::IsFecPacket(uint8_t *packet, uint32_t *length, uint32_t headerLength,
                                            NetATEFecInfo *info)
{
    if (info == nullptr) {
        return 0;
    }
    *info = NetATEFecInfo{};
    const uint32_t nalSize = NalHeaderSize();
    if (packet == nullptr || length == nullptr || *length > kNetatePacketSize ||
        *length < headerLength + nalSize + 1) {
        return 0;
    }
    const uint8_t nal = packet[headerLength];
    const uint8_t seiType = packet[headerLength + nalSize];
    bool sei;
    uint8_t fecType;
    if (_stParams.eCodecType == 2) {
        sei = ((nal >> 1) & 0x3F) == 39;
        fecType = kFecSeiTypeH265;
    } else {
        sei = (nal & 0x1F) == 6;
        fecType = kFecSeiTypeH264;
    }
    if (!sei) {
        return 0;
    }
    if (seiType == kFecSeiTypeOld) {
        // Flagged, but returned as no FEC packet: bIsFec stays 0.
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SEC2.0 packet!");
        info->bOldFormat = 1;
        return 0;
    }
    if (seiType != fecType) {
        return 0;
    }
    info->bIsFec = 1;
    // The same condition under which BuildRSPacket escapes. Unescaping has to come before the SEI
    // is read, because the coded size doesn't count the inserted bytes and the exact length check
    // would fail.
    if (!IsSec5() && _stParams.eProtectionType != 13) {
        const uint32_t body = *length - headerLength;
        // In place: the copy never writes ahead of what it reads.
        const uint32_t unescaped = NetATE_CopyRbsp(packet + headerLength, body, kRbspCopyMax, packet + headerLength);
        if (unescaped != body) {
            *length = headerLength + unescaped;
            if (headerLength >= 1 && headerLength <= 12) {
                NETATE_TRACE(kTraceModule, kTraceInfo, 0, "SEC3.0 Packet is changed,needchangeNalu:%d!",
                             body - unescaped);
            }
        }
    }
    NetATEFecSei parts{};
    // K stays 0 in info here, which SEC3Parse and SEC5Parse both refuse.
    if (NetATE_FecReadSei(packet, *length, headerLength, nalSize, &parts) != 0) {
        // An FEC packet all the same (never a picture), of no usable group.
        return 1;
    }
    const uint32_t index = (parts.word >> 16) & 0xFF;
    uint32_t m;
    if (IsSec5()) {
        m = (parts.word >> 8) & 0xFF;
        info->P = m;
    } else {
        m = (parts.word >> 8) & 0x0F;
        // P can exceed m: SEC3Pack codes an even number of parities but may send one fewer, such
        // as P 4 with m 3.
        info->P = (parts.word >> 12) & 0x0F;
    }
    const uint16_t seq = NetATE_Read16(packet + 2);
    info->K = parts.K;
    // FEC packets follow their media directly. With seq 110, index 1, K 8 and m 3 the group runs
    // from 101 to 111, media up to 108. The casts keep this right across the 16-bit wrap: seq 2,
    // index 0, K 5 gives 65533.
    info->fecFirstSN = static_cast<uint16_t>(seq - index - parts.K);
    info->fecLastSN = static_cast<uint16_t>(seq + m - index - 1);
    return 1;
}

int32_t VMEVideoNATEErrCorrect::InputPacket(VME_NetATE_PacketPool *pool, const uint8_t *packet, uint32_t length,
                                            uint32_t arrival, int32_t isFec)
{
    if (pool == nullptr || packet == nullptr) {
        return NETATE_ERR_NULL;
    }
    // StoreSlot reads the fixed 12-byte RTP header without checking.
    if (length > kNetatePacketSize || length < 12) {
        NETATE_TRACE(kTraceModule, kTraceError, 0,
                     "VMEVideoNATEErrCorrect::InputPacket Length Error Packet,uiPktLen;%d", length);
        return NETATE_FEC_INPUT_LENGTH;
    }
    NetatePacketNode *slot = nullptr;
    if (VME_NetATE_PacketPool_GetEmptyPack(pool, &slot) != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "VMEVideoNATEErrCorrect::InputPacket GetEmptyPack ERR");
        return NETATE_FEC_INPUT_NO_SLOT;
    }
    memcpy(slot->data, packet, length);
    return StoreSlot(pool, slot, length, arrival, isFec, nullptr);
}

// Takes over a slot already filled with the packet: it is either linked in sequence order or
// released, so the caller must not use it afterwards. newer is an optional queued node that
// shortens the search.
int32_t VMEVideoNATEErrCorrect::StoreSlot(VME_NetATE_PacketPool *pool, NetatePacketNode *slot, uint32_t length,
                                          uint32_t arrival, int32_t isFec, NetatePacketNode *newer)
{
    slot->uiPkLen = length;
    slot->bIsFec = isFec != 0 ? 1 : 0;
    slot->uiArrivalTime = arrival;
    slot->bLtrMark = 0;
    slot->uiTimeStamp = NetATE_Read32(slot->data + 4);
    const uint32_t header = NetATE_FecRtpHeaderLength(slot->data, length);
    slot->usHeaderLen = static_cast<uint16_t>(header != 0 ? header : 12);
    slot->iFrameType = 0;
    if (slot->bIsFec == 0) {
        const int32_t kind = _stParams.eCodecType == 2 ? NetATE_H265PacketKind(slot->data, slot->usHeaderLen, length)
                                                       : NetATE_H264PacketKind(slot->data, slot->usHeaderLen, length);
        slot->iFrameType = NetATE_PacketKindToFrameType(kind);
    }
    const uint16_t seq = SeqOf(slot);
    // Every packet behind a newer one in an ordered queue is newer too, so
    // the step back from the end may start in front of it.
    NetatePacketNode *prev = pool->pUsedList->pLast;
    // The hint counts only if it really is newer than seq; otherwise the search starts at the
    // tail.
    if (newer != nullptr && NetATE_SeqNewer(SeqOf(newer), seq) != 0) {
        prev = newer->pPrev;
    }
    while (prev != nullptr && NetATE_SeqNewer(SeqOf(prev), seq) != 0) {
        prev = prev->pPrev;
    }
    // The walk stopped at the first packet not newer than seq, so a duplicate can only be here.
    // The queued copy wins, and the caller still gets NETATE_OK.
    if (prev != nullptr && SeqOf(prev) == seq) {
        VME_NetATE_PacketPool_Release(slot);
        return NETATE_OK;
    }
    LinkAfter(pool, prev, slot);
    return NETATE_OK;
}

int32_t VMEVideoNATEErrCorrect::InsertFiller(VME_NetATE_PacketPool *pool, const uint8_t *header, uint16_t seq,
                                             uint32_t length)
{
    uint8_t filler[13];
    memcpy(filler, header, 12);
    // The copied header may announce CSRCs or an extension that the filler doesn't carry.
    filler[0] = 0x80;
    // A copied marker would make the filler look like the end of a frame.
    filler[1] &= 0x7F;
    NetATE_Write16(filler + 2, seq);
    filler[12] = 0x66;
    return InputPacket(pool, filler, length, NetATE_GetTick(), 1);
}

}  // namespace vme_v_netate
