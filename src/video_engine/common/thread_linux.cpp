// Threads over POSIX: joinable, 1 MiB stack, a start handshake through an
// event, cooperative stop with a bounded wait and cancellation as a last
// resort. A Stop that saw the loop end joins the thread, so the thread is
// gone from the process when Stop returns true; a thread that is not joined
// (its Stop failed, or it ended on its own) is detached when its wrapper
// goes or starts again.
//
// Scheduling: every thread runs with the normal time-sharing policy
// (SCHED_OTHER) whatever its creator runs with; the engine's priorities 1 to 5
// all map to the same (only) priority of that policy. A real-time policy
// would let a busy engine thread starve the machine when the process has the
// right to use one. A creator in the idle class without the right to leave
// it (CAP_SYS_NICE, or RLIMIT_NICE) may not ask for the normal policy: the
// thread is then started with its creator's scheduling instead
// (KAVO_PthreadCreate), rather than not at all. The new thread applies its
// scheduling to itself before it reports that it runs, so Start never
// touches a thread that may already have ended, and Start fails only when
// no thread was created.
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "support/kavo_thread.h"
#include "support/securec.h"
#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

constexpr uint32_t kDefaultStopPolls = 5000;
constexpr uint32_t kStopPollMicroseconds = 2000;
constexpr uint32_t kStopYields = 200;
constexpr uint32_t kStartWaitMs = 10000;
constexpr size_t kStackSize = 1048576;
// The priority the engine asks for its threads; clamped to
// the range of the policy in use (a single value for SCHED_OTHER).
constexpr int kWantedPriority = 40;
constexpr int kInfo = kTraceInfo | kTraceKeyLogFlag;
constexpr int kError = kTraceError | kTraceKeyLogFlag;

std::atomic<uint32_t> g_stopPolls{kDefaultStopPolls};

class ThreadLinux : public ThreadWrapper {
public:
    ThreadLinux(ThreadRunFunction run, void *argument, int priority, const char *name)
        : run_(run), argument_(argument), priority_(priority)
    {
        startEvent_ = EventWrapper::Create();
        if (name != nullptr) {
            (void)strncpy_s(name_, sizeof(name_), name, kThreadMaxNameLength);
            hasName_ = true;
        }
    }

    ~ThreadLinux() override
    {
        Release();
        if (attrReady_) {
            (void)pthread_attr_destroy(&attr_);
        }
        delete startEvent_;
    }

    bool Prepare()
    {
        if (startEvent_ == nullptr) {
            VME_TRACE(kTraceModule, kError, -1, "Thread start event creation failed");
            return false;
        }
        if (pthread_attr_init(&attr_) != 0) {
            VME_TRACE(kTraceModule, kError, -1, "Thread attribute initial failed");
            return false;
        }
        attrReady_ = true;
        return true;
    }

    void SetNotAlive() override
    {
        alive_.store(0);
    }

    bool Start(unsigned int &threadId) override;
    bool Stop() override;
    bool Shutdown() override;
    bool IsCurrentThread() const override
    {
        return dead_.load() == 0 && pthread_equal(self_.load(), pthread_self()) != 0;
    }

private:
    static void *Body(void *self);
    static void MarkDead(void *self);
    void Run();
    void ApplyScheduling();
    // Gives up a started thread that was not joined (it ends on its own).
    void Release();

    ThreadRunFunction run_;
    void *argument_;
    std::atomic<int> alive_{0};
    std::atomic<int> dead_{1};
    int priority_;
    EventWrapper *startEvent_ = nullptr;
    char name_[kThreadMaxNameLength + 1] = {};
    bool hasName_ = false;
    pthread_attr_t attr_{};
    bool attrReady_ = false;
    pthread_t thread_{};
    std::atomic<pthread_t> self_{};  // written by the thread itself first
    bool started_ = false;
    bool joined_ = false;  // the started thread was joined
    // Scheduling the new thread applied and read back (before it set the
    // start event).
    std::atomic<int> schedResult_{-1};
    std::atomic<bool> priorityMapped_{false};
    std::atomic<int> policyRead_{-1};
    std::atomic<int> priorityRead_{-1};
};

