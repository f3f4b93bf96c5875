// Threads with round-robin scheduling where permitted, and the engine
// clock.
#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>
#include <sys/time.h>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_internal.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"

namespace {

// Starts, joins and schedules the engine's threads and supplies its millisecond clock. Creation
// requests round-robin scheduling, and the new thread runs through a trampoline that checks which
// policy it really got before calling its entry. Later policy and priority changes read the
// thread's current parameters, clamp the priority and go through SetSched. A refused round-robin
// request is reported to the caller as success and logged once, through a shared flag that
// installing a scheduling hook clears. Two atomic hooks can replace the tick source and the
// scheduling call.
constexpr size_t kThreadStack = 2097152;

std::atomic<VME_OS_TickFn> g_tickHook{nullptr};
std::atomic<VME_OS_SetSchedFn> g_schedHook{nullptr};
// Round-robin refused once already: the warning is logged only once.
std::atomic<bool> g_rrWarned{false};

void WarnRoundRobinRefused(const char *what)
{
    // The exchange tests and sets in one step, so of several threads refused at the same moment
    // one logs.
    if (!g_rrWarned.exchange(true)) {
        VME_LOG(VME_LOG_SLOT_SYSTEM, VME_LOG_KEY_INFO,
                "round-robin scheduling not permitted (%s), threads run with normal scheduling", what);
    }
}

int SetSched(pthread_t thread, int policy, const struct sched_param *param)
{
    VME_OS_SetSchedFn hook = g_schedHook.load();
    // A hook has to answer like pthread_setschedparam, with 0 or the error number as its result,
    // because the callers compare it with EPERM.
    return hook != nullptr ? hook(thread, policy, param) : pthread_setschedparam(thread, policy, param);
}

// The range depends on the policy. On Linux round-robin takes 1 to 99, so 0 becomes 1 and 150
// becomes 99, while SCHED_OTHER has the single value 0.
int32_t ClampPriority(int policy, int32_t priority)
{
    int lowest = sched_get_priority_min(policy);
    int highest = sched_get_priority_max(policy);
    if (priority < lowest) {
        return lowest;
    }
    return priority > highest ? highest : priority;
}

void *ThreadTrampoline(void *arg)
{
    // The thread reads its own policy: asked by its creator after the start,
    // a thread that had already finished has none to tell.
    int policy = SCHED_OTHER;
    struct sched_param running {};
    if (pthread_getschedparam(pthread_self(), &policy, &running) == 0 && policy != SCHED_RR) {
        WarnRoundRobinRefused("thread start");
    }
    // The entry takes no argument, so its pointer travels in the argument slot and the creator has
    // nothing to allocate or keep alive.
    auto entry = reinterpret_cast<VME_OS_ThreadEntry>(arg);
    entry();
    return nullptr;
}

}  // namespace

int32_t VME_OS_CreateThread(VME_OS_ThreadEntry entry, void * /*unused*/, int32_t priority, VME_OS_THREAD *out)
{
    if (entry == nullptr || VmeOsRefused(VME_OS_RES_THREAD)) {
        return 0;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return 0;
    }
    // On Linux a new thread inherits its creator's scheduling by default; the policy and priority
    // stored here count because explicit scheduling is selected below.
    struct sched_param param {};
    param.sched_priority = ClampPriority(SCHED_RR, priority);
    (void)pthread_attr_setstacksize(&attr, kThreadStack);
    (void)pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    (void)pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    (void)pthread_attr_setschedpolicy(&attr, SCHED_RR);
    (void)pthread_attr_setschedparam(&attr, &param);
    pthread_t thread;
    // Started with normal scheduling instead when round-robin is refused.
    int ret = KAVO_PthreadCreate(&thread, &attr, ThreadTrampoline, reinterpret_cast<void *>(entry));
    (void)pthread_attr_destroy(&attr);
    if (ret != 0) {
        return 0;
    }
    VmeOsCountUp(VME_OS_RES_THREAD);
    // A caller that passes null gets no handle to join with, and the thread count drops only in
    // VME_OS_JoinThread.
    if (out != nullptr) {
        *out = thread;
    }
    return 1;
}

