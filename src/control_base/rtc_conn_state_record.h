/* The connection states of a room's signalling connection as the
 * application sees them, the reasons the service acts on, the margin of
 * the session-id reconnect deadline, and the look-up of the current room's
 * connected other rooms; the state changes and the deadline timer stay in
 * service/rtc_conn_state.h (reached from below through
 * control_base/rtc_service_calls.h). */
#ifndef DODADA_CONTROL_BASE_RTC_CONN_STATE_RECORD_H
#define DODADA_CONTROL_BASE_RTC_CONN_STATE_RECORD_H

/* Connection states. */
#define RTC_CONN_STATE_DISCONNECTED 0U
#define RTC_CONN_STATE_CONNECTING 1U
#define RTC_CONN_STATE_CONNECTED 2U
#define RTC_CONN_STATE_RECONNECTING 3U
#define RTC_CONN_STATE_FAILED 4U

/* Reasons with a meaning the service itself acts on. */
#define RTC_CONN_REASON_JOINED 1U
#define RTC_CONN_REASON_RECONNECTED 3U
/* Entries of the reason table (reasons 0 to 20). */
#define RTC_CONN_REASON_COUNT 21U

/* The deadline fires this long before the server's hold time-out ends. */
#define RTC_SESSION_DEADLINE_MARGIN_MS 500

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Index (0 to 3) of the first other-room connection of the current room in
 * state connected with that room id; -1 when there is none. Service main
 * thread, with the room current. */
int32_t RtcServiceGetConnectedOtherRoomIndex(const char *roomId);

DODADA_EXTERN_C_END

#endif
