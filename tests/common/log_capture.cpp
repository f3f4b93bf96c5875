/*
 * Collects log output in one process-wide list that each LogCapture object reads and clears. The
 * log function is a plain function pointer with no object to hand, so the records live in globals
 * under a mutex.
 */
#include "common/log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "support/rtc_log.h"

namespace dodada_test {
namespace {

std::mutex g_mutex;
std::vector<LogRecord> g_records;

void RecordLog(const char *module, uint32_t level, const char *func, const char *, uint32_t,
               const char *format, ...)
{
    // Text beyond 4095 characters is cut, as vsnprintf keeps room for the terminator.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Null names become empty, since a std::string cannot be built from null.
    g_records.push_back(LogRecord{module ? module : "", level, func ? func : "", text});
}

}  // namespace

LogCapture::LogCapture()
{
    // Emptied before installing, so records of an earlier capture do not show up.
    Clear();
    RtcLogSetLogFunc(&RecordLog);
}

LogCapture::~LogCapture()
{
    RtcLogSetLogFunc(nullptr);
}

std::vector<LogRecord> LogCapture::Records() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_records;
}

bool LogCapture::Contains(const std::string &piece) const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const LogRecord &r : g_records) {
        if (r.text.find(piece) != std::string::npos) {
            return true;
        }
    }
    return false;
}

size_t LogCapture::Count(const std::string &fragment) const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    size_t count = 0;
    for (const LogRecord &r : g_records) {
        count += r.text.find(fragment) != std::string::npos ? 1 : 0;
    }
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.clear();
}

}  // namespace dodada_test
