/*
 * Hands out zeroed, aligned blocks from the host's allocator and records them in a fixed table, so
 * that one call can release whatever is left. init_mm has to come first, as it sets the callbacks
 * and opens the manager. After one failed request the manager refuses all further ones until
 * init_mm runs again.
 */
#include <cstddef>

#include "support/securec.h"
#include "vrtp/h264_ref_internal.h"

namespace vrtp {

void *VL264D_align_malloc(IVL264DRef_MallocFxn mallocFxn, uint64_t channel, uint32_t size, uint32_t align)
{
    // The distance to the block start, at most align, has to fit in one byte, hence the limit of
    // 255. The last test keeps size + align from wrapping.
    if (mallocFxn == nullptr || align == 0 || align > 255 || size > UINT32_MAX - align) {
        return nullptr;
    }
    auto *raw = static_cast<uint8_t *>(mallocFxn(channel, size + align));
    if (raw == nullptr) {
        return nullptr;
    }
    (void)memset_s(raw, size + align, 0, size + align);
    // The first aligned address strictly after the block start; the byte in
    // front of it holds the distance back to the start.
    const auto start = reinterpret_cast<uintptr_t>(raw);
    // With align 16, a start ending in hex 08 moves by 8 and an aligned start by a full 16. The
    // distance is never 0, so the byte in front always belongs to the block.
    const uintptr_t distance = align - (start % align);
    uint8_t *aligned = raw + distance;
    aligned[-1] = static_cast<uint8_t>(distance);
    return aligned;
}

void VL264D_align_free(IVL264DRef_FreeFxn freeFxn, uint64_t channel, void *block)
{
    if (freeFxn == nullptr || block == nullptr) {
        return;
    }
    auto *aligned = static_cast<uint8_t *>(block);
    // Works only for blocks of VL264D_align_malloc, because the distance is read from the byte in
    // front.
    freeFxn(channel, aligned - aligned[-1]);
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
    int slot = -1;
    for (int i = 0; i < kH264RefMemEntries; ++i) {
        if (mm.blocks[i] == nullptr) {
            slot = i;
            break;
        }
    }
    // A full table counts as a failed allocation and closes the manager as well.
    void *block = slot < 0 ? nullptr : VL264D_align_malloc(mm.MallocFxn, mm.uiChannel, size, align);
    if (block == nullptr) {
        mm.ok = 0;  // every later request fails at once
        return nullptr;
    }
    mm.blocks[slot] = block;
    ++mm.blockCount;
    return block;
}

// A pointer that is not in the table is ignored.
void mm_free(tagVL264E_MEM_MANAGE &mm, void *block)
{
    if (block == nullptr) {
        return;
    }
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
    // ok and the callbacks stay as they are, so destroying does not reopen a manager that has
    // failed.
    mm.blockCount = 0;
}

}  // namespace vrtp
