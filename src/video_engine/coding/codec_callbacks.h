// The host callbacks the video engine hands to its codecs: the engine set
// (memory from the video allocator, errors to the video trace) and the
// parameter-set set (process heap, every level up to debug to the trace).
// Both ignore the user data, so they work with any value a codec passes.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODEC_CALLBACKS_H
#define DODADA_VIDEO_ENGINE_CODING_CODEC_CALLBACKS_H

#include <stdint.h>

namespace vme_engine {

// Message buffer of both log callbacks; longer messages fail to format.
constexpr int kCodecLogBufferSize = 2048;

void *CodecMalloc(void *userData, int32_t size);
void CodecFree(void *userData, void *block);
// Level 0 only, as an error line of trace kind 4 with the bare text.
void CodecLog(void *userData, int32_t level, const char *format, ...);

// The size and level are read as unsigned (the codecs' callback types pass
// them as 32-bit integers).
void *CodecHeapMalloc(void *userData, int32_t size);
void CodecHeapFree(void *userData, void *block);
// Levels 0..3 with the codec's level as trace level; higher levels dropped.
void CodecTraceLog(void *userData, int32_t level, const char *format, ...);

}  // namespace vme_engine

#endif
