/* In-process typed message queues addressed by integer ids, and one keyed
 * memory segment, with System V semantics. The message bus is written
 * against this layer; it knows nothing about applications or fragments.
 *
 * A caller's message buffer starts with an 8-byte type field, of which the
 * low 32 bits are used as a signed type, followed by the data. Lengths
 * passed here count data bytes only. */
#ifndef DODADA_SUPPORT_KAVO_MSG_QUEUE_H
#define DODADA_SUPPORT_KAVO_MSG_QUEUE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Flag values. */
#define KAVO_IPC_CREAT 0x200
#define KAVO_IPC_EXCL 0x400
#define KAVO_IPC_NOWAIT 0x800
#define KAVO_MSG_NOERROR 0x1000

/* Control commands. */
#define KAVO_IPC_RMID 0
#define KAVO_IPC_SET 1
#define KAVO_IPC_STAT 2

/* At most this many queues live at once. */
#define KAVO_MSGQ_MAX_QUEUES 32U
/* Byte quota of a new queue. */
#define KAVO_MSGQ_DEFAULT_QUOTA 10000000U
/* Largest id handed out before ids are reused from 1 to 32. */
#define KAVO_MSGQ_MAX_ID 0xFFFE

/* Status record of KAVO_MsgCtl. */
typedef struct KAVO_MsgQueueStat {
    uint32_t byteCount; /* sum of the lengths of the queued messages */
    uint32_t msgCount;
    uint32_t byteQuota;
    uint32_t waitingReceivers; /* receivers blocked on the queue right now (status only) */
} KAVO_MsgQueueStat;

/* Returns a queue id, or -1. Key 0 always creates a new private queue;
 * another key finds its live queue (refused with both create and exclusive
 * flags) or, with the create flag, makes one. */
int32_t KAVO_MsgGet(int32_t key, int32_t flags);
/* Appends a message of length data bytes; 0 or -1. Never waits: a send
 * that would exceed the queue's byte quota fails at once. The only flag
 * heeded is KAVO_MSG_SND_QUIET: the message is queued but waiting receivers
 * are not woken, because the caller sends more right away (the pieces of
 * one message) and the last send, or KAVO_MsgWake, wakes them. */
#define KAVO_MSG_SND_QUIET 0x1000
int32_t KAVO_MsgSnd(int32_t id, const void *buffer, uint32_t length, int32_t flags);
/* As KAVO_MsgSnd, for a message whose data is in two parts: headLength
 * bytes after head's type field, then tailLength bytes at tail. The message
 * is the same as one sent whole. */
int32_t KAVO_MsgSndParts(int32_t id, const void *head, uint32_t headLength, const void *tail, uint32_t tailLength,
                         int32_t flags);
/* One message of KAVO_MsgSndSeries: headLength bytes after head's type
 * field (which gives the message's type), then tailLength bytes at tail. */
typedef struct KAVO_MsgPart {
    const void *head;
    uint32_t headLength;
    const void *tail;
    uint32_t tailLength;
} KAVO_MsgPart;
/* Queues count messages, each as KAVO_MsgSndParts would, in order and
 * under one look-up of the queue (the pieces of one long message), until
 * one is refused. Only the last message of the series wakes the receivers,
 * and not with KAVO_MSG_SND_QUIET; a series cut short wakes no one (the
 * caller wakes them with KAVO_MsgWake). Returns the number queued (fewer
 * than count: errno says why the next was refused), or -1 for bad
 * arguments or no such queue (nothing queued). */
int32_t KAVO_MsgSndSeries(int32_t id, const KAVO_MsgPart *parts, uint32_t count, int32_t flags);
/* Wakes the receivers waiting for a message of this type; 0 or -1. */
int32_t KAVO_MsgWake(int32_t id, int32_t type);
/* Takes a message and returns its full length (at most maxLength data bytes
 * are copied), or -1. Type 1 to 4 or above 4: the oldest message of exactly
 * that type; -5 to -1: the message of the lowest type at most |type|, the
 * oldest of equals; 0 and types below -5 are refused. With KAVO_IPC_NOWAIT
 * the call does not wait (nothing suitable: -1 with errno ENOMSG); else a
 * waitMs above 0 bounds the wait (-1 with errno ETIMEDOUT); waitMs 0 waits
 * without limit. */
int32_t KAVO_MsgRcv(int32_t id, void *buffer, uint32_t maxLength, int32_t type, uint32_t waitMs,
                    int32_t flags);
/* As KAVO_MsgRcv, but the message is handed over instead of copied:
 * *message is set to its type field, followed by all its data (the return
 * value's bytes), until the caller frees it with KAVO_MsgFreeTaken, which
 * wipes it. *message is null when -1 is returned. */
int32_t KAVO_MsgTake(int32_t id, int32_t type, uint32_t waitMs, int32_t flags, void **message);
void KAVO_MsgFreeTaken(void *message);
/* Remove (the queue is freed when its last user lets go), set (copies the
 * record's byte quota) or status; 0 or -1. */
int32_t KAVO_MsgCtl(int32_t id, int32_t command, KAVO_MsgQueueStat *stat);

/* The one segment: get records key and size (returns the key, or -1 for a
 * different key while one is recorded); at returns the block, allocated on
 * the first attach (null for size 0 or another id); dt returns 0, or 1 when
 * the block is not the attached segment; ctl with remove frees the block at
 * once (0), anything else returns 1. */
int32_t KAVO_ShmGet(int32_t key, uint32_t size);
void *KAVO_ShmAt(int32_t id);
int32_t KAVO_ShmDt(const void *block);
int32_t KAVO_ShmCtl(int32_t id, int32_t command);
/* Forgets any recorded segment (no segment, key -1); 0. */
int32_t KAVO_ShmReset(void);

DODADA_EXTERN_C_END

#endif
