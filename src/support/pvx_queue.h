/* Named message queues: bounded, thread-safe FIFOs of copied byte messages
 * addressed by a numeric id (1 to 0xFFFE). A writer copies a message in,
 * waiting for room up to a time-out when the queue is full; a reader copies
 * the oldest message out, waiting up to a time-out when it is empty. Waits
 * are measured on the monotonic uptime clock.
 *
 * Ids are handed out in increasing order; once 0xFFFE has been issued the
 * count starts again at 1 and skips ids still in use, so ids of deleted
 * queues are reused and only 65,534 queues existing at once exhaust them. */
#ifndef DODADA_SUPPORT_PVX_QUEUE_H
#define DODADA_SUPPORT_PVX_QUEUE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct PVX_Queue PVX_Queue;

/* Longest name kept with a queue (longer names are cut). */
#define PVX_QUEUE_NAME_MAX 31U
/* Largest id; ids run from 1. */
#define PVX_QUEUE_MAX_ID 0xFFFEU

/* Result codes; 0 is success (a read returns the bytes copied). */
#define PVX_QUEUE_ERR_CREATE_MSG_SIZE 0x20050006U  /* maximum message size 0 */
#define PVX_QUEUE_ERR_CREATE_KIND 0x20050007U      /* kind neither 0 nor 1 */
#define PVX_QUEUE_ERR_CREATE_NAME 0x20050008U      /* null name */
#define PVX_QUEUE_ERR_CREATE_ID 0x20050009U        /* null id out, or no id left */
#define PVX_QUEUE_ERR_NO_MEMORY 0x2005000BU        /* create or write */
#define PVX_QUEUE_ERR_CREATE_SYNC 0x2005000CU      /* a mutex or semaphore failed */
#define PVX_QUEUE_ERR_READ_NO_QUEUE 0x20050014U
#define PVX_QUEUE_ERR_READ_BUFFER 0x20050015U      /* null buffer */
#define PVX_QUEUE_ERR_READ_BUFFER_LEN 0x20050016U  /* buffer length 0 */
#define PVX_QUEUE_ERR_READ_TIMEOUT 0x20050018U     /* no message within the time-out */
#define PVX_QUEUE_ERR_READ_RETRY_TIMEOUT 0xFFFFFFFFU /* time-out ran out while retrying */
#define PVX_QUEUE_ERR_WRITE_NO_QUEUE 0x20050028U
#define PVX_QUEUE_ERR_WRITE_MSG 0x20050029U        /* null message */
#define PVX_QUEUE_ERR_WRITE_LENGTH 0x2005002AU     /* 0 or above the maximum size */
#define PVX_QUEUE_ERR_WRITE_TIMEOUT 0x20050065U    /* no room within the time-out */
#define PVX_QUEUE_ERR_DELETE_NO_QUEUE 0x20050050U
#define PVX_QUEUE_ERR_DELETE_GONE 0x20050051U      /* no registry, or no longer in it */
#define PVX_QUEUE_ERR_COUNT_NO_QUEUE 0x20050054U

/* Creates a queue holding at most capacity messages of at most maxMsgSize
 * bytes each; kind (0 or 1) is kept with it. Arguments are checked in the
 * order kind, size, name, id. 0 and the new id stored through id. */
uint32_t PVX_QueueCreate(const char *name, int32_t capacity, uint32_t *id, uint32_t kind,
                         uint32_t maxMsgSize);
/* Removes the queue and releases the messages it holds. A thread waiting in
 * a read or write on it wakes and fails as for an unknown id. */
uint32_t PVX_QueueDelete(uint32_t id);
/* Copies length bytes in; timeoutMs 0 waits for room without limit. */
uint32_t PVX_QueueWrite(uint32_t id, const void *msg, uint32_t length, uint32_t timeoutMs);
/* Copies the oldest message out and returns the bytes copied: the smaller
 * of its length and bufferLength (the rest of a longer message is lost).
 * timeoutMs 0 waits without limit. */
uint32_t PVX_QueueRead(uint32_t id, uint32_t timeoutMs, void *buffer, uint32_t bufferLength);
/* Messages now held, or PVX_QUEUE_ERR_COUNT_NO_QUEUE. */
uint32_t PVX_QueueGetMsgNum(uint32_t id);
/* Readers waiting for a message and writers waiting for room right now,
 * through readers and writers; 0 or PVX_QUEUE_ERR_COUNT_NO_QUEUE. For
 * diagnostics and tests. */
uint32_t PVX_QueueGetWaiterNum(uint32_t id, uint32_t *readers, uint32_t *writers);

DODADA_EXTERN_C_END

#endif
