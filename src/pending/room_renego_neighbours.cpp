// Placeholders of what the rejoin, the role switch, the network changes
// and the statistics report reach outside the room session, until it is
// built: media control's renegotiation refuses (a role switch then fails
// and is reported), the statistics and DNS steps do nothing.
#include "room/rtc_room_neighbours.h"
#include "support/rtc_log.h"

namespace {
// Media control's answer for an operation it does not offer.
constexpr uint32_t kNotAvailable = 5U;
}  // namespace

extern "C" {

uint32_t RtcServiceRefreshGoldenParamsDecoderTime(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceTrackRoleChanged(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcServiceOnStatsGetSysInfo(RtcNotifyOnStatsInfo *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t RtcDomainDNSRefresh(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return 0;
}

uint32_t MediaCtrlGetMediaCurrentDirection(uint32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotAvailable;
}

uint32_t MediaCtrlRenegoReq(const char *, uint32_t, char **)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotAvailable;
}

uint32_t MediaCtrlRenegoRsp(const char *, uint32_t, uint32_t, const void *, uint32_t, uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotAvailable;
}

}  // extern "C"
