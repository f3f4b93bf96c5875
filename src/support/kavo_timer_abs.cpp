// Absolute timers: fire in every second whose local broken-down wall-clock
// time matches a pattern. Checked about once a second by the timer task,
// which catches up on the seconds since its previous check (at most one
// minute, none after the clock went back).
#include <atomic>
#include <cstdint>
#include <ctime>

#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/kavo_timer_internal.h"

KAVO_Mutex g_absTimerMutex = KAVO_MUTEX_STATIC_INIT;

namespace {

constexpr uint32_t kAbsClientPeriodTicks = 100;
constexpr int64_t kMaxCatchUpSeconds = 60;

struct AbsRecord {
    TimerLink link; // first: links the record into the active list
    KAVO_TimerCallback callback;
    uint32_t mode;
    struct tm pattern;
    uint64_t param; // read by KAVO_StopAbsTimerEx on other threads: atomic access
    int32_t index;
};

void AbsTick(uint32_t ticks);

// Guarded by g_absTimerMutex.
TimerSlotTable g_absTable = {nullptr, 0, nullptr, nullptr};
// Decremented by the free tasklet on the timer task, read by creators.
std::atomic<uint32_t> g_absCount{0};
// Touched by the timer task only (and by start-up before the task runs).
TimerTaskletList g_absTasklets;
TimerLink g_absActive;
int64_t g_absLastSecond = -1;
TimerTickClient g_absClient = {nullptr, AbsTick, kAbsClientPeriodTicks, 0};

AbsRecord *RecordOf(TimerLink *link)
{
    return reinterpret_cast<AbsRecord *>(link);
}

// Under g_absTimerMutex: the record of a valid handle, else null.
AbsRecord *LockedRecord(KAVO_AbsTimer timer)
{
    if (TimerStopInProgress()) {
        return nullptr;
    }
    return static_cast<AbsRecord *>(TimerTableRecord(&g_absTable, timer));
}

bool FieldMatches(int pattern, int value)
{
    return pattern == -1 || pattern == value;
}

bool PatternMatches(const struct tm *pattern, const struct tm *now)
{
    return FieldMatches(pattern->tm_sec, now->tm_sec) && FieldMatches(pattern->tm_min, now->tm_min) &&
           FieldMatches(pattern->tm_hour, now->tm_hour) && FieldMatches(pattern->tm_mday, now->tm_mday) &&
           FieldMatches(pattern->tm_mon, now->tm_mon) && FieldMatches(pattern->tm_year, now->tm_year);
}

void SetTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<AbsRecord *>(tasklet->record);
    record->pattern = tasklet->pattern;
    __atomic_store_n(&record->param, tasklet->param, __ATOMIC_RELAXED);
    if (!TimerLinkIsLinked(&record->link)) {
        TimerLinkInsertBefore(&record->link, g_absActive.next);
    }
}

void StopTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<AbsRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->link)) {
        TimerLinkRemove(&record->link);
    }
    if (tasklet->done != nullptr) {
        tasklet->done(tasklet->doneArg);
    }
}

void FreeTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<AbsRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->link)) {
        TimerLinkRemove(&record->link);
    }
    KAVO_FREE(record);
    g_absCount.fetch_sub(1, std::memory_order_relaxed);
}

// A one-shot timer that frees itself: releases its handle and queues the
// release of the record, unless its owner freed it already.
void ReleaseFired(AbsRecord *record)
{
    (void)KAVO_MutexLock(&g_absTimerMutex);
    if (!TimerStopInProgress() && record->index >= 0 &&
        TimerTableRecordAt(&g_absTable, static_cast<uint32_t>(record->index)) == record) {
        TimerTasklet *release = TimerTaskletNew(FreeTasklet);
        if (release != nullptr) {
            release->record = record;
            TimerTableRelease(&g_absTable, &g_absTable.slots[record->index]);
            TimerTaskletQueue(&g_absTasklets, release, false);
        }
    }
    (void)KAVO_MutexUnlock(&g_absTimerMutex);
}

void AbsTick(uint32_t /*ticks*/)
{
    TimerAbsRunTasklets();
    int64_t now = static_cast<int64_t>(KAVO_GetTimeSec());
    int64_t passed = now - g_absLastSecond;
    if (passed > kMaxCatchUpSeconds || passed < 0) {
        g_absLastSecond = now - 1;
    }
    TimerLink *next = nullptr;
    for (TimerLink *cur = g_absActive.next; cur != &g_absActive; cur = next) {
        next = cur->next;
        AbsRecord *record = RecordOf(cur);
        for (int64_t second = g_absLastSecond + 1; second <= now; second++) {
            time_t at = static_cast<time_t>(second);
            struct tm local {};
            if (KAVO_GmTime_S(&local, &at) != 0 || !PatternMatches(&record->pattern, &local)) {
                continue;
            }
            record->callback(__atomic_load_n(&record->param, __ATOMIC_RELAXED));
            if ((record->mode & KAVO_TIMER_ONESHOT_FREE) != 0) {
                ReleaseFired(record);
                break;
            }
            if ((record->mode & KAVO_TIMER_ONESHOT) != 0) {
                TimerLinkRemove(&record->link);
                break;
            }
        }
    }
    g_absLastSecond = now;
}

