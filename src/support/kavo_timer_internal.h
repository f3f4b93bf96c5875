/* Private pieces shared by the timer task, the relative timers and the
 * absolute timers: handle tables, tasklet lists, tick clients and the task
 * state. Not for use outside the timer module (tests excepted). */
#ifndef DODADA_SUPPORT_KAVO_TIMER_INTERNAL_H
#define DODADA_SUPPORT_KAVO_TIMER_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <atomic>

#include "support/kavo_sync.h"
#include "support/kavo_timer.h"

/* A slot of a handle table: the record's address while in use, otherwise
 * the next free slot (null for the last free one). */
struct KAVO_TimerSlot {
    void *ref;
};

/* Handle table with its free list: a new timer takes the head, a released
 * slot goes to the tail, so slots are reused least recently released
 * first. */
struct TimerSlotTable {
    KAVO_TimerSlot *slots; /* null while the task is not prepared */
    uint32_t size;
    KAVO_TimerSlot *freeHead;
    KAVO_TimerSlot *freeTail;
};

/* 0, or 12 when memory is exhausted. */
int32_t TimerTableInit(TimerSlotTable *table, uint32_t size);
void TimerTableDestroy(TimerSlotTable *table);
/* Takes the head free slot for record; null when none is free. */
KAVO_TimerSlot *TimerTableTake(TimerSlotTable *table, void *record);
void TimerTableRelease(TimerSlotTable *table, KAVO_TimerSlot *slot);
/* The record held by a handle, or null when the handle is not a slot of the
 * table in use. Never reads memory outside the table. */
void *TimerTableRecord(const TimerSlotTable *table, const KAVO_TimerSlot *handle);
/* The record held by slot index, or null when the slot is free. */
void *TimerTableRecordAt(const TimerSlotTable *table, uint32_t index);

/* Circular doubly linked links; a record links to itself when in no list. */
struct TimerLink {
    TimerLink *next;
    TimerLink *prev;
};

void TimerLinkInitSelf(TimerLink *link);
bool TimerLinkIsLinked(const TimerLink *link);
/* Inserts link before pos (at the tail when pos is the list head). */
void TimerLinkInsertBefore(TimerLink *link, TimerLink *pos);
/* Unlinks and links to itself. */
void TimerLinkRemove(TimerLink *link);

/* A deferred request carried out by the timer task; its arguments travel
 * inside it. */
struct TimerTasklet;
struct TimerKind;
typedef void (*TimerTaskletFn)(TimerTasklet *tasklet);
struct TimerTasklet {
    TimerLink link;
    TimerTaskletFn fn;
    TimerKind *kind;
    void *record;
    uint32_t period;
    uint64_t param;
    KAVO_TimerDoneFn done;
    void *doneArg;
    struct tm pattern;
};

/* Tasklets of one timer kind, under their own mutex. */
struct TimerTaskletList {
    KAVO_Mutex mutex;
    TimerLink head;
};

/* 0, or 1 when the mutex cannot be created. */
int32_t TimerTaskletListInit(TimerTaskletList *list);
/* Releases unexecuted tasklets and the mutex. */
void TimerTaskletListDestroy(TimerTaskletList *list);
/* A cleared tasklet for fn; null (errno ENOMEM) when memory is exhausted. */
TimerTasklet *TimerTaskletNew(TimerTaskletFn fn);
void TimerTaskletFree(TimerTasklet *tasklet);
/* Queues at the tail, or at the head when atHead. */
void TimerTaskletQueue(TimerTaskletList *list, TimerTasklet *tasklet, bool atHead);
/* Runs every queued tasklet from the head, holding the list's mutex
 * throughout (a tasklet must never queue on the same list). */
void TimerTaskletRun(TimerTaskletList *list);

/* A client of the task's ticks: called with the ticks accumulated once they
 * reach its period (any excess is dropped). */
struct TimerTickClient {
    TimerTickClient *next;
    void (*fn)(uint32_t ticks);
    uint32_t period;
    uint32_t accumulated;
};

/* Registration happens before the task thread starts and after it ended
 * its loop, so the list needs no lock. New clients go to the front. */
void TimerTickClientRegister(TimerTickClient *client);
void TimerTickClientUnregister(TimerTickClient *client);

