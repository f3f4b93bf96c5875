// The trace instance: callbacks, the two-bank queue and its writer thread
// "VMEV_Trace". Internal to the runtime; modules use trace.h.
#ifndef DODADA_VIDEO_ENGINE_COMMON_TRACE_IMPL_H
#define DODADA_VIDEO_ENGINE_COMMON_TRACE_IMPL_H

#include <stdint.h>

#include <atomic>

#include "video_engine/common/trace.h"

namespace vme_engine {

class CriticalSectionWrapper;
class EventWrapper;
class SysInfoGetWrapper;
class ThreadWrapper;

class TraceImpl : public Trace {
public:
    static constexpr int kBanks = 2;
    static constexpr int kSlots = 1000;

    TraceImpl();
    ~TraceImpl() override;

    // Delivers a built line (in its 400-byte buffer): at once to the trace
    // and key-log callbacks as its kind and level byte say, into the queue
    // for kinds above 2.
    void Deliver(int kind, int levelByte, char *line);
    void Report(const char *tag, const char *text);

    int32_t SetCallback(TraceCallback *callback);
    int32_t SetReportCallback(TraceReportCallback *callback);
    int32_t SetKeyLogCallback(TraceKeyLogCB *callback);

    // Stops the writer: cooperatively, and by cancellation only when that
    // failed. False when it still runs (the instance must then be kept).
    bool StopWriter();
    // True on the writer thread itself (which cannot wait for its own end).
    bool OnWriterThread() const;

private:
    static bool WriterRun(void *self);
    bool WriterStep();
    // True when the line is the first in its bank (the writer needs a wake).
    bool Append(int kind, int level, const char *line, int length);
    void Drain();

    CriticalSectionWrapper *interfaceLock_;
    CriticalSectionWrapper *reportLock_;
    // Written under the interface lock; also read without it by the queue
    // append, which must not take the interface lock under the queue lock.
    std::atomic<TraceCallback *> callback_{nullptr};
    TraceReportCallback *reportCallback_ = nullptr;
    TraceKeyLogCB *keyLogCallback_ = nullptr;
    ThreadWrapper *writer_ = nullptr;
    EventWrapper *wake_ = nullptr;
    CriticalSectionWrapper *queueLock_;
    uint16_t nextFree_[kBanks] = {};
    int32_t kind_[kBanks][kSlots] = {};
    int32_t level_[kBanks][kSlots] = {};
    uint16_t length_[kBanks][kSlots] = {};
    char *message_[kBanks][kSlots] = {};
    uint8_t activeBank_ = 0;
    char *messageBuffer_ = nullptr;
    SysInfoGetWrapper *sysInfo_ = nullptr;
};

// A reference on the trace for the length of one operation, taken without
// creating the trace; false when none exists.
class TraceReference {
public:
    TraceReference();
    ~TraceReference();
    TraceReference(const TraceReference &) = delete;
    TraceReference &operator=(const TraceReference &) = delete;

    explicit operator bool() const
    {
        return trace_ != nullptr;
    }
    TraceImpl *operator->() const
    {
        return trace_;
    }

private:
    TraceImpl *trace_;
};

// Line pieces shared by Trace::Add and the API trace functions.
const char *TraceBaseName(const char *path);      // after the last '/'
const char *TraceFunctionName(const char *name);  // after the last ':'
unsigned long long TraceThreadHandle();

// Test seam: called at the start of every writer step on the writer thread
// (null removes it). A hook that blocks holds the writer.
void SetTraceWriterHookForTest(void (*hook)());

}  // namespace vme_engine

#endif
