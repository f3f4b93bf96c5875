// What the polled statistics getters of encoder and decoder channels share:
// the entry that traces only with the auto-test log, the result lines of
// name and value pairs, and the bounded copy of the quality-log texts.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_STATISTICS_FRAME_H
#define DODADA_VIDEO_ENGINE_API_VME_V_STATISTICS_FRAME_H

#include <stdint.h>

#include <initializer_list>
#include <mutex>
#include <utility>

#include "video_engine/common/trace.h"

// With traced set: the init check, the engine mutex and the queued entry
// banner; otherwise only the engine mutex (the handle check then reports an
// engine that is not initialised). 0 with lock held, or VME_V_ERR_NOT_INITED.
uint32_t VmeVEnterStatistics(std::unique_lock<std::mutex> &lock, const char *function, bool traced);

// One "Out:" block of "%-37s" names with their unsigned values.
void VmeVTraceOutValues(std::initializer_list<std::pair<const char *, uint64_t>> values);

// Copies a text of at most size - 1 characters and its terminator; a source
// without a terminator in its size bytes is cut there after the
// "[ERR] strcpy_s" error line of the trace kind.
void VmeVCopyChrText(char *destination, const char *source, uint32_t size, vme_engine::TraceKind kind);

#endif
