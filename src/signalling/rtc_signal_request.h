/* Signalling request tracking: the pending-request list of a connection,
 * its 500 ms request-check timer, resends and time-out reports, and the
 * match of a received RESPONSE. Main thread, except the timer callback. */
#ifndef DODADA_SIGNALLING_RTC_SIGNAL_REQUEST_H
#define DODADA_SIGNALLING_RTC_SIGNAL_REQUEST_H

#include <stdint.h>

#include "dodada/export.h"
#include "signalling/rtc_signal_conn.h"

DODADA_EXTERN_C_BEGIN

/* Starts the connection's request-check timer: 0, 1 when already there or
 * not created, or the timer start's error. */
uint32_t RtcAdapterStartCheckRequestTimeOutTimer(RtcConnectInst *conn);
/* Stops and frees it: 0, 1 when not started, or the stop's or free's error. */
uint32_t RtcAdapterStopCheckRequestTimeOutTimer(RtcConnectInst *conn);
/* The timer's callback (timer task): (3, param, 1000) to the timer-message
 * callback. */
void RtcAdapterCheckRequestTimerCallBack(uint64_t param);
/* One tick of every pending request of the connection; 0. */
uint32_t RtcAdaptCheckRequestTimerDeal(uint32_t signalLinkId);
/* Queues a request just sent (kinds other than 4 and 13). */
void RtcAdapterRequestListAddNode(RtcConnectInst *conn, uint32_t kind, const char *requestId,
                                  uint32_t requestIdLength, const char *text, uint32_t length);
/* Resends a node's text; the transport's result. */
uint32_t RtcAdapterRequestTimeoutRetry(RtcConnectInst *conn, RtcAdaptRequestNode *node);
/* Removes the pending request with this id and writes its kind (32 when
 * none): 0, 1 bad argument or unknown connection, 8 no match. */
uint32_t RtcAdapterCheckResponse(uint32_t signalLinkId, const char *requestId, uint32_t *kind);

DODADA_EXTERN_C_END

#endif
