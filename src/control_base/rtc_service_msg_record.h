/* The format of every service message (the 64-byte head, the payload
 * after it, the length limits) and the bus applications of the service
 * threads, shared by every control area that posts or handles one; the
 * posts themselves are in control_base/rtc_service_msg.h. */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_MSG_RECORD_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_MSG_RECORD_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_room_handle.h"

/* Bus applications of the service threads. */
#define RTC_SERVICE_MAIN_APP "RtcMain"
#define RTC_SERVICE_NOTIFY_APP "RtcNty"

/* Head (64 bytes) and zero trailer (4 bytes) around the payload; a whole
 * message is at most 10240 bytes, so a payload holds at most 10172. */
#define RTC_SERVICE_MSG_HEAD_LEN 64U
#define RTC_SERVICE_MSG_TRAILER_LEN 4U
#define RTC_SERVICE_MSG_MAX_LEN 10240U
#define RTC_SERVICE_MSG_MAX_PAYLOAD \
    (RTC_SERVICE_MSG_MAX_LEN - RTC_SERVICE_MSG_HEAD_LEN - RTC_SERVICE_MSG_TRAILER_LEN)

/* Send mode of every service post. */
#define RTC_SERVICE_MSG_SEND_MODE 2U
/* How long a synchronous post waits for the acknowledgement. */
#define RTC_SERVICE_MSG_SYN_TIMEOUT_MS 6000U

DODADA_EXTERN_C_BEGIN

/* The 64-byte head; the payload follows it, then four zero bytes. All words
 * in the machine's byte order. */
typedef struct RtcServiceMsgHead {
    uint32_t msgId;        /* an RtcServiceMsgId */
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t result;       /* 0 in a request; the responder's result in a reply */
    int32_t handle;        /* room handle, -1 for none */
    uint32_t param1Type;   /* 1 */
    uint32_t param1Size;   /* 4 */
    uint32_t param1;       /* first value; for a notify the info code */
    uint32_t param2Type;   /* 2 */
    uint32_t param2Size;   /* 4 */
    uint32_t param2;
    uint32_t param3Type;   /* 2 */
    uint32_t param3Size;   /* 4 */
    uint32_t param3;
    uint32_t payloadType;  /* 4 */
    uint32_t payloadLen;   /* payload bytes, 0 for none */
} RtcServiceMsgHead;

/* The payload that follows a head. */
static inline uint8_t *RtcServiceMsgPayload(const RtcServiceMsgHead *head)
{
    return (uint8_t *)head + sizeof(RtcServiceMsgHead);
}

DODADA_EXTERN_C_END

#endif
