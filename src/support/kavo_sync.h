/* Mutual exclusion and counting semaphores of the OS adaptation layer. */
#ifndef DODADA_SUPPORT_KAVO_SYNC_H
#define DODADA_SUPPORT_KAVO_SYNC_H

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/sem.h>
#include <sys/types.h>
#include <time.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Marker words of a statically defined mutex that has not been locked yet,
 * and the value both take once the first lock has initialised it. */
#define KAVO_MUTEX_MARKER_FIRST 0xABBABEEFU
#define KAVO_MUTEX_MARKER_SECOND 0xCDDCCDCFU
#define KAVO_MUTEX_MARKER_DONE 0xFFFFFFFFU

/* The platform mutex followed by two marker words. A mutex defined
 * statically with KAVO_MUTEX_STATIC_INIT needs no init call: the first
 * KAVO_MutexLock initialises it (safely, even when several threads lock it
 * for the first time at once). KAVO_MutexInit leaves both markers 0. */
typedef struct KAVO_Mutex {
    pthread_mutex_t mutex;
    uint32_t markerFirst;
    uint32_t markerSecond;
} KAVO_Mutex;

/* Initialiser for a mutex defined statically:
 *     static KAVO_Mutex g_lock = KAVO_MUTEX_STATIC_INIT; */
#define KAVO_MUTEX_STATIC_INIT \
    { PTHREAD_MUTEX_INITIALIZER, KAVO_MUTEX_MARKER_FIRST, KAVO_MUTEX_MARKER_SECOND }

/* All results are 0 for success, -1 for a null mutex, otherwise the
 * platform's code. attr may be null for default attributes. */
int32_t KAVO_MutexInit(KAVO_Mutex *mutex, const pthread_mutexattr_t *attr);
/* Recursive mutex; the second argument is ignored. */
int32_t KAVO_MutexInitRecursive(KAVO_Mutex *mutex, const pthread_mutexattr_t *unused);
/* 0, or -1 for a null mutex or a platform failure. */
int32_t KAVO_MutexDestroy(KAVO_Mutex *mutex);
int32_t KAVO_MutexLock(KAVO_Mutex *mutex);
int32_t KAVO_MutexUnlock(KAVO_Mutex *mutex);

/* State word of a created and of a destroyed KAVO_Sem. */
#define KAVO_SEM_STATE_CREATED 0x03213102U
#define KAVO_SEM_STATE_DESTROYED 0xFFFFFFFFU
/* Result of a timed wait that ran out without taking a count. */
#define KAVO_SEM_TIMEDOUT ETIMEDOUT

struct KAVO_SemCore;

/* Unnamed counting semaphore embedded in its owner's structure. Waiters
 * are woken first-come first-served. */
typedef struct KAVO_Sem {
    uint32_t state;
    struct KAVO_SemCore *handle;
} KAVO_Sem;

/* KAVO_SemCreate with maximum 0x7FFFFFFF; shared is ignored. */
int32_t KAVO_SemInit(KAVO_Sem *sem, int32_t shared, uint32_t initial);
/* -1 for a null record; otherwise creates the semaphore with the initial
 * count, writes the created state word whatever the outcome and returns 0
 * or the failure code. The maximum is not enforced. */
int32_t KAVO_SemCreate(KAVO_Sem *sem, int32_t shared, uint32_t initial, uint32_t maximum);
/* 0, or -1 for a null record, a semaphore that was never created or one that
 * threads still wait on (state word then unchanged). */
int32_t KAVO_SemDestroy(KAVO_Sem *sem);
/* Waits without limit; 0 once a count was taken, -1 for null. */
int32_t KAVO_SemWait(KAVO_Sem *sem);
int32_t KAVO_SemPost(KAVO_Sem *sem);
/* Adds count to the semaphore, waking as many waiters; -1 for null. */
int32_t KAVO_SemPostCount(KAVO_Sem *sem, uint32_t count);
/* The number of threads waiting for a count right now (in arrival order,
 * not yet served); -1 for null. For diagnostics and tests. */
int32_t KAVO_SemWaiterCount(KAVO_Sem *sem);
/* Waits at most ms milliseconds (on the monotonic clock): 0 only when a
 * count was taken, KAVO_SEM_TIMEDOUT on time-out, -1 for null. */
int32_t KAVO_SemTimedWait(KAVO_Sem *sem, uint32_t ms);
/* Waits until an absolute wall-clock deadline (seconds and nanoseconds since
 * 1970): -1 for null arguments or a deadline already passed; otherwise as
 * KAVO_SemTimedWait for the time remaining. */
int32_t KAVO_SemTimedWaitUntil(KAVO_Sem *sem, const struct timespec *deadline);

/* Named semaphores. */
#define KAVO_NAMED_SEM_STATE 0x20131230U

typedef struct KAVO_NamedSem {
    uint32_t state;
    void *handle; /* the platform's sem_t pointer */
} KAVO_NamedSem;

/* Opens the named semaphore (sem_open flags, mode and initial value) into a
 * new record; null on failure. maximum and reserved are ignored. */
KAVO_NamedSem *KAVO_SemOpen(const char *name, int32_t flags, uint32_t mode, uint32_t initial,
                            uint32_t maximum, uint32_t reserved);
KAVO_NamedSem *KAVO_NamedSemOpen(const char *name, int32_t flags, uint32_t mode, uint32_t initial);
/* Closes and releases the record; -1 for a null record, a record without
 * handle or a close failure (record then kept). */
int32_t KAVO_SemClose(KAVO_NamedSem *sem);
/* -1 for a null or empty name; otherwise the platform result. */
int32_t KAVO_SemUnlink(const char *name);

/* System V semaphores, with the platform's arguments and results. */
typedef union KAVO_SemUn {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
} KAVO_SemUn;

int32_t KAVO_SemCtl(int32_t semId, int32_t semNum, int32_t cmd, KAVO_SemUn arg);
int32_t KAVO_SemGet(key_t key, int32_t count, int32_t flags);
/* -1 for a null operation array. */
int32_t KAVO_SemOp(int32_t semId, struct sembuf *ops, size_t count);

DODADA_EXTERN_C_END

#endif
