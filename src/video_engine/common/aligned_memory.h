// 16-byte aligned buffers of the video engine. The distance from the
// allocation to the returned pointer (1 to 16) is kept in the byte before it.
#ifndef DODADA_VIDEO_ENGINE_COMMON_ALIGNED_MEMORY_H
#define DODADA_VIDEO_ENGINE_COMMON_ALIGNED_MEMORY_H

#include <stddef.h>

namespace vme_engine {

// Null for a length above 0x7FFFFFEF or when no memory is left; a length of
// 0 gives a valid pointer.
void *AlignedMalloc(size_t length);
// Frees a pointer from AlignedMalloc; null is allowed.
void AlignedFree(void *pointer);

// The engine's allocator for codec callbacks: null for size 0.
void *VideoMalloc(size_t size);
void VideoFree(void *pointer);

// Test seam: the allocation functions under AlignedMalloc (null restores
// malloc and free).
void SetAlignedAllocatorForTest(void *(*allocate)(size_t), void (*release)(void *));

}  // namespace vme_engine

#endif
