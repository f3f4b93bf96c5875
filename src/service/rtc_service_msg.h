/* Service messages: the format of every message that crosses a thread
 * inside the service, and the posts to the service main thread ("RtcMain")
 * and the notify thread ("RtcNty") over the message bus. */
#ifndef DODADA_SERVICE_RTC_SERVICE_MSG_H
#define DODADA_SERVICE_RTC_SERVICE_MSG_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_room_handle.h"

/* Bus applications of the service threads. */
#define RTC_SERVICE_MAIN_APP "RtcMain"
#define RTC_SERVICE_NOTIFY_APP "RtcNty"

/* Head (64 bytes) and zero trailer (4 bytes) around the payload; a whole
 * message is at most 10240 bytes, so a payload holds at most 10172. */
#define RTC_SERVICE_MSG_HEAD_LEN 64U
#define RTC_SERVICE_MSG_TRAILER_LEN 4U
#define RTC_SERVICE_MSG_MAX_LEN 10240U
#define RTC_SERVICE_MSG_MAX_PAYLOAD \
    (RTC_SERVICE_MSG_MAX_LEN - RTC_SERVICE_MSG_HEAD_LEN - RTC_SERVICE_MSG_TRAILER_LEN)

/* Send mode of every service post. */
#define RTC_SERVICE_MSG_SEND_MODE 2U
/* How long a synchronous post waits for the acknowledgement. */
#define RTC_SERVICE_MSG_SYN_TIMEOUT_MS 6000U

DODADA_EXTERN_C_BEGIN

/* The 64-byte head; the payload follows it, then four zero bytes. All words
 * in the machine's byte order. */
typedef struct RtcServiceMsgHead {
    uint32_t msgId;        /* an RtcServiceMsgId */
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t result;       /* 0 in a request; the responder's result in a reply */
    int32_t handle;        /* room handle, -1 for none */
    uint32_t param1Type;   /* 1 */
    uint32_t param1Size;   /* 4 */
    uint32_t param1;       /* first value; for a notify the info code */
    uint32_t param2Type;   /* 2 */
    uint32_t param2Size;   /* 4 */
    uint32_t param2;
    uint32_t param3Type;   /* 2 */
    uint32_t param3Size;   /* 4 */
    uint32_t param3;
    uint32_t payloadType;  /* 4 */
    uint32_t payloadLen;   /* payload bytes, 0 for none */
} RtcServiceMsgHead;

/* The payload that follows a head. */
static inline uint8_t *RtcServiceMsgPayload(const RtcServiceMsgHead *head)
{
    return (uint8_t *)head + sizeof(RtcServiceMsgHead);
}

/* The service message inside a message handed to a handler (the bus's
 * delivery header, then the service message). */
RtcServiceMsgHead *RtcServiceMsgFromRecv(void *recv);

/* Level of the line that reports a failed post: warning when the receiving
 * thread has stopped already (a post during shutdown is dropped), error
 * otherwise. */
uint32_t RtcServiceMsgFailLevel(uint32_t ret);

/* Posts to the service main thread; 0 when queued, 90000004 otherwise. */
uint32_t RtcServiceMsgAsynSendWithHandle(uint32_t msgId, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                                         uint32_t param3, const void *payload, uint32_t payloadLen);
uint32_t RtcServiceMsgAsynSend(uint32_t msgId, uint32_t param1, uint32_t param2, uint32_t param3,
                               const void *payload, uint32_t payloadLen);

/* Synchronous request to the service main thread. Returns the reply's
 * result, or an error code when no reply came (90000004) or the request
 * could not be sent.
 * respValues (optional, 4 words): the reply's result and its three values.
 * respPayload (optional): receives the reply's payload. respPayloadLen is in
 * and out: on input the capacity of respPayload in bytes, on output the
 * length of the reply's payload. A reply payload that does not fit the
 * capacity is not copied (the buffer is cleared) and the result becomes
 * 90000002. Without respPayload nothing is copied and the length is not
 * written. */
uint32_t RtcServiceMsgSynSendWithHandle(uint32_t msgId, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                                        uint32_t param3, const void *payload, uint32_t payloadLen,
                                        uint32_t *respValues, void *respPayload, uint32_t *respPayloadLen);
uint32_t RtcServiceMsgSynSend(uint32_t msgId, uint32_t param1, uint32_t param2, uint32_t param3,
                              const void *payload, uint32_t payloadLen, uint32_t *respValues, void *respPayload,
                              uint32_t *respPayloadLen);

/* Answers a synchronous request (the message as the handler got it). */
void RtcServiceMsgSendResp(void *request, uint32_t msgId, uint32_t result, uint32_t value1, uint32_t value2,
                           uint32_t value3, const void *payload, uint32_t payloadLen, uint32_t mode);

/* Notifies for the notify thread; info code in parameter 1, body as the
 * payload. A handle other than -1 holds a handle reference while the notify
 * is queued; the notify thread drops it after delivery. 0 or the send's
 * code. */
uint32_t RtcServiceMsgNotifyWithHandle(uint32_t notifyId, RtcRoomHandle handle, uint32_t infoCode,
                                       const void *body, uint32_t bodyLen);
uint32_t RtcServiceMsgNotify(uint32_t notifyId, uint32_t infoCode, const void *body, uint32_t bodyLen);
/* For the calling thread's current room. */
uint32_t RtcServiceRoomMsgNotify(uint32_t notifyId, uint32_t infoCode, const void *body, uint32_t bodyLen);

/* The message builders under the posts. MsgAsynSend: 0, 90000002 (too
 * large), 90000003 (no memory) or the bus's code. MsgSynSend also gives
 * 90000004 when no reply came; *resp receives the reply (free it with
 * KAVO_MSG_FreeMsg). */
uint32_t MsgAsynSend(uint32_t msgId, uint32_t result, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                     uint32_t param3, const void *payload, uint32_t payloadLen, const char *srcApp, uint32_t srcMid,
                     const char *dstApp, uint32_t dstMid, uint32_t mode);
uint32_t MsgSynSend(uint32_t msgId, uint32_t result, RtcRoomHandle handle, uint32_t param1, uint32_t param2,
                    uint32_t param3, const void *payload, uint32_t payloadLen, const char *srcApp, uint32_t srcMid,
                    const char *dstApp, uint32_t dstMid, uint32_t timeoutMs, void **resp);

/* Time-out of the synchronous posts; 0 restores the 6000 ms (tests only). */
void RtcServiceMsgSetSynTimeout(uint32_t timeoutMs);

/* Names of the message ids. */
uint32_t RtcServiceMsgStrInit(void);
void RtcServiceMsgStrUnInit(void);
/* The id's name; for an id without a name "<unknown_msg>: id:<id>" in a
 * buffer of the calling thread; null before RtcServiceMsgStrInit. */
const char *RtcServiceMsgGetString(uint32_t msgId);

DODADA_EXTERN_C_END

#endif
