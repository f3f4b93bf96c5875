/* The in-process message bus: named applications, each with one typed
 * message queue and a table of handlers by message id (MID); asynchronous
 * and synchronous sends with 4096-byte fragmentation and reassembly; the
 * message process "msg" that owns the application table; the queue monitor.
 *
 * Every queued message starts with a KAVO_MSG_Head. Handlers and receivers
 * see the message from the flags field on (KAVO_MSG_Recv); the body follows
 * 40 bytes after the flags field. */
#ifndef DODADA_SUPPORT_KAVO_MSG_H
#define DODADA_SUPPORT_KAVO_MSG_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Result codes of the bus (0 is success). */
typedef uint32_t KAVO_MSG_ERR;

#define KAVO_MSG_OK 0U
#define KAVO_MSG_ERR_BASE 0x80168000U
#define KAVO_MSG_ERR_NO_MEMORY 0x80168001U        /* out of memory */
#define KAVO_MSG_ERR_NULL_PTR 0x80168002U         /* null name, pointer or callback */
#define KAVO_MSG_ERR_INVALID 0x80168003U          /* invalid value (name, MID, length, mode, ...) */
/* destination application not in the table, or its queue deleted between
 * the look-up and the send */
#define KAVO_MSG_ERR_NO_DEST 0x80168004U
#define KAVO_MSG_ERR_SYNC_TIMEOUT 0x80168005U     /* no acknowledgement within the time-out */
#define KAVO_MSG_ERR_SHM_GET 0x80168006U          /* head segment cannot be obtained */
#define KAVO_MSG_ERR_SHM_ATTACH 0x80168007U       /* head cannot be attached: no message process */
#define KAVO_MSG_ERR_SHM_DETACH 0x80168008U       /* detaching the head failed */
#define KAVO_MSG_ERR_QUEUE_CREATE 0x8016800BU     /* queue creation failed, or registration timed out */
#define KAVO_MSG_ERR_QUEUE_SEND 0x8016800CU       /* a queue send failed (full or gone) */
#define KAVO_MSG_ERR_QUEUE_RECV 0x8016800DU       /* a receive failed (other than no message) */
#define KAVO_MSG_ERR_QUEUE_SET 0x8016800EU        /* setting a queue's byte quota failed */
#define KAVO_MSG_ERR_QUEUE_DELETE 0x8016800FU     /* deleting a queue at shutdown failed */
#define KAVO_MSG_ERR_NOT_REGISTERED 0x8016801AU   /* application not registered / no monitor */
#define KAVO_MSG_ERR_APP_EXISTS 0x8016801DU       /* an application of that name exists */
#define KAVO_MSG_ERR_STOP_SEND 0x8016801FU        /* the stop control message was not queued */
#define KAVO_MSG_ERR_NO_HANDLER 0x80168020U       /* no handler for the message's MID */
#define KAVO_MSG_ERR_NO_MSG 0x80168023U           /* a receive that does not wait found nothing */
#define KAVO_MSG_ERR_FRAGMENT_ORDER 0x80168024U   /* a fragment arrived out of order */
#define KAVO_MSG_ERR_MSGP_QUEUE 0x80168027U       /* deregistration not processed / no "msg" queue */
#define KAVO_MSG_ERR_MID_NOT_FOUND 0x80168029U    /* the MID is not registered */
#define KAVO_MSG_ERR_NO_ENTRY 0x8016802CU         /* no free application entry / none to remove */
#define KAVO_MSG_ERR_CONTEXT 0x8016802DU          /* setting up the process-side context failed */
#define KAVO_MSG_ERR_HANDLER_FULL 0x8016802EU     /* the handler table is full */
#define KAVO_MSG_ERR_NO_APP 0x80168034U           /* no application of that name in this process */
#define KAVO_MSG_ERR_RESP_SENT 0x80168039U        /* the response was already sent */
#define KAVO_MSG_ERR_MSGP_EXISTS 0x8016803CU      /* a message process is already running */
#define KAVO_MSG_ERR_MONITOR_TIMER 0x8016803BU    /* the monitor timer could not be started */
#define KAVO_MSG_ERR_COPY 0x8016803DU             /* a copy inside reassembly failed */

/* Names are at most 11 characters plus the terminating NUL. */
#define KAVO_MSG_NAME_LEN 12U
/* Largest body piece carried by one queued message. */
#define KAVO_MSG_FRAGMENT_SIZE 4096U
/* Application name of the message process. */
#define KAVO_MSG_MSGP_NAME "msg"
/* Key of the head segment. */
#define KAVO_MSG_SHM_KEY 19881229

/* Send modes of KAVO_MSG_AsynSend (queue types of asynchronous messages);
 * a lower mode is taken first by the receiver. */
#define KAVO_MSG_MODE_0 0U
#define KAVO_MSG_MODE_2 2U
#define KAVO_MSG_MODE_3 3U
#define KAVO_MSG_MODE_4 4U

/* Receive mode of KAVO_MSG_GetAndDispatchByName that does not wait; any
 * other value waits without limit. */
#define KAVO_MSG_RECV_NOWAIT 1U

/* Message flags. */
#define KAVO_MSG_FLAG_SYNC 0x2U          /* synchronous request */
#define KAVO_MSG_FLAG_ACK 0x4U           /* acknowledgement */
#define KAVO_MSG_FLAG_USE_SEQ 0x8U       /* send option: use the given sequence number */
#define KAVO_MSG_FLAG_ANSWERED 0x4000000U /* the request's response has been sent */

