// API trace lines of the VME_V_* functions (entry banners, "In:", "Out:",
// "Conf:" and exit lines) and tagged report lines. None of them is filtered;
// with no trace they do nothing.
#include <stdarg.h>
#include <string.h>

#include "support/securec.h"
#include "video_engine/common/trace_impl.h"

namespace vme_engine {
namespace {

// Part of the same Print call as the banner's second row: the two are joined by CR LF into one
// line buffer and share its length limit.
constexpr char kBannerRule[] =
    "--------------------------------------------------------------------------------------";

// "%-15s " label (or a blank label when flag is 0) and the text, bounded to
// the line's length, delivered with level byte 2.
void LabelledLine(int kind, const char *label, int flag, const char *format, va_list args)
{
    // Holds a reference until the function returns, so a ReturnTrace on another thread cannot
    // delete the instance during Deliver. If this turns out to be the last reference, its release
    // stops the writer from here.
    TraceReference trace;
    if (!trace || format == nullptr) {
        return;
    }
    char line[kTraceLineBufferSize];
    (void)snprintf_s(line, sizeof(line), kTraceMaxLineLength, "%-15s ", flag == 1 ? label : " ");
    const size_t head = strnlen(line, kTraceMaxLineLength);
    if (head < static_cast<size_t>(kTraceMaxLineLength)) {
        (void)vsnprintf_s(line + head, sizeof(line) - head, kTraceMaxLineLength - head, format, args);
    }
    // Deliver needs index 398 for the line feed and 399 for the terminator of a full line.
    line[kTraceMaxLineLength] = '\0';
    // The kind picks the route: kTraceApi is printed on the calling thread and also goes to the
    // key log, while kTraceTiming at this level is only queued, so it can arrive after API lines
    // traced later.
    trace->Deliver(kind, kTraceInfo, line);
}

void Banner(int kind, const char *function)
{
    TraceReference trace;
    if (!trace) {
        return;
    }
    LocalTimeRecord t{};
    GetLocalTimeRecord(t);
    char line[kTraceLineBufferSize];
    (void)snprintf_s(line, sizeof(line), kTraceMaxLineLength, "%s\r\n%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx %s: %s",
                     kBannerRule, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, TraceThreadHandle(),
                     "Fxn IN", TraceFunctionName(function));
    line[kTraceMaxLineLength] = '\0';
    trace->Deliver(kind, kTraceInfo, line);
}

// Carries neither function name nor thread handle, so an exit can be matched to its banner only by
// order.
void ExitLine(int kind)
{
    TraceReference trace;
    if (!trace) {
        return;
    }
    LocalTimeRecord t{};
    GetLocalTimeRecord(t);
    char line[kTraceLineBufferSize];
    (void)snprintf_s(line, sizeof(line), kTraceMaxLineLength, "%02d-%02d %02d:%02d:%02d.%03d %s", t.month, t.day,
                     t.hour, t.minute, t.second, t.millisecond, "Fxn Out");
    trace->Deliver(kind, kTraceInfo, line);
}

}  // namespace

// A macro because va_start must run in the variadic function itself; it relies on parameters named
// flag and format.
#define VME_LABELLED_LINE(kind, label)                    \
    do {                                                  \
        va_list args;                                     \
        va_start(args, format);                           \
        LabelledLine((kind), (label), flag, format, args); \
        va_end(args);                                     \
    } while (0)

void TraceArgumentsIn(int flag, const char *format, ...)
{
    VME_LABELLED_LINE(kTraceTiming, "arguments In:");
}

void TraceIn(int flag, const char *format, ...)
{
    VME_LABELLED_LINE(kTraceApi, "In:");
}

void TraceArgumentsOut(int flag, const char *format, ...)
{
    VME_LABELLED_LINE(kTraceTiming, "Out:");
}

void TraceOut(int flag, const char *format, ...)
{
    VME_LABELLED_LINE(kTraceApi, "Out:");
}

void TraceConf(int flag, const char *format, ...)
{
    VME_LABELLED_LINE(kTraceApi, "Conf:");
}

#undef VME_LABELLED_LINE

void TraceFxnIn(const char *function)
{
    Banner(kTraceApi, function);
}

void TraceFxnInEx(const char *function)
{
    Banner(kTraceTiming, function);
}

void TraceFxnOut(const char * /*function*/)
{
    ExitLine(kTraceApi);
}

void TraceFxnOutEx(const char * /*function*/)
{
    ExitLine(kTraceTiming);
}

// Bypasses Deliver: no head, line feed or queue, and it works without a TraceCallback. The report
// receiver runs on the calling thread.
void TraceReport(const char *tag, const char *format, ...)
{
    TraceReference trace;
    if (!trace || format == nullptr) {
        return;
    }
    char text[kTraceLineBufferSize] = {};
    va_list args;
    va_start(args, format);
    (void)vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, args);
    va_end(args);
    // Runs after formatting, so characters from the arguments are replaced too: "{a}" becomes " a
    // ". The tag is passed on unchanged.
    for (char *c = text; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '{' || *c == '}') {
            *c = ' ';
        }
    }
    trace->Report(tag, text);
}

}  // namespace vme_engine
