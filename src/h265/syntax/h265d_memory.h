// The H.265 decoder's memory: the aligned instance block and the pool of
// blocks taken at creation (512 slots, each recorded so that deletion returns
// all of them; after one failed allocation every later one fails too).
#ifndef DODADA_H265_SYNTAX_H265D_MEMORY_H
#define DODADA_H265_SYNTAX_H265D_MEMORY_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

void *VL265D_MallocHandle(IVL265D_MallocFxn mallocFxn, void *pUserData, uint32_t size, uint32_t alignment);
void VL265D_FreeHandle(IVL265D_FreeFxn freeFxn, void *pUserData, void *block);
void VL265D_InitMM(H265D_DECODER *dec);
// Zero-filled, rounded up to the alignment; null on failure.
void *VL265D_MmMalloc(H265D_MEM_MANAGE *mm, uint32_t size, uint32_t alignment);
void VL265D_MmFree(H265D_MEM_MANAGE *mm, void *block);
void VL265D_DestroyMM(H265D_DECODER *dec);

}  // namespace dodada::h265dec

#endif
