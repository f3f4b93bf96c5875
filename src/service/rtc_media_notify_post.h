/* The road of media events into the service main thread's queue, and what
 * happens to an event message that never reaches its handler. A media
 * event is posted as RTC_SERVICE_MSG_MEDIACTRL_NOTIFY only while the main
 * thread takes messages: the gate is opened when its queue is ready and
 * closed before the queue is emptied at stop, so that no event is left in
 * a queue that goes away. A statistics event's message owns a heap copy of
 * its record; every path that drops such a message frees the copy. */
#ifndef DODADA_SERVICE_RTC_MEDIA_NOTIFY_POST_H
#define DODADA_SERVICE_RTC_MEDIA_NOTIFY_POST_H

#include <stdint.h>

#include "control_base/rtc_service_msg.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

void RtcServiceMediaNotifyOpen(void);
/* Waits for the posts under way; later posts are refused. */
void RtcServiceMediaNotifyClose(void);
/* Posts the event message; 0 when queued, 90000004 when the gate is closed
 * or the post failed. Any thread. */
uint32_t RtcServiceMediaNotifyPost(uint32_t eventType, uint32_t value, const void *payload, uint32_t length);

/* Frees what a message dropped before its handler owns (the record copy of
 * a statistics event); nothing for other messages. */
void RtcServiceReleaseDroppedMsg(const RtcServiceMsgHead *head);

DODADA_EXTERN_C_END

#endif
