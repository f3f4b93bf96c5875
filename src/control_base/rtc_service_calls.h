/* The service's calls: the one table of functions through which the
 * control areas below the service (the room session and the media
 * features) reach what the service does, without including or linking the
 * service. The service provides its functions when the library is loaded
 * (service/rtc_service_ops.cpp), before any room is handled; until then an
 * entry does nothing and returns its empty result, except the timer
 * entries, which are the support runtime's timer functions.
 *
 * RTC_SERVICE_CALLS_LIST(X) names each entry once as X(result, name,
 * (parameters), result of the empty entry); the entry has the name, the
 * parameters and the meaning of the service function of that name. The
 * entries the service's own table of operations holds
 * (service/rtc_service_ops.h) call that table's entry in force, so a table
 * a test installs there reaches these callers as well. */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_CALLS_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_CALLS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_stream_pkt_info.h"
#include "support/kavo_timer.h"

DODADA_EXTERN_C_BEGIN

#define RTC_SERVICE_CALLS_LIST(X)                                                                             \
    /* Connection state: the change posted to the application, the session-id reconnect deadline. */        \
    X(void, RtcServiceConnStateChange, (uint32_t state, uint32_t reason), )                                   \
    X(uint32_t, RtcServiceStartSessionIdReconnectDeadLineTimer, (void), 0U)                                   \
    X(uint32_t, RtcServiceStopSessionIdReconnectDeadLineTimer, (void), 0U)                                    \
    /* Packet counts: the records and the counters of a joined room. */                                       \
    X(int32_t, RtcServiceInitStreamPktInfoNotify, (uint32_t alloc, RtcStreamPktNotifyInfo *info,              \
                                                   uint32_t sending), -1)                                     \
    X(uint32_t, RtcServiceStartStreamRecvPktCount, (void), 0U)                                                \
    X(uint32_t, RtcServiceStartStreamSendPktCount, (void), 0U)                                                \
    X(uint32_t, RtcServiceStopPktCountTimer, (void), 0U)                                                      \
    /* Media settings: the application's local settings applied to the joined room. */                       \
    X(uint32_t, RtcMediaConfigApply, (void), 0U)                                                              \
    /* The link's logout (statistics saved, the adapter's logout). */                                         \
    X(uint32_t, RtcServiceLoginOut, (uint32_t signalLinkId, uint32_t flag), 0U)                               \
    /* Entries of the service's table of operations. */                                                       \
    X(uint32_t, RtcServiceJoinRoom, (const RtcJoinRoomInfo *joinInfo, uint32_t flag), 0U)                     \
    X(uint32_t, RtcServiceLeaveRoom, (uint32_t reason), 0U)                                                   \
    X(uint32_t, RtcServiceStartRejoin, (uint32_t flag), 0U)                                                   \
    X(uint32_t, RtcServiceSendWatchMsg, (void *data), 0U)                                                     \
    X(uint32_t, RtcServiceStopAudioMixing, (void), 0U)                                                        \
    X(uint32_t, RtcServiceStopAllEffects, (void), 0U)                                                         \
    X(uint32_t, RtcServiceTrackPullStreamVideoStats, (uint32_t kind, void *data), 0U)                         \
    X(uint32_t, RtcServiceTrackPullStreamAuxStats, (uint32_t action, void *data), 0U)                         \
    X(uint32_t, RtcServiceTrackPullStreamAudioStats, (uint32_t audioMode, uint32_t action,                    \
                                                      const void *stream), 0U)                                \
    X(KAVO_RelTimer, KAVO_CreateRelTimer, (KAVO_TimerCallback callback, uint32_t mode, uint32_t line,         \
                                           const char *file), nullptr)                                        \
    X(int32_t, KAVO_StartRelTimer, (KAVO_RelTimer timer, uint32_t periodMs, uint64_t param), 0)               \
    X(int32_t, KAVO_StopRelTimer, (KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg), 0)             \
    X(int32_t, KAVO_FreeRelTimer, (KAVO_RelTimer timer), 0)

#define RTC_SERVICE_CALLS_FIELD(ret, name, params, empty) ret(*name) params;
typedef struct RtcServiceCalls {
    RTC_SERVICE_CALLS_LIST(RTC_SERVICE_CALLS_FIELD)
} RtcServiceCalls;
#undef RTC_SERVICE_CALLS_FIELD

/* The table in force; never null. */
const RtcServiceCalls *RtcServiceCallsGet(void);
/* The service's functions, given once when the library is loaded: the
 * non-null entries replace the empty ones. */
void RtcServiceCallsProvide(const RtcServiceCalls *calls);

DODADA_EXTERN_C_END

/* Calls an entry of the table in force. */
#define RTC_SERVICE_CALL(name) (RtcServiceCallsGet()->name)

#endif
