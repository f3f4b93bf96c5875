/* Service messages: the posts to the service main thread ("RtcMain") and
 * the notify thread ("RtcNty") over the message bus. The format of every
 * message is control_base/rtc_service_msg_record.h. */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_MSG_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_MSG_H

#include <stdint.h>

#include "control_base/rtc_service_msg_record.h"
#include "dodada/export.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_room_handle.h"

DODADA_EXTERN_C_BEGIN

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
