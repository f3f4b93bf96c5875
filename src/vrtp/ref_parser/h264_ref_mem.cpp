/*
 * Hands out aligned blocks through the caller's callbacks and records each one in a fixed table,
 * so that whatever is still held can be released in one sweep. init_mm must run before the other
 * mm_ functions. After one failed request the manager refuses all further ones until init_mm runs
 * again.
 */
#include <cstddef>

#include "support/securec.h"
#include "support/aligned_block.h"
#include "vrtp/ref_parser/h264_ref_internal.h"

namespace vrtp {

void *VL264D_align_malloc(IVL264DRef_MallocFxn mallocFxn, uint64_t channel, uint32_t size, uint32_t align)
{
    return dodada::AlignedBlockAlloc(mallocFxn, channel, size, align);
}

void VL264D_align_free(IVL264DRef_FreeFxn freeFxn, uint64_t channel, void *block)
{
    dodada::AlignedBlockFree(freeFxn, channel, block);
}

void init_mm(tagVL264E_MEM_MANAGE &mm, uint64_t channel, IVL264DRef_MallocFxn mallocFxn, IVL264DRef_FreeFxn freeFxn)
{
    (void)memset_s(&mm, sizeof(mm), 0, sizeof(mm));
    mm.uiChannel = channel;
    mm.ok = 1;
    mm.MallocFxn = mallocFxn;
    mm.FreeFxn = freeFxn;
}

void *mm_malloc(tagVL264E_MEM_MANAGE &mm, uint32_t size, uint32_t align)
{
    if (mm.ok == 0) {
        return nullptr;
    }
    // A full table leaves slot at -1 and counts as a failed request; the allocator is not called,
    // so no block goes unrecorded.
    int slot = -1;
    for (int i = 0; i < kH264RefMemEntries; ++i) {
        if (mm.blocks[i] == nullptr) {
            slot = i;
            break;
        }
    }
    void *block = slot < 0 ? nullptr : VL264D_align_malloc(mm.MallocFxn, mm.uiChannel, size, align);
    if (block == nullptr) {
        mm.ok = 0;  // every later request fails at once
        return nullptr;
    }
    mm.blocks[slot] = block;
    ++mm.blockCount;
    return block;
}

void mm_free(tagVL264E_MEM_MANAGE &mm, void *block)
{
    if (block == nullptr) {
        return;
    }
    // A pointer that is not in the table is ignored and never reaches FreeFxn.
    for (int i = 0; i < kH264RefMemEntries; ++i) {
        if (mm.blocks[i] == block) {
            VL264D_align_free(mm.FreeFxn, mm.uiChannel, block);
            mm.blocks[i] = nullptr;
            --mm.blockCount;
            return;
        }
    }
}

void mm_destroy(tagVL264E_MEM_MANAGE &mm)
{
    for (int i = 0; i < kH264RefMemEntries; ++i) {
        if (mm.blocks[i] != nullptr) {
            VL264D_align_free(mm.FreeFxn, mm.uiChannel, mm.blocks[i]);
            mm.blocks[i] = nullptr;
        }
    }
    // ok is left as it is, so a manager that has failed keeps refusing even when emptied.
    mm.blockCount = 0;
}

}  // namespace vrtp
