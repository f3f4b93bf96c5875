// Local wall-clock time as text, for log lines built outside LogOne's own
// record format.
#include <sys/time.h>
#include <time.h>

#include "support/logone.h"
#include "support/securec.h"

namespace {

// Writes the current local time as text into a caller's buffer, taking seconds and milliseconds
// from one clock reading. It returns 0 on success and -1 on failure, and a failure with a non-null
// buffer of non-zero size leaves an empty string there.
constexpr uint32_t kFormattedTimeSize = 24;  // 23 characters and the NUL

}  // namespace

extern "C" int32_t LogOne_FormatTime(char *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    buffer[0] = '\0';
    if (size < kFormattedTimeSize) {
        return -1;
    }
    struct timeval now{};
    (void)gettimeofday(&now, nullptr);
    struct tm local{};
    const time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return -1;
    }
    // Microseconds are cut, not rounded: 987654 gives .987, so the fraction stays three digits.
    const int written = sprintf_s(buffer, size, "%d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                  static_cast<int>(now.tv_usec / 1000));
    if (written < 0) {
        buffer[0] = '\0';
        return -1;
    }
    return 0;
}
