// The external allocator pair of the initialisation record, used for packet
// buffers when both functions are set.
#ifndef DODADA_VRTP_EXT_MEM_H
#define DODADA_VRTP_EXT_MEM_H

#include <cstdint>

#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

void ExtMemInit(VrtpMallocFunc mallocFunc, VrtpFreeFunc freeFunc);
// True when both functions are set.
bool ExtMemInited();
// Neither checks that a function is set: ask ExtMemInited first.
void *ExtMalloc(uint32_t size);
void ExtFree(void *ptr);

}  // namespace vrtp

#endif
