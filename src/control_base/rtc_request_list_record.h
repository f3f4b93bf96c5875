/* The records of a room's list of pending signalling requests (the list
 * links and one pending request), shared by the room control block and the
 * request heads; the list's operations are in control_base/rtc_request_list.h. */
#ifndef DODADA_CONTROL_BASE_RTC_REQUEST_LIST_RECORD_H
#define DODADA_CONTROL_BASE_RTC_REQUEST_LIST_RECORD_H

#include <stdint.h>

#include "dodada/export.h"

/* Capacity of a request id text (64 characters). */
#define RTC_REQUEST_ID_LEN 65
/* Kind returned when no pending request matches (a signalling message kind
 * is 0 to 31). */
#define RTC_REQUEST_KIND_NONE 32U

DODADA_EXTERN_C_BEGIN

/* Links of a circular doubly linked list; the head is a link of its own. */
typedef struct RtcListLink {
    struct RtcListLink *next;
    struct RtcListLink *prev;
} RtcListLink;

/* One pending request. */
typedef struct RtcRequestNode {
    uint32_t kind;                         /* signalling message kind */
    char requestId[RTC_REQUEST_ID_LEN];
    uint32_t bodyLen;
    void *body;                            /* private copy of request data, or null */
    RtcListLink link;
} RtcRequestNode;

DODADA_EXTERN_C_END

#endif
