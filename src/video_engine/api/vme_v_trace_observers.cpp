// The observers through which the engine receives the trace's lines and
// reports.
#include "video_engine/api/vme_v_trace_observers.h"

// Passes trace lines to the log writer, and reports, key logs and bandwidth changes to the
// application's message callback. The report and key-log observers pack their arguments into two
// 64-bit values and share Notify.
void TraceCallbackImpl::Print(int kind, int level, char *text, int length, int queued)
{
    // length is the index of the terminator written below, so it must stay under the buffer size.
    if (text == nullptr || length < 0 || length >= vme_engine::kTraceLineBufferSize) {
        return;
    }
    text[length] = '\0';
    if (writer_ != nullptr) {
        writer_(nullptr, 0, 0, kind, level, queued, text);
    }
}

VmeVMessageObserver::VmeVMessageObserver() : lock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection()) {}

VmeVMessageObserver::~VmeVMessageObserver()
{
    delete lock_;
    lock_ = nullptr;
    callback_ = nullptr;
}

void VmeVMessageObserver::SetCallback(VME_V_MSG_CALLBACK callback)
{
    vme_engine::CriticalSectionScope scope(lock_);
    callback_ = callback;
}

void VmeVMessageObserver::Notify(int32_t type, uint64_t first, uint64_t second)
{
    // Held during the callback, so SetCallback from another thread waits for a running call to
    // end.
    vme_engine::CriticalSectionScope scope(lock_);
    if (callback_ != nullptr) {
        // Lives on the stack: the pointer is valid only until the callback returns.
        const VmeVReportRecord record{first, second};
        callback_(0, type, &record);
    }
}

void TraceReportCallbackImpl::Report(const char *tag, const char *text)
{
    Notify(VME_V_MSG_LOG_REPORT, reinterpret_cast<uintptr_t>(tag), reinterpret_cast<uintptr_t>(text));
}

void TraceKeyLogCBImpl::KeyLog(int type, const char *text)
{
    // Widened with its sign, so a type of -1 arrives with all 64 bits set.
    Notify(VME_V_MSG_KEY_LOG_REPORT, static_cast<uint64_t>(static_cast<int64_t>(type)),
           reinterpret_cast<uintptr_t>(text));
}

BWEChangedCallbackImpl::BWEChangedCallbackImpl() : lock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection())
{
}

BWEChangedCallbackImpl::~BWEChangedCallbackImpl()
{
    delete lock_;
    lock_ = nullptr;
}

int32_t BWEChangedCallbackImpl::OnBWEChanged(uint32_t estimate, uint64_t info)
{
    vme_engine::CriticalSectionScope scope(lock_);
    if (callback_ != nullptr) {
        const VmeVBitrateReport report{0, estimate, info};
        callback_(userId_, VME_V_MSG_BITRATE_REPORT, &report);
    }
    return 0;
}

void BWEChangedCallbackImpl::SetCallback(VME_V_MSG_CALLBACK callback, uint64_t userId)
{
    // Callback and user id change together under the lock OnBWEChanged takes.
    vme_engine::CriticalSectionScope scope(lock_);
    callback_ = callback;
    userId_ = userId;
}
