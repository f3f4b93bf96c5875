/*
 * Serves aligned, zero-filled blocks from the caller's allocator and records each raw pointer in a
 * slot table, so that deletion can return whatever was not freed singly. VL265D_InitMM must run
 * first, because it copies the callbacks and clears the table. The C pair at the end works apart
 * from this, on malloc and free.
 */
#include "h265/syntax/h265d_memory.h"

#include <cstdlib>

#include "support/aligned_block.h"
#include "support/securec.h"

namespace dodada::h265dec {

void *VL265D_MallocHandle(IVL265D_MallocFxn mallocFxn, void *pUserData, uint32_t size, uint32_t alignment)
{
    return dodada::AlignedBlockAlloc(mallocFxn, pUserData, size, alignment);
}

void VL265D_FreeHandle(IVL265D_FreeFxn freeFxn, void *pUserData, void *block)
{
    dodada::AlignedBlockFree(freeFxn, pUserData, block);
}

void VL265D_InitMM(H265D_DECODER *dec)
{
    H265D_MEM_MANAGE *mm = &dec->stMm;
    mm->pUserData = dec->pUserData;
    mm->status = 1;
    mm->count = 0;
    for (uint8_t *&slot : mm->blocks) {
        slot = nullptr;
    }
    mm->MallocFxn = dec->MallocFxn;
    mm->FreeFxn = dec->FreeFxn;
}

void *VL265D_MmMalloc(H265D_MEM_MANAGE *mm, uint32_t size, uint32_t alignment)
{
    // The 64-bit sum cannot wrap. A refused size or alignment leaves status at 1, unlike a failed
    // allocation.
    if (alignment == 0 || static_cast<uint64_t>(size) + alignment > INT32_MAX || mm->status == 0) {
        return nullptr;
    }
    // A full table would lose the block at deletion: refused like a failed
    // allocation (creation uses far fewer slots).
    if (mm->count >= kMmSlots) {
        mm->status = 0;
        return nullptr;
    }
    const uint32_t total = size + alignment;
    auto *raw = static_cast<uint8_t *>(mm->MallocFxn(mm->pUserData, total));
    if (raw == nullptr) {
        mm->status = 0;
        return nullptr;
    }
    (void)memset_s(raw, total, 0, total);
    mm->blocks[mm->count++] = raw;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    // A raw address of 1000 with alignment 64 has remainder 40 and moves up 24 to 1024; the outer
    // modulo keeps an aligned address unmoved.
    return raw + (alignment - start % alignment) % alignment;
}

void VL265D_MmFree(H265D_MEM_MANAGE *mm, void *block)
{
    if (block == nullptr) {
        return;
    }
    const auto address = reinterpret_cast<uintptr_t>(block);
    for (int32_t i = 0; i < mm->count; ++i) {
        const auto raw = reinterpret_cast<uintptr_t>(mm->blocks[i]);
        // Callers hold the aligned address, up to alignment - 1 bytes above the raw one, so this
        // window covers alignments up to 256.
        if (mm->blocks[i] != nullptr && raw <= address && address - raw < 256) {
            mm->FreeFxn(mm->pUserData, mm->blocks[i]);
            // The emptied slot is not reused, since count does not go down.
            mm->blocks[i] = nullptr;
            return;
        }
    }
}

void VL265D_DestroyMM(H265D_DECODER *dec)
{
    H265D_MEM_MANAGE *mm = &dec->stMm;
    for (int32_t i = 0; i < mm->count; ++i) {
        if (mm->blocks[i] != nullptr) {
            mm->FreeFxn(mm->pUserData, mm->blocks[i]);
            mm->blocks[i] = nullptr;
        }
    }
}

}  // namespace dodada::h265dec

extern "C" {

void *H265D_Malloc(uint32_t size)
{
    auto *raw = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 27));
    if (raw == nullptr) {
        return nullptr;
    }
    // Adding 27 (12 + 15) before rounding down leaves at least 12 bytes below the block, for the
    // raw pointer at -8 and the size at -12.
    const uintptr_t result = (reinterpret_cast<uintptr_t>(raw) + 27) & ~uintptr_t{15};
    auto *block = reinterpret_cast<uint8_t *>(result);
    (void)memcpy_s(block - 8, 8, &raw, sizeof(raw));
    (void)memcpy_s(block - 12, 4, &size, sizeof(size));
    return block;
}

void H265D_Free(void *block)
{
    if (block == nullptr) {
        return;
    }
    uint8_t *raw = nullptr;
    (void)memcpy_s(&raw, sizeof(raw), static_cast<uint8_t *>(block) - 8, 8);
    std::free(raw);
}

}  // extern "C"
