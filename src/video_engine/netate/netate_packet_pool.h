// The packet pool: the one store of RTP packets of a network adaptation
// context. A pool is laid over caller-owned blocks of equal 1500-byte slots
// and keeps every slot on one of two lists, free or used. The used list's
// order belongs to its users (the jitter buffer keeps it in sequence order);
// they walk it holding the pool lock (recursive).
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_PACKET_POOL_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_PACKET_POOL_H

#include <stdint.h>

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

constexpr uint32_t kNetatePacketSize = 1500;

struct VME_NetATE_PacketPool;

struct NetatePacketNode {
    uint8_t data[kNetatePacketSize];  // the whole RTP packet
    uint32_t uiPkLen;                 // valid bytes in data
    int32_t iFrameType;               // jitter-buffer frame type, 0 when unknown
    uint32_t uiArrivalTime;           // receive tick, ms
    uint32_t uiTimeStamp;             // RTP timestamp, host order
    int32_t bIsFec;
    int32_t bLtrMark;       // the P slice predicts from a long-term reference
    int32_t bLongTermRef;   // the picture is kept as a long-term reference
    int32_t bPicStart;      // first slice of a picture or a key frame's parameter sets
    int32_t bConsumed;      // taken into a frame ready to be built
    uint16_t usHeaderLen;   // offset of the RTP payload
    uint16_t usNri;         // send side: NRI class 0..3
    uint32_t uiFrameNum;    // H.264 frame_num, H.265 slice_pic_order_cnt_lsb
    uint32_t uiReorderStep; // first abs_diff_pic_num_minus1 of the reference-list modification
    VME_NetATE_PacketPool *pOwner;
    uint64_t ullPoc;          // H.264 pic_order_cnt_lsb
    uint32_t uiLtrTimeStamp;  // RTP timestamp of the long-term reference used (1: uncertain)
    NetatePacketNode *pNext;
    NetatePacketNode *pPrev;
};

struct NetatePacketList {
    NetatePacketNode *pFirst;
    NetatePacketNode *pLast;
    uint32_t uiCount;
};

struct VME_NetATE_PacketPool {
    NetatePacketList *pFreeList;
    NetatePacketList *pUsedList;
    NetatePacketList freeList;
    NetatePacketList usedList;
    vme_engine::CriticalSectionWrapper *pLock;
};

// Lays a pool over block[0..count): every slot zeroed, owned by the pool and
// free. 0, or -1 (null pool out, or no memory for the header or its lock;
// *pool null).
int32_t VME_NetATE_PacketPool_Create(uint32_t count, NetatePacketNode *block, VME_NetATE_PacketPool **pool);
// Zeroes block[0..count) and appends it to the free list. 0, or -1 for a
// null pool or block.
int32_t VME_NetATE_PacketPool_AddBlock(VME_NetATE_PacketPool *pool, uint32_t count, NetatePacketNode *block);
// The first free slot, unlinked. 0, or -1 when the free list is empty (the
// pool is unchanged).
int32_t VME_NetATE_PacketPool_GetEmptyPack(VME_NetATE_PacketPool *pool, NetatePacketNode **slot);
// Appends an unlinked slot of this pool to the used list; -1 for a foreign
// or null slot.
int32_t VME_NetATE_PacketPool_PutUsed(VME_NetATE_PacketPool *pool, NetatePacketNode *slot);
// Unlinks the first (oldest) used slot. 0, or -1 when the used list is empty.
int32_t VME_NetATE_PacketPool_TakeUsed(VME_NetATE_PacketPool *pool, NetatePacketNode **slot);
// Unlinks a used slot of this pool from anywhere in the used list. -1 for a
// foreign or null slot.
int32_t VME_NetATE_PacketPool_UnlinkUsed(VME_NetATE_PacketPool *pool, NetatePacketNode *slot);
// Links an unlinked slot into the used list right after `after` (a used
// slot), or first when `after` is null. -1 for a foreign or null slot.
int32_t VME_NetATE_PacketPool_InsertUsedAfter(VME_NetATE_PacketPool *pool, NetatePacketNode *after,
                                              NetatePacketNode *slot);
uint32_t VME_NetATE_PacketPool_UsedCount(VME_NetATE_PacketPool *pool);
uint32_t VME_NetATE_PacketPool_FreeCount(VME_NetATE_PacketPool *pool);
// Clears the slot's packet, length, frame type, FEC, picture-start and
// consumed marks and appends it to its owner's free list. The slot must be
// unlinked (taken from a list). -1 for a slot without owner.
int32_t VME_NetATE_PacketPool_Release(NetatePacketNode *slot);
// Around a walk of the used list.
void VME_NetATE_PacketPool_Lock(VME_NetATE_PacketPool *pool);
void VME_NetATE_PacketPool_Unlock(VME_NetATE_PacketPool *pool);
// Releases every used slot, leaves all slots without owner and frees the
// pool header; the blocks stay the caller's.
void VME_NetATE_PacketPool_Destroy(VME_NetATE_PacketPool *pool);

}  // namespace vme_v_netate

#endif
