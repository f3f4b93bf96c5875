/* Dispatch of the messages the service threads receive: RtcServiceMainMsgProc
 * brackets every message of "RtcMain" (room handle reference, current room,
 * deferral, replay of deferred messages) and RtcServiceProcessMsg runs the
 * handler the dispatch table names for its id; RtcServiceNotifyMsgProc hands
 * every notify of "RtcNty" to the application's callback. */
#ifndef DODADA_SERVICE_RTC_SERVICE_DISPATCH_H
#define DODADA_SERVICE_RTC_SERVICE_DISPATCH_H

#include <stdint.h>

#include "control_base/rtc_service_msg.h"
#include "dodada/export.h"

/* First and last id with a row in the dispatch table. */
#define RTC_SERVICE_DISPATCH_FIRST_ID 79U
#define RTC_SERVICE_DISPATCH_LAST_ID 242U

DODADA_EXTERN_C_BEGIN

/* msg: the received message as the bus hands it over (delivery header, then
 * the service message). */
void RtcServiceMainMsgProc(void *msg);
/* The handler's result; 1 when the main thread is not running; 0 when the
 * message was deferred, skipped during shutdown or has no handler. */
uint32_t RtcServiceProcessMsg(void *msg);
void RtcServiceNotifyMsgProc(void *msg);

/* A row of the dispatch table: runs the handler of one message id. msg is
 * the message as received, head its service message. */
typedef uint32_t (*RtcServiceMsgRowFunc)(void *msg, const RtcServiceMsgHead *head);
/* The row of an id, or null for an id without a row. */
RtcServiceMsgRowFunc RtcServiceFindMsgRow(uint32_t msgId);

DODADA_EXTERN_C_END

#endif
