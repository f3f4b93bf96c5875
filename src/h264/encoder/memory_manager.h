// The per-context memory manager of the encoder: every block comes from the
// host's MallocFxn, is zeroed, aligned and recorded, and is returned with the
// context. A failed allocation clears the success flag; creation tests the
// flag once all buffers have been asked for.
#ifndef DODADA_H264_ENCODER_MEMORY_MANAGER_H
#define DODADA_H264_ENCODER_MEMORY_MANAGER_H

#include <cstddef>
#include <cstdint>

#include "dodada/vl264_encoder.h"

namespace dodada::h264 {

constexpr int kMemoryManagerBlocks = 1024;

struct MemoryManager {
    void *pUserData;
    uint32_t success;  // 1 until an allocation fails
    uint32_t count;    // recorded blocks
    void *blocks[kMemoryManagerBlocks];
    IVL264E_MallocFxn MallocFxn;
    IVL264E_FreeFxn FreeFxn;
};

void VL264E_InitMM(MemoryManager *mm, void *userData, IVL264E_MallocFxn mallocFxn, IVL264E_FreeFxn freeFxn);
// A zeroed block of size bytes at the given alignment (a power of two), or
// null once any allocation of this manager failed. A full block table also
// counts as a failure (the block is returned to the host at once).
void *VL264E_MmMalloc(MemoryManager *mm, size_t size, uint32_t alignment);
// Returns every recorded block to the host.
void VL264E_DestroyMM(MemoryManager *mm);

// A context block of size bytes, zeroed, 16-byte aligned with at least one
// byte before it holding the distance back to the host's block (1..16).
void *VL264E_AllocContext(void *userData, IVL264E_MallocFxn mallocFxn, size_t size);
void VL264E_FreeContext(void *userData, IVL264E_FreeFxn freeFxn, void *context);

}  // namespace dodada::h264

#endif
