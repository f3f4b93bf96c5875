/* Delivery of what the statistics thread produces: each encoded record
 * (track id, event code, JSON text) and each upload request goes to the
 * store routing, or, while a test installs hooks, to the hooks in its
 * place. Statistics thread (hooks may be set from any thread). */
#ifndef DODADA_STATS_RTC_STATS_DELIVERY_H
#define DODADA_STATS_RTC_STATS_DELIVERY_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcStatsDeliveryHooks {
    /* The text is the caller's; copy what is kept. */
    void (*onRecord)(uint32_t trackId, uint32_t eventCode, const char *json, void *user);
    /* quick 0 plain upload, 1 quick upload. */
    void (*onUpload)(uint32_t quick, void *user);
    /* Every message the thread takes, before its dispatch: type, parameter
     * 1 and the payload as it arrived. Optional. */
    void (*onMessage)(uint32_t type, uint32_t param1, const void *payload, uint32_t length, void *user);
    void *user;
} RtcStatsDeliveryHooks;

/* Installs hooks (copied); null restores the store routing. */
void RtcStatsSetDeliveryHooks(const RtcStatsDeliveryHooks *hooks);

/* Hands one encoded record on; the text stays the caller's. */
void rtcStatsDeliverRecord(uint32_t trackId, uint32_t eventCode, const char *json);
/* Shows a message to the hooks, when installed. */
void rtcStatsDeliverTap(uint32_t type, uint32_t param1, const void *payload, uint32_t length);
/* Hands one upload request on. */
void rtcStatsDeliverUpload(uint32_t quick);

DODADA_EXTERN_C_END

#endif
