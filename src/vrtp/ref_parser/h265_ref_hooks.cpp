// Default hooks of the H.265 reference parser for callers without their
// own: counted malloc/free and a log appended to a file in the current
// directory. The RTP stack passes its own hooks; nothing installs these.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "vrtp/ref_parser/h265_ref.h"

namespace vrtp {

uint32_t g_MallocCnt = 0;
uint64_t g_MallocSize = 0;
uint32_t g_FreeCnt = 0;

void *VL265D_Malloc(uint32_t channel, uint32_t size)
{
    (void)channel;
    ++g_MallocCnt;
    g_MallocSize += size;
    return std::malloc(size);
}

void VL265D_Free(uint32_t channel, void *block)
{
    (void)channel;
    ++g_FreeCnt;
    std::free(block);
}

void VL265D_Log(uint32_t channel, int32_t level, const char *format, ...)
{
    static const char *const kLevels[] = {"err", "wrn", "inf"};
    if (level < 0 || level > 2 || format == nullptr) {
        return;
    }
    FILE *file = std::fopen("H265D_Log.txt", "a+");
    if (file == nullptr) {
        return;
    }
    (void)std::fprintf(file, "[%s] channel = %#X: ", kLevels[level], channel);
    va_list args;
    va_start(args, format);
    (void)std::vfprintf(file, format, args);
    va_end(args);
    (void)std::fflush(file);
    (void)std::fclose(file);
}

}  // namespace vrtp
