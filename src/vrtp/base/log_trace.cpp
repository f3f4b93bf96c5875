#include "vrtp/base/log_trace.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "support/securec.h"

namespace vrtp {

std::atomic<VrtpLogLevel> LogTrace::m_logLevel{VRTP_LOG_NONE};
std::atomic<VrtpLogCallback> LogTrace::m_logCallback{nullptr};
char LogTrace::m_lines[kBufferCount][kLineSize];
char *LogTrace::m_bufferArray[kBufferCount] = {m_lines[0], m_lines[1], m_lines[2], m_lines[3], m_lines[4]};
uint32_t LogTrace::m_index = 0;
std::mutex LogTrace::m_bufMutex;

namespace {

const char *const kLevelNames[] = {"", "Error", "Wran", "Info", "Debug"};

// How clang names an unnamed namespace in a signature text (GCC writes
// "{anonymous}").
constexpr char kAnonymous[] = "(anonymous namespace)";

// The "(" opening the parameter list: the first one that does not open an
// unnamed namespace's name.
const char *ParameterListStart(const char *signature)
{
    const char *paren = std::strchr(signature, '(');
    while (paren != nullptr && std::strncmp(paren, kAnonymous, sizeof(kAnonymous) - 1) == 0) {
        paren = std::strchr(paren + sizeof(kAnonymous) - 1, '(');
    }
    return paren;
}

// The function name inside a signature text: from just after the last blank
// before the parameter list up to it, without a leading "*".
void FunctionName(const char *signature, const char **start, size_t *length)
{
    const char *paren = ParameterListStart(signature);
    if (paren == nullptr) {
        *start = signature;
        *length = std::strlen(signature);
        return;
    }
    const char *begin = signature;
    for (const char *p = signature; p < paren; ++p) {
        if (std::strncmp(p, kAnonymous, sizeof(kAnonymous) - 1) == 0) {
            p += sizeof(kAnonymous) - 2;  // its blank is part of the scope name
        } else if (*p == ' ') {
            begin = p + 1;
        }
    }
    if (begin < paren && *begin == '*') {
        ++begin;
    }
    *start = begin;
    *length = static_cast<size_t>(paren - begin);
}

}  // namespace

void LogTrace::Init()
{
    std::lock_guard<std::mutex> hold(m_bufMutex);
    for (uint32_t i = 0; i < kBufferCount; ++i) {
        m_bufferArray[i] = m_lines[i];
    }
    m_index = 0;
}

void LogTrace::SetLogLevel(VrtpLogLevel level)
{
    m_logLevel.store(level, std::memory_order_relaxed);
}

void LogTrace::RegisterCallback(VrtpLogCallback callback)
{
    m_logCallback.store(callback, std::memory_order_relaxed);
}

int32_t LogTrace::GetBufIndex()
{
    std::lock_guard<std::mutex> hold(m_bufMutex);
    for (uint32_t n = 0; n < kBufferCount; ++n) {
        const uint32_t slot = (m_index + n) % kBufferCount;
        if (m_bufferArray[slot] != nullptr) {
            m_bufferArray[slot] = nullptr;
            m_index = (slot + 1) % kBufferCount;
            return static_cast<int32_t>(slot);
        }
    }
    return -1;
}

void LogTrace::ReturnBuffer(int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= kBufferCount) {
        return;
    }
    std::lock_guard<std::mutex> hold(m_bufMutex);
    m_bufferArray[index] = m_lines[index];
}

uint32_t LogTrace::FillPrefix(char *buffer, uint32_t size, VrtpLogLevel level, const char *signature,
                              uint32_t line)
{
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char when[32];
    if (std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", &local) == 0) {
        when[0] = '\0';
    }
    const char *name = nullptr;
    size_t nameLength = 0;
    FunctionName(signature != nullptr ? signature : "", &name, &nameLength);
    const char *levelName = level < sizeof(kLevelNames) / sizeof(kLevelNames[0]) ? kLevelNames[level] : "";
    const int written = snprintf_s(buffer, size, size - 1, "%s %s.%03ld [%.*s %u]", levelName, when,
                                   static_cast<long>(now.tv_usec / 1000), static_cast<int>(nameLength), name, line);
    if (written < 0) {
        return static_cast<uint32_t>(std::strlen(buffer));
    }
    return static_cast<uint32_t>(written);
}

void LogTrace::Write(VrtpLogLevel level, const char *signature, uint32_t line, const VrtpPacketId *id,
                     const char *format, va_list args)
{
    const VrtpLogCallback callback = m_logCallback.load(std::memory_order_relaxed);
    if (level > m_logLevel.load(std::memory_order_relaxed) || callback == nullptr || format == nullptr) {
        return;
    }
    const int32_t slot = GetBufIndex();
    if (slot < 0) {
        return;
    }
    char *buffer = m_lines[slot];
    uint32_t used = FillPrefix(buffer, kLineSize, level, signature, line);
    if (used < kLineSize - 1) {
        // A message too long for the line is cut, never dropped.
        char *rest = buffer + used;
        const uint32_t room = kLineSize - used;
        (void)vsnprintf_s(rest, room, room - 1, format, args);
        used += static_cast<uint32_t>(std::strlen(rest));
    }
    if (id != nullptr) {
        if (id->streamId != VRTP_ID_UNSET && used < kLineSize - 1) {
            (void)snprintf_s(buffer + used, kLineSize - used, kLineSize - used - 1, ", stream %u", id->streamId);
            used += static_cast<uint32_t>(std::strlen(buffer + used));
        }
        if (id->connectionId != VRTP_ID_UNSET && used < kLineSize - 1) {
            (void)snprintf_s(buffer + used, kLineSize - used, kLineSize - used - 1, ", connection %u",
                             id->connectionId);
            used += static_cast<uint32_t>(std::strlen(buffer + used));
        }
    }
    if (used >= 1 && used <= kLineSize - 1) {
        callback(buffer, used);
    }
    ReturnBuffer(slot);
}

void LogTrace::Print(VrtpLogLevel level, const char *signature, uint32_t line, const char *format, ...)
{
    if (level > m_logLevel.load(std::memory_order_relaxed) || m_logCallback.load(std::memory_order_relaxed) == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    Write(level, signature, line, nullptr, format, args);
    va_end(args);
}

void LogTrace::PrintWithId(VrtpLogLevel level, const char *signature, uint32_t line, const VrtpPacketId &id,
                           const char *format, ...)
{
    if (level > m_logLevel.load(std::memory_order_relaxed) || m_logCallback.load(std::memory_order_relaxed) == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    Write(level, signature, line, &id, format, args);
    va_end(args);
}

}  // namespace vrtp
