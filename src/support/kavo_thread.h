/* Threads, thread-local values, sleeping and the process id of the OS
 * adaptation layer. */
#ifndef DODADA_SUPPORT_KAVO_THREAD_H
#define DODADA_SUPPORT_KAVO_THREAD_H

#include <pthread.h>
#include <stdint.h>
#include <sys/types.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef void *(*KAVO_ThreadEntry)(void *arg);

/* Starts a thread; 0 or the platform's code; -1 when thread or entry is
 * null. When attr asks for a scheduling policy or priority the process may
 * not hold, the thread is started with normal scheduling instead and a
 * warning is logged. */
int32_t KAVO_PthreadCreate(pthread_t *thread, const pthread_attr_t *attr, KAVO_ThreadEntry entry,
                           void *arg);
/* Test hook: replaces the platform's thread creation behind
 * KAVO_PthreadCreate (so a test can refuse a scheduling policy); null
 * restores it. */
typedef int (*KAVO_PthreadCreateFn)(pthread_t *thread, const pthread_attr_t *attr, KAVO_ThreadEntry entry,
                                    void *arg);
void KAVO_ThreadSetCreateHook(KAVO_PthreadCreateFn create);
int32_t KAVO_PthreadJoin(pthread_t thread, void **result);
int32_t KAVO_PthreadDetach(pthread_t thread);
pthread_t KAVO_PthreadSelf(void);
/* The calling thread's handle, also stored through out when not null. */
pthread_t KAVO_GetThreadId(pthread_t *out);
/* Names the calling thread; names longer than the platform allows (15
 * bytes) are cut. 0 or the platform's code. */
int32_t KAVO_PthreadSetName(const char *name);

int32_t KAVO_PthreadKeyCreate(pthread_key_t *key, void (*destructor)(void *));
void *KAVO_PthreadKeyGet(pthread_key_t key);
int32_t KAVO_PthreadKeySet(pthread_key_t key, const void *value);
int32_t KAVO_PthreadKeyDelete(pthread_key_t key);

/* Sleeps ms milliseconds; 0, or -1 when the platform refuses. */
int32_t KAVO_SleepMs(uint32_t ms);
pid_t KAVO_GetPid(void);

DODADA_EXTERN_C_END

#endif
