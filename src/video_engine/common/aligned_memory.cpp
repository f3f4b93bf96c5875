// 16-byte aligned buffers of the video engine.
#include "video_engine/common/aligned_memory.h"

#include <stdint.h>
#include <stdlib.h>

#include <atomic>

namespace vme_engine {
namespace {

// Over-allocates each request by 32 bytes and returns a 16-byte aligned pointer inside the block;
// the free path steps back by the stored offset byte to find the block again. Both hooks are read
// on each call, so a buffer has to be freed while the release function that matches its allocator
// is still installed.
constexpr size_t kMaxLength = 0x7FFFFFEF;
constexpr size_t kAlignment = 16;
constexpr size_t kExtra = 32;

std::atomic<void *(*)(size_t)> g_allocate{nullptr};
std::atomic<void (*)(void *)> g_release{nullptr};

}  // namespace

void *AlignedMalloc(size_t length)
{
    if (length > kMaxLength) {
        return nullptr;
    }
    void *(*allocate)(size_t) = g_allocate.load();
    auto *block = static_cast<uint8_t *>(allocate != nullptr ? allocate(length + kExtra) : malloc(length + kExtra));
    if (block == nullptr) {
        return nullptr;
    }
    // A block address ending in 0x8 gives 8. An already aligned one gives 16, not 0, so there is a
    // byte of the block in front for the offset.
    const uint8_t offset = static_cast<uint8_t>(kAlignment - reinterpret_cast<uintptr_t>(block) % kAlignment);
    uint8_t *aligned = block + offset;
    aligned[-1] = offset;
    return aligned;
}

void AlignedFree(void *pointer)
{
    if (pointer == nullptr) {
        return;
    }
    auto *aligned = static_cast<uint8_t *>(pointer);
    uint8_t *block = aligned - aligned[-1];
    void (*release)(void *) = g_release.load();
    if (release != nullptr) {
        release(block);
    } else {
        free(block);
    }
}

void *VideoMalloc(size_t size)
{
    return size == 0 ? nullptr : AlignedMalloc(size);
}

void VideoFree(void *pointer)
{
    AlignedFree(pointer);
}

void SetAlignedAllocatorForTest(void *(*allocate)(size_t), void (*release)(void *))
{
    g_allocate.store(allocate);
    g_release.store(release);
}

}  // namespace vme_engine
