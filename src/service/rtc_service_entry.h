/* Service initialisation on the main thread and the entry points through
 * which events from below enter the service: the callbacks registered with
 * the signalling adapter and with media control only post a service message;
 * on the main thread the event is routed to the handler that owns it, with
 * the event's room current. */
#ifndef DODADA_SERVICE_RTC_SERVICE_ENTRY_H
#define DODADA_SERVICE_RTC_SERVICE_ENTRY_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_error.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_sig_parse.h"

/* SDK statuses. */
#define RTC_SDK_STATUS_DOWN 0U
#define RTC_SDK_STATUS_UP 2U

DODADA_EXTERN_C_BEGIN

/* Run by the main thread: 0 or 1. */
uint32_t RtcServiceInit(void);
/* The statistics stop's result. */
uint32_t RtcServiceUnInit(void);
RtcErrorCode RtcServiceGetSDKStatus(uint32_t *status);
void RtcServiceSetAudioScheme(uint32_t scheme);

/* Posting callbacks (any thread): 0 or the post's code. */
RtcErrorCode RtcServiceTransMsgSendCallBack(uint32_t msgType, uint32_t linkId, uint32_t eventKind,
                                            const void *payload, uint32_t length);
RtcErrorCode RtcServiceTransTimerCallBack(uint32_t value, uint32_t signalLinkId, uint32_t timerKind);
RtcErrorCode RtcServiceMediaCtrlCallback(uint32_t eventType, uint32_t value, void *data, uint32_t length);

/* Main-thread routing. */
uint32_t RtcServiceProcessTransNotify(uint32_t category, uint32_t signalLinkId, uint32_t kind, const void *record,
                                      uint32_t length);
uint32_t RtcServiceProcessTransRecvMsg(uint32_t kind, void *record);
uint32_t RtcServiceProcessRecvResponse(RtcAdaptResponseParam *rsp);
uint32_t RtcServiceRrocessReqTimeOutMsg(uint32_t kind, const char *requestId);
uint32_t RtcServiceProcessAppDataNotify(const RtcAdaptAppDataParam *notify);
uint32_t RtcServiceProcessMediaCtrlNotify(uint32_t eventType, int32_t handle, uint32_t value, void *data,
                                          uint32_t extra);
/* Logs the link out: statistics saved and the adapter's logout; the sum of
 * both results. */
uint32_t RtcServiceLoginOut(uint32_t signalLinkId, uint32_t flag);

DODADA_EXTERN_C_END

#endif
