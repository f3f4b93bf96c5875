#include "support/kavo_msg_log.h"

#include <atomic>
#include <cstdarg>

#include "support/kavo_msg.h"
#include "support/securec.h"

namespace {

std::atomic<KAVO_MSG_LogHook> g_msgLogHook{nullptr};

constexpr size_t REPORT_TEXT_SIZE = 512;

}  // namespace

extern "C" {

void KAVO_MSG_SetLogHook(KAVO_MSG_LogHook hook)
{
    g_msgLogHook.store(hook, std::memory_order_release);
}

void KAVO_MSG_Report(uint32_t level, uint32_t code, const char *file, uint32_t line, const char *format, ...)
{
    KAVO_MSG_LogHook hook = g_msgLogHook.load(std::memory_order_acquire);
    if (hook == nullptr || format == nullptr) {
        return;
    }
    char text[REPORT_TEXT_SIZE] = {0};
    va_list args;
    va_start(args, format);
    int written = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, args);
    va_end(args);
    if (written < 0) {
        // A text cut to fit is still worth reporting.
        text[sizeof(text) - 1] = '\0';
    }
    hook(level, code, file, line, text);
}

}  // extern "C"
