// Handles and requests of one timer kind, shared by the relative and the
// absolute timers: other threads validate a handle under the kind's lock and
// queue a tasklet; the timer task carries it out on the record.
#include <cstddef>
#include <cstdint>

#include "support/kavo_mem.h"
#include "support/kavo_timer_internal.h"

namespace {

// Turns calls made with a handle into work on the record behind it. A caller's thread checks the
// handle under the kind's mutex and queues a tasklet holding the plain record pointer; the timer
// task later unlinks or frees the record. A record therefore outlives its handle until its free
// tasklet runs. The mutex guards the handle table, while the tasklets run under their list's own
// mutex, which is taken second when both are needed.
TimerRecordHead *RecordOf(const TimerTasklet *tasklet)
{
    return static_cast<TimerRecordHead *>(tasklet->record);
}

void UnlinkIfLinked(TimerKind *kind, TimerRecordHead *record)
{
    if (TimerLinkIsLinked(&record->link)) {
        kind->unlink(record);
    }
}

// The done function is called even if the timer was not running. It runs while the tasklet list's
// mutex is held, so it must not start, set, stop or free a timer of the same kind.
void StopTasklet(TimerTasklet *tasklet)
{
    UnlinkIfLinked(tasklet->kind, RecordOf(tasklet));
    if (tasklet->done != nullptr) {
        tasklet->done(tasklet->doneArg);
    }
}

void FreeTasklet(TimerTasklet *tasklet)
{
    TimerKind *kind = tasklet->kind;
    UnlinkIfLinked(kind, RecordOf(tasklet));
    KAVO_FREE(tasklet->record);
    // The list's mutex is held here, and taking the kind's mutex now would reverse the lock order.
    // The count is atomic so that it can drop without that lock.
    if (kind->countUntilFreed) {
        kind->count.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Under kind->mutex: the record of a valid handle, else null.
TimerRecordHead *LockedRecord(TimerKind *kind, const KAVO_TimerSlot *handle)
{
    if (TimerStopInProgress()) {
        return nullptr;
    }
    return static_cast<TimerRecordHead *>(TimerTableRecord(&kind->table, handle));
}

// Under kind->mutex: gives the record's handle slot back.
void LockedReleaseHandle(TimerKind *kind, const TimerRecordHead *record)
{
    // The record keeps its index after the release, so an index of 0 or more does not prove that
    // the handle is still its own.
    TimerTableRelease(&kind->table, &kind->table.slots[record->index]);
    if (!kind->countUntilFreed) {
        kind->count.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Queues tasklet (null: memory was exhausted) for the record of a valid
// handle, releasing the handle first when releaseHandle: 0, 22 or 12.
int32_t QueueForHandle(TimerKind *kind, const KAVO_TimerSlot *handle, TimerTasklet *tasklet,
                       uint64_t *paramOut, bool releaseHandle)
{
    // Returned before the handle is checked and with nothing changed, so a free that fails this
    // way leaves the handle valid and can be repeated.
    if (tasklet == nullptr) {
        return KAVO_TIMER_ERR_NOMEM;
    }
    (void)KAVO_MutexLock(kind->mutex);
    TimerRecordHead *record = LockedRecord(kind, handle);
    if (record == nullptr) {
        (void)KAVO_MutexUnlock(kind->mutex);
        TimerTaskletFree(tasklet);
        return KAVO_TIMER_ERR_INVALID;
    }
    if (paramOut != nullptr) {
        *paramOut = TimerRecordParam(record);
    }
    // Releasing and queueing under one lock makes the free the last tasklet for this record:
    // requests validated earlier are already queued ahead of it, and later ones no longer find the
    // handle.
    if (releaseHandle) {
        LockedReleaseHandle(kind, record);
    }
    TimerKindQueueFor(kind, record, tasklet, false);
    (void)KAVO_MutexUnlock(kind->mutex);
    return 0;
}

}  // namespace

uint64_t TimerRecordParam(const TimerRecordHead *record)
{
    // The timer task writes the parameter without holding the kind's mutex, which is the lock
    // readers hold, so atomic access is what prevents a half-written 64-bit value. A start or set
    // still queued is not visible yet.
    return __atomic_load_n(&record->param, __ATOMIC_RELAXED);
}

void TimerRecordSetParam(TimerRecordHead *record, uint64_t param)
{
    __atomic_store_n(&record->param, param, __ATOMIC_RELAXED);
}

int32_t TimerKindPrepare(TimerKind *kind)
{
    if (KAVO_MutexLock(kind->mutex) != 0) {
        return 1;
    }
    if (TimerTaskletListInit(&kind->tasklets) != 0) {
        (void)KAVO_MutexUnlock(kind->mutex);
        return 1;
    }
    if (TimerTableInit(&kind->table, KAVO_TIMER_MAX_COUNT) != 0) {
        TimerTaskletListDestroy(&kind->tasklets);
        (void)KAVO_MutexUnlock(kind->mutex);
        return KAVO_TIMER_ERR_NOMEM;
    }
    kind->count.store(0, std::memory_order_relaxed);
    (void)KAVO_MutexUnlock(kind->mutex);
    return 0;
}

void TimerKindTeardown(TimerKind *kind)
{
    // Pending tasklets hold plain pointers to records, so they go before the records do.
    TimerTaskletListDestroy(&kind->tasklets);
    (void)KAVO_MutexLock(kind->mutex);
    // Every record that is not being freed still holds its table slot,
    // whether it is in the kind's lists or not.
    for (uint32_t i = 0; i < kind->table.size; i++) {
        KAVO_FREE(TimerTableRecordAt(&kind->table, i));
    }
    TimerTableDestroy(&kind->table);
    kind->count.store(0, std::memory_order_relaxed);
    (void)KAVO_MutexUnlock(kind->mutex);
}

bool TimerKindLockedStillValid(TimerKind *kind, const TimerRecordHead *record)
{
    if (TimerStopInProgress() || record->index < 0) {
        return false;
    }
    // A released slot holds a free-list link or another timer's record, so only a slot that still
    // holds this very address counts.
    return TimerTableRecordAt(&kind->table, static_cast<uint32_t>(record->index)) == record;
}

TimerRecordHead *TimerRecordNew(size_t size, KAVO_TimerCallback callback, uint32_t mode)
{
    if (callback == nullptr) {
        return nullptr;
    }
    // Two threads may both find the task stopped; the later start returns 0 because the task
    // already runs. If a stop begins after this check, TimerKindAdd refuses the record.
    if (!TimerTaskRunning() && KAVO_StartTimerTask(nullptr, nullptr) != 0) {
        return nullptr;
    }
    auto *record = static_cast<TimerRecordHead *>(KAVO_MALLOC_ZERO(size));
    if (record == nullptr) {
        return nullptr;
    }
    TimerLinkInitSelf(&record->link);
    record->callback = callback;
    record->mode = mode & 0xFFU;
    record->index = -1;
    return record;
}

KAVO_TimerSlot *TimerKindAdd(TimerKind *kind, TimerRecordHead *record)
{
    (void)KAVO_MutexLock(kind->mutex);
    KAVO_TimerSlot *slot = nullptr;
    // Where timers count until freed, a slot can be free while the count is still at 2000, and
    // creation fails until the free tasklet has run. Another thread can only lower the count
    // during this check, so the limit holds.
    if (!TimerStopInProgress() && kind->table.slots != nullptr &&
        kind->count.load(std::memory_order_relaxed) < KAVO_TIMER_MAX_COUNT) {
        slot = TimerTableTake(&kind->table, record);
    }
    if (slot == nullptr) {
        (void)KAVO_MutexUnlock(kind->mutex);
        KAVO_FREE(record);
        return nullptr;
    }
    kind->count.fetch_add(1, std::memory_order_relaxed);
    record->index = static_cast<int32_t>(slot - kind->table.slots);
    (void)KAVO_MutexUnlock(kind->mutex);
    return slot;
}

void TimerKindQueueFor(TimerKind *kind, TimerRecordHead *record, TimerTasklet *tasklet, bool atHead)
{
    tasklet->kind = kind;
    tasklet->record = record;
    TimerTaskletQueue(&kind->tasklets, tasklet, atHead);
}

int32_t TimerKindQueue(TimerKind *kind, const KAVO_TimerSlot *handle, TimerTasklet *tasklet,
                       uint64_t *paramOut)
{
    return QueueForHandle(kind, handle, tasklet, paramOut, false);
}

int32_t TimerKindStop(TimerKind *kind, const KAVO_TimerSlot *handle, KAVO_TimerDoneFn done,
                      void *doneArg, uint64_t *paramOut)
{
    TimerTasklet *tasklet = TimerTaskletNew(StopTasklet);
    if (tasklet != nullptr) {
        tasklet->done = done;
        tasklet->doneArg = doneArg;
    }
    return QueueForHandle(kind, handle, tasklet, paramOut, false);
}

int32_t TimerKindFree(TimerKind *kind, const KAVO_TimerSlot *handle)
{
    // Allocated before the handle is released, so a release never strands
    // its record.
    return QueueForHandle(kind, handle, TimerTaskletNew(FreeTasklet), nullptr, true);
}

// The fired callback, or another thread, may have freed the timer already; its free tasklet is
// then queued, and a second one would free the record twice. During a stop nothing is queued
// either, as the record still holds its slot and the teardown frees it from there. The caller must
// not be inside a tasklet, because this queues on the same list.
void TimerKindReleaseFired(TimerKind *kind, TimerRecordHead *record)
{
    (void)KAVO_MutexLock(kind->mutex);
    if (TimerKindLockedStillValid(kind, record)) {
        TimerTasklet *release = TimerTaskletNew(FreeTasklet);
        if (release != nullptr) {
            LockedReleaseHandle(kind, record);
            TimerKindQueueFor(kind, record, release, false);
        }
    }
    (void)KAVO_MutexUnlock(kind->mutex);
}