bool ThreadLinux::Start(unsigned int & /*threadId*/)
{
    if (run_ == nullptr) {
        return false;
    }
    // A wrapper started again: the earlier thread's resources go first.
    Release();
    int result = pthread_attr_setdetachstate(&attr_, PTHREAD_CREATE_JOINABLE);
    result |= pthread_attr_setstacksize(&attr_, kStackSize);
    VME_TRACE(kTraceModule, kInfo, -1, "pthread_attr_setstacksize result1=%d", result);
    result |= pthread_attr_setscope(&attr_, PTHREAD_SCOPE_SYSTEM);
    VME_TRACE(kTraceModule, kInfo, -1, "pthread_attr_setscope result=%d", result);
    // Explicit normal scheduling, so a thread made by a real-time thread
    // does not inherit its policy.
    sched_param param{};
    param.sched_priority = 0;
    result |= pthread_attr_setinheritsched(&attr_, PTHREAD_EXPLICIT_SCHED);
    result |= pthread_attr_setschedpolicy(&attr_, SCHED_OTHER);
    result |= pthread_attr_setschedparam(&attr_, &param);
    VME_TRACE(kTraceModule, kInfo, -1, "set thread attr policy name=%s policy=%d", name_, SCHED_OTHER);
    if (result != 0) {
        VME_TRACE(kTraceModule, kError, -1, "thread attributes name=%s result=%d, defaults kept", name_, result);
    }

    (void)startEvent_->Reset();
    alive_.store(1);
    dead_.store(0);
    const int created = KAVO_PthreadCreate(&thread_, &attr_, &ThreadLinux::Body, this);
    if (created != 0) {
        alive_.store(0);
        dead_.store(1);
        VME_TRACE(kTraceModule, kError, -1, "pthread_create failed name=%s result=%d ", name_, created);
        return false;
    }
    started_ = true;
    joined_ = false;
    VME_TRACE(kTraceModule, kInfo, -1, "thread(%s: %lx)", name_, static_cast<unsigned long>(thread_));
    if (startEvent_->Wait(kStartWaitMs) != kEventSignaled) {
        VME_TRACE(kTraceModule, kError, -1, "pthread Start wait failed(timeout or error)");
    }

    const int minPriority = sched_get_priority_min(SCHED_OTHER);
    const int maxPriority = sched_get_priority_max(SCHED_OTHER);
    if (schedResult_.load() != 0) {
        VME_TRACE(kTraceModule, kError, -1, "set thread scheduling failed name=%s result=%d", name_,
                  schedResult_.load());
    }
    if (!priorityMapped_.load()) {
        VME_TRACE(kTraceModule, kError, -1, "setThreadPriority policy failed!");
    }
    VME_TRACE(kTraceModule, kInfo, -1, "Thread info: name=%s policy=%d prio=%d minPri=%d maxPri=%d", name_,
              policyRead_.load(), priorityRead_.load(), minPriority, maxPriority);
    int attrPolicy = -1;
    const int attrResult = pthread_attr_getschedpolicy(&attr_, &attrPolicy);
    VME_TRACE(kTraceModule, kInfo, -1, "THREAD:Thread with name=%s, attr policy=%d result=%d", name_, attrPolicy,
              attrResult);
    return true;
}

