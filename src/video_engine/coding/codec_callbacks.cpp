// The codec host callbacks (see codec_callbacks.h).
#include "video_engine/coding/codec_callbacks.h"

#include <stdarg.h>
#include <stdlib.h>

#include "support/securec.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

void *CodecMalloc(void *, int32_t size)
{
    if (size <= 0) {
        return nullptr;
    }
    return VideoMalloc(static_cast<size_t>(size));
}

void CodecFree(void *, void *block)
{
    VideoFree(block);
}

void CodecLog(void *, int32_t level, const char *format, ...)
{
    // Only errors reach the trace. The H.264 encoder logs at its other
    // levels on every picture (its whole control record, about thirty lines,
    // each time the wrapper hands it the record), so they are dropped before
    // the buffer is cleared and the message formatted.
    if (level != 0) {
        return;
    }
    char text[kCodecLogBufferSize];
    (void)memset_s(text, sizeof(text), 0, sizeof(text));
    va_list args;
    va_start(args, format);
    (void)vsprintf_s(text, sizeof(text), format, args);
    va_end(args);
    Trace::Add(nullptr, 0, nullptr, kTraceModule, kTraceError, 0, "%s", text);
}

void *CodecHeapMalloc(void *, int32_t size)
{
    const uint32_t bytes = static_cast<uint32_t>(size);
    if (bytes == 0) {
        return nullptr;
    }
    return malloc(bytes);
}

void CodecHeapFree(void *, void *block)
{
    free(block);
}

void CodecTraceLog(void *, int32_t codecLevel, const char *format, ...)
{
    char text[kCodecLogBufferSize];
    va_list args;
    va_start(args, format);
    const int written = vsprintf_s(text, sizeof(text), format, args);
    va_end(args);
    if (written < 0) {
        text[0] = '\0';
    }
    const uint32_t level = static_cast<uint32_t>(codecLevel);
    if (level <= 3) {
        Trace::Add(nullptr, 0, nullptr, kTraceModule, static_cast<int>(level), 0, "%s", text);
    }
}

}  // namespace vme_engine
