/* The audio engine's operating-system layer: every engine module reaches
 * memory, strings, locks, events, threads, the engine clock, files and
 * sockets through these wrappers. Lock and event functions answer 1 for
 * success and 0 for failure; socket functions 0 or the platform's errno. */
#ifndef DODADA_AUDIO_ENGINE_OS_VME_OS_H
#define DODADA_AUDIO_ENGINE_OS_VME_OS_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/select.h>

/* ---- Memory and strings ---- */
void *VME_malloc(size_t size);
void VME_free(void *ptr);
int32_t VME_memcpy(void *dest, size_t destMax, const void *src, size_t count);
int32_t VME_mmset(void *dest, size_t destMax, int value, size_t count);
int32_t VME_mmmove(void *dest, size_t destMax, const void *src, size_t count);
/* Overlap-safe copy through a temporary buffer. */
int32_t VME_memcpy_plc(void *dest, size_t destMax, const void *src, size_t count);
int32_t VME_OS_StrCpy(char *dest, size_t destMax, const char *src);
int32_t VME_OS_StrNCpy(char *dest, size_t destMax, const char *src, size_t count);
int32_t VME_OS_StrCat(char *dest, size_t destMax, const char *src);
int32_t VME_OS_StrCmp(const char *a, const char *b);
int32_t VME_OS_StrNCmp(const char *a, const char *b, size_t count);
size_t VME_OS_StrLen(const char *text);
/* "%u" (radix 10) or "%x" (radix 16) into buffer (at least 20 bytes);
 * null for another radix. */
char *VME_OS_Itoa(uint32_t value, char *buffer, int32_t radix);
/* A 31-bit random number. */
int32_t VME_OS_Random(void);

/* ---- Locks: recursive mutexes ---- */
typedef void *VME_OS_LOCK;
VME_OS_LOCK VME_OS_CriticalSection_Create(void);
int32_t VME_OS_CriticalSection_Delete(VME_OS_LOCK lock);
int32_t VME_OS_CriticalSection_Lock(VME_OS_LOCK lock);
int32_t VME_OS_CriticalSection_TryLock(VME_OS_LOCK lock);
int32_t VME_OS_CriticalSection_Unlock(VME_OS_LOCK lock);
/* Stores value into *word atomically and answers the previous value. */
int32_t VME_OS_InterlockedExchange(volatile int32_t *word, int32_t value);
/* Reads a word that VME_OS_InterlockedExchange writes. */
int32_t VME_OS_InterlockedRead(const volatile int32_t *word);

/* A status word that one thread sets and others read without a lock (a
 * channel's sending and listening flags): every access is atomic, a store
 * releases and a load acquires, so a thread that sees a flag set also sees
 * what was done before it was set. It stays one int32_t, so the records
 * holding it are cleared and copied as before. */
