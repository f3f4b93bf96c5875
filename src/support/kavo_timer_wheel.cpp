// Relative timers: a timing wheel of 1024 slots turned by the timer task one
// 10 ms tick at a time. Each slot has a near list (timers due when the wheel
// next reaches it) and a far list of timers one or more revolutions away,
// ordered by remaining revolutions and storing them as differences from the
// record before. Only the timer task touches the wheel; other threads
// validate handles and queue tasklets.
#include <atomic>
#include <cstdint>

#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/kavo_timer_internal.h"

KAVO_Mutex g_relTimerMutex = KAVO_MUTEX_STATIC_INIT;

namespace {

constexpr uint32_t kWheelSlots = 1024;
constexpr uint32_t kSlotMask = kWheelSlots - 1;
constexpr uint32_t kRevolutionMask = ~kSlotMask;
constexpr uint32_t kTickMs = 10;
constexpr uint32_t kSlowCallbackMs = 100;
constexpr uint32_t kLinePlaceholder = 0xDEADDEADU;

struct RelRecord {
    TimerLink link; // first: a wheel list links records through it
    uint32_t period;
    // Low 10 bits the slot; above them whole revolutions (in a far list,
    // relative to the record before).
    uint32_t position;
    KAVO_TimerCallback callback;
    uint64_t param; // read by KAVO_StopRelTimerEx on other threads: atomic access
    uint32_t mode;
    uint32_t far;
    int32_t index;
    uint32_t line;
    const char *file;
};

struct WheelSlot {
    TimerLink nearList;
    TimerLink farList;
};

void RelTick(uint32_t ticks);

// Guarded by g_relTimerMutex: the table and the count.
TimerSlotTable g_relTable = {nullptr, 0, nullptr, nullptr};
uint32_t g_relCount = 0;
// Touched by the timer task only (and by start-up before the task runs).
TimerTaskletList g_relTasklets;
WheelSlot *g_wheel = nullptr;
std::atomic<uint32_t> g_tickCounter{0};
TimerTickClient g_relClient = {nullptr, RelTick, 1, 0};

RelRecord *RecordOf(TimerLink *link)
{
    return reinterpret_cast<RelRecord *>(link);
}

uint64_t LoadParam(const RelRecord *record)
{
    return __atomic_load_n(&record->param, __ATOMIC_RELAXED);
}

void StoreParam(RelRecord *record, uint64_t param)
{
    __atomic_store_n(&record->param, param, __ATOMIC_RELAXED);
}

// Under g_relTimerMutex: the record of a valid handle, else null.
RelRecord *LockedRecord(KAVO_RelTimer timer)
{
    if (TimerStopInProgress()) {
        return nullptr;
    }
    return static_cast<RelRecord *>(TimerTableRecord(&g_relTable, timer));
}

// Under g_relTimerMutex: whether the record's handle still names it.
bool LockedStillValid(const RelRecord *record)
{
    if (TimerStopInProgress() || record->index < 0) {
        return false;
    }
    return TimerTableRecordAt(&g_relTable, static_cast<uint32_t>(record->index)) == record;
}

void RelRemove(RelRecord *record)
{
    if (record->far != 0) {
        TimerLink *end = &g_wheel[record->position & kSlotMask].farList;
        if (record->link.next != end) {
            RecordOf(record->link.next)->position += record->position & kRevolutionMask;
        }
    }
    TimerLinkRemove(&record->link);
}

void RelArm(RelRecord *record)
{
    uint32_t ticks = (record->period + kTickMs / 2) / kTickMs;
    if (ticks == 0) {
        ticks = 1;
    }
    uint32_t counter = g_tickCounter.load(std::memory_order_relaxed);
    uint32_t slot = (counter + ticks) & kSlotMask;
    record->position = slot + (ticks & kRevolutionMask);
    if (ticks < kWheelSlots) {
        record->far = 0;
        TimerLinkInsertBefore(&record->link, &g_wheel[slot].nearList);
        return;
    }
    record->far = 1;
    TimerLink *end = &g_wheel[slot].farList;
    TimerLink *cur = end->next;
    while (cur != end && !(record->position < RecordOf(cur)->position)) {
        record->position -= RecordOf(cur)->position & kRevolutionMask;
        cur = cur->next;
    }
    TimerLinkInsertBefore(&record->link, cur);
    if (cur != end) {
        RecordOf(cur)->position -= record->position & kRevolutionMask;
    }
}

void StartTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<RelRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->link)) {
        RelRemove(record);
    }
    record->period = tasklet->period;
    StoreParam(record, tasklet->param);
    RelArm(record);
}

void RearmTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<RelRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->link)) {
        RelRemove(record);
    }
    RelArm(record);
}

void StopTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<RelRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->link)) {
        RelRemove(record);
    }
    if (tasklet->done != nullptr) {
        tasklet->done(tasklet->doneArg);
    }
}

void FreeTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<RelRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->link)) {
        RelRemove(record);
    }
    KAVO_FREE(record);
}

void RelFire(RelRecord *record)
{
    RelRemove(record);
    if ((record->mode & (KAVO_TIMER_ONESHOT | KAVO_TIMER_ONESHOT_FREE)) == 0) {
        // Periodic: re-armed at the start of the next pass, ahead of every
        // other request, unless the timer was freed meanwhile.
        (void)KAVO_MutexLock(&g_relTimerMutex);
        bool valid = LockedStillValid(record);
        if (valid) {
            TimerTasklet *rearm = TimerTaskletNew(RearmTasklet);
            if (rearm != nullptr) {
                rearm->record = record;
                TimerTaskletQueue(&g_relTasklets, rearm, true);
            }
        }
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        if (!valid) {
            return;
        }
    }

    uint32_t before = KAVO_GetUpTimeMs();
    record->callback(LoadParam(record));
    uint32_t took = KAVO_GetUpTimeMs() - before;
    if (took > kSlowCallbackMs) {
        TimerPrint("warning: timer_timeout_proc execution time is too long! timer[%s:%d] takes time %d\n",
                   record->file != nullptr ? record->file : "", static_cast<int>(record->line),
                   static_cast<int>(took));
    }

    if ((record->mode & KAVO_TIMER_ONESHOT_FREE) != 0) {
        (void)KAVO_MutexLock(&g_relTimerMutex);
        if (LockedStillValid(record)) {
            TimerTasklet *release = TimerTaskletNew(FreeTasklet);
            if (release != nullptr) {
                release->record = record;
                TimerTableRelease(&g_relTable, &g_relTable.slots[record->index]);
                g_relCount--;
                TimerTaskletQueue(&g_relTasklets, release, false);
            }
        }
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
    }
}

void RelTick(uint32_t ticks)
{
    TimerRelRunTasklets();
    for (uint32_t i = 0; i < ticks; i++) {
        uint32_t counter = g_tickCounter.load(std::memory_order_relaxed);
        WheelSlot *slot = &g_wheel[counter & kSlotMask];
        while (TimerLinkIsLinked(&slot->nearList)) {
            RelFire(RecordOf(slot->nearList.next));
        }
        while (TimerLinkIsLinked(&slot->farList)) {
            RelRecord *first = RecordOf(slot->farList.next);
            if (first->position >= kWheelSlots) {
                first->position -= kWheelSlots;
                break;
            }
            RelFire(first);
        }
        g_tickCounter.store(counter + 1, std::memory_order_relaxed);
    }
}

// Queues a start or stop tasklet for a valid handle: 0, 22 or 12.
int32_t QueueForHandle(KAVO_RelTimer timer, TimerTasklet *tasklet, uint64_t *paramOut)
{
    if (tasklet == nullptr) {
        return KAVO_TIMER_ERR_NOMEM;
    }
    (void)KAVO_MutexLock(&g_relTimerMutex);
    RelRecord *record = LockedRecord(timer);
    if (record == nullptr) {
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        TimerTaskletFree(tasklet);
        return KAVO_TIMER_ERR_INVALID;
    }
    if (paramOut != nullptr) {
        *paramOut = LoadParam(record);
    }
    tasklet->record = record;
    TimerTaskletQueue(&g_relTasklets, tasklet, false);
    (void)KAVO_MutexUnlock(&g_relTimerMutex);
    return 0;
}

}  // namespace

int32_t TimerRelPrepare(void)
{
    if (KAVO_MutexLock(&g_relTimerMutex) != 0) {
        return 1;
    }
    if (TimerTaskletListInit(&g_relTasklets) != 0) {
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        return 1;
    }
    if (TimerTableInit(&g_relTable, KAVO_TIMER_MAX_COUNT) != 0) {
        TimerTaskletListDestroy(&g_relTasklets);
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        return KAVO_TIMER_ERR_NOMEM;
    }
    g_wheel = static_cast<WheelSlot *>(KAVO_MALLOC(kWheelSlots * sizeof(WheelSlot)));
    if (g_wheel == nullptr) {
        TimerTableDestroy(&g_relTable);
        TimerTaskletListDestroy(&g_relTasklets);
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        return KAVO_TIMER_ERR_NOMEM;
    }
    for (uint32_t i = 0; i < kWheelSlots; i++) {
        TimerLinkInitSelf(&g_wheel[i].nearList);
        TimerLinkInitSelf(&g_wheel[i].farList);
    }
    g_relCount = 0;
    g_tickCounter.store(0, std::memory_order_relaxed);
    (void)KAVO_MutexUnlock(&g_relTimerMutex);
    TimerTickClientRegister(&g_relClient);
    return 0;
}

