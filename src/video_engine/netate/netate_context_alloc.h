// Allocation of the network adaptation contexts and their packet stores,
// with a test hook that makes chosen allocations fail (so an initialisation
// that stops part-way can be driven and its clean-up checked).
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_CONTEXT_ALLOC_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_CONTEXT_ALLOC_H

#include <stddef.h>
#include <stdint.h>

#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

// Returns false to make the allocation of `bytes` fail. Null: none fails.
using NetATEAllocFailHook = bool (*)(size_t bytes);
void NetATE_SetAllocFailHook(NetATEAllocFailHook hook);

// A block of count zeroed packet nodes (delete[] frees it), or null.
NetatePacketNode *NetATE_AllocNodes(uint32_t count);
// Raw zeroed memory for a context record (NetATE_FreeRaw frees it), or null.
void *NetATE_AllocRaw(size_t bytes);
void NetATE_FreeRaw(void *memory);

}  // namespace vme_v_netate

#endif
