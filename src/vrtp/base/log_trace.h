// The RTP stack's log writer: lines go to the callback of the initialisation
// record when their level is at most the configured one. Five static line
// buffers; a sixth line written while five are being formatted is dropped,
// never waited for.
#ifndef DODADA_VRTP_LOG_TRACE_H
#define DODADA_VRTP_LOG_TRACE_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>

#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class LogTrace {
public:
    static constexpr uint32_t kBufferCount = 5;
    static constexpr uint32_t kLineSize = 2048;

    // Every slot gets its buffer back; the search starts at slot 0.
    static void Init();
    static void SetLogLevel(VrtpLogLevel level);
    static void RegisterCallback(VrtpLogCallback callback);

    // signature is the writer's function signature (__PRETTY_FUNCTION__).
    static void Print(VrtpLogLevel level, const char *signature, uint32_t line, const char *format, ...)
        __attribute__((format(printf, 4, 5)));
    // As Print, with ", stream <id>" and ", connection <id>" appended for the
    // ids that are set.
    static void PrintWithId(VrtpLogLevel level, const char *signature, uint32_t line, const VrtpPacketId &id,
                            const char *format, ...) __attribute__((format(printf, 5, 6)));

    // Takes a free line buffer: its slot, or -1 when all five are busy.
    static int32_t GetBufIndex();
    static void ReturnBuffer(int32_t index);
    // Level name, wall-clock time and "[function line]"; returns the
    // characters written.
    static uint32_t FillPrefix(char *buffer, uint32_t size, VrtpLogLevel level, const char *signature,
                               uint32_t line);

private:
    static void Write(VrtpLogLevel level, const char *signature, uint32_t line, const VrtpPacketId *id,
                      const char *format, va_list args) __attribute__((format(printf, 5, 0)));

    static std::atomic<VrtpLogLevel> m_logLevel;
    static std::atomic<VrtpLogCallback> m_logCallback;
    static char m_lines[kBufferCount][kLineSize];
    static char *m_bufferArray[kBufferCount];
    static uint32_t m_index;
    static std::mutex m_bufMutex;
};

}  // namespace vrtp

#define VRTP_TRACE(level, ...) ::vrtp::LogTrace::Print((level), __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VRTP_TRACE_ID(level, id, ...) \
    ::vrtp::LogTrace::PrintWithId((level), __PRETTY_FUNCTION__, __LINE__, (id), __VA_ARGS__)

#endif
