// Allocation of the network adaptation contexts and their packet stores, with a
// test hook that makes chosen allocations fail.
#include "video_engine/netate/netate_context_alloc.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vme_v_netate {
namespace {

std::atomic<NetATEAllocFailHook> g_failHook{nullptr};

bool Allowed(size_t bytes)
{
    const NetATEAllocFailHook hook = g_failHook.load();
    return hook == nullptr || hook(bytes);
}

}  // namespace

void NetATE_SetAllocFailHook(NetATEAllocFailHook hook)
{
    g_failHook.store(hook);
}

NetatePacketNode *NetATE_AllocNodes(uint32_t count)
{
    if (count == 0 || !Allowed(sizeof(NetatePacketNode) * count)) {
        return nullptr;
    }
    return new (std::nothrow) NetatePacketNode[count]();
}

void *NetATE_AllocRaw(size_t bytes)
{
    if (bytes == 0 || !Allowed(bytes)) {
        return nullptr;
    }
    return std::calloc(1, bytes);
}

void NetATE_FreeRaw(void *memory)
{
    std::free(memory);
}

}  // namespace vme_v_netate
