// Pools of fixed packet records.
#include <new>

#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/pool/vme_pool_list.h"

// Circulates a fixed set of packet records between a free list and a FIFO queue. Creation
// allocates the records and puts them on the free list; a producer takes an empty one, fills it
// and queues it, and the consumer hands it back through the owner pointer in the record. The lists
// lock themselves, but a packet taken out is guarded by no lock.
struct VME_PacketPool {
    VmePoolList<VME_PACKET_STRU> freeList;
    VmePoolList<VME_PACKET_STRU> queue;
};

namespace {

void FreeAll(VME_PacketPool *pool)
{
    // Reaches only records on the free list, so queued ones must be moved there first.
    while (VME_PACKET_STRU *packet = pool->freeList.Take()) {
        VME_free(packet);
    }
    pool->freeList.Delete();
    pool->queue.Delete();
    // The pool was built by placement new in VME_malloc memory, so the destructor is run by hand
    // before the memory is freed.
    pool->~VME_PacketPool();
    VME_free(pool);
}

}  // namespace

int32_t VME_PacketPool_Create(VME_PacketPool **out, uint32_t count)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    void *memory = VME_malloc(sizeof(VME_PacketPool));
    if (memory == nullptr) {
        return -1;
    }
    auto *pool = new (memory) VME_PacketPool;
    // FreeAll copes with a list whose lock was not created: it is empty, and deleting a null lock
    // does nothing.
    if (!pool->freeList.Create() || !pool->queue.Create()) {
        FreeAll(pool);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto *packet = static_cast<VME_PACKET_STRU *>(VME_malloc(sizeof(VME_PACKET_STRU)));
        if (packet == nullptr) {
            FreeAll(pool);
            return -1;
        }
        *packet = VME_PACKET_STRU{};
        packet->pstOwner = pool;
        pool->freeList.Append(packet);
    }
    *out = pool;
    return 0;
}

void VME_PacketPool_Destroy(VME_PacketPool *pool)
{
    if (pool == nullptr) {
        return;
    }
    while (VME_PACKET_STRU *packet = pool->queue.Take()) {
        VME_PacketPool_FreePack(packet);
    }
    FreeAll(pool);
}

int32_t VME_Packet_GetEmptyPack(VME_PacketPool *pool, VME_PACKET_STRU **packet)
{
    if (pool == nullptr || packet == nullptr) {
        return -1;
    }
    *packet = pool->freeList.Take();
    // An exhausted pool gives -1 and a null packet; it does not grow.
    return *packet != nullptr ? 0 : -1;
}

void VME_PacketPool_PutPack(VME_PacketPool *pool, VME_PACKET_STRU *packet)
{
    if (pool != nullptr && packet != nullptr) {
        pool->queue.Append(packet);
    }
}

int32_t VME_PacketPool_GetPack(VME_PacketPool *pool, VME_PACKET_STRU **packet)
{
    if (pool == nullptr || packet == nullptr) {
        return -1;
    }
    *packet = pool->queue.Take();
    return *packet != nullptr ? 0 : -1;
}

void VME_PacketPool_FreePack(VME_PACKET_STRU *packet)
{
    if (packet != nullptr && packet->pstOwner != nullptr) {
        packet->pstOwner->freeList.Append(packet);
    }
}

void VME_PacketPool_GetCount(VME_PacketPool *pool, int32_t *count)
{
    if (pool != nullptr && count != nullptr) {
        *count = pool->queue.Count();
    }
}
