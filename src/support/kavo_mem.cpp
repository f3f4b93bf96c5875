#include "support/kavo_mem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "support/securec.h"

namespace {

std::atomic<KAVO_MemFailHook> g_failHook{nullptr};

}  // namespace

extern "C" {

void KAVO_MemSetFailHook(KAVO_MemFailHook hook)
{
    g_failHook.store(hook, std::memory_order_release);
}

void *KAVO_MemMalloc(uint32_t size, uint32_t line, const char *file)
{
    if (size == 0) {
        return nullptr;
    }
    const KAVO_MemFailHook hook = g_failHook.load(std::memory_order_acquire);
    if (hook != nullptr && hook(size, line, file) != 0) {
        return nullptr;
    }
    return std::malloc(size);
}

void *KAVO_MemMallocSetNull(uint32_t size, uint8_t fill, uint32_t line, const char *file)
{
    void *block = KAVO_MemMalloc(size, line, file);
    if (block == nullptr) {
        return nullptr;
    }
    if (memset_s(block, size, fill, size) != KAVO_SECUREC_EOK) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void KAVO_MemFree(void *block, uint32_t /*line*/, const char * /*file*/)
{
    std::free(block);
}

void KAVO_MemFreeSetNull(void **block, uint32_t line, const char *file)
{
    if (block == nullptr) {
        return;
    }
    KAVO_MemFree(*block, line, file);
    *block = nullptr;
}

int KAVO_MemCmp(const void *a, const void *b, uint32_t length)
{
    return std::memcmp(a, b, length);
}

}  // extern "C"
