// The encoder's memory manager and context blocks (see memory_manager.h).
#include "h264/encoder/memory_manager.h"

#include <cstring>

#include "support/securec.h"

namespace dodada::h264 {

// Gets encoder memory through the host's callbacks and keeps what is needed to give it back.
// VL264E_InitMM has to run first; VL264E_MmMalloc then records its blocks for VL264E_DestroyMM,
// and a failure latches, so later requests return null at once. Context blocks stay outside this
// table and carry their own distance byte.
void VL264E_InitMM(MemoryManager *mm, void *userData, IVL264E_MallocFxn mallocFxn, IVL264E_FreeFxn freeFxn)
{
    mm->pUserData = userData;
    mm->success = 1;
    mm->count = 0;
    (void)memset_s(mm->blocks, sizeof(mm->blocks), 0, sizeof(mm->blocks));
    mm->MallocFxn = mallocFxn;
    mm->FreeFxn = freeFxn;
}

void *VL264E_MmMalloc(MemoryManager *mm, size_t size, uint32_t alignment)
{
    if (mm->success == 0) {
        return nullptr;
    }
    const size_t total = size + alignment;
    // The host callback takes a signed 32-bit size, which sets this bound.
    if (total > 0x7FFFFFFFU || mm->MallocFxn == nullptr) {
        mm->success = 0;
        return nullptr;
    }
    void *block = mm->MallocFxn(mm->pUserData, static_cast<int32_t>(total));
    if (block == nullptr) {
        mm->success = 0;
        return nullptr;
    }
    if (mm->count >= kMemoryManagerBlocks) {
        mm->FreeFxn(mm->pUserData, block);
        mm->success = 0;
        return nullptr;
    }
    (void)memset_s(block, total, 0, total);
    // The host's own pointer is recorded, because the aligned one may differ and could not be
    // freed.
    mm->blocks[mm->count++] = block;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1U;
    // With alignment 32, 0x1008 becomes 0x1020; the extra bytes requested cover the shift.
    return reinterpret_cast<void *>((address + mask) & ~mask);
}

void VL264E_DestroyMM(MemoryManager *mm)
{
    for (uint32_t i = 0; i < mm->count && i < kMemoryManagerBlocks; i++) {
        if (mm->blocks[i] != nullptr) {
            mm->FreeFxn(mm->pUserData, mm->blocks[i]);
            mm->blocks[i] = nullptr;
        }
    }
    mm->count = 0;
}

void *VL264E_AllocContext(void *userData, IVL264E_MallocFxn mallocFxn, size_t size)
{
    const size_t total = size + 16;
    if (total > 0x7FFFFFFFU) {
        return nullptr;
    }
    auto *raw = static_cast<uint8_t *>(mallocFxn(userData, static_cast<int32_t>(total)));
    if (raw == nullptr) {
        return nullptr;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    // Rounded up to 16, and one further 16 when already aligned, so that the
    // distance byte always lies inside the host's block.
    const uintptr_t start = (address + 16U) & ~static_cast<uintptr_t>(15U);
    auto *context = reinterpret_cast<uint8_t *>(start);
    // An address of 0x1000 gives 0x1010 and distance 16; 0x100F gives 0x1010 and distance 1.
    context[-1] = static_cast<uint8_t>(start - address);
    (void)memset_s(context, size, 0, size);
    return context;
}

void VL264E_FreeContext(void *userData, IVL264E_FreeFxn freeFxn, void *context)
{
    if (context == nullptr) {
        return;
    }
    auto *start = static_cast<uint8_t *>(context);
    // The stored distance leads back to the pointer the host returned.
    freeFxn(userData, start - start[-1]);
}

}  // namespace dodada::h264
