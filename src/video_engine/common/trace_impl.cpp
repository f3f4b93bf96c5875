// The trace singleton, the line path of Trace::Add and the queue drained by
// the writer thread "VMEV_Trace".
#include "video_engine/common/trace_impl.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/thread_wrapper.h"

namespace vme_engine {
namespace {

constexpr int kSlotSize = kTraceLineBufferSize;
constexpr uint32_t kForegroundWaitMs = 1000;
constexpr uint32_t kBackgroundWaitMs = 50000;
constexpr char kMissingWarning[] = "WARNING MISSING TRACE MESSAGES\n";
// What the overflow entry is delivered as.
constexpr int kOverflowKind = kTraceModule;
constexpr int kOverflowLevel = kTraceWarning;
constexpr const char *kLevelLetters[] = {"E", "W", "I", "D"};

// The level filter: 0 lets nothing through Trace::Add.
std::atomic<uint32_t> g_levelFilter{0};
std::atomic<void (*)()> g_writerHook{nullptr};

// The singleton: its lock (made on first use, never deleted), the instance
// and the reference count.
CriticalSectionWrapper &SingletonLock()
{
    static CriticalSectionWrapper *const lock = CriticalSectionWrapper::CreateCriticalSection();
    return *lock;
}
TraceImpl *g_instance = nullptr;
uint32_t g_references = 0;

TraceImpl *AddReferenceWithoutCreating()
{
    CriticalSectionScope scope(&SingletonLock());
    // A trace under construction (count taken, instance not stored yet)
    // counts as none.
    if (g_references == 0 || g_instance == nullptr) {
        return nullptr;
    }
    ++g_references;
    return g_instance;
}

void ReleaseReference()
{
    TraceImpl *old = nullptr;
    {
        CriticalSectionScope scope(&SingletonLock());
        if (g_references == 0) {
            return;
        }
        --g_references;
        if (g_references == 0) {
            old = g_instance;
            g_instance = nullptr;
        }
    }
    if (old == nullptr) {
        return;
    }
    g_levelFilter.store(0);
    if (old->OnWriterThread()) {
        // The writer's own line (its start line, or a callback tracing from
        // the writer) held the last reference: the writer cannot wait for
        // its own end, so a short-lived thread stops and deletes it.
        try {
            std::thread([old] {
                if (old->StopWriter()) {
                    delete old;
                }
            }).detach();
        } catch (const std::system_error &) {
            // No thread: the instance is kept (leaked) rather than deleted
            // under its running writer.
        }
        return;
    }
    // A writer that cannot be stopped keeps its instance (leaked) rather
    // than running on a deleted one.
    if (old->StopWriter()) {
        delete old;
    }
}

bool LevelPasses(int kind, uint32_t level, uint32_t filter)
{
    if (level >= filter || level > kTraceDebug) {
        return false;
    }
    if (kind == kTraceApi || level == kTraceError) {
        return true;
    }
    if ((kind == kTraceModule || kind == kTraceStatus) && filter > 1) {
        return true;
    }
    return (kind == kTraceTiming || (kind >= kTracePacket && kind <= kTraceVrtp)) && filter >= 1;
}

// Writes the head of a line; its length (at most 399). The line path formats
// with the C library's bounded snprintf (every call is given the room left in
// the 400-byte buffer): it runs for every line of every media thread.
int WriteHead(char *line, int kind, int levelByte, uint32_t level, const char *file, int lineNumber,
              const char *function)
{
    LocalTimeRecord t{};
    GetLocalTimeRecord(t);
    const char *letter = kLevelLetters[level];
    const unsigned long long thread = TraceThreadHandle();
    const char *fn = TraceFunctionName(function);
    constexpr size_t kHeadMax = kTraceLineBufferSize - 1;
    if (kind == kTraceTiming && levelByte == kTraceInfo) {
        (void)snprintf(line, kHeadMax + 1, "%s:%02d-%02d %02d:%02d:%02d.%03d  ", letter, t.month,
                         t.day, t.hour, t.minute, t.second, t.millisecond);
    } else if (kind == kTraceTiming || kind == kTraceStatus) {
        (void)snprintf(line, kHeadMax + 1, "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx ", letter,
                         t.month, t.day, t.hour, t.minute, t.second, t.millisecond, thread);
    } else if (kind == kTraceApi && level == kTraceInfo) {
        (void)snprintf(line, kHeadMax + 1,
                         "%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx <%s:%d>Call Function:%s ", t.month, t.day, t.hour,
                         t.minute, t.second, t.millisecond, thread, TraceBaseName(file), lineNumber, fn);
    } else if (kind == kTraceApi) {
        (void)snprintf(line, kHeadMax + 1, "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx %s:", letter,
                         t.month, t.day, t.hour, t.minute, t.second, t.millisecond, thread, fn);
    } else {
        (void)snprintf(line, kHeadMax + 1, "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx <%s:%d::%s>",
                         letter, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, thread,
                         TraceBaseName(file), lineNumber, fn);
    }
    return static_cast<int>(strnlen(line, kHeadMax));
}

}  // namespace

const char *TraceBaseName(const char *path)
{
    if (path == nullptr) {
        return "";
    }
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

const char *TraceFunctionName(const char *name)
{
    if (name == nullptr) {
        return "";
    }
    const char *colon = strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

unsigned long long TraceThreadHandle()
{
    return static_cast<unsigned long long>(pthread_self());
}

void SetTraceWriterHookForTest(void (*hook)())
{
    g_writerHook.store(hook);
}

TraceReference::TraceReference() : trace_(AddReferenceWithoutCreating()) {}

TraceReference::~TraceReference()
{
    if (trace_ != nullptr) {
        ReleaseReference();
    }
}

Trace *Trace::CreateTrace()
{
    CriticalSectionScope scope(&SingletonLock());
    if (g_references++ == 0) {
        // Lines traced while the instance is built (by its writer thread's
        // start) find no trace and are dropped.
        g_instance = new TraceImpl();
    }
    return g_instance;
}

void Trace::ReturnTrace()
{
    ReleaseReference();
}

TraceImpl::TraceImpl()
{
    interfaceLock_ = CriticalSectionWrapper::CreateCriticalSection();
    reportLock_ = CriticalSectionWrapper::CreateCriticalSection();
    writer_ = ThreadWrapper::CreateThread(&TraceImpl::WriterRun, this, kHighestPriority, "VMEV_Trace");
    wake_ = EventWrapper::Create();
    queueLock_ = CriticalSectionWrapper::CreateCriticalSection();
    sysInfo_ = SysInfoGetWrapper::Create();
    unsigned int threadId = 0;
    if (writer_ == nullptr || wake_ == nullptr || !writer_->Start(threadId)) {
        SleepMS(10);
    }
    messageBuffer_ = new (std::nothrow) char[static_cast<size_t>(kBanks) * kSlots * kSlotSize];
    if (messageBuffer_ == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "New failed: _messageBuf is NULL");
        return;
    }
    for (int bank = 0; bank < kBanks; ++bank) {
        for (int slot = 0; slot < kSlots; ++slot) {
            message_[bank][slot] = messageBuffer_ + (static_cast<size_t>(bank) * kSlots + slot) * kSlotSize;
        }
    }
}

bool TraceImpl::OnWriterThread() const
{
    return writer_ != nullptr && writer_->IsCurrentThread();
}

bool TraceImpl::StopWriter()
{
    if (writer_ == nullptr) {
        return true;
    }
    writer_->SetNotAlive();
    if (wake_ != nullptr) {
        (void)wake_->Set();
    }
    SleepMS(10);
    bool stopped = writer_->Stop();
    if (!stopped) {
        // The writer is stuck (in a callback): cancel it. Its locks are held
        // through scope objects, which the cancellation unwinds.
        (void)writer_->Shutdown();
        if (wake_ != nullptr) {
            (void)wake_->Set();
        }
        stopped = writer_->Stop();
    }
    if (!stopped) {
        return false;
    }
    interfaceLock_->Enter();
    interfaceLock_->Leave();
    return true;
}

TraceImpl::~TraceImpl()
{
    delete wake_;
    delete writer_;
    delete interfaceLock_;
    delete queueLock_;
    delete reportLock_;
    delete sysInfo_;
    delete[] messageBuffer_;
}

int32_t TraceImpl::SetCallback(TraceCallback *callback)
{
    CriticalSectionScope scope(interfaceLock_);
    callback_.store(callback);
    return 0;
}

int32_t TraceImpl::SetReportCallback(TraceReportCallback *callback)
{
    CriticalSectionScope scope(reportLock_);
    reportCallback_ = callback;
    return 0;
}

int32_t TraceImpl::SetKeyLogCallback(TraceKeyLogCB *callback)
{
    CriticalSectionScope scope(interfaceLock_);
    keyLogCallback_ = callback;
    return 0;
}

void TraceImpl::Deliver(int kind, int levelByte, char *line)
{
    line[kTraceLineBufferSize - 1] = '\0';
    const size_t textLength = strnlen(line, kTraceMaxLineLength);
    line[textLength] = '\n';
    line[textLength + 1] = '\0';
    const int length = static_cast<int>(textLength + 1);
    const int level = levelByte & 0x0F;
    if (callback_.load() == nullptr) {
        return;  // dropped: nobody reads lines
    }
    const bool keyLine = kind != kTraceApi && (levelByte & 0xF0) != 0;
    if (kind == kTraceApi || (level == kTraceError && kind <= kTraceStatus) || keyLine) {
        CriticalSectionScope scope(interfaceLock_);
        TraceCallback *callback = callback_.load();
        if (callback == nullptr) {
            return;
        }
        if (kind == kTraceApi) {
            callback->Print(kTraceApi, level, line, length, 0);
            if (keyLogCallback_ != nullptr) {
                keyLogCallback_->KeyLog(0, line);
            }
        } else if (level == kTraceError && kind <= kTraceStatus) {
            callback->Print(kTraceArgument, kTraceError, line, length, 0);
        }
        if (keyLine && keyLogCallback_ != nullptr) {
            keyLogCallback_->KeyLog(1, line);
        }
    }
    // The writer is woken by the first line of each batch: the event stays
    // set until its next wait, which is followed by a drain of everything
    // the bank holds by then.
    if (kind > kTraceArgument && Append(kind, level, line, length) && wake_ != nullptr) {
        (void)wake_->Set();
    }
}

bool TraceImpl::Append(int kind, int level, const char *line, int length)
{
    if (messageBuffer_ == nullptr) {
        return false;
    }
    CriticalSectionScope scope(queueLock_);
    const uint8_t bank = activeBank_;
    uint16_t index = nextFree_[bank];
    if (index >= kSlots) {
        if (callback_.load() != nullptr) {
            return false;  // the bank is full: the line is lost
        }
        // Nobody reads the queue: keep its newest quarter and go on.
        constexpr int kKeptFrom = 750;
        for (int i = kKeptFrom; i < kSlots; ++i) {
            const int to = i - kKeptFrom;
            (void)memcpy_s(message_[bank][to], kSlotSize, message_[bank][i], kSlotSize);
            kind_[bank][to] = kind_[bank][i];
            level_[bank][to] = level_[bank][i];
            length_[bank][to] = length_[bank][i];
        }
        index = kSlots - kKeptFrom;
    }
    kind_[bank][index] = kind;
    level_[bank][index] = level;
    length_[bank][index] = static_cast<uint16_t>(length);
    (void)memcpy_s(message_[bank][index], kSlotSize, line, static_cast<size_t>(length) + 1);
    ++index;
    if (index == kSlots - 1) {
        (void)memcpy_s(message_[bank][index], kSlotSize, kMissingWarning, sizeof(kMissingWarning));
        kind_[bank][index] = kOverflowKind;
        level_[bank][index] = kOverflowLevel;
        length_[bank][index] = static_cast<uint16_t>(sizeof(kMissingWarning) - 1);
        index = kSlots;
    }
    const bool firstOfBatch = nextFree_[bank] == 0;
    nextFree_[bank] = index;
    return firstOfBatch;
}

bool TraceImpl::WriterRun(void *self)
{
    return static_cast<TraceImpl *>(self)->WriterStep();
}

bool TraceImpl::WriterStep()
{
    void (*hook)() = g_writerHook.load();
    if (hook != nullptr) {
        hook();
    }
    uint8_t state = kAppActive;
    (void)sysInfo_->GetAppState(state);
    if (wake_ == nullptr) {
        SleepMS(static_cast<int>(kForegroundWaitMs));
        return true;
    }
    if (wake_->Wait(state == kAppBackground ? kBackgroundWaitMs : kForegroundWaitMs) == kEventSignaled) {
        Drain();
    }
    return true;
}

void TraceImpl::Drain()
{
    uint16_t count = 0;
    uint8_t bank = 0;
    {
        CriticalSectionScope scope(queueLock_);
        bank = activeBank_;
        count = nextFree_[bank];
        nextFree_[bank] = 0;
        activeBank_ = static_cast<uint8_t>(bank ^ 1);
    }
    if (count == 0) {
        return;
    }
    CriticalSectionScope scope(interfaceLock_);
    for (uint16_t i = 0; i < count; ++i) {
        TraceCallback *callback = callback_.load();
        if (callback != nullptr) {
            callback->Print(kind_[bank][i], level_[bank][i], message_[bank][i], length_[bank][i], 1);
        }
    }
}

void TraceImpl::Report(const char *tag, const char *text)
{
    CriticalSectionScope scope(reportLock_);
    if (reportCallback_ != nullptr) {
        reportCallback_->Report(tag, text);
    }
}

void Trace::Add(const char *file, int line, const char *function, int kind, int levelByte, int /*id*/,
                const char *format, ...)
{
    // The filter is process-wide: a dropped line is known before any lock is
    // taken, which keeps filtered-out lines nearly free.
    const uint32_t level = static_cast<uint32_t>(levelByte) & 0x0Fu;
    // A line without a source place (no file and no function) is the bare
    // text; a file missing on its own still drops the line.
    const bool bare = file == nullptr && function == nullptr;
    if (!LevelPasses(kind, level, g_levelFilter.load(std::memory_order_relaxed)) || (file == nullptr && !bare) ||
        format == nullptr) {
        return;
    }
    TraceReference trace;
    if (!trace) {
        return;
    }
    char text[kTraceLineBufferSize];
    text[0] = '\0';
    const int head = bare ? 0 : WriteHead(text, kind, levelByte, level, file, line, function);
    if (head < kTraceMaxLineLength) {
        va_list args;
        va_start(args, format);
        (void)vsnprintf(text + head, static_cast<size_t>(kTraceMaxLineLength - head) + 1, format, args);
        va_end(args);
    }
    text[kTraceMaxLineLength] = '\0';
    trace->Deliver(kind, levelByte, text);
}

int32_t Trace::SetLevelFilter(int32_t filter)
{
    g_levelFilter.store(static_cast<uint32_t>(filter));
    return 0;
}

int32_t Trace::GetLevelFilter(int32_t &filter)
{
    filter = static_cast<int32_t>(g_levelFilter.load());
    return 0;
}

int32_t Trace::SetTraceCallback(TraceCallback *callback)
{
    TraceReference trace;
    return trace ? trace->SetCallback(callback) : -1;
}

int32_t Trace::SetTraceReportCallback(TraceReportCallback *callback)
{
    TraceReference trace;
    return trace ? trace->SetReportCallback(callback) : -1;
}

int32_t Trace::SetTraceKeyLogCallback(TraceKeyLogCB *callback)
{
    TraceReference trace;
    return trace ? trace->SetKeyLogCallback(callback) : -1;
}

}  // namespace vme_engine
