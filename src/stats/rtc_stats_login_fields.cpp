// Login fields from the basic tracking information: access network,
// platform, system build and user agent, each copied at its full width.
#include "stats/rtc_stats_login_fields.h"

#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "stats/rtc_stats_cb.h"
#include "stats/stats_service.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kMediaIpLen = 129;

// N is deduced from the array itself, so the copy size can't drift from the field's declared
// width, and a plain pointer doesn't compile here. A buffer shorter than N gets an error, not a
// cut text.
template <size_t N>
uint32_t CopyWhole(char *dst, uint32_t length, const char (&value)[N])
{
    if (dst == nullptr || memcpy_s(dst, length, value, N) != 0) {
        RTC_LOG_ERR("memcpy_s failed");
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetAccessNet(char *dst, uint32_t length)
{
    const RtcRoomCtrlCB *room = RtcServiceGetLiveRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    char mediaIp[kMediaIpLen] = {0};
    // A failure up to here returns before dst is touched, so the caller's buffer keeps its earlier
    // content.
    const uint32_t ret = MediaCtrlGetMediaIpAddr(room->joinInfo.roomId, mediaIp, sizeof(mediaIp));
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetMediaIpAddr failed! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    (void)RtcServiceTrackGetUseNet(mediaIp);
    // Read after RtcServiceTrackGetUseNet has been handed the media address. That call's result is
    // dropped, so accessNet is copied as it stands at this point even if the call failed.
    return CopyWhole(dst, length, RtcServiceGetTrackGlobals()->basicInfo.accessNet);
}

uint32_t RtcServiceSetPlatform(char *dst, uint32_t length)
{
    return CopyWhole(dst, length, RtcServiceGetTrackGlobals()->basicInfo.platform);
}

uint32_t RtcServiceSetRomVersion(char *dst, uint32_t length)
{
    return CopyWhole(dst, length, RtcServiceGetTrackGlobals()->basicInfo.romVersion);
}

uint32_t RtcServiceSetUserAgent(char *dst, uint32_t length)
{
    return CopyWhole(dst, length, RtcServiceGetTrackGlobals()->basicInfo.useragent);
}

}  // extern "C"
