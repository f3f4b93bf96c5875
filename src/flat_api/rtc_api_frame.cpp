// The shared checks of the flat functions' helpers.
#include "flat_api/rtc_api_frame.h"

#include "control_base/rtc_room_handle.h"
#include "service/rtc_legal_check.h"

extern "C" {

// Only a return of exactly 1 passes; the answer holds for the moment of the check, as nothing here
// keeps the handle alive afterwards.
uint32_t RtcApiCheckHandle(const char *func, RtcRoomHandle handle)
{
    if (RtcRoomHandleIsValid(handle) != 1) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "handle invalid");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t JudgeValidUserid(const char *userId)
{
    // Null is refused before the legality check, which therefore gets a real pointer.
    if (userId == nullptr) {
        RTC_LOG_ERR("Invalid param, userId NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (RtcServiceIsLegalUserId(userId) != 1) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

}  // extern "C"
