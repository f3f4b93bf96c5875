/* Multicast list storage: the queue of join and leave requests with their
 * sequence numbers and the subscriptions the receive path consults. Nothing
 * here takes requests off the queue or fills the subscriptions (that is the
 * relay network's work, which is not configured), so every multicast
 * datagram is rejected on receipt. */
#ifndef DODADA_OVERLAY_QTN_MULTICAST_LIST_STORAGE_H
#define DODADA_OVERLAY_QTN_MULTICAST_LIST_STORAGE_H

#include <stdint.h>

#include "overlay/qtn_api.h"

int qtn_multicast_list_storage_init(void);
void qtn_multicast_list_storage_destroy(void);

/* 1 when a subscription with this group id exists and has addresses. */
int qtn_multicast_is_subscribing(uint64_t gid);

/* Number of queued requests (for inspection). */
uint32_t qtn_multicast_pending_count(void);

#endif
