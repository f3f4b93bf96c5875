/* Helpers of the engine's thin operations. */
#ifndef DODADA_API_VRTC_ENGINE_FORWARD_H
#define DODADA_API_VRTC_ENGINE_FORWARD_H

#include <cstdint>

#include "api/vrtc_connection_impl.h"
#include "dodada/rtc_error.h"

/* An operation of the default connection: 90000006 without one. */
template <typename F>
uint32_t VRTCForward(IVRTCConnectionImpl *connection, F &&call)
{
    return connection != nullptr ? call(connection) : static_cast<uint32_t>(RTC_ERR_CODE_WRONG_ORDER);
}

/* A flat getter: its value when it succeeds, its error code otherwise. */
template <typename T, typename F>
uint32_t VRTCValueOrCode(F &&call)
{
    T value{};
    const uint32_t ret = call(&value);
    return ret == 0 ? static_cast<uint32_t>(value) : ret;
}

inline uint32_t VRTCFlag(bool value)
{
    return value ? 1U : 0U;
}

#endif
