/*
 * Wraps the platform's thread calls: creation, joining, naming, thread-specific values and
 * sleeping. Creation goes through a replaceable process-wide hook and is tried a second time with
 * inherited scheduling when the first attempt is refused with EPERM. The other functions mostly
 * forward to the platform and hand back its result, which for the pthread calls is the error code
 * itself rather than errno.
 */
#include "support/kavo_thread.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Longest thread name the platform accepts, terminator excluded.
constexpr size_t kThreadNameMax = 15;

// Attributes like attr but with the creating thread's scheduling inherited,
// for a start the requested policy or priority was not permitted for.
int BuildNormalSchedulingAttr(const pthread_attr_t *attr, pthread_attr_t *normal)
{
    // Starts from default attributes and carries over only detach state, stack size and guard
    // size. A getter that fails leaves the default in place, so the thread can still be started.
    int ret = pthread_attr_init(normal);
    if (ret != 0) {
        return ret;
    }
    int detach = PTHREAD_CREATE_JOINABLE;
    size_t stackSize = 0;
    size_t guardSize = 0;
    if (pthread_attr_getdetachstate(attr, &detach) == 0) {
        (void)pthread_attr_setdetachstate(normal, detach);
    }
    if (pthread_attr_getstacksize(attr, &stackSize) == 0) {
        (void)pthread_attr_setstacksize(normal, stackSize);
    }
    if (pthread_attr_getguardsize(attr, &guardSize) == 0) {
        (void)pthread_attr_setguardsize(normal, guardSize);
    }
    // With inherited scheduling, pthread_create ignores policy and priority in the attributes, so
    // neither can cause the refusal again.
    return pthread_attr_setinheritsched(normal, PTHREAD_INHERIT_SCHED);
}

// Null means pthread_create is used. Atomic because it may be replaced while other threads are
// creating theirs.
std::atomic<KAVO_PthreadCreateFn> g_createHook{nullptr};

int CreateThread(pthread_t *thread, const pthread_attr_t *attr, KAVO_ThreadEntry entry, void *arg)
{
    // Loaded once, so the pointer tested is the pointer called even if the hook is cleared in
    // between.
    KAVO_PthreadCreateFn hook = g_createHook.load();
    return hook != nullptr ? hook(thread, attr, entry, arg) : pthread_create(thread, attr, entry, arg);
}

}  // namespace

extern "C" {

void KAVO_ThreadSetCreateHook(KAVO_PthreadCreateFn create)
{
    g_createHook.store(create);
}

int32_t KAVO_PthreadCreate(pthread_t *thread, const pthread_attr_t *attr, KAVO_ThreadEntry entry,
                           void *arg)
{
    if (thread == nullptr || entry == nullptr) {
        return -1;
    }
    int ret = CreateThread(thread, attr, entry, arg);
    // Only a refused permission is worth a second attempt, and without attributes there is no
    // requested scheduling to drop.
    if (ret != EPERM || attr == nullptr) {
        return ret;
    }
    // The attributes asked for a scheduling policy or priority this process
    // may not use: run the thread with normal scheduling instead.
    int policy = 0;
    struct sched_param param {};
    (void)pthread_attr_getschedpolicy(attr, &policy);
    (void)pthread_attr_getschedparam(attr, &param);
    pthread_attr_t normal;
    if (BuildNormalSchedulingAttr(attr, &normal) != 0) {
        // The caller gets the EPERM of the first attempt, not the reason the fallback attributes
        // could not be built.
        return ret;
    }
    // Uses the hook again, so an installed hook can be called twice for one request and sees
    // different attributes the second time.
    ret = CreateThread(thread, &normal, entry, arg);
    (void)pthread_attr_destroy(&normal);
    if (ret == 0) {
        RTC_LOG_WARN("scheduling policy %d priority %d not permitted, thread started with normal scheduling",
                     policy, param.sched_priority);
    }
    return ret;
}

int32_t KAVO_PthreadJoin(pthread_t thread, void **result)
{
    return pthread_join(thread, result);
}

int32_t KAVO_PthreadDetach(pthread_t thread)
{
    return pthread_detach(thread);
}

pthread_t KAVO_PthreadSelf(void)
{
    return pthread_self();
}

pthread_t KAVO_GetThreadId(pthread_t *out)
{
    pthread_t self = pthread_self();
    if (out != nullptr) {
        *out = self;
    }
    return self;
}

int32_t KAVO_PthreadSetName(const char *name)
{
    if (name == nullptr) {
        return EINVAL;
    }
    // Linux refuses a name longer than 15 characters instead of shortening it, so the cut is made
    // here: a 20-character name keeps its first 15. The zero fill supplies the terminator.
    char cut[kThreadNameMax + 1] = {0};
    size_t length = strnlen(name, kThreadNameMax);
    if (memcpy_s(cut, sizeof(cut), name, length) != 0) {
        return EINVAL;
    }
    return pthread_setname_np(pthread_self(), cut);
}

int32_t KAVO_PthreadKeyCreate(pthread_key_t *key, void (*destructor)(void *))
{
    if (key == nullptr) {
        return EINVAL;
    }
    // The platform runs the destructor at thread exit, for threads whose value is not null.
    return pthread_key_create(key, destructor);
}

void *KAVO_PthreadKeyGet(pthread_key_t key)
{
    return pthread_getspecific(key);
}

int32_t KAVO_PthreadKeySet(pthread_key_t key, const void *value)
{
    return pthread_setspecific(key, value);
}

int32_t KAVO_PthreadKeyDelete(pthread_key_t key)
{
    // Deleting a key runs no destructors; values still stored under it are left for the caller to
    // release.
    return pthread_key_delete(key);
}

int32_t KAVO_SleepMs(uint32_t ms)
{
    struct timespec left {};
    // nanosleep needs the nanoseconds below one second, hence the split: 2500 ms becomes 2 s and
    // 500000000 ns.
    left.tv_sec = static_cast<time_t>(ms / 1000U);
    left.tv_nsec = static_cast<long>(ms % 1000U) * 1000000L;
    // A signal interrupting the sleep does not shorten it.
    while (nanosleep(&left, &left) != 0) {
        // On EINTR nanosleep has stored the unslept time in left, so the next round waits only for
        // the remainder.
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

pid_t KAVO_GetPid(void)
{
    return getpid();
}

}  // extern "C"