int32_t VME_OS_JoinThread(VME_OS_THREAD thread)
{
    if (pthread_join(thread, nullptr) == 0) {
        VmeOsCountDown(VME_OS_RES_THREAD);
    }
    return 1;
}

int32_t VME_OS_CloseThreadHandle(VME_OS_THREAD /*thread*/)
{
    // A pthread has no separate handle to close. Nothing is released here, and the thread still
    // has to be joined.
    return 1;
}

void VME_OS_ExitThread(void)
{
    pthread_exit(nullptr);
}

int32_t VME_OS_SetThreadName(VME_OS_THREAD /*thread*/, const char *name)
{
    return name == nullptr ? -1 : KAVO_PthreadSetName(name);
}

VME_OS_THREAD VME_OS_GetCurrentThreadId(void)
{
    return pthread_self();
}

int32_t VME_OS_SetThreadPolicy(VME_OS_THREAD thread, int32_t policy)
{
    int current = SCHED_OTHER;
    struct sched_param param {};
    if (pthread_getschedparam(thread, &current, &param) != 0) {
        return 0;
    }
    // The old priority may lie outside the new policy's range: moving from SCHED_OTHER with 0 to
    // round-robin on Linux raises it to 1, as 0 would be rejected.
    param.sched_priority = ClampPriority(policy, param.sched_priority);
    int ret = SetSched(thread, policy, &param);
    // Missing permission for round-robin is tolerated: the thread keeps the scheduling it had.
    // Other errors return 0.
    if (ret == EPERM && policy == SCHED_RR) {
        WarnRoundRobinRefused("policy change");
        return 1;
    }
    return ret == 0 ? 1 : 0;
}

int32_t VME_OS_SetThreadPriority(VME_OS_THREAD thread, int32_t priority)
{
    int policy = SCHED_OTHER;
    struct sched_param param {};
    if (pthread_getschedparam(thread, &policy, &param) != 0) {
        return 0;
    }
    // The policy stays as it is, so under SCHED_OTHER on Linux whatever priority is requested ends
    // up as 0.
    param.sched_priority = ClampPriority(policy, priority);
    int ret = SetSched(thread, policy, &param);
    if (ret == EPERM && policy == SCHED_RR) {
        WarnRoundRobinRefused("priority change");
        return 1;
    }
    return ret == 0 ? 1 : 0;
}

void VME_OS_Sleep(uint32_t ms)
{
    (void)KAVO_SleepMs(ms);
}

uint32_t VME_OS_GetTickCount(void)
{
    // Loaded once into a local, so the hook cannot change between the test and the call.
    VME_OS_TickFn hook = g_tickHook.load();
    if (hook != nullptr) {
        return hook();
    }
    // Monotonic: a step of the wall clock must not move engine time stamps,
    // time-outs or intervals. Same 32-bit millisecond wrap as before.
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast keeps the low 32 bits, which wrap after about 49.7 days: 4294967 s and 300 ms make
    // 4294967300, returned as 4. Intervals therefore need unsigned 32-bit subtraction.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000ULL +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000ULL);
}

void VME_OS_SetTickHook(VME_OS_TickFn tick)
{
    g_tickHook.store(tick);
}

void VME_OS_SetSchedHook(VME_OS_SetSchedFn setSched)
{
    g_schedHook.store(setSched);
    g_rrWarned.store(false);  // a new set-up reports its own refusal
}

void VME_OS_GetLocalTime(VME_OS_LOCAL_TIME *out)
{
    struct timeval now {};
    struct tm local {};
    // On failure the caller's structure is left unwritten.
    if (out == nullptr || gettimeofday(&now, nullptr) != 0) {
        return;
    }
    time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return;
    }
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The
    // weekday keeps its own base, with 0 for Sunday.
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->weekday = local.tm_wday;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->millisecond = static_cast<int32_t>(now.tv_usec / 1000);
}
