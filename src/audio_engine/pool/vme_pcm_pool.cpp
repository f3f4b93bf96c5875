// Pools of fixed PCM buffers cut from one block.
#include <new>

#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/pool/vme_pool_list.h"
#include "support/securec.h"

// Cuts one memory block into equal PCM buffers and passes them between a free list and a FIFO
// queue. Writing splits a frame over as many buffers as it needs, reading hands out the oldest
// queued node, and freeing returns it to the pool named in the node. Readers must give nodes back,
// or writes run out of buffers.
struct VME_PCMPOOL_STRU {
    uint32_t totalSize;
    uint8_t *block;
    uint32_t bufferSize;
    VmePoolList<VME_PCM_NODE_STRU> freeList;
    VmePoolList<VME_PCM_NODE_STRU> queue;
};

namespace {

void FreeAll(VME_PCMPOOL_STRU *pool)
{
    while (VME_PCM_NODE_STRU *node = pool->freeList.Take()) {
        VME_free(node);
    }
    pool->freeList.Delete();
    pool->queue.Delete();
    // The nodes point into this block and own no data, so one release covers the buffers.
    VME_free(pool->block);
    pool->~VME_PCMPOOL_STRU();
    VME_free(pool);
}

}  // namespace

int32_t VME_PCMPool_Create(VME_PCMPOOL_STRU **out, uint32_t count, uint32_t bufferSize)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    // Multiplied in 64 bits: 65536 buffers of 65536 bytes would wrap to 0 in 32 bits, but give
    // 4294967296 here and are refused. The limit also lets a buffer's size fit the signed iLength.
    uint64_t total = static_cast<uint64_t>(count) * bufferSize;
    if (count == 0 || bufferSize == 0 || total > 0x7FFFFFFFULL) {
        return -1;
    }
    void *memory = VME_malloc(sizeof(VME_PCMPOOL_STRU));
    if (memory == nullptr) {
        return -1;
    }
    auto *pool = new (memory) VME_PCMPOOL_STRU;
    pool->totalSize = static_cast<uint32_t>(total);
    pool->bufferSize = bufferSize;
    // The block pointer has no initial value of its own, so it is assigned before the first point
    // where FreeAll could read it.
    pool->block = static_cast<uint8_t *>(VME_malloc(pool->totalSize));
    if (pool->block == nullptr || !pool->freeList.Create() || !pool->queue.Create()) {
        FreeAll(pool);
        return -1;
    }
    (void)memset_s(pool->block, pool->totalSize, 0, pool->totalSize);
    for (uint32_t i = 0; i < count; ++i) {
        auto *node = static_cast<VME_PCM_NODE_STRU *>(VME_malloc(sizeof(VME_PCM_NODE_STRU)));
        if (node == nullptr) {
            FreeAll(pool);
            return -1;
        }
        *node = VME_PCM_NODE_STRU{};
        // Buffers lie back to back: with 960 bytes each, the third starts at offset 1920.
        node->pucData = pool->block + static_cast<size_t>(i) * bufferSize;
        node->iLength = static_cast<int32_t>(bufferSize);
        node->pstOwner = pool;
        pool->freeList.Append(node);
    }
    *out = pool;
    return 0;
}

void VME_PCMPool_Destroy(VME_PCMPOOL_STRU *pool)
{
    if (pool == nullptr) {
        return;
    }
    while (VME_PCM_NODE_STRU *node = pool->queue.Take()) {
        VME_PCMPool_FreeNode(node);
    }
    FreeAll(pool);
}

int32_t VME_PCMPool_Write(VME_PCMPOOL_STRU *pool, const VME_AUDIO_FRAME_STRU *frame)
{
    if (pool == nullptr || frame == nullptr || frame->pData == nullptr || frame->iBytes < 0) {
        return -1;
    }
    const auto *source = static_cast<const uint8_t *>(frame->pData);
    uint32_t left = static_cast<uint32_t>(frame->iBytes);
    // With 960-byte buffers, a frame of 2000 bytes is queued as 960, 960 and 80. An empty frame
    // queues nothing and succeeds.
    while (left > 0) {
        VME_PCM_NODE_STRU *node = pool->freeList.Take();
        if (node == nullptr) {
            return -1;
        }
        uint32_t part = left < pool->bufferSize ? left : pool->bufferSize;
        if (memcpy_s(node->pucData, pool->bufferSize, source, part) != 0) {
            // The node is on neither list at this point and would be lost to the pool if it were
            // not returned.
            VME_PCMPool_FreeNode(node);
            return -1;
        }
        node->iLength = static_cast<int32_t>(part);
        node->iFrequency = frame->iFrequency;
        node->iBitsPerSample = frame->iBitsPerSample;
        node->iChannels = frame->iChannels;
        // Parts of one frame share its sample position and capture time; neither is advanced for
        // the later parts.
        node->iDelayValue = frame->iSamplePos;
        node->uiCaptureTime = frame->uiCaptureTime;
        node->uiCaptureInterval = frame->uiCaptureInterval;
        pool->queue.Append(node);
        source += part;
        left -= part;
    }
    return 0;
}

int32_t VME_PCMPool_Read(VME_PCMPOOL_STRU *pool, VME_PCM_NODE_STRU **node)
{
    if (pool == nullptr || node == nullptr) {
        return -1;
    }
    *node = pool->queue.Take();
    return *node != nullptr ? 0 : -1;
}

void VME_PCMPool_FreeNode(VME_PCM_NODE_STRU *node)
{
    if (node != nullptr && node->pstOwner != nullptr) {
        node->pstOwner->freeList.Append(node);
    }
}

void VME_PCMPool_GetCount(VME_PCMPOOL_STRU *pool, int32_t *count)
{
    if (pool != nullptr && count != nullptr) {
        *count = pool->queue.Count();
    }
}
