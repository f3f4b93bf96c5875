/* Synchronous requests of the flat getters whose answer is one value: the
 * main thread's reply carries the value as its payload, and the value is
 * written into the caller's variable on the caller's thread once the reply
 * is in (the main thread never writes caller memory). */
#ifndef DODADA_FLAT_API_RTC_API_SYNC_VALUE_H
#define DODADA_FLAT_API_RTC_API_SYNC_VALUE_H

#include <cstdint>

#include "control_base/rtc_service_msg.h"
#include "support/rtc_log.h"
#include "support/securec.h"

/* Posts msgId synchronously (handle -1) with value 1 and the payload, and
 * copies the reply's payload into *out, as many bytes as the reply holds.
 * A reply without payload, or one longer than the value, leaves *out
 * unchanged. Returns the reply's result or the post's failure code. */
template <typename T>
uint32_t RtcApiSynGetValue(uint32_t msgId, uint32_t param1, const void *payload, uint32_t payloadLen, T *out)
{
    // Room for more than the value: a reply longer than the value is
    // recognised and dropped, and the length stays at the capacity when no
    // payload came.
    uint8_t reply[sizeof(T) + sizeof(uint64_t)] = {0};
    uint32_t replyLen = sizeof(reply);
    const uint32_t ret =
        RtcServiceMsgSynSend(msgId, param1, 0, 0, payload, payloadLen, nullptr, reply, &replyLen);
    if (replyLen > 0 && replyLen <= sizeof(T)) {
        if (memcpy_s(out, sizeof(T), reply, replyLen) != 0) {
            RTC_LOG_WARN("secure func unsuccess, reply length: %u", replyLen);
        }
    }
    return ret;
}

#endif
