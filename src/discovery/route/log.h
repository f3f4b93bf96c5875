// The network-common logger. LogPrint writes through the two callbacks of a
// module context (the route-service client's logging); LogManager writes to
// the service log with the fixed threshold ERROR (the thread pool's logging).
// Both make the same line:
//   [YYYY-MM-DD HH:MM:SS.<ms>][LEVEL][<file>:<line>] <message>
// in UTC, the milliseconds without leading zeros, the source file's last
// component, the message cut to 2047 characters, no newline.
#ifndef DODADA_DISCOVERY_ROUTE_LOG_H
#define DODADA_DISCOVERY_ROUTE_LOG_H

#include <cstdarg>
#include <cstdint>
#include <string>

namespace netcradle {

// A lower level is more severe; a line passes a threshold when its level is
// less than or equal to it.
enum LogLevel : int {
    LOG_LEVEL_FATAL = 0,
    LOG_LEVEL_ERROR = 1,
    LOG_LEVEL_WARN = 2,
    LOG_LEVEL_INFO = 3,
    LOG_LEVEL_DEBUG = 4,
};

// Receives the finished line (NUL-terminated).
typedef void (*LogCallback)(const char *line);

// Writes a finished line to the service log at the service level matching
// level (FATAL and ERROR as errors, WARN as a warning, INFO, DEBUG).
void LogToService(int level, const char *line);
// The level a finished line names in its second bracket; INFO when it
// names none.
int LogLineLevel(const char *line);
// Returns the current threshold.
typedef int (*LogLevelCallback)();

// "FATAL", "ERROR", "WARN", "INFO", "DEBUG"; "" for any other level.
const char *LogLevelName(int level);

// Replaces out with the line made at the current system time.
void FormatLogLine(int level, std::string &out, const char *file, int line, const char *format, va_list args)
    __attribute__((format(printf, 5, 0)));
// The same at a given time (microseconds since 1970).
void FormatLogLineAt(int64_t timeUs, int level, std::string &out, const char *file, int line, const char *format,
                     va_list args) __attribute__((format(printf, 6, 0)));

// Nothing when a callback is missing or the level is above the threshold the
// level callback gives (asked on every call); else the line goes to output.
void LogPrint(int level, LogCallback output, LogLevelCallback threshold, const char *file, int line,
              const char *function, const char *format, ...) __attribute__((format(printf, 7, 8)));

class Logger {
public:
    virtual ~Logger() = default;
    // The function name is not written.
    virtual void FormatLog(int level, std::string &out, const char *file, int line, const char *function,
                           const char *format, va_list args) __attribute__((format(printf, 7, 0)));
    // The line to the service log at the service level matching level.
    virtual void OutputLog(int level, const std::string &line);
};

class LogManager {
public:
    static LogManager &GetInstance();
    void Print(int level, const char *file, int line, const char *function, const char *format, ...)
        __attribute__((format(printf, 6, 7)));

private:
    LogManager() = default;

    Logger logger_;
    const int threshold_ = LOG_LEVEL_ERROR;
};

}  // namespace netcradle

#define NETCRADLE_LOG(level, ...) \
    ::netcradle::LogManager::GetInstance().Print((level), __FILE__, __LINE__, __func__, __VA_ARGS__)

#endif
