/*
 * Takes memory from the caller's allocator with some extra room, zeroes it and hands out an
 * aligned address inside it, keeping the shift in the byte in front so that freeing finds the raw
 * start again. The manager records raw addresses in a table where 0 marks an empty slot: init_mm
 * has to run first, mm_free empties a slot, and mm_destroy returns what is still recorded. The
 * VL264D pair works the same way without a table.
 */
#include "h264/decoder/dec_memory.h"

#include "support/securec.h"

namespace dodada::h264dec {

namespace {

// Raw block of size + alignment bytes, zero-filled; the returned address is
// rounded up and always has at least one byte in front holding the distance.
void *AlignRaw(void *raw, uint32_t alignment)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    // The distance is 1 to alignment, never 0: at alignment 16, address 100 moves by 12 to 112,
    // and address 96 moves by a full 16, which leaves room for the byte in front.
    uintptr_t distance = alignment - (address % alignment);
    uint8_t *aligned = static_cast<uint8_t *>(raw) + distance;
    aligned[-1] = static_cast<uint8_t>(distance);
    return aligned;
}

void *RawOf(void *block)
{
    uint8_t *aligned = static_cast<uint8_t *>(block);
    return aligned - aligned[-1];
}

void *TakeZeroed(IVL264D_MallocFxn mallocFxn, void *pUserData, uint32_t size, uint32_t alignment)
{
    // An alignment of 0 would divide by zero in AlignRaw, one above 255 would not fit the distance
    // byte, and the last test keeps size + alignment from wrapping.
    if (alignment == 0 || alignment > 255 || size > UINT32_MAX - alignment) {
        return nullptr;
    }
    const uint32_t total = size + alignment;
    void *raw = mallocFxn(pUserData, total);
    if (raw == nullptr) {
        return nullptr;
    }
    (void)memset_s(raw, total, 0, total);
    return raw;
}

}  // namespace

void init_mm(DecMemManager *mm, void *pUserData, IVL264D_MallocFxn mallocFxn, IVL264D_FreeFxn freeFxn)
{
    mm->pUserData = pUserData;
    mm->healthy = 1;
    mm->count = 0;
    for (uintptr_t &slot : mm->blocks) {
        slot = 0;
    }
    mm->MallocFxn = mallocFxn;
    mm->FreeFxn = freeFxn;
}

void *mm_malloc(DecMemManager *mm, uint32_t size, uint32_t alignment)
{
    if (mm->healthy == 0) {
        return nullptr;
    }
    int freeSlot = -1;
    for (int i = 0; i < kMmSlots; ++i) {
        if (mm->blocks[i] == 0) {
            freeSlot = i;
            break;
        }
    }
    // A full table would lose the block at deletion: refused like a failed
    // allocation (the decoder's own use stays far below the table size).
    void *raw = freeSlot < 0 ? nullptr : TakeZeroed(mm->MallocFxn, mm->pUserData, size, alignment);
    if (raw == nullptr) {
        mm->healthy = 0;
        return nullptr;
    }
    mm->blocks[freeSlot] = reinterpret_cast<uintptr_t>(raw);
    mm->count++;
    return AlignRaw(raw, alignment);
}

void mm_free(DecMemManager *mm, void *block)
{
    if (block == nullptr) {
        return;
    }
    // The table holds raw addresses, so the search below compares raw, not block; the byte in
    // front of block must still be intact.
    void *raw = RawOf(block);
    mm->FreeFxn(mm->pUserData, raw);
    for (uintptr_t &slot : mm->blocks) {
        if (slot == reinterpret_cast<uintptr_t>(raw)) {
            slot = 0;
            break;
        }
    }
}

void mm_destroy(DecMemManager *mm)
{
    for (uintptr_t slot : mm->blocks) {
        if (slot != 0) {
            mm->FreeFxn(mm->pUserData, reinterpret_cast<void *>(slot));
        }
    }
}

void *VL264D_align_malloc(IVL264D_MallocFxn mallocFxn, void *pUserData, uint32_t size, uint32_t alignment)
{
    void *raw = TakeZeroed(mallocFxn, pUserData, size, alignment);
    return raw == nullptr ? nullptr : AlignRaw(raw, alignment);
}

void VL264D_align_free(IVL264D_FreeFxn freeFxn, void *pUserData, void *block)
{
    if (block != nullptr) {
        freeFxn(pUserData, RawOf(block));
    }
}

}  // namespace dodada::h264dec