struct VME_OS_SharedFlag {
    int32_t word;
    operator int32_t() const { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
    VME_OS_SharedFlag &operator=(int32_t value)
    {
        __atomic_store_n(&word, value, __ATOMIC_RELEASE);
        return *this;
    }
};

/* ---- Events: a state word under a mutex and a condition ---- */
typedef void *VME_OS_EVENT;
VME_OS_EVENT VME_OS_Event_Create(uint32_t initialState);
/* ORs bits into the state word and wakes one waiter. */
int32_t VME_OS_Event_Set(VME_OS_EVENT event, uint32_t bits);
/* Waits while the word equals notSignalled, hands it out and resets it:
 * 0, or -1 when the wait failed. */
int32_t VME_OS_Event_Wait(VME_OS_EVENT event, uint32_t *state, uint32_t notSignalled);
/* As VME_OS_Event_Wait with a time limit on the monotonic clock: 0 when
 * signalled, 1 at the time-out, -1 on another failure. */
int32_t VME_OS_Event_TimedWait(VME_OS_EVENT event, uint32_t *state, uint32_t notSignalled, uint32_t ms);
int32_t VME_OS_Event_Delete(VME_OS_EVENT event);

/* ---- Threads ---- */
typedef pthread_t VME_OS_THREAD;
typedef void (*VME_OS_ThreadEntry)(void);
/* Starts entry with a 2 MB stack and round-robin scheduling at priority
 * (clamped into the platform's range). Where round-robin is not permitted
 * the thread runs with normal scheduling (one warning in the engine log).
 * 1 on success (out handle written), 0 on failure. */
int32_t VME_OS_CreateThread(VME_OS_ThreadEntry entry, void *unused, int32_t priority, VME_OS_THREAD *out);
int32_t VME_OS_JoinThread(VME_OS_THREAD thread);
int32_t VME_OS_CloseThreadHandle(VME_OS_THREAD thread);
void VME_OS_ExitThread(void);
/* Names the calling thread; -1 for a null name. */
int32_t VME_OS_SetThreadName(VME_OS_THREAD thread, const char *name);
VME_OS_THREAD VME_OS_GetCurrentThreadId(void);
/* Policy and priority changes; a round-robin request that is not
 * permitted keeps normal scheduling, logs one warning and answers 1. */
int32_t VME_OS_SetThreadPolicy(VME_OS_THREAD thread, int32_t policy);
int32_t VME_OS_SetThreadPriority(VME_OS_THREAD thread, int32_t priority);
void VME_OS_Sleep(uint32_t ms);

/* ---- Time ---- */
/* The engine clock: monotonic milliseconds truncated to 32 bits (it wraps;
 * compare readings by u32 differences). */
uint32_t VME_OS_GetTickCount(void);
typedef struct {
    int32_t year;
    int32_t month;
    int32_t weekday;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
} VME_OS_LOCAL_TIME;
void VME_OS_GetLocalTime(VME_OS_LOCAL_TIME *out);

/* ---- Files and paths ---- */
/* Opens path when it holds a '/' and its folder part (at most 259
 * characters) resolves to an existing folder; null otherwise. */
FILE *VME_OS_FileOpen(const char *path, const char *mode);
int32_t VME_OS_FileClose(FILE *file);
int32_t VME_OS_FileFlush(FILE *file);
int32_t VME_OS_FilePuts(const char *text, FILE *file);
size_t VME_OS_FileRead(void *buffer, size_t size, size_t count, FILE *file);
size_t VME_OS_FileWrite(const void *data, size_t size, size_t count, FILE *file);
int32_t VME_OS_FileSeek(FILE *file, long offset, int32_t origin);
long VME_OS_FileTell(FILE *file);
/* 1 when the path exists and is readable and writable. */
int32_t VME_OS_PathAccessible(const char *path);
/* 1 when the path is accessible or was created with mode 0700. */
int32_t VME_OS_MakeDir(const char *path);
int32_t VME_OS_FileRemove(const char *path);
int32_t VME_OS_FileRename(const char *from, const char *to);
/* The process-wide documents folder the host sets (the folder the engine
 * log falls back on); null or empty forgets it. */
void VME_OS_SetDocumentsFolder(const char *path);
/* Copies the documents folder: 0, or -1 when none is set or it does not
 * fit (length must be below size). */
int32_t VME_OS_GetCurrentModuleFileName(char *buffer, uint32_t size);
/* Login name of the process owner; *length is the capacity on entry and
 * name length + 1 on success (0 when it did not fit). 1/0. */
int32_t VME_OS_GetUserName(char *buffer, uint32_t *length);
int32_t VME_OS_GetHostName(char *buffer, uint32_t size);
const char *VME_OS_GetLastErrorText(void);

/* ---- Byte order ---- */
uint16_t VME_OS_Htons(uint16_t value);
uint16_t VME_OS_Ntohs(uint16_t value);
uint32_t VME_OS_Htonl(uint32_t value);
uint32_t VME_OS_Ntohl(uint32_t value);
void VME_ReverseBytes(uint8_t *buffer, uint32_t length);

/* ---- Sockets ---- */
#define VME_OS_SOCKADDR_LEN 128
typedef struct {
    int32_t seconds;
    int32_t milliseconds;
} VME_OS_SELECT_TIMEOUT;
/* Resolves host and port into a 128-byte address; 0 or -1. */
int32_t VME_OS_Socket_SockAddrInit(uint8_t *address, uint32_t *length, const char *host, uint16_t port);
/* A UDP socket bound to host and port with address reuse; -1 on failure. */
int32_t VME_OS_Socket_Creat_Bind(const char *host, uint16_t port);
int32_t VME_OS_Socket_Bind(int32_t sock, const uint8_t *address, uint32_t length);
int32_t VME_OS_Socket_Close(int32_t sock);
int32_t VME_OS_Socket_Connect(int32_t sock, const uint8_t *address, uint32_t length);
int32_t VME_OS_Socket_GetSockOpt(int32_t sock, int32_t level, int32_t option, void *value, uint32_t *length);
int32_t VME_OS_Socket_SetSockOpt(int32_t sock, int32_t level, int32_t option, const void *value, uint32_t length);
/* *length: bytes to send or capacity on entry, transferred count (or the
 * negative result) on return. */
int32_t VME_OS_Socket_Send(int32_t sock, const void *data, int32_t *length, int32_t flags);
int32_t VME_OS_Socket_Recv(int32_t sock, void *buffer, int32_t *length, int32_t flags);
int32_t VME_OS_Socket_Select(int32_t highest, fd_set *readSet, fd_set *writeSet, fd_set *errorSet,
                             const VME_OS_SELECT_TIMEOUT *timeout);
void VME_OS_Socket_FdZero(fd_set *set);
void VME_OS_Socket_FdSet(int32_t sock, fd_set *set);
void VME_OS_Socket_FdClr(int32_t sock, fd_set *set);
int32_t VME_OS_Socket_FdIsSet(int32_t sock, fd_set *set);

/* ---- Test hooks ---- */
/* Replaces the engine clock's source (null: the monotonic clock). */
typedef uint32_t (*VME_OS_TickFn)(void);
void VME_OS_SetTickHook(VME_OS_TickFn tick);
/* Replaces the platform's scheduling change (null: pthread_setschedparam). */
typedef int (*VME_OS_SetSchedFn)(pthread_t thread, int policy, const struct sched_param *param);
void VME_OS_SetSchedHook(VME_OS_SetSchedFn setSched);
/* Kinds of resources the layer hands out. */
typedef enum { VME_OS_RES_LOCK = 0, VME_OS_RES_EVENT, VME_OS_RES_THREAD, VME_OS_RES_MEMORY, VME_OS_RES_COUNT } VME_OS_RES;
/* Asked before each creation; answering non-zero makes it fail. */
typedef int32_t (*VME_OS_FailFn)(VME_OS_RES kind);
void VME_OS_SetFailHook(VME_OS_FailFn fail);
/* Number of resources of a kind created and not yet released (threads:
 * started and not yet joined). */
int32_t VME_OS_LiveCount(VME_OS_RES kind);

#endif