void TimerRelRunTasklets(void)
{
    TimerTaskletRun(&g_relTasklets);
}

void TimerRelTeardown(void)
{
    TimerTickClientUnregister(&g_relClient);
    TimerTaskletListDestroy(&g_relTasklets);
    (void)KAVO_MutexLock(&g_relTimerMutex);
    // Every record that is not being freed still holds its table slot,
    // whether it is in the wheel or not.
    for (uint32_t i = 0; i < g_relTable.size; i++) {
        KAVO_FREE(TimerTableRecordAt(&g_relTable, i));
    }
    TimerTableDestroy(&g_relTable);
    g_relCount = 0;
    (void)KAVO_MutexUnlock(&g_relTimerMutex);
    KAVO_FREE(g_wheel);
    g_wheel = nullptr;
}

uint32_t TimerRelTickCount(void)
{
    return g_tickCounter.load(std::memory_order_relaxed);
}

extern "C" {

KAVO_RelTimer KAVO_CreateRelTimer(KAVO_TimerCallback callback, uint32_t mode, uint32_t line,
                                  const char *file)
{
    if (callback == nullptr) {
        return nullptr;
    }
    if (!TimerTaskRunning() && KAVO_StartTimerTask(nullptr, nullptr) != 0) {
        return nullptr;
    }
    auto *record = static_cast<RelRecord *>(KAVO_MALLOC_ZERO(sizeof(RelRecord)));
    if (record == nullptr) {
        return nullptr;
    }
    TimerLinkInitSelf(&record->link);
    record->callback = callback;
    record->mode = mode & 0xFFU;
    record->index = -1;
    record->line = kLinePlaceholder;
    record->file = file;

    (void)KAVO_MutexLock(&g_relTimerMutex);
    KAVO_TimerSlot *slot = nullptr;
    if (!TimerStopInProgress() && g_relTable.slots != nullptr && g_relCount < KAVO_TIMER_MAX_COUNT) {
        slot = TimerTableTake(&g_relTable, record);
    }
    if (slot == nullptr) {
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        KAVO_FREE(record);
        return nullptr;
    }
    g_relCount++;
    record->index = static_cast<int32_t>(slot - g_relTable.slots);
    record->line = line;
    (void)KAVO_MutexUnlock(&g_relTimerMutex);
    return slot;
}

int32_t KAVO_StartRelTimer(KAVO_RelTimer timer, uint32_t periodMs, uint64_t param)
{
    TimerTasklet *tasklet = TimerTaskletNew(StartTasklet);
    if (tasklet != nullptr) {
        tasklet->period = periodMs;
        tasklet->param = param;
    }
    return QueueForHandle(timer, tasklet, nullptr);
}

int32_t KAVO_StopRelTimer(KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg)
{
    return KAVO_StopRelTimerEx(timer, done, doneArg, nullptr);
}

int32_t KAVO_StopRelTimerEx(KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg,
                            uint64_t *param)
{
    TimerTasklet *tasklet = TimerTaskletNew(StopTasklet);
    if (tasklet != nullptr) {
        tasklet->done = done;
        tasklet->doneArg = doneArg;
    }
    return QueueForHandle(timer, tasklet, param);
}

int32_t KAVO_FreeRelTimer(KAVO_RelTimer timer)
{
    // Allocated before the slot is released, so a release never strands
    // its record.
    TimerTasklet *tasklet = TimerTaskletNew(FreeTasklet);
    if (tasklet == nullptr) {
        return KAVO_TIMER_ERR_NOMEM;
    }
    (void)KAVO_MutexLock(&g_relTimerMutex);
    RelRecord *record = LockedRecord(timer);
    if (record == nullptr) {
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        TimerTaskletFree(tasklet);
        return KAVO_TIMER_ERR_INVALID;
    }
    TimerTableRelease(&g_relTable, timer);
    g_relCount--;
    tasklet->record = record;
    TimerTaskletQueue(&g_relTasklets, tasklet, false);
    (void)KAVO_MutexUnlock(&g_relTimerMutex);
    return 0;
}

}  // extern "C"
