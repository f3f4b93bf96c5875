/* The frame every flat function is built on.
 *
 * The export (VL_RTC_X) takes the start time, builds the JSON object of its
 * arguments, calls its helper (VL_RTC_X_Real), takes the end time and hands
 * name, times, arguments and result to the API trace. The helper checks
 * the arguments and the room handle, in that order, and hands the request
 * on: an asynchronous or synchronous service message to the main thread, or
 * a direct call. A refused check logs one level-0 line under the helper's
 * name, returns its code (90000005 unless stated) and posts nothing.
 *
 * An export is written as
 *
 *     uint32_t VL_RTC_X(RtcRoomHandle handle, uint32_t value)
 *     {
 *         return RtcApiCall(__func__,
 *                           [&] { return rtc_api::Struct("handle", rtc_api::Num(handle),
 *                                                        "value", rtc_api::Num(value)); },
 *                           [&] { return VL_RTC_X_Real(handle, value); });
 *     }
 *
 * and a helper with the checks below and one of the posts of
 * control_base/rtc_service_msg.h. */
#ifndef DODADA_FLAT_API_RTC_API_FRAME_H
#define DODADA_FLAT_API_RTC_API_FRAME_H

#include <cstdint>

#include "control_base/rtc_api_json.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_room_handle.h"
#include "flat_api/rtc_api_trace.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

/* Logs under the name of the given function (a helper's shared checks log
 * under the helper's own name). */
#define RTC_API_LOG(func, level, ...) RTC_LOG_AS((func), (level), __VA_ARGS__)

extern "C" {

/* Liveness check of a room handle without the handle lock: 0 for a live
 * handle, else "handle invalid" logged under func and 90000005. */
uint32_t RtcApiCheckHandle(const char *func, RtcRoomHandle handle);

/* The user-id check shared by the helpers: 0, or 90000005 for a null text
 * ("Invalid param, userId NULL") or an illegal user id (1 to 64 digits,
 * letters, "-", "_", "."; the legality check logs the reason). The helper
 * logs its own line on failure. */
uint32_t JudgeValidUserid(const char *userId);

}  // extern "C"

/* Export of a call with a result code: the trace's result is the code. */
template <typename BuildArgs, typename Real>
uint32_t RtcApiCall(const char *api, BuildArgs &&buildArgs, Real &&real)
{
    const uint64_t start = KAVO_GetTimeMs();
    RtcJson *args = buildArgs();
    const uint32_t result = real();
    const uint64_t end = KAVO_GetTimeMs();
    RtcApiTraceResult(api, start, end, args, static_cast<int32_t>(result));
    return result;
}

/* Export of a call without a result: the trace's result is "void". */
template <typename BuildArgs, typename Real>
void RtcApiCallVoid(const char *api, BuildArgs &&buildArgs, Real &&real)
{
    const uint64_t start = KAVO_GetTimeMs();
    RtcJson *args = buildArgs();
    real();
    const uint64_t end = KAVO_GetTimeMs();
    RtcApiTraceVoid(api, start, end, args);
}

/* Export of a call that also fills caller memory: the trace's result is
 * {"ret": code, <the filled values>}, the values read after the helper
 * returned (buildFilled(code) gives the object, see RtcApiGetterResult). */
template <typename BuildArgs, typename Real, typename BuildFilled>
uint32_t RtcApiCallGetter(const char *api, BuildArgs &&buildArgs, Real &&real, BuildFilled &&buildFilled)
{
    const uint64_t start = KAVO_GetTimeMs();
    RtcJson *args = buildArgs();
    const uint32_t result = real();
    const uint64_t end = KAVO_GetTimeMs();
    RtcApiTrace(api, start, end, args, buildFilled(result));
    return result;
}

/* The result object of a getter: "ret" first, then (key, value) pairs. */
template <typename... Pairs>
RtcJson *RtcApiGetterResult(uint32_t result, Pairs... pairs)
{
    return rtc_api::Struct("ret", rtc_api::Num(result), pairs...);
}

/* A number the getter wrote through an output pointer; 0 for a null one. */
template <typename T>
RtcJson *RtcApiFilledNum(const T *value)
{
    return rtc_api::Num(value == nullptr ? T{0} : *value);
}

#endif
