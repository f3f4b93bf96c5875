/* Connection state of a room's signalling connection as the application
 * sees it (RTC_NOTIFY_CONN_STATE_CHANGE with a reason and its description;
 * the states and reasons are control_base/rtc_conn_state_record.h), the
 * session-id reconnect deadline timer, and the look-up of the room's
 * connected other rooms. Runs on the service main thread with the room
 * current; the timer callback runs on the timer task and only posts. */
#ifndef DODADA_SERVICE_RTC_CONN_STATE_H
#define DODADA_SERVICE_RTC_CONN_STATE_H

#include <stdint.h>

#include "control_base/rtc_conn_state_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Records the current room's new state and posts RTC_NOTIFY_CONN_STATE_CHANGE
 * (after RTC_NOTIFY_REJOIN_ROOM_SUCCESS for a successful reconnection).
 * Nothing for a room joined for a network test. */
void RtcServiceConnStateChange(uint32_t state, uint32_t reason);
/* The reason's description; an empty text for a reason without entry. */
const char *RtcServiceGetConnStateReasonDesc(uint32_t reason);

/* Starts the current room's deadline timer (hold time-out less 500 ms, at
 * least one timer tick) and allows reconnection by session id. 0, or the
 * timer's start failure. */
uint32_t RtcServiceStartSessionIdReconnectDeadLineTimer(void);
/* Stops and frees the timer; 0. */
uint32_t RtcServiceStopSessionIdReconnectDeadLineTimer(void);
/* Timer callback; param: the room handle. Posts
 * RTC_SERVICE_MSG_SESSIONID_RECONNECT_DEADLINE_TIMER_NOTIFY. */
void RtcServiceSessionIdReconnctDeadLineTimeoutFunc(uint64_t param);
/* Handler of that message: 0, or 1 without the room's configuration. */
uint32_t RtcServiceSessionIdReconnectDeadLineTimeOut(void);

DODADA_EXTERN_C_END

#endif
