// The timer task: one thread that wakes on every 10 ms boundary of the
// uptime clock, counts the ticks that passed (catching up whole ticks it
// overslept or spent in callbacks) and hands them to its tick clients, the
// relative and the absolute timers.
#include <sys/select.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/kavo_timer_internal.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kTickMs = 10;
constexpr uint32_t kTickUs = kTickMs * 1000;
constexpr size_t kPrintBufferSize = 512;

KAVO_Mutex g_timerStartMutex = KAVO_MUTEX_STATIC_INIT;
std::atomic<bool> g_timerRunning{false};
std::atomic<int32_t> g_timerStopFlag{0};
pthread_t g_timerThread;
bool g_timerThreadValid = false;
std::atomic<KAVO_TimerPrintHook> g_timerPrintHook{nullptr};

TimerTickClient *g_tickClients = nullptr;

void RunTickClients(uint32_t ticks)
{
    for (TimerTickClient *client = g_tickClients; client != nullptr; client = client->next) {
        client->accumulated += ticks;
        if (client->accumulated >= client->period) {
            uint32_t count = client->accumulated;
            client->accumulated = 0;
            client->fn(count);
        }
    }
}

// True on the timer task's thread (every timer callback runs there).
thread_local bool t_onTimerTask = false;

void *TimerTaskMain(void * /*arg*/)
{
    t_onTimerTask = true;
    // All readings are uptime milliseconds in u32 arithmetic; the uptime
    // clock is monotonic, so changes of the wall clock do not move it.
    uint32_t last = KAVO_GetUpTimeMs();
    int32_t drift = 0;
    while (g_timerStopFlag.load(std::memory_order_acquire) != 1) {
        uint32_t t0 = KAVO_GetUpTimeMs();
        uint32_t spent = t0 - last; // since the previous wake-up, mostly callbacks
        uint32_t whole = spent / kTickMs;
        // Sleep to the next tick boundary: 1 to 10000 microseconds.
        uint32_t waitUs = kTickUs - static_cast<uint32_t>((static_cast<uint64_t>(spent) * 1000U) % kTickUs);
        struct timeval tv {};
        tv.tv_sec = 0;
        tv.tv_usec = static_cast<suseconds_t>(waitUs);
        (void)select(0, nullptr, nullptr, nullptr, &tv);
        uint32_t t1 = KAVO_GetUpTimeMs();

        // drift < 0: slept longer than asked; whole ticks of it are caught up.
        drift += static_cast<int32_t>(waitUs / 1000U) - static_cast<int32_t>(t1 - t0);
        int32_t extra = 0;
        if (drift <= -static_cast<int32_t>(kTickMs)) {
            extra = (-drift) / static_cast<int32_t>(kTickMs);
            drift += static_cast<int32_t>(kTickMs) * extra;
        } else if (drift >= static_cast<int32_t>(kTickMs)) {
            extra = -1;
            drift -= static_cast<int32_t>(kTickMs);
        }
        int64_t ticks = static_cast<int64_t>(whole) + extra + 1;
        if (ticks > 0) {
            RunTickClients(static_cast<uint32_t>(ticks));
        }
        last = t1;
    }

    TimerRelRunTasklets();
    TimerAbsRunTasklets();
    TimerRelTeardown();
    TimerAbsTeardown();
    return nullptr;
}

}  // namespace

void TimerTickClientRegister(TimerTickClient *client)
{
    client->accumulated = 0;
    client->next = g_tickClients;
    g_tickClients = client;
}

void TimerTickClientUnregister(TimerTickClient *client)
{
    for (TimerTickClient **at = &g_tickClients; *at != nullptr; at = &(*at)->next) {
        if (*at == client) {
            *at = client->next;
            client->next = nullptr;
            return;
        }
    }
}

bool TimerStopInProgress(void)
{
    return g_timerStopFlag.load(std::memory_order_acquire) == 1;
}

bool TimerTaskRunning(void)
{
    return g_timerRunning.load(std::memory_order_acquire);
}

