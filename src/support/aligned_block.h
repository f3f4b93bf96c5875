// Zeroed blocks from a caller's allocation hook, aligned inside: the
// returned address is the first aligned one strictly after the block start,
// and the byte in front of it holds the distance back to the start, so the
// block can be given back from the aligned address alone. Shared by the
// RTP stack's reference parsers and the H.265 decoder, whose hooks differ
// only in the handle's type.
#ifndef DODADA_SUPPORT_ALIGNED_BLOCK_H
#define DODADA_SUPPORT_ALIGNED_BLOCK_H

#include <cstdint>

#include "support/securec.h"

namespace dodada {

template <typename MallocFn, typename Channel>
void *AlignedBlockAlloc(MallocFn mallocFxn, Channel channel, uint32_t size, uint32_t align)
{
    if (mallocFxn == nullptr || align == 0 || align > 255 || size > UINT32_MAX - align) {
        return nullptr;
    }
    auto *raw = static_cast<uint8_t *>(mallocFxn(channel, size + align));
    if (raw == nullptr) {
        return nullptr;
    }
    (void)memset_s(raw, size + align, 0, size + align);
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t distance = align - (start % align);
    uint8_t *aligned = raw + distance;
    aligned[-1] = static_cast<uint8_t>(distance);
    return aligned;
}

template <typename FreeFn, typename Channel>
void AlignedBlockFree(FreeFn freeFxn, Channel channel, void *block)
{
    if (freeFxn == nullptr || block == nullptr) {
        return;
    }
    auto *aligned = static_cast<uint8_t *>(block);
    freeFxn(channel, aligned - aligned[-1]);
}

}  // namespace dodada

#endif
