// The decoder's memory manager: every block but the decoder object itself is
// taken through it and recorded, so that deletion returns all of them. After
// one failed allocation every later one fails too.
#ifndef DODADA_H264_DECODER_DEC_MEMORY_H
#define DODADA_H264_DECODER_DEC_MEMORY_H

#include <cstdint>

#include "dodada/vl264_decoder.h"

namespace dodada::h264dec {

constexpr int kMmSlots = 512;

struct DecMemManager {
    void *pUserData;
    int32_t healthy;  // 1 at creation, 0 once an allocation has failed
    int32_t count;    // allocations made, never decreased
    uintptr_t blocks[kMmSlots];
    IVL264D_MallocFxn MallocFxn;
    IVL264D_FreeFxn FreeFxn;
};

void init_mm(DecMemManager *mm, void *pUserData, IVL264D_MallocFxn mallocFxn, IVL264D_FreeFxn freeFxn);
// Zero-filled, aligned (alignment 1..255); null on failure.
void *mm_malloc(DecMemManager *mm, uint32_t size, uint32_t alignment);
void mm_free(DecMemManager *mm, void *block);
void mm_destroy(DecMemManager *mm);

// The same rounding for a block recorded nowhere (the decoder object).
void *VL264D_align_malloc(IVL264D_MallocFxn mallocFxn, void *pUserData, uint32_t size, uint32_t alignment);
void VL264D_align_free(IVL264D_FreeFxn freeFxn, void *pUserData, void *block);

}  // namespace dodada::h264dec

#endif
