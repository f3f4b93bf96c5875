/* The watch state a room keeps for its remote views: the retry timer of a
 * refused watch, the last set-up-all request with the users it could not
 * resolve yet, and the form (single or batch) of that request. Part of the
 * room control block; service main thread only. */
#ifndef DODADA_CONTROL_BASE_RTC_ROOM_WATCH_STATE_H
#define DODADA_CONTROL_BASE_RTC_ROOM_WATCH_STATE_H

#include <stdint.h>

#include "support/kavo_timer.h"

#define RTC_WATCH_USER_ID_LEN 65U
#define RTC_WATCH_MAX_VIEWS 25U

/* One remote-view request of the application. */
typedef struct RtcVideoRemoteView {
    uint64_t view;             /* platform view, 0 for none */
    uint32_t streamType;       /* resolution class 0 to 4 */
    char userId[RTC_WATCH_USER_ID_LEN]; /* "0" names the room's default stream */
    uint32_t disableAdjustRes;
    uint32_t minResolution;    /* lowest acceptable class 0 to 4 */
} RtcVideoRemoteView;

typedef struct RtcRoomWatchState {
    KAVO_RelTimer watchRetryTimer;          /* set while the server asked to retry later */
    KAVO_RelTimer setupAllViewRetryTimer;
    RtcVideoRemoteView pendingViews[RTC_WATCH_MAX_VIEWS];
    uint32_t pendingViewCount;
    RtcVideoRemoteView offlineViews[RTC_WATCH_MAX_VIEWS];
    uint32_t offlineViewCount;              /* requests still waiting */
    uint32_t offlineViewTotal;              /* requests recorded */
    uint32_t offlineViewsFrozen;
    uint32_t batchWatch;                    /* 1 after a set-up-all for batch */
} RtcRoomWatchState;

#endif
