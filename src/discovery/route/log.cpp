#include "discovery/route/log.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "discovery/route/file_path.h"
#include "support/rtc_log.h"

namespace netcradle {

namespace {

constexpr size_t kTimeTextSize = 30;
constexpr size_t kMessageSize = 2048;

}  // namespace

const char *LogLevelName(int level)
{
    switch (level) {
        case LOG_LEVEL_FATAL:
            return "FATAL";
        case LOG_LEVEL_ERROR:
            return "ERROR";
        case LOG_LEVEL_WARN:
            return "WARN";
        case LOG_LEVEL_INFO:
            return "INFO";
        case LOG_LEVEL_DEBUG:
            return "DEBUG";
        default:
            return "";
    }
}

void LogToService(int level, const char *line)
{
    const uint32_t serviceLevel = level <= LOG_LEVEL_ERROR ? RTC_LOG_ERROR
                                  : level == LOG_LEVEL_WARN ? RTC_LOG_WARNING
                                  : level == LOG_LEVEL_INFO ? RTC_LOG_INFO
                                                            : RTC_LOG_DEBUG;
    RTC_LOG(serviceLevel, "%s", line != nullptr ? line : "");
}

int LogLineLevel(const char *line)
{
    // "[<time>][<LEVEL>][...": the name between the first "][" and the
    // next "]".
    const char *start = line != nullptr ? std::strstr(line, "][") : nullptr;
    if (start == nullptr) {
        return LOG_LEVEL_INFO;
    }
    start += 2;
    for (int level = LOG_LEVEL_FATAL; level <= LOG_LEVEL_DEBUG; ++level) {
        const char *name = LogLevelName(level);
        const size_t length = std::strlen(name);
        if (std::strncmp(start, name, length) == 0 && start[length] == ']') {
            return level;
        }
    }
    return LOG_LEVEL_INFO;
}

void FormatLogLineAt(int64_t timeUs, int level, std::string &out, const char *file, int line, const char *format,
                     va_list args)
{
    // gmtime_r: lines are formatted on several threads at once.
    const time_t seconds = static_cast<time_t>(timeUs / 1000000);
    struct tm utc {};
    char timeText[kTimeTextSize] = {0};
    if (gmtime_r(&seconds, &utc) != nullptr) {
        (void)strftime(timeText, sizeof(timeText), "%Y-%m-%d %H:%M:%S", &utc);
    }
    std::string text = "[";
    text += timeText;
    text += '.';
    text += std::to_string((timeUs / 1000) % 1000);
    text += "][";
    text += LogLevelName(level);
    text += "][";
    text += FilePath(file).FileName();
    text += ':';
    text += std::to_string(line);
    text += "] ";
    char message[kMessageSize] = {0};
    if (format != nullptr && std::vsnprintf(message, sizeof(message), format, args) >= 0) {
        text += message;
    }
    out = std::move(text);
}

void FormatLogLine(int level, std::string &out, const char *file, int line, const char *format, va_list args)
{
    const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    FormatLogLineAt(nowUs, level, out, file, line, format, args);
}

void LogPrint(int level, LogCallback output, LogLevelCallback threshold, const char *file, int line,
              const char *function, const char *format, ...)
{
    (void)function;
    if (output == nullptr || threshold == nullptr || level > threshold()) {
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    FormatLogLine(level, text, file, line, format, args);
    va_end(args);
    output(text.c_str());
}

void Logger::FormatLog(int level, std::string &out, const char *file, int line, const char *function,
                       const char *format, va_list args)
{
    (void)function;
    FormatLogLine(level, out, file, line, format, args);
}

void Logger::OutputLog(int level, const std::string &line)
{
    LogToService(level, line.c_str());
}

LogManager &LogManager::GetInstance()
{
    static LogManager instance;
    return instance;
}

void LogManager::Print(int level, const char *file, int line, const char *function, const char *format, ...)
{
    if (level > threshold_) {
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    logger_.FormatLog(level, text, file, line, function, format, args);
    va_end(args);
    logger_.OutputLog(level, text);
}

}  // namespace netcradle
