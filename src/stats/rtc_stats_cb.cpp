// The room statistics block of the current room and the tracking globals.
#include "stats/rtc_stats_cb.h"

#include "control_base/rtc_room_handle.h"
#include "support/rtc_log.h"

namespace {

RtcServiceTrackGlobals g_trackGlobals = {{}, 0, {0, 0, 0, 0}, -1, 0, 0, {}, 0, 0, 0};

}  // namespace

extern "C" {

RtcServiceStatsCB *RtcServiceGetStatsCB(void)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    RtcRoomHandleCtx *ctx = RtcRoomHandleGetCtx(handle);
    if (ctx == nullptr) {
        RTC_LOG_ERR("room not exists, handle:%d", handle);
        return nullptr;
    }
    return &ctx->statsCB;
}

RtcServiceTrackGlobals *RtcServiceGetTrackGlobals(void)
{
    return &g_trackGlobals;
}

uint32_t RtcServiceGetTrackBasicCb(void)
{
    return 0;
}

}  // extern "C"
