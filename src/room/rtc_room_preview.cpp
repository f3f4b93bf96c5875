// Room session: the local preview outside a room and the capture re-opened
// after the application was suspended. A preview starts and stops only
// while every room is idle; inside a room the capture belongs to the join.
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_features.h"
#include "room/rtc_room_session.h"
#include "support/rtc_log.h"

namespace {

bool PreviewAllowed()
{
    if (RtcServiceIsAllRoomIdle() == 0) {
        RTC_LOG_ERR("status not right for preview, room_status not empty");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t RtcServiceStartLocalPreview(void)
{
    if (!PreviewAllowed()) {
        return 1;
    }
    // The preview opens the camera the application chose.
    MediaCtrlDevice device{};
    (void)RTC_ROOM_FEATURE(RtcServiceGetMediaCtrlDevice)(&device);
    const uint32_t ret = RTC_ROOM_CALL(MediaCtrlStartLocalPreview)(&device);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlStartLocalPreview failed, ret:%u", ret);
    }
    return ret;
}

uint32_t RtcServiceStopLocalPreview(void)
{
    if (!PreviewAllowed()) {
        return 1;
    }
    const uint32_t ret = RTC_ROOM_CALL(MediaCtrlStopLocalPreview)();
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlStopLocalPreview failed, ret:%u", ret);
    }
    return ret;
}

uint32_t RtcServiceReOpenCaptureForSuspendResume(void)
{
    // The room with an anchor, or none: media control then takes its first
    // block in use.
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    const RtcRoomHandleCtx *ctx = joiner == RTC_ROOM_HANDLE_NONE ? nullptr : RtcRoomHandleGetLiveCtx(joiner);
    return RTC_ROOM_CALL(MediaCtrlReOpenCapture)(ctx == nullptr ? nullptr : ctx->roomCtrlCB.joinInfo.roomId);
}

}  // extern "C"
