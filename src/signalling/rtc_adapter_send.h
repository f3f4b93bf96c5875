/* Sending one request text on a connection's link, and the statistics
 * record of every sent signal (first sends and resends alike). Main
 * thread. */
#ifndef DODADA_SIGNALLING_RTC_ADAPTER_SEND_H
#define DODADA_SIGNALLING_RTC_ADAPTER_SEND_H

#include <stdint.h>

#include "dodada/export.h"
#include "signalling/rtc_signal_conn.h"

DODADA_EXTERN_C_BEGIN

/* Counts length (text plus terminator) as sent, hands the text to the
 * transport, queues an accepted request for its response (kinds other
 * than RESPONSE and WATCH_STREAM_NOTIFY) and reports the sent signal.
 * extra: the value carried by the statistics (RESPONSE: its result).
 * Returns the transport's result. */
uint32_t RtcAdapterSendMsg(RtcConnectInst *conn, const char *text, uint32_t length,
                           const char *requestId, uint32_t kind, uint32_t extra);
/* Reports one sent signal of a kind with the send result to the
 * statistics (PING is not reported; JOIN_ROOM only in masked form). */
void RtcAdapterTrackSendSignal(const char *requestId, uint32_t kind, const char *text,
                               uint32_t result, uint32_t extra);

DODADA_EXTERN_C_END

#endif