void TimerPrint(const char *format, ...)
{
    char text[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    int written = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, args);
    va_end(args);
    KAVO_TimerPrintHook hook = g_timerPrintHook.load(std::memory_order_acquire);
    if (written >= 0 && hook != nullptr) {
        hook(text);
    }
}

extern "C" {

int32_t KAVO_InitTimerTask(void)
{
    // The start lock is statically defined; its first lock initialises it.
    if (KAVO_MutexLock(&g_timerStartMutex) != 0) {
        return -1;
    }
    (void)KAVO_MutexUnlock(&g_timerStartMutex);
    return 0;
}

int32_t KAVO_UninitTimerTask(void)
{
    (void)KAVO_MutexDestroy(&g_timerStartMutex);
    // Back to the never-locked state, so a later start initialises it again.
    const KAVO_Mutex fresh = KAVO_MUTEX_STATIC_INIT;
    g_timerStartMutex = fresh;
    return 0;
}

int32_t KAVO_StartTimerTask(pthread_t *thread, const pthread_attr_t *attr)
{
    if (TimerStopInProgress()) {
        return -1;
    }
    if (KAVO_MutexLock(&g_timerStartMutex) != 0) {
        return -1;
    }
    if (g_timerRunning.load(std::memory_order_acquire)) {
        (void)KAVO_MutexUnlock(&g_timerStartMutex);
        return 0;
    }
    // The absolute timers register their tick client first; clients go to
    // the front, so each pass serves relative timers before absolute ones.
    int32_t ret = TimerAbsPrepare();
    if (ret != 0) {
        (void)KAVO_MutexUnlock(&g_timerStartMutex);
        return ret;
    }
    ret = TimerRelPrepare();
    if (ret != 0) {
        TimerAbsTeardown();
        (void)KAVO_MutexUnlock(&g_timerStartMutex);
        return ret;
    }
    pthread_t created;
    ret = KAVO_PthreadCreate(&created, attr, TimerTaskMain, nullptr);
    if (ret != 0) {
        TimerRelTeardown();
        TimerAbsTeardown();
        (void)KAVO_MutexUnlock(&g_timerStartMutex);
        return ret;
    }
    g_timerThread = created;
    g_timerThreadValid = true;
    g_timerRunning.store(true, std::memory_order_release);
    if (thread != nullptr) {
        *thread = created;
    }
    TimerPrint("Timer initialize success.\n");
    (void)KAVO_MutexUnlock(&g_timerStartMutex);
    return 0;
}

int32_t KAVO_StopTimerTask(void)
{
    if (TimerStopInProgress()) {
        return -1;
    }
    if (KAVO_MutexLock(&g_timerStartMutex) != 0) {
        return -1;
    }
    if (!g_timerThreadValid || TimerStopInProgress()) {
        (void)KAVO_MutexUnlock(&g_timerStartMutex);
        return -1;
    }
    // Set under both timer locks: no handle check succeeds from here on.
    (void)KAVO_MutexLock(&g_relTimerMutex);
    (void)KAVO_MutexLock(&g_absTimerMutex);
    g_timerStopFlag.store(1, std::memory_order_release);
    (void)KAVO_MutexUnlock(&g_absTimerMutex);
    (void)KAVO_MutexUnlock(&g_relTimerMutex);

    (void)KAVO_PthreadJoin(g_timerThread, nullptr);
    g_timerThreadValid = false;
    g_timerRunning.store(false, std::memory_order_release);
    g_timerStopFlag.store(0, std::memory_order_release);
    (void)KAVO_MutexUnlock(&g_timerStartMutex);
    return 0;
}

void KAVO_SetTimerPrintHook(KAVO_TimerPrintHook hook)
{
    g_timerPrintHook.store(hook, std::memory_order_release);
}

int32_t KAVO_DaysInMonth(int32_t year, int32_t month)
{
    if (month == 2) {
        bool leap = year == -1 || (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    if (month == 4 || month == 6 || month == 9 || month == 11) {
        return 30;
    }
    return 31;
}

int32_t KAVO_OnTimerTask(void)
{
    return t_onTimerTask ? 1 : 0;
}

}  // extern "C"