void ThreadLinux::ApplyScheduling()
{
    sched_param param{};
    param.sched_priority = 0;
    schedResult_.store(pthread_setschedparam(pthread_self(), SCHED_OTHER, &param));
    bool mapped = false;
    if (priority_ >= kLowPriority && priority_ <= kRealtimePriority) {
        int policy = SCHED_OTHER;
        sched_param current{};
        if (pthread_getschedparam(pthread_self(), &policy, &current) == 0) {
            const int low = sched_get_priority_min(policy);
            const int high = sched_get_priority_max(policy);
            current.sched_priority = kWantedPriority < low ? low : (kWantedPriority > high ? high : kWantedPriority);
            mapped = pthread_setschedparam(pthread_self(), policy, &current) == 0;
        }
    }
    priorityMapped_.store(mapped);
    int policy = -1;
    sched_param readBack{};
    if (pthread_getschedparam(pthread_self(), &policy, &readBack) == 0) {
        policyRead_.store(policy);
        priorityRead_.store(readBack.sched_priority);
    }
    if (hasName_) {
        char shortName[16];
        (void)strncpy_s(shortName, sizeof(shortName), name_, sizeof(shortName) - 1);
        (void)pthread_setname_np(pthread_self(), shortName);
    }
}

void *ThreadLinux::Body(void *self)
{
    static_cast<ThreadLinux *>(self)->Run();
    return nullptr;
}

void ThreadLinux::MarkDead(void *self)
{
    // The last touch of the object: after it the owner may delete it.
    static_cast<ThreadLinux *>(self)->dead_.store(1);
}

void ThreadLinux::Run()
{
    self_.store(pthread_self());
    ApplyScheduling();
    (void)startEvent_->Set();
    if (hasName_) {
        VME_TRACE(kTraceModule, kInfo, -1, "THREAD:Thread with name:%s started ", name_);
    } else {
        VME_TRACE(kTraceModule, kInfo, -1, "THREAD:Thread without name started");
    }
    // A cancelled thread (Shutdown) still marks itself ended.
    pthread_cleanup_push(&ThreadLinux::MarkDead, this);
    do {
        if (run_ == nullptr || !run_(argument_)) {
            alive_.store(0);
        }
    } while (alive_.load() == 1);
    if (!hasName_) {
        VME_TRACE(kTraceModule, kInfo, -1, "THREAD:Thread without name stopped");
    } else if (strcmp(name_, "Trace") != 0) {
        VME_TRACE(kTraceModule, kInfo, -1, "THREAD:Thread with name:%s stopped", name_);
    }
    pthread_cleanup_pop(1);
}

bool ThreadLinux::Stop()
{
    alive_.store(0);
    // A thread woken just before Stop usually ends within microseconds: give
    // it a few turns before the first 2 ms sleep, which would otherwise be the
    // whole cost of stopping it.
    for (uint32_t i = 0; i < kStopYields && dead_.load() != 1; ++i) {
        (void)sched_yield();
    }
    const uint32_t polls = g_stopPolls.load();
    for (uint32_t i = 0; i < polls && dead_.load() != 1; ++i) {
        (void)usleep(kStopPollMicroseconds);
    }
    if (dead_.load() != 1) {
        return false;
    }
    // The loop has ended: wait for the thread itself to end (it only
    // returns from its body now). Never on itself.
    if (started_ && !joined_ && pthread_equal(thread_, pthread_self()) == 0) {
        joined_ = pthread_join(thread_, nullptr) == 0;
    }
    return true;
}

void ThreadLinux::Release()
{
    if (started_ && !joined_) {
        (void)pthread_detach(thread_);
        joined_ = true;
    }
}

bool ThreadLinux::Shutdown()
{
    if (started_ && dead_.load() == 0) {
        return pthread_cancel(thread_) == 0;
    }
    return true;
}

}  // namespace

ThreadWrapper *ThreadWrapper::CreateThread(ThreadRunFunction run, void *argument, int priority, const char *name)
{
    auto *thread = new ThreadLinux(run, argument, priority, name);
    if (!thread->Prepare()) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void SetThreadStopPollsForTest(uint32_t polls)
{
    g_stopPolls.store(polls == 0 ? kDefaultStopPolls : polls);
}

}  // namespace vme_engine
