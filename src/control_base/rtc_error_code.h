/* The service's error table and the error notifies for the application. */
#ifndef DODADA_CONTROL_BASE_RTC_ERROR_CODE_H
#define DODADA_CONTROL_BASE_RTC_ERROR_CODE_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_error.h"

DODADA_EXTERN_C_BEGIN

/* Looks code up in the error table. 0 and out filled (code and message, at
 * most 256 characters); 1 when the code has no entry, out untouched. */
uint32_t RtcGetErrorCodeInfo(uint32_t code, RtcErrorCodeInfo *out);

/* Reports a failure the client detected as RTC_NOTIFY_ERROR to the calling
 * thread's current room. Codes without a table entry are not reported. */
void RtcClientErrCodeMsgNotify(uint32_t code);

/* Reports a failure the signalling server reported (decimal code text and
 * message text) as RTC_NOTIFY_ERROR, unchanged. */
void RtcServerErrCodeMsgNotify(const char *code, const char *msg);

/* Service code for a failing media-control result. */
RtcErrorCode RtcMediaCtrlErrCodeConvert(uint32_t mediaCtrlResult);

/* Counts one delivered client error notify for the log upload record. The
 * default is the log uploader's counter; tests install their own, null
 * restores the default. */
typedef void (*RtcErrorNotifyCountFunc)(void);
void RtcErrorCodeSetNotifyCountFunc(RtcErrorNotifyCountFunc func);

DODADA_EXTERN_C_END

#endif
