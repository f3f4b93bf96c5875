#include "vrtp/base/ext_mem.h"

#include <atomic>

namespace vrtp {

namespace {
std::atomic<VrtpMallocFunc> g_mallocFunc{nullptr};
std::atomic<VrtpFreeFunc> g_freeFunc{nullptr};
}  // namespace

void ExtMemInit(VrtpMallocFunc mallocFunc, VrtpFreeFunc freeFunc)
{
    g_mallocFunc.store(mallocFunc);
    g_freeFunc.store(freeFunc);
}

bool ExtMemInited()
{
    return g_mallocFunc.load() != nullptr && g_freeFunc.load() != nullptr;
}

void *ExtMalloc(uint32_t size)
{
    return g_mallocFunc.load()(size);
}

void ExtFree(void *ptr)
{
    g_freeFunc.load()(ptr);
}

}  // namespace vrtp
