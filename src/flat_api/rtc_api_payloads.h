/* Payloads of service messages that the flat functions build themselves
 * (the other payloads are the application's records, posted whole). */
#ifndef DODADA_FLAT_API_RTC_API_PAYLOADS_H
#define DODADA_FLAT_API_RTC_API_PAYLOADS_H

#include <stdint.h>

#include "dodada/export.h"

/* Longest signature the role change and the renewal accept. */
#define RTC_API_SIGNATURE_MAX_LEN 1024U

DODADA_EXTERN_C_BEGIN

/* Payload of RTC_SERVICE_MSG_SET_USER_ROLE_WITH_SIGNATURE (1040 bytes). */
typedef struct RtcRoleSignatureInfo {
    char authorization[RTC_API_SIGNATURE_MAX_LEN + 1];
    uint64_t ctime;
} RtcRoleSignatureInfo;

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcRoleSignatureInfo) == 1040, "role signature payload is 1040 bytes");
#endif

#endif
