// The jitter buffer's packet store.
#include "video_engine/netate/netate_jb_input.h"

#include "support/securec.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_nack_list.h"

namespace vme_v_netate {

namespace {

constexpr int32_t kTraceModule = 4;
constexpr uint32_t kRtpHeaderLen = 12;

// Slice facts of a slot's earlier use must not leak into the new packet.
void ClearFacts(NetatePacketNode *slot)
{
    slot->iFrameType = 0;
    slot->bLtrMark = 0;
    slot->bLongTermRef = 0;
    slot->bPicStart = 0;
    slot->bConsumed = 0;
    slot->uiFrameNum = 0;
    slot->uiReorderStep = 0;
    slot->ullPoc = 0;
    slot->uiLtrTimeStamp = 0;
}

bool IsKeyMaterial(int32_t kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 9;
}

// A repeat: the stored slot takes the new copy (only the payload once it
// was taken into a frame) and the new slot goes back to the pool. The
// stored slot keeps its long-term-reference mark: the copy carries the
// same slice, and a cleared mark typed its frame as a plain delta frame,
// which then did not end a wait for a key frame.
void MergeRepeat(VME_NetATE_PacketPool *pool, NetatePacketNode *stored, NetatePacketNode *fresh,
                 const NetATEJbPacketIn &in)
{
    const uint32_t from = stored->bConsumed != 0 ? in.headerLen : 0;
    if (memcpy_s(stored->data + from, kNetatePacketSize - from, in.packet + from, in.length - from) != 0) {
        NETATE_TRACE(kTraceModule, 1, 0, "memcpy_s error");
    }
    stored->uiPkLen = in.length;
    stored->bIsFec = in.isFec;
    stored->uiArrivalTime = in.arrivalTime;
    stored->usHeaderLen = in.headerLen;
    (void)VME_NetATE_PacketPool_UnlinkUsed(pool, fresh);
    (void)VME_NetATE_PacketPool_Release(fresh);
    NETATE_TRACE(kTraceModule, 2, 0, "repeat sn %d", NetATE_NodeSequence(stored));
}

}  // namespace

void NetATE_JbSliceFactsReset(NetATEJbSliceFacts *facts)
{
    *facts = NetATEJbSliceFacts{};
    NetATE_LtrListReset(facts->h264.ltrList);
}

int32_t NetATE_JbInputPacket(VME_NetATE_PacketPool *pool, const NetATEJbPacketIn &in, NetATEJbSliceFacts *facts,
                             NetATEJbPacketOut *out)
{
    if (pool == nullptr || in.packet == nullptr || facts == nullptr || out == nullptr ||
        in.length < kRtpHeaderLen || in.length > kNetatePacketSize || in.headerLen < kRtpHeaderLen ||
        in.headerLen > in.length) {
        return -1;
    }
    *out = NetATEJbPacketOut{};
    NetatePacketNode *slot = nullptr;
    if (VME_NetATE_PacketPool_GetEmptyPack(pool, &slot) != 0) {
        NETATE_TRACE(kTraceModule, 1, 0, "VME_NetATE_PacketPool_GetEmptyPack err num %u",
                     VME_NetATE_PacketPool_UsedCount(pool));
        return kNetateJbNoSlot;
    }
    ClearFacts(slot);
    if (memcpy_s(slot->data, sizeof(slot->data), in.packet, in.length) != 0) {
        NETATE_TRACE(kTraceModule, 1, 0, "memcpy_s error");
    }
    slot->uiPkLen = in.length;
    slot->bIsFec = in.isFec;
    slot->uiArrivalTime = in.arrivalTime;
    slot->usHeaderLen = in.headerLen;
    slot->uiTimeStamp = NetATE_Read32(slot->data + 4);
    (void)VME_NetATE_PacketPool_PutUsed(pool, slot);

    VME_NetATE_PacketPool_Lock(pool);
    const bool h265 = in.codec == kNetateCodecH265;
    const int32_t kind = h265 ? NetATE_H265PacketKind(slot->data, in.headerLen, in.length)
                              : NetATE_H264PacketKind(slot->data, in.headerLen, in.length);
    out->keyMaterial = IsKeyMaterial(kind) ? 1 : 0;
    if (h265 && in.length > in.headerLen + 1u) {
        const uint32_t temporal = slot->data[in.headerLen + 1] & 0x03;
        if (temporal == 2 || (temporal == 3 && facts->h265Mode != 2)) {
            facts->h265Mode = temporal == 2 ? 2 : 1;
            NETATE_TRACE(kTraceModule, 2, 0, "_H265IpPmode:%d", facts->h265Mode);
        }
    }
    slot->iFrameType = NetATE_PacketKindToFrameType(kind);
    if (in.isFec == 0) {
        if (h265) {
            SetH265PacketInfo(slot, kind, &facts->h265, &out->frameNum);
        } else {
            LTRFrameInfo work = {};
            SetH264PacketInfo(slot, kind, &facts->h264, &out->frameNum, &work);
        }
    }

    // Sequence order: step back over later packets.
    const uint16_t seq = NetATE_NodeSequence(slot);
    NetatePacketNode *before = slot->pPrev;
    while (before != nullptr && NetATE_SeqNewer(NetATE_NodeSequence(before), seq) != 0) {
        before = before->pPrev;
    }
    if (before != nullptr && NetATE_NodeSequence(before) == seq) {
        MergeRepeat(pool, before, slot, in);
        out->slot = before;
        out->repeat = 1;
        VME_NetATE_PacketPool_Unlock(pool);
        return 0;
    }
    if (before != slot->pPrev) {
        (void)VME_NetATE_PacketPool_UnlinkUsed(pool, slot);
        (void)VME_NetATE_PacketPool_InsertUsedAfter(pool, before, slot);
    }
    out->slot = slot;
    NETATE_TRACE(kTraceModule, 3, 0, "putpacket sn %d %u,num %u", seq, slot->uiTimeStamp,
                 VME_NetATE_PacketPool_UsedCount(pool));
    VME_NetATE_PacketPool_Unlock(pool);
    return 0;
}

}  // namespace vme_v_netate
