// The trace's folder path and file names, hook parameters, debug points and
// the local-time record of trace lines.
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <mutex>

#include "support/securec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Keeps the process-wide trace path and hook settings, and supplies helpers for file names, local
// time and debug points. The path, hook mode and hook parameters are static storage whose writers
// take one shared lock. The other helpers work only on what the caller passes in. A debug point is
// filled once by trace_debug_point and then passed to ConnectInnerTSAndRtpTS, which prints
// according to the mode stored in it.
constexpr size_t kPathSize = 256;
constexpr size_t kPathField = 236;
constexpr size_t kFileNameSize = 1024;
constexpr size_t kHookParamsSize = 256;

char g_tracePath[kPathSize];
int32_t g_hookMode = 0;
char g_hookParams[kHookParamsSize];
std::mutex g_storeLock;

}  // namespace

// A null path keeps the stored one and still returns 0.
int32_t Trace::SetTraceFilePath(const char *path)
{
    if (path != nullptr) {
        // The field holds up to 236 characters; a shorter text ends at its
        // zero (nothing past it is read).
        std::lock_guard<std::mutex> guard(g_storeLock);
        (void)memset_s(g_tracePath, sizeof(g_tracePath), 0, sizeof(g_tracePath));
        (void)memcpy_s(g_tracePath, sizeof(g_tracePath), path, strnlen(path, kPathField));
        g_tracePath[kPathField] = '\0';
    }
    return 0;
}

const char *Trace::GetTraceFilePath()
{
    return g_tracePath;
}

int32_t Trace::CreateFileName(const char *path, char *output, uint32_t n)
{
    if (path == nullptr || output == nullptr) {
        return 0;
    }
    const size_t length = strnlen(path, kFileNameSize + 1);
    if (length > kFileNameSize) {
        return 0;
    }
    // The stem ends at the last "." (searched down to the second character);
    // the number replaces what follows the last "_" before it.
    size_t dot = length;
    // The decrement inside the test makes i run from length - 1 down to 1; an empty path skips the
    // loop. Without a dot, dot stays at length and the appended extension is empty.
    for (size_t i = length; i-- > 1;) {
        if (path[i] == '.') {
            dot = i;
            break;
        }
    }
    size_t underscore = 0;
    for (size_t i = dot; i-- > 1;) {
        if (path[i] == '_') {
            underscore = i;
            break;
        }
    }
    (void)memset_s(output, kFileNameSize, 0, kFileNameSize);
    (void)memcpy_s(output, kFileNameSize, path, underscore);
    (void)snprintf_s(output + underscore, kFileNameSize - underscore, kFileNameSize - underscore - 1, "_%u%s", n,
                     path + dot);
    return 1;
}

// The mode is stored on every call, but null params leave the earlier parameters in place. The
// return value is 0 even when the copy fails; that shows only in the trace.
int32_t SetHookParams(int32_t mode, const void *params, uint32_t length)
{
    std::lock_guard<std::mutex> guard(g_storeLock);
    g_hookMode = mode;
    if (params != nullptr) {
        (void)memset_s(g_hookParams, sizeof(g_hookParams), 0, sizeof(g_hookParams));
        // A length above 256 makes the copy fail instead of being cut.
        if (memcpy_s(g_hookParams, sizeof(g_hookParams), params, length) != 0) {
            VME_TRACE(kTraceArgument, kTraceError, -1, "memcpy_s failed");
        }
        // With a full 256 bytes the last one gives way to the zero, so at most 255 characters
        // remain as text.
        g_hookParams[kHookParamsSize - 1] = '\0';
    }
    return 0;
}

int32_t GetHookMode()
{
    std::lock_guard<std::mutex> guard(g_storeLock);
    return g_hookMode;
}

const char *GetHookParams()
{
    return g_hookParams;
}

void GetLocalTimeRecord(LocalTimeRecord &record)
{
    struct timeval now {};
    (void)gettimeofday(&now, nullptr);
    // Milliseconds and seconds come from the same clock reading, so they belong together; 123456
    // microseconds give 123.
    record.millisecond = static_cast<int32_t>(now.tv_usec / 1000);
    const time_t seconds = now.tv_sec;
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) {
        // The date and time fields then keep what the caller had in them; only the millisecond is
        // new.
        return;
    }
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    record.year = local.tm_year + 1900;
    record.month = local.tm_mon + 1;
    record.day = local.tm_mday;
    record.hour = local.tm_hour;
    record.minute = local.tm_min;
    record.second = local.tm_sec;
}

// The buffer needs one spare byte behind the text's zero for the added slash. An empty path
// becomes "/", and a path already ending in a slash is unchanged.
int32_t AppendPathSlash(char *path)
{
    if (path == nullptr) {
        return 0;
    }
    const size_t length = strlen(path);
    if (length == 0 || path[length - 1] != '/') {
        path[length] = '/';
        path[length + 1] = '\0';
    }
    return 0;
}

void trace_debug_point(TraceDebugPoint &point, const char *className, const char *functionName, int32_t printMode)
{
    (void)memset_s(point.className, sizeof(point.className), 0, sizeof(point.className));
    (void)memset_s(point.functionName, sizeof(point.functionName), 0, sizeof(point.functionName));
    // The null test comes first so that strnlen never sees a null name. Names longer than their
    // field are cut to fit rather than refused.
    if (className == nullptr || functionName == nullptr ||
        strncpy_s(point.className, sizeof(point.className), className,
                  strnlen(className, sizeof(point.className) - 1)) != 0 ||
        strncpy_s(point.functionName, sizeof(point.functionName), functionName,
                  strnlen(functionName, sizeof(point.functionName) - 1)) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "strncpy_s error");
    }
    // The mode is stored even when the names could not be copied, so the point stays usable with
    // empty names.
    point.printMode = printMode;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "Creat a debug point: %s-%s    PrintMode %s", point.className,
              point.functionName, printMode != 0 ? "enable" : "disable");
}

void ConnectInnerTSAndRtpTS(const TraceDebugPoint &point, uint32_t innerTimeStamp, uint32_t rtpTimeStamp)
{
    // Nothing is formatted or traced for a point whose print mode is 0.
    if (point.printMode != 0) {
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "-+-class %s -+-func %s -+- connect InnerTimestamp %u and RtpTimestamp %u", point.className,
                  point.functionName, innerTimeStamp, rtpTimeStamp);
    }
}

}  // namespace vme_engine
