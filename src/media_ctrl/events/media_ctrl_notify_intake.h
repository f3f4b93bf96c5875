/* Media control: the hand-over of media events to the service main thread.
 * The statistics events (the bulky set: 6, 10, 1003, 1009, 1500, 1504) are
 * too large for a service message; their record travels as the pointer to
 * a heap copy, which the dispatcher frees after the handler, and the drop
 * paths of the service free through MediaCtrlReleaseNotifyData
 * (media_ctrl_service.h). Every other event travels as a byte copy in the
 * message. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_NOTIFY_INTAKE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_NOTIFY_INTAKE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The fixed size of the record of a bulky event type; 0 for every other
 * type. */
uint32_t MediaCtrlNotifyBulkySize(uint32_t eventType);

/* The heap copy that a bulky event's message payload points to; null when
 * the payload is too short to hold the pointer. */
void *MediaCtrlNotifyBulkyCopy(const void *payload, uint32_t length);

DODADA_EXTERN_C_END

#endif