/* Layout of every queued message (64 bytes, then up to 4096 body bytes). */
typedef struct KAVO_MSG_Head {
    uint64_t queueType;      /* low 32 bits used, signed */
    uint32_t seq;            /* sequence number */
    uint32_t countdown;      /* (total - position) / 4096 */
    uint32_t position;       /* position of this fragment in the body */
    uint32_t reserved;
    uint32_t flags;
    char srcApp[KAVO_MSG_NAME_LEN];
    uint32_t srcThread;      /* sending thread's identity modulo 65535 */
    char dstApp[KAVO_MSG_NAME_LEN];
    uint32_t dstMid;         /* for a synchronous response: the requester's thread value */
    uint32_t totalLen;       /* total body length in bytes */
} KAVO_MSG_Head;

/* A message as handlers and receivers see it: from the flags field on. */
typedef struct KAVO_MSG_Recv {
    uint32_t flags;
    char srcApp[KAVO_MSG_NAME_LEN];
    uint32_t srcThread;
    char dstApp[KAVO_MSG_NAME_LEN];
    uint32_t dstMid;
    uint32_t totalLen;
} KAVO_MSG_Recv;

/* Bytes of a queued message after its type field, before the body. */
#define KAVO_MSG_HEAD_AFTER_TYPE 56U
/* Bytes from the flags field to the body. */
#define KAVO_MSG_RECV_HEAD_SIZE 40U

/* The body of a received message (argument of a handler). */
#define KAVO_MSG_BODY(recv) ((uint8_t *)(recv) + KAVO_MSG_RECV_HEAD_SIZE)

/* A handler gets the address of the received message's flags field; its
 * result is not used. The message belongs to the bus and is freed when the
 * handler returns. */
typedef uint32_t (*KAVO_MSG_ProcFunc)(void *msg);

/* Registration (the message process must be running). */
KAVO_MSG_ERR KAVO_MSG_Init(const char *name, uint32_t queueBytes, uint32_t msgCount);
KAVO_MSG_ERR KAVO_MSG_UnInit(const char *name);
KAVO_MSG_ERR KAVO_MSG_RegisterMIDByName(const char *name, uint32_t mid, KAVO_MSG_ProcFunc callback);
KAVO_MSG_ERR KAVO_MSG_UnRegMIDByName(const char *name, uint32_t mid);

/* Sending and receiving. */
KAVO_MSG_ERR KAVO_MSG_AsynSend(const void *body, uint32_t length, const char *srcApp, uint32_t srcMid,
                               const char *dstApp, uint32_t dstMid, uint32_t mode);
/* Waits up to timeoutMs (0: without limit) for the acknowledgement; the
 * response, when the handler sent one, is returned through resp (the
 * address of its flags field; null when there is none) and is freed with
 * KAVO_MSG_FreeMsg. */
KAVO_MSG_ERR KAVO_MSG_SynSend(const void *body, uint32_t length, const char *srcApp, uint32_t srcMid,
                              const char *dstApp, uint32_t dstMid, uint32_t timeoutMs, void **resp);
/* Answers the request being handled (the handler's argument). */
KAVO_MSG_ERR KAVO_MSG_SendResp(void *request, const void *body, uint32_t length, uint32_t mode);
KAVO_MSG_ERR KAVO_MSG_FreeMsg(void *msg);
KAVO_MSG_ERR KAVO_MSG_GetAndDispatchByName(const char *name, uint32_t recvMode);

/* The common fragmenting sender. seq is in/out: with the flag
 * KAVO_MSG_FLAG_USE_SEQ in sendFlags *seq is used, otherwise a new number
 * is written to it when seq is not null. */
KAVO_MSG_ERR MSG_send(const void *body, uint32_t length, const char *srcApp, uint32_t srcMid,
                      const char *dstApp, uint32_t dstMid, int32_t queueType, uint32_t sendFlags,
                      uint32_t *seq);

/* Message process. KAVO_MSGP_Run is the whole body of its own thread. */
KAVO_MSG_ERR KAVO_MSGP_Run(void);
KAVO_MSG_ERR KAVO_MSGP_Stop(void);
uint32_t KAVO_MSGP_IsRunning(void);

/* Queue status as the monitor reads it: byte count, message count, quota. */
struct KAVO_MsgQueueStat;
/* Called by the monitor for a queue whose message count keeps growing. */
typedef void (*KAVO_MSGP_BlockedQueueFunc)(int32_t queueId, const char *appName,
                                           const struct KAVO_MsgQueueStat *stat);
KAVO_MSG_ERR KAVO_MSGP_SetBlockedQueueFunc(KAVO_MSGP_BlockedQueueFunc func);

/* Log hook through which the bus reports failures (level 3 warning, 4
 * error). None is installed by default: reports then go nowhere. */
typedef void (*KAVO_MSG_LogHook)(uint32_t level, uint32_t code, const char *file, uint32_t line,
                                 const char *text);
void KAVO_MSG_SetLogHook(KAVO_MSG_LogHook hook);

/* Durations of the registration handshake: how long KAVO_MSG_Init and
 * KAVO_MSG_UnInit poll the application table for the message process's
 * answer (10000 ms) and the polling interval (10 ms). Tests shorten them;
 * null restores the defaults. */
typedef struct KAVO_MSG_Timing {
    uint32_t registerWaitMs;
    uint32_t pollIntervalMs;
} KAVO_MSG_Timing;
void KAVO_MSG_SetTiming(const KAVO_MSG_Timing *timing);

DODADA_EXTERN_C_END

#endif
