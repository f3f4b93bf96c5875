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

struct RelRecord {
    TimerRecordHead head; // first: a wheel list links records through it
    uint32_t period;
    // Low 10 bits the slot; above them whole revolutions (in a far list,
    // relative to the record before).
    uint32_t position;
    uint32_t far;
    uint32_t line;
    const char *file;
};

struct WheelSlot {
    TimerLink nearList;
    TimerLink farList;
};

void RelTick(uint32_t ticks);
void RelUnlink(TimerRecordHead *record);

// A freed relative timer stops counting as soon as its handle is released.
TimerKind g_relKind = {&g_relTimerMutex, {nullptr, 0, nullptr, nullptr}, {}, {0}, false, RelUnlink};
// Touched by the timer task only (and by start-up before the task runs).
WheelSlot *g_wheel = nullptr;
std::atomic<uint32_t> g_tickCounter{0};
TimerTickClient g_relClient = {nullptr, RelTick, 1, 0};

RelRecord *RecordOf(TimerLink *link)
{
    return reinterpret_cast<RelRecord *>(link);
}

void RelRemove(RelRecord *record)
{
    if (record->far != 0) {
        TimerLink *end = &g_wheel[record->position & kSlotMask].farList;
        if (record->head.link.next != end) {
            RecordOf(record->head.link.next)->position += record->position & kRevolutionMask;
        }
    }
    TimerLinkRemove(&record->head.link);
}

void RelUnlink(TimerRecordHead *record)
{
    RelRemove(reinterpret_cast<RelRecord *>(record));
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
        TimerLinkInsertBefore(&record->head.link, &g_wheel[slot].nearList);
        return;
    }
    record->far = 1;
    TimerLink *end = &g_wheel[slot].farList;
    TimerLink *cur = end->next;
    while (cur != end && !(record->position < RecordOf(cur)->position)) {
        record->position -= RecordOf(cur)->position & kRevolutionMask;
        cur = cur->next;
    }
    TimerLinkInsertBefore(&record->head.link, cur);
    if (cur != end) {
        RecordOf(cur)->position -= record->position & kRevolutionMask;
    }
}

void StartTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<RelRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->head.link)) {
        RelRemove(record);
    }
    record->period = tasklet->period;
    TimerRecordSetParam(&record->head, tasklet->param);
    RelArm(record);
}

void RearmTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<RelRecord *>(tasklet->record);
    if (TimerLinkIsLinked(&record->head.link)) {
        RelRemove(record);
    }
    RelArm(record);
}

void RelFire(RelRecord *record)
{
    RelRemove(record);
    if ((record->head.mode & (KAVO_TIMER_ONESHOT | KAVO_TIMER_ONESHOT_FREE)) == 0) {
        // Periodic: re-armed at the start of the next pass, ahead of every
        // other request, unless the timer was freed meanwhile.
        (void)KAVO_MutexLock(&g_relTimerMutex);
        bool valid = TimerKindLockedStillValid(&g_relKind, &record->head);
        if (valid) {
            TimerTasklet *rearm = TimerTaskletNew(RearmTasklet);
            if (rearm != nullptr) {
                TimerKindQueueFor(&g_relKind, &record->head, rearm, true);
            }
        }
        (void)KAVO_MutexUnlock(&g_relTimerMutex);
        if (!valid) {
            return;
        }
    }

    uint32_t before = KAVO_GetUpTimeMs();
    record->head.callback(TimerRecordParam(&record->head));
    uint32_t took = KAVO_GetUpTimeMs() - before;
    if (took > kSlowCallbackMs) {
        TimerPrint("warning: timer_timeout_proc execution time is too long! timer[%s:%d] takes time %d\n",
                   record->file != nullptr ? record->file : "", static_cast<int>(record->line),
                   static_cast<int>(took));
    }

    if ((record->head.mode & KAVO_TIMER_ONESHOT_FREE) != 0) {
        TimerKindReleaseFired(&g_relKind, &record->head);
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

}  // namespace

int32_t TimerRelPrepare(void)
{
    int32_t ret = TimerKindPrepare(&g_relKind);
    if (ret != 0) {
        return ret;
    }
    g_wheel = static_cast<WheelSlot *>(KAVO_MALLOC(kWheelSlots * sizeof(WheelSlot)));
    if (g_wheel == nullptr) {
        TimerKindTeardown(&g_relKind);
        return KAVO_TIMER_ERR_NOMEM;
    }
    for (uint32_t i = 0; i < kWheelSlots; i++) {
        TimerLinkInitSelf(&g_wheel[i].nearList);
        TimerLinkInitSelf(&g_wheel[i].farList);
    }
    g_tickCounter.store(0, std::memory_order_relaxed);
    TimerTickClientRegister(&g_relClient);
    return 0;
}

void TimerRelRunTasklets(void)
{
    TimerTaskletRun(&g_relKind.tasklets);
}

void TimerRelTeardown(void)
{
    TimerTickClientUnregister(&g_relClient);
    TimerKindTeardown(&g_relKind);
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
    auto *record = reinterpret_cast<RelRecord *>(TimerRecordNew(sizeof(RelRecord), callback, mode));
    if (record == nullptr) {
        return nullptr;
    }
    record->line = line;
    record->file = file;
    return TimerKindAdd(&g_relKind, &record->head);
}

int32_t KAVO_StartRelTimer(KAVO_RelTimer timer, uint32_t periodMs, uint64_t param)
{
    TimerTasklet *tasklet = TimerTaskletNew(StartTasklet);
    if (tasklet != nullptr) {
        tasklet->period = periodMs;
        tasklet->param = param;
    }
    return TimerKindQueue(&g_relKind, timer, tasklet, nullptr);
}

int32_t KAVO_StopRelTimer(KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg)
{
    return KAVO_StopRelTimerEx(timer, done, doneArg, nullptr);
}

int32_t KAVO_StopRelTimerEx(KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg,
                            uint64_t *param)
{
    return TimerKindStop(&g_relKind, timer, done, doneArg, param);
}

int32_t KAVO_FreeRelTimer(KAVO_RelTimer timer)
{
    return TimerKindFree(&g_relKind, timer);
}

}  // extern "C"
