/* Timers of the process and the one timer task that runs them.
 *
 * Relative timers (one-shot or periodic, in milliseconds) live in a timing
 * wheel of 1024 slots with a 10 ms tick; absolute timers fire when the local
 * wall-clock time matches a pattern. Every callback runs on the timer task
 * and should do no more than post a message to the thread owning the state.
 *
 * Start, stop and free requests made from other threads are only validated
 * and queued; the timer task carries them out at the start of its next pass
 * (within about 10 ms). A timer already due in the pass that is running can
 * still fire once after a stop or free was queued.
 *
 * Results: 0 success, 22 invalid argument or handle, 12 no memory (errno
 * ENOMEM), -1 for refused task starts and stops. */
#ifndef DODADA_SUPPORT_KAVO_TIMER_H
#define DODADA_SUPPORT_KAVO_TIMER_H

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Slot of a handle table; a handle is the address of its timer's slot. */
struct KAVO_TimerSlot;
typedef struct KAVO_TimerSlot *KAVO_RelTimer;
typedef struct KAVO_TimerSlot *KAVO_AbsTimer;

/* Timer callback; receives the user parameter given when the timer was
 * started (or set) unchanged. */
typedef void (*KAVO_TimerCallback)(uint64_t param);
/* Completion function of a stop, called on the timer task once the timer
 * was removed. */
typedef void (*KAVO_TimerDoneFn)(void *arg);
/* Receives the module's diagnostic texts. */
typedef void (*KAVO_TimerPrintHook)(const char *text);

/* Modes (only the low byte is kept): neither bit periodic, bit 0 one-shot,
 * bit 1 one-shot and freed after firing. */
#define KAVO_TIMER_PERIODIC 0U
#define KAVO_TIMER_ONESHOT 1U
#define KAVO_TIMER_ONESHOT_FREE 2U

/* Timers of each kind that can exist at once. */
#define KAVO_TIMER_MAX_COUNT 2000U

#define KAVO_TIMER_ERR_INVALID 22
#define KAVO_TIMER_ERR_NOMEM 12

/* Prepares the start lock; 0, or -1 on failure. */
int32_t KAVO_InitTimerTask(void);
/* Releases the start lock; 0. */
int32_t KAVO_UninitTimerTask(void);
/* Starts the timer task: -1 while a stop is in progress; 0 when it already
 * runs; otherwise prepares both timer kinds and starts the task thread with
 * attr (may be null), storing its handle through thread (may be null).
 * Failures: 1 (a timer lock), 12 (memory) or the thread-creation result. */
int32_t KAVO_StartTimerTask(pthread_t *thread, const pthread_attr_t *attr);
/* Stops the task and waits for its thread; every timer is released and
 * every handle becomes meaningless. -1 when no task runs or a stop is
 * already in progress. */
int32_t KAVO_StopTimerTask(void);
/* 1 when called on the timer task's thread, that is from inside a timer
 * callback or a stop's completion. */
int32_t KAVO_OnTimerTask(void);

/* A new relative timer, not running; starts the task when needed. Null for
 * a null callback, when the task cannot be started, when
 * KAVO_TIMER_MAX_COUNT relative timers exist or when memory is exhausted.
 * line and file name the creator for diagnostics. */
KAVO_RelTimer KAVO_CreateRelTimer(KAVO_TimerCallback callback, uint32_t mode, uint32_t line,
                                  const char *file);
/* (Re)starts the timer with a period and a user parameter. A period rounds
 * to whole 10 ms ticks (at least one); a periodic timer re-arms from the
 * pass after it fired, so each period gains one tick. */
int32_t KAVO_StartRelTimer(KAVO_RelTimer timer, uint32_t periodMs, uint64_t param);
int32_t KAVO_StopRelTimer(KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg);
/* As KAVO_StopRelTimer; also stores the timer's current user parameter
 * through param when it is not null. */
int32_t KAVO_StopRelTimerEx(KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg,
                            uint64_t *param);
/* Frees the timer; the handle is invalid from this call on. */
int32_t KAVO_FreeRelTimer(KAVO_RelTimer timer);

/* A new absolute timer, not active; null as for relative timers. */
KAVO_AbsTimer KAVO_CreateAbsTimer(KAVO_TimerCallback callback, uint32_t mode);
/* Activates the timer: it fires in every second whose local broken-down
 * time matches the pattern's second, minute, hour, day of month, month and
 * year (each -1 for any; the other fields are ignored). */
int32_t KAVO_SetAbsTimer(KAVO_AbsTimer timer, const struct tm *pattern, uint64_t param);
int32_t KAVO_StopAbsTimer(KAVO_AbsTimer timer, KAVO_TimerDoneFn done, void *doneArg);
int32_t KAVO_StopAbsTimerEx(KAVO_AbsTimer timer, KAVO_TimerDoneFn done, void *doneArg,
                            uint64_t *param);
int32_t KAVO_FreeAbsTimer(KAVO_AbsTimer timer);

/* Sets (or with null removes) the hook that receives diagnostic texts;
 * without a hook they are dropped. */
void KAVO_SetTimerPrintHook(KAVO_TimerPrintHook hook);

/* Days of a month (1 to 12) of a year; year -1 counts as a leap year. */
int32_t KAVO_DaysInMonth(int32_t year, int32_t month);

DODADA_EXTERN_C_END

/* Creates a relative timer naming the calling source line and file. */
#define KAVO_CREATE_REL_TIMER(callback, mode) \
    KAVO_CreateRelTimer((callback), (mode), (uint32_t)__LINE__, __FILE__)

#endif
