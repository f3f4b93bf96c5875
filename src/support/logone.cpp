// LogOne handle manager, the process-wide locks and the flat LogOne_
// functions, and the FunctionTrace scope tracer.
#include "support/logone.h"

#include <climits>
#include <cstring>
#include <new>

#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/logone_impl.h"
#include "support/securec.h"

namespace {

// A recursive mutex initialised in place. It has no destructor on purpose:
// both locks live for the whole process, so a thread still logging while
// the process exits never meets a destroyed lock.
struct RecursiveMutex {
    RecursiveMutex() { KAVO_MutexInitRecursive(&mutex, nullptr); }
    KAVO_Mutex mutex{};
};

KAVO_Mutex &ApiMutex()
{
    static RecursiveMutex lock;
    return lock.mutex;
}

KAVO_Mutex &LibMutex()
{
    static RecursiveMutex lock;
    return lock.mutex;
}

class ScopedApiLock {
public:
    ScopedApiLock() { KAVO_MutexLock(&ApiMutex()); }
    ~ScopedApiLock() { KAVO_MutexUnlock(&ApiMutex()); }
    ScopedApiLock(const ScopedApiLock &) = delete;
    ScopedApiLock &operator=(const ScopedApiLock &) = delete;
};

// Maps handles to open logs, in opening order. One entry per path. The one
// manager is never destroyed: threads may still write while the exit
// handlers run (the streams are flushed by exit itself).
class LogOneManager {
public:
    LogOneManager() = default;
    ~LogOneManager() = delete;

    LogOneManager(const LogOneManager &) = delete;
    LogOneManager &operator=(const LogOneManager &) = delete;

    // Takes ownership of log. When path is open already, log is destroyed
    // and the existing handle returned. 0 when no entry can be made.
    int32_t Add(const char *path, LogOneImpl *log)
    {
        logone::ScopedLibLock lock;
        Entry **tail = &head_;
        for (Entry *entry = head_; entry != nullptr; entry = entry->next) {
            if (std::strcmp(entry->path, path) == 0) {
                delete log;
                return entry->handle;
            }
            tail = &entry->next;
        }
        const size_t pathSize = std::strlen(path) + 1;
        auto *entry = new (std::nothrow) Entry{};
        char *copy = static_cast<char *>(KAVO_MALLOC(pathSize));
        if (entry == nullptr || copy == nullptr || issued_ == INT32_MAX ||
            strcpy_s(copy, pathSize, path) != 0) {
            delete entry;
            KAVO_FREE(copy);
            delete log;
            return 0;
        }
        entry->handle = ++issued_;
        entry->log = log;
        entry->path = copy;
        *tail = entry;
        return entry->handle;
    }

    LogOneImpl *Find(int32_t handle)
    {
        logone::ScopedLibLock lock;
        for (Entry *entry = head_; entry != nullptr; entry = entry->next) {
            if (entry->handle == handle) {
                return entry->log;
            }
        }
        return nullptr;
    }

    void Remove(int32_t handle)
    {
        logone::ScopedLibLock lock;
        for (Entry **link = &head_; *link != nullptr; link = &(*link)->next) {
            if ((*link)->handle == handle) {
                Entry *entry = *link;
                *link = entry->next;
                Destroy(entry);
                return;
            }
        }
    }

private:
    struct Entry {
        int32_t handle;
        LogOneImpl *log;
        char *path;
        Entry *next;
    };

    static void Destroy(Entry *entry)
    {
        delete entry->log;
        KAVO_FREE(entry->path);
        delete entry;
    }

    int32_t issued_ = 0;
    Entry *head_ = nullptr;
};

LogOneManager &Manager()
{
    static LogOneManager *const manager = new LogOneManager();
    return *manager;
}

}  // namespace

namespace logone {

void LibLock()
{
    KAVO_MutexLock(&LibMutex());
}

void LibUnlock()
{
    KAVO_MutexUnlock(&LibMutex());
}

}  // namespace logone

extern "C" {

int32_t LogOne_Open(const LogOneConfig *config)
{
    if (config == nullptr || config->path == nullptr) {
        return 0;
    }
    ScopedApiLock lock;
    auto *log = new (std::nothrow) LogOneImpl();
    if (log == nullptr) {
        return 0;
    }
    if (!log->Open(config->path)) {
        delete log;
        return 0;
    }
    const int32_t handle = Manager().Add(config->path, log);
    LogOneImpl *open = Manager().Find(handle);
    if (open == nullptr) {
        return 0;
    }
    if (config->maxSizeKb > 0) {
        open->SetMaxSize(config->maxSizeKb);
    }
    if (config->maxCount > 0) {
        open->SetMaxCount(config->maxCount);
    }
    open->SetLevel(config->level);
    return handle;
}

void LogOne_Close(int32_t handle)
{
    ScopedApiLock lock;
    Manager().Remove(handle);
}

void LogOne_SetLevel(int32_t handle, int32_t level)
{
    ScopedApiLock lock;
    if (LogOneImpl *log = Manager().Find(handle)) {
        log->SetLevel(level);
    }
}

void LogOne_SetMaxSize(int32_t handle, int32_t sizeKb)
{
    ScopedApiLock lock;
    if (LogOneImpl *log = Manager().Find(handle)) {
        log->SetMaxSize(sizeKb);
    }
}

void LogOne_Flush(int32_t handle)
{
    ScopedApiLock lock;
    if (LogOneImpl *log = Manager().Find(handle)) {
        log->Flush();
    }
}

void LogOne_Write(int32_t handle, const char *module, int32_t level, const char *function, const char *file,
                  int32_t line, const char *format, va_list args)
{
    ScopedApiLock lock;
    if (LogOneImpl *log = Manager().Find(handle)) {
        log->WriteV(module, function, file, line, level, format, args);
    }
}

}  // extern "C"

FunctionTrace::FunctionTrace(LogOne *const *place, const char *module, const char *function, const char *file,
                             int32_t line, FunctionTraceCallback callback, const char *tag, int32_t mode)
    : place_(place),
      module_(module),
      function_(function),
      file_(file),
      line_(line),
      callback_(callback),
      tag_(tag),
      mode_(mode)
{
    Emit(true);
}

FunctionTrace::~FunctionTrace()
{
    Emit(false);
}

void FunctionTrace::Emit(bool enter) const
{
    if (function_ == nullptr || file_ == nullptr || module_ == nullptr) {
        return;
    }
    if (mode_ == MODE_CALLBACK && callback_ != nullptr) {
        char now[64];
        logone::TimeText(now, sizeof(now));
        callback_(enter ? 7 : 6, tag_ != nullptr ? tag_ : "",
                  enter ? "[%s][T:%lu][%s:%d]Enter %s" : "[%s][T:%lu][%s:%d]Leave %s", now,
                  static_cast<unsigned long>(KAVO_PthreadSelf()), function_, line_, function_);
        return;
    }
    if (place_ != nullptr && *place_ != nullptr) {
        (*place_)->WriteTrace(module_, function_, file_, line_, enter ? 1 : 0);
    }
}
