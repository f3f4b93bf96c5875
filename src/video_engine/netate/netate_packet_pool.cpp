// The packet pool: the one store of RTP packets of a network adaptation
// context.
#include "video_engine/netate/netate_packet_pool.h"

#include <new>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"

namespace vme_v_netate {

namespace {

// Links the slot in at the tail and overwrites both of its links, so the slot must be on no list
// when it gets here. Takes no lock itself; callers hold the pool lock, except during creation.
void Append(NetatePacketList *list, NetatePacketNode *slot)
{
    slot->pNext = nullptr;
    slot->pPrev = list->pLast;
    if (list->pLast != nullptr) {
        list->pLast->pNext = slot;
    } else {
        list->pFirst = slot;
    }
    list->pLast = slot;
    ++list->uiCount;
}

// Unlinks the head, so together with Append each list runs first in, first out. An empty list
// gives null and leaves the count alone.
NetatePacketNode *TakeFirst(NetatePacketList *list)
{
    NetatePacketNode *slot = list->pFirst;
    if (slot == nullptr) {
        return nullptr;
    }
    list->pFirst = slot->pNext;
    if (list->pFirst != nullptr) {
        list->pFirst->pPrev = nullptr;
    } else {
        // The last slot has gone: pLast must be cleared too, or the next Append would link behind
        // a slot that is no longer on the list.
        list->pLast = nullptr;
    }
    --list->uiCount;
    slot->pNext = nullptr;
    slot->pPrev = nullptr;
    return slot;
}

void AddSlots(VME_NetATE_PacketPool *pool, uint32_t count, NetatePacketNode *block)
{
    for (uint32_t i = 0; i < count; ++i) {
        (void)memset_s(&block[i], sizeof(NetatePacketNode), 0, sizeof(NetatePacketNode));
        // Set after the wipe, which would otherwise clear it. The owner lets Release find the pool
        // from the slot alone and lets other calls reject slots of another pool.
        block[i].pOwner = pool;
        Append(pool->pFreeList, &block[i]);
    }
}

}  // namespace

// Builds a pool over slots in the caller's memory, which must outlive their use here. A null block
// is accepted only with a count of 0, giving an empty pool that AddBlock can fill later. On
// failure *pool is null.
int32_t VME_NetATE_PacketPool_Create(uint32_t count, NetatePacketNode *block, VME_NetATE_PacketPool **pool)
{
    if (pool == nullptr) {
        return -1;
    }
    *pool = nullptr;
    if (block == nullptr && count > 0) {
        return -1;
    }
    VME_NetATE_PacketPool *created = new (std::nothrow) VME_NetATE_PacketPool{};
    if (created == nullptr) {
        return -1;
    }
    created->pLock = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
    if (created->pLock == nullptr) {
        delete created;
        return -1;
    }
    // The list pointers refer to members of the same object, so a pool must stay at its address
    // and not be copied.
    created->pFreeList = &created->freeList;
    created->pUsedList = &created->usedList;
    // No lock is needed yet, because the caller receives the pool only afterwards.
    AddSlots(created, count, block);
    *pool = created;
    return 0;
}

int32_t VME_NetATE_PacketPool_AddBlock(VME_NetATE_PacketPool *pool, uint32_t count, NetatePacketNode *block)
{
    if (pool == nullptr || block == nullptr) {
        return -1;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    AddSlots(pool, count, block);
    return 0;
}

// Hands out the slot that has been free longest. It is then on neither list and belongs to the
// caller until PutUsed, InsertUsedAfter or Release. With no free slot the result is -1 and *slot
// is unchanged.
int32_t VME_NetATE_PacketPool_GetEmptyPack(VME_NetATE_PacketPool *pool, NetatePacketNode **slot)
{
    if (pool == nullptr || slot == nullptr) {
        return -1;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    NetatePacketNode *taken = TakeFirst(pool->pFreeList);
    if (taken == nullptr) {
        return -1;
    }
    *slot = taken;
    return 0;
}

int32_t VME_NetATE_PacketPool_PutUsed(VME_NetATE_PacketPool *pool, NetatePacketNode *slot)
{
    if (pool == nullptr || slot == nullptr || slot->pOwner != pool) {
        return -1;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    Append(pool->pUsedList, slot);
    return 0;
}

int32_t VME_NetATE_PacketPool_TakeUsed(VME_NetATE_PacketPool *pool, NetatePacketNode **slot)
{
    if (pool == nullptr || slot == nullptr) {
        return -1;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    NetatePacketNode *taken = TakeFirst(pool->pUsedList);
    if (taken == nullptr) {
        return -1;
    }
    *slot = taken;
    return 0;
}

// Takes a slot out of any position in the used list. The slot must be on that list, since only its
// owner is checked.
int32_t VME_NetATE_PacketPool_UnlinkUsed(VME_NetATE_PacketPool *pool, NetatePacketNode *slot)
{
    if (pool == nullptr || slot == nullptr || slot->pOwner != pool) {
        return -1;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    NetatePacketList *list = pool->pUsedList;
    if (slot->pPrev != nullptr) {
        slot->pPrev->pNext = slot->pNext;
    } else {
        list->pFirst = slot->pNext;
    }
    if (slot->pNext != nullptr) {
        slot->pNext->pPrev = slot->pPrev;
    } else {
        list->pLast = slot->pPrev;
    }
    slot->pNext = nullptr;
    slot->pPrev = nullptr;
    --list->uiCount;
    return 0;
}

// Inserts behind a slot already on the used list, or at the front when after is null. With A, C in
// the list, inserting B after A gives A, B, C and the count goes from 2 to 3.
int32_t VME_NetATE_PacketPool_InsertUsedAfter(VME_NetATE_PacketPool *pool, NetatePacketNode *after,
                                              NetatePacketNode *slot)
{
    if (pool == nullptr || slot == nullptr || slot->pOwner != pool || (after != nullptr && after->pOwner != pool)) {
        return -1;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    NetatePacketList *list = pool->pUsedList;
    slot->pPrev = after;
    // Read before after->pNext is overwritten below, otherwise the rest of the list would be lost.
    slot->pNext = after != nullptr ? after->pNext : list->pFirst;
    if (slot->pNext != nullptr) {
        slot->pNext->pPrev = slot;
    } else {
        list->pLast = slot;
    }
    if (after != nullptr) {
        after->pNext = slot;
    } else {
        list->pFirst = slot;
    }
    ++list->uiCount;
    return 0;
}

uint32_t VME_NetATE_PacketPool_UsedCount(VME_NetATE_PacketPool *pool)
{
    if (pool == nullptr) {
        return 0;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    return pool->pUsedList->uiCount;
}

uint32_t VME_NetATE_PacketPool_FreeCount(VME_NetATE_PacketPool *pool)
{
    if (pool == nullptr) {
        return 0;
    }
    vme_engine::CriticalSectionScope scope(pool->pLock);
    return pool->pFreeList->uiCount;
}

// Wipes the payload and per-packet fields, then queues the slot at the tail of the free list. It
// does not unlink, so a used slot must first leave its list through TakeUsed or UnlinkUsed.
int32_t VME_NetATE_PacketPool_Release(NetatePacketNode *slot)
{
    if (slot == nullptr || slot->pOwner == nullptr) {
        return -1;
    }
    VME_NetATE_PacketPool *pool = slot->pOwner;
    vme_engine::CriticalSectionScope scope(pool->pLock);
    (void)memset_s(slot->data, sizeof(slot->data), 0, sizeof(slot->data));
    slot->uiPkLen = 0;
    slot->iFrameType = 0;
    slot->bIsFec = 0;
    slot->bPicStart = 0;
    slot->bConsumed = 0;
    Append(pool->pFreeList, slot);
    return 0;
}

// Lets a caller hold the pool lock across several steps; each call needs a matching Unlock.
void VME_NetATE_PacketPool_Lock(VME_NetATE_PacketPool *pool)
{
    if (pool != nullptr) {
        pool->pLock->Enter();
    }
}

void VME_NetATE_PacketPool_Unlock(VME_NetATE_PacketPool *pool)
{
    if (pool != nullptr) {
        pool->pLock->Leave();
    }
}

void VME_NetATE_PacketPool_Destroy(VME_NetATE_PacketPool *pool)
{
    if (pool == nullptr) {
        return;
    }
    {
        vme_engine::CriticalSectionScope scope(pool->pLock);
        NetatePacketNode *slot = nullptr;
        while ((slot = TakeFirst(pool->pUsedList)) != nullptr) {
            // With no owner, a later Release of this slot returns -1 instead of reaching for the
            // deleted pool.
            slot->pOwner = nullptr;
        }
        while ((slot = TakeFirst(pool->pFreeList)) != nullptr) {
            slot->pOwner = nullptr;
        }
    }
    // The inner block has ended, so the scope has left the lock before it is deleted. The slot
    // memory is not freed here.
    delete pool->pLock;
    delete pool;
}

}  // namespace vme_v_netate
