// The shared frame of the polled statistics getters.
#include "video_engine/api/vme_v_statistics_frame.h"

#include <inttypes.h>
#include <string.h>

#include <string>

#include "support/securec.h"
#include "video_engine/api/vme_v_engine_state.h"

// Gives the statistics getters their common start, result trace and text copy. A getter enters
// here and gets the engine mutex in its own lock object, so the lock lasts as long as the caller
// keeps that object. The trace and copy helpers take no lock themselves.
uint32_t VmeVEnterStatistics(std::unique_lock<std::mutex> &lock, const char *function, bool traced)
{
    if (!traced) {
        lock = std::unique_lock<std::mutex>(VmeVEngineMutex());
        return 0;
    }
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    vme_engine::TraceFxnInEx(function);
    return 0;
}

void VmeVTraceOutValues(std::initializer_list<std::pair<const char *, uint64_t>> values)
{
    // A trace line holds under 400 characters: at most five pairs a line,
    // the lines after the first continuing the block.
    constexpr size_t kPairsPerLine = 5;
    std::string text;
    char pair[96];
    size_t inLine = 0;
    // Marks the line that opens the block; twelve pairs give lines of 5, 5 and 2 with flags 1, 0
    // and 0.
    int flag = 1;
    for (const auto &value : values) {
        if (inLine == kPairsPerLine) {
            vme_engine::TraceArgumentsOut(flag, "%s", text.c_str());
            text.clear();
            inLine = 0;
            flag = 0;
        }
        if (!text.empty()) {
            text += "\r\n                ";
        }
        (void)snprintf(pair, sizeof(pair), "%-37s%" PRIu64, value.first, value.second);
        text += pair;
        ++inLine;
    }
    // Writes the last, possibly shorter line; an empty list traces nothing.
    if (!text.empty()) {
        vme_engine::TraceArgumentsOut(flag, "%s", text.c_str());
    }
}

void VmeVCopyChrText(char *destination, const char *source, uint32_t size, vme_engine::TraceKind kind)
{
    const size_t length = strnlen(source, size);
    if (length >= size) {
        VME_TRACE(kind, ::vme_engine::kTraceError, 0, "[ERR] strcpy_s");
    }
    // Leaves room for the terminator: with size 8, a ten-character source is cut to 7 characters.
    const size_t count = length >= size ? size - 1 : length;
    if (memcpy_s(destination, size, source, count) != 0) {
        VME_V_API_ERROR("memcpy_s failed");
        return;
    }
    destination[count] = '\0';
}
