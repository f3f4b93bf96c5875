/* A room's list of pending signalling requests: responses and time-outs are
 * matched to the request that caused them by request id. Used only on the
 * service main thread. The records are control_base/rtc_request_list_record.h. */
#ifndef DODADA_CONTROL_BASE_RTC_REQUEST_LIST_H
#define DODADA_CONTROL_BASE_RTC_REQUEST_LIST_H

#include <stdint.h>

#include "control_base/rtc_request_list_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Makes the list empty (head linked to itself). */
void RtcServiceRequestListInit(RtcListLink *head);
/* Removes and frees every node with its body copy. */
void RtcServiceRequestListClear(RtcListLink *head);
/* Appends a node with the request id (reqIdLen characters) and a copy of
 * body when one is given; failures are logged and add nothing. */
void RtcServiceRequestListAddNode(uint32_t kind, const char *requestId, uint32_t reqIdLen, RtcListLink *head,
                                  const void *body, uint32_t bodyLen);
/* Takes the node whose request id is exactly requestId (reqIdLen
 * characters) out of the list and returns its kind; with bodyCopy given and
 * a body on the node, *bodyCopy receives a new copy of the body that the
 * caller frees (KAVO_MemFree). RTC_REQUEST_KIND_NONE when nothing
 * matches. */
uint32_t RtcServiceGetTypeByRequestId(const char *requestId, uint32_t reqIdLen, RtcListLink *head,
                                      void **bodyCopy);
/* Removes and frees the first node of that kind. */
void RtcServiceRequestListDelNode(uint32_t kind, RtcListLink *head);
/* Number of nodes in the list. */
uint32_t RtcServiceRequestListCount(const RtcListLink *head);

DODADA_EXTERN_C_END

#endif