/* Locks of the two timer kinds; statically defined so that a handle check
 * after the task stopped still finds a usable lock. Lock order: timer
 * mutex, then its tasklet list's mutex. */
extern KAVO_Mutex g_relTimerMutex;
extern KAVO_Mutex g_absTimerMutex;

/* True from the moment a stop of the task begins until it has ended. */
bool TimerStopInProgress(void);
/* True while the task runs. */
bool TimerTaskRunning(void);
/* Formats a diagnostic text (at most 511 characters) to the print hook. */
void TimerPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* The fields every timer record starts with, so that one set of handle and
 * request functions serves both timer kinds. */
struct TimerRecordHead {
    TimerLink link; /* first: the kind's active lists link records through it */
    KAVO_TimerCallback callback;
    uint64_t param; /* read by the Stop...Ex calls on other threads: atomic access */
    uint32_t mode;
    int32_t index; /* handle slot, -1 before it has one */
};

/* One kind of timer: its lock, handle table, tasklets and count of timers. */
struct TimerKind {
    KAVO_Mutex *mutex;
    TimerSlotTable table; /* guarded by mutex */
    TimerTaskletList tasklets;
    /* Changed under mutex, except by the free tasklet when countUntilFreed. */
    std::atomic<uint32_t> count;
    /* True: a timer counts until its record is freed on the timer task;
     * false: until its handle is released. */
    bool countUntilFreed;
    /* Timer task only: takes a linked record out of the kind's lists. */
    void (*unlink)(TimerRecordHead *record);
};

uint64_t TimerRecordParam(const TimerRecordHead *record);
void TimerRecordSetParam(TimerRecordHead *record, uint64_t param);

/* 0, 1 (lock) or 12 (memory). */
int32_t TimerKindPrepare(TimerKind *kind);
/* Frees every record that still holds a handle, then the table and the
 * unexecuted tasklets. */
void TimerKindTeardown(TimerKind *kind);
/* Under kind->mutex: whether the record's handle still names it. */
bool TimerKindLockedStillValid(TimerKind *kind, const TimerRecordHead *record);
/* A cleared record of size bytes (at least the head) with its head filled
 * in, starting the timer task when it does not run; null when callback is
 * null, the task cannot start or memory is exhausted. */
TimerRecordHead *TimerRecordNew(size_t size, KAVO_TimerCallback callback, uint32_t mode);
/* Gives a new record (head filled in) a handle; null, with the record
 * freed, when the task is stopping or not prepared or the kind is full. */
KAVO_TimerSlot *TimerKindAdd(TimerKind *kind, TimerRecordHead *record);
/* Queues tasklet for record, at the head
 * of the kind's tasklets when atHead. */
void TimerKindQueueFor(TimerKind *kind, TimerRecordHead *record, TimerTasklet *tasklet, bool atHead);
/* Queues tasklet (null: memory was exhausted) for the record of a valid
 * handle, storing the record's parameter to paramOut when not null:
 * 0, 22 or 12. */
int32_t TimerKindQueue(TimerKind *kind, const KAVO_TimerSlot *handle, TimerTasklet *tasklet,
                       uint64_t *paramOut);
/* Queues a stop: done(doneArg) runs on the timer task once the timer is
 * out of the kind's lists. 0, 22 or 12. */
int32_t TimerKindStop(TimerKind *kind, const KAVO_TimerSlot *handle, KAVO_TimerDoneFn done,
                      void *doneArg, uint64_t *paramOut);
/* Releases a valid handle at once and queues the release of its record:
 * 0, 22 or 12. */
int32_t TimerKindFree(TimerKind *kind, const KAVO_TimerSlot *handle);
/* Timer task, after a one-shot timer that frees itself fired: as
 * TimerKindFree, unless its owner freed it already. */
void TimerKindReleaseFired(TimerKind *kind, TimerRecordHead *record);

/* Relative timers. Prepare: 0, 1 (lock) or 12 (memory). */
int32_t TimerRelPrepare(void);
void TimerRelRunTasklets(void);
void TimerRelTeardown(void);
/* Ticks counted by the wheel since the task started (readable from any
 * thread; diagnostics and tests). */
uint32_t TimerRelTickCount(void);

/* Absolute timers. */
int32_t TimerAbsPrepare(void);
void TimerAbsRunTasklets(void);
void TimerAbsTeardown(void);

#endif
