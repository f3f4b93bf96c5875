/* Change of the local user's name in a joined room: the new name goes to
 * the signalling server as an application-data request; the server's answer
 * commits it (RTC_NOTIFY_UPDATE_LOCAL_USER_NAME) or refuses it
 * (RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE). Runs on the service main
 * thread for the message's room. The name waiting for the answer travels
 * with the pending request. */
#ifndef DODADA_SERVICE_RTC_USER_NAME_H
#define DODADA_SERVICE_RTC_USER_NAME_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_body.h"
#include "signalling/rtc_sig_msg.h"

DODADA_EXTERN_C_BEGIN

typedef RtcNotifyUpdateLocalUserNameInfo RtcUserNameUpdateBody;

/* Handler of RTC_SERVICE_MSG_UPDATE_USERNAME: 0 when the request was sent,
 * 1 or the sender's code otherwise. */
uint32_t RtcServiceUpdateUserName(const char *newName);
/* {"nickname": name} printed into a new text the caller frees; 0, or 1. */
uint32_t RtcServiceAppSetUpdateUserNameJson(const char *name, char **out);
/* The server's answer to the pending request that carried pendingName: 0 or
 * the notify's code when accepted, 1 when refused. */
uint32_t RtcServiceProcessRecvUpdateLocalUserNameRsp(const RtcAdaptResponseParam *rsp, const char *pendingName);
/* Posts RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE with the code and its
 * message; the post's result. */
uint32_t RtcServiceUpdateUserNameFailureNotify(uint32_t code);

DODADA_EXTERN_C_END

#endif
