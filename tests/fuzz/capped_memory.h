// An allocator for fuzz targets that refuses to hold more than 64 MiB at
// once, so that hostile picture sizes end in allocation failures rather than
// exhausting memory. Each block carries its size in front.
#ifndef DODADA_TESTS_FUZZ_CAPPED_MEMORY_H
#define DODADA_TESTS_FUZZ_CAPPED_MEMORY_H

#include <cstdint>
#include <cstdlib>

namespace dodada_fuzz {

constexpr uint64_t kMemoryCap = 64ull << 20;

// Bytes held now.
inline uint64_t &CappedLive()
{
    static uint64_t live = 0;
    return live;
}

inline void *CappedMalloc(size_t size)
{
    if (CappedLive() + size > kMemoryCap) {
        return nullptr;
    }
    auto *block = static_cast<uint64_t *>(std::malloc(size + sizeof(uint64_t)));
    if (block == nullptr) {
        return nullptr;
    }
    block[0] = size;
    CappedLive() += size;
    return block + 1;
}

inline void CappedFree(void *pointer)
{
    if (pointer == nullptr) {
        return;
    }
    uint64_t *raw = static_cast<uint64_t *>(pointer) - 1;
    CappedLive() -= raw[0];
    std::free(raw);
}

}  // namespace dodada_fuzz

#endif