int32_t QueueForHandle(KAVO_AbsTimer timer, TimerTasklet *tasklet, uint64_t *paramOut)
{
    if (tasklet == nullptr) {
        return KAVO_TIMER_ERR_NOMEM;
    }
    (void)KAVO_MutexLock(&g_absTimerMutex);
    AbsRecord *record = LockedRecord(timer);
    if (record == nullptr) {
        (void)KAVO_MutexUnlock(&g_absTimerMutex);
        TimerTaskletFree(tasklet);
        return KAVO_TIMER_ERR_INVALID;
    }
    if (paramOut != nullptr) {
        *paramOut = __atomic_load_n(&record->param, __ATOMIC_RELAXED);
    }
    tasklet->record = record;
    TimerTaskletQueue(&g_absTasklets, tasklet, false);
    (void)KAVO_MutexUnlock(&g_absTimerMutex);
    return 0;
}

}  // namespace

int32_t TimerAbsPrepare(void)
{
    if (KAVO_MutexLock(&g_absTimerMutex) != 0) {
        return 1;
    }
    if (TimerTaskletListInit(&g_absTasklets) != 0) {
        (void)KAVO_MutexUnlock(&g_absTimerMutex);
        return 1;
    }
    if (TimerTableInit(&g_absTable, KAVO_TIMER_MAX_COUNT) != 0) {
        TimerTaskletListDestroy(&g_absTasklets);
        (void)KAVO_MutexUnlock(&g_absTimerMutex);
        return KAVO_TIMER_ERR_NOMEM;
    }
    TimerLinkInitSelf(&g_absActive);
    g_absCount.store(0, std::memory_order_relaxed);
    g_absLastSecond = -1;
    (void)KAVO_MutexUnlock(&g_absTimerMutex);
    TimerTickClientRegister(&g_absClient);
    return 0;
}

void TimerAbsRunTasklets(void)
{
    TimerTaskletRun(&g_absTasklets);
}

void TimerAbsTeardown(void)
{
    TimerTickClientUnregister(&g_absClient);
    TimerTaskletListDestroy(&g_absTasklets);
    (void)KAVO_MutexLock(&g_absTimerMutex);
    for (uint32_t i = 0; i < g_absTable.size; i++) {
        KAVO_FREE(TimerTableRecordAt(&g_absTable, i));
    }
    TimerTableDestroy(&g_absTable);
    g_absCount.store(0, std::memory_order_relaxed);
    (void)KAVO_MutexUnlock(&g_absTimerMutex);
    TimerLinkInitSelf(&g_absActive);
}

extern "C" {

KAVO_AbsTimer KAVO_CreateAbsTimer(KAVO_TimerCallback callback, uint32_t mode)
{
    if (callback == nullptr) {
        return nullptr;
    }
    if (!TimerTaskRunning() && KAVO_StartTimerTask(nullptr, nullptr) != 0) {
        return nullptr;
    }
    auto *record = static_cast<AbsRecord *>(KAVO_MALLOC_ZERO(sizeof(AbsRecord)));
    if (record == nullptr) {
        return nullptr;
    }
    TimerLinkInitSelf(&record->link);
    record->callback = callback;
    record->mode = mode & 0xFFU;
    record->index = -1;

    (void)KAVO_MutexLock(&g_absTimerMutex);
    KAVO_TimerSlot *slot = nullptr;
    if (!TimerStopInProgress() && g_absTable.slots != nullptr &&
        g_absCount.load(std::memory_order_relaxed) < KAVO_TIMER_MAX_COUNT) {
        slot = TimerTableTake(&g_absTable, record);
    }
    if (slot == nullptr) {
        (void)KAVO_MutexUnlock(&g_absTimerMutex);
        KAVO_FREE(record);
        return nullptr;
    }
    g_absCount.fetch_add(1, std::memory_order_relaxed);
    record->index = static_cast<int32_t>(slot - g_absTable.slots);
    (void)KAVO_MutexUnlock(&g_absTimerMutex);
    return slot;
}

int32_t KAVO_SetAbsTimer(KAVO_AbsTimer timer, const struct tm *pattern, uint64_t param)
{
    if (pattern == nullptr) {
        return KAVO_TIMER_ERR_INVALID;
    }
    TimerTasklet *tasklet = TimerTaskletNew(SetTasklet);
    if (tasklet != nullptr) {
        tasklet->pattern = *pattern;
        tasklet->param = param;
    }
    return QueueForHandle(timer, tasklet, nullptr);
}

int32_t KAVO_StopAbsTimer(KAVO_AbsTimer timer, KAVO_TimerDoneFn done, void *doneArg)
{
    return KAVO_StopAbsTimerEx(timer, done, doneArg, nullptr);
}

int32_t KAVO_StopAbsTimerEx(KAVO_AbsTimer timer, KAVO_TimerDoneFn done, void *doneArg,
                            uint64_t *param)
{
    TimerTasklet *tasklet = TimerTaskletNew(StopTasklet);
    if (tasklet != nullptr) {
        tasklet->done = done;
        tasklet->doneArg = doneArg;
    }
    return QueueForHandle(timer, tasklet, param);
}

int32_t KAVO_FreeAbsTimer(KAVO_AbsTimer timer)
{
    TimerTasklet *tasklet = TimerTaskletNew(FreeTasklet);
    if (tasklet == nullptr) {
        return KAVO_TIMER_ERR_NOMEM;
    }
    (void)KAVO_MutexLock(&g_absTimerMutex);
    AbsRecord *record = LockedRecord(timer);
    if (record == nullptr) {
        (void)KAVO_MutexUnlock(&g_absTimerMutex);
        TimerTaskletFree(tasklet);
        return KAVO_TIMER_ERR_INVALID;
    }
    TimerTableRelease(&g_absTable, timer);
    tasklet->record = record;
    TimerTaskletQueue(&g_absTasklets, tasklet, false);
    (void)KAVO_MutexUnlock(&g_absTimerMutex);
    return 0;
}

}  // extern "C"
