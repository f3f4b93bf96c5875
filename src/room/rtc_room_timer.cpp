// Room session: create, start, stop and free of the room's relative timers,
// through the service's table of operations so that tests can watch them.
#include "room/rtc_room_timer.h"

#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_msg.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcRoomTimerStart(KAVO_RelTimer *slot, KAVO_TimerCallback callback, uint32_t mode, uint32_t periodMs,
                           uint64_t param, const char *name)
{
    if (*slot == nullptr) {
        *slot = RTC_SERVICE_CALL(KAVO_CreateRelTimer)(callback, mode, (uint32_t)__LINE__, __FILE__);
        if (*slot == nullptr) {
            RTC_LOG_ERR("Create %s failed!", name);
            return 1;
        }
    }
    const int32_t ret = RTC_SERVICE_CALL(KAVO_StartRelTimer)(*slot, periodMs, param);
    if (ret != 0) {
        RTC_LOG_ERR("Start %s Failed Ret=0x%x", name, (uint32_t)ret);
        return (uint32_t)ret;
    }
    return 0;
}

uint32_t RtcRoomTimerRelease(KAVO_RelTimer *slot, const char *name)
{
    if (*slot == nullptr) {
        return 0;
    }
    if (RTC_SERVICE_CALL(KAVO_StopRelTimer)(*slot, nullptr, nullptr) != 0) {
        RTC_LOG_WARN("stop %s failed", name);
    }
    const int32_t ret = RTC_SERVICE_CALL(KAVO_FreeRelTimer)(*slot);
    if (ret != 0) {
        RTC_LOG_WARN("free %s failed", name);
    }
    *slot = nullptr;
    RTC_LOG_DBG("%s released", name);
    return (uint32_t)ret;
}

void RtcRoomPostTimerMsg(uint32_t msgId, uint64_t param)
{
    const uint32_t ret =
        RtcServiceMsgAsynSendWithHandle(msgId, (RtcRoomHandle)(int32_t)(uint32_t)param, 0, 0, 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, Ret:%u", ret);
    }
}

uint32_t RtcRoomTimerStop(KAVO_RelTimer slot, const char *name)
{
    if (slot == nullptr) {
        return 0;
    }
    const int32_t ret = RTC_SERVICE_CALL(KAVO_StopRelTimer)(slot, nullptr, nullptr);
    if (ret != 0) {
        RTC_LOG_WARN("stop %s failed", name);
    }
    return (uint32_t)ret;
}

}  // extern "C"
