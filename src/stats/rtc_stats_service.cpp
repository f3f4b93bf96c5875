// Start and stop of the statistics subsystem: the message names, the
// thread, the store's steps and the analytics adapter; the reset of the
// tracking globals around them; the statistics sink's table, through which
// the control areas below statistics report.
#include "stats/stats_service.h"
#include "stats/rtc_stats_critical_time.h"

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_stats_sink.h"
#include "room/rtc_room_neighbours.h"
#include "stats/rtc_join_qos.h"
#include "stats/rtc_signal_track.h"
#include "stats/rtc_stats_audio_stream_info.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_device_track.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_stream_path.h"
#include "stats/rtc_stats_subscribe_track.h"
#include "stats/rtc_stats_thread.h"
#include "stats/rtc_tavi.h"
#include "stats/stats_entruck_track.h"
#include "stats/rtc_stats_user_rtt.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Every entry of the sink is the statistics function of its name.
#define RTC_STATS_SINK_ENTRY(ret, name, params, empty) &name,
constexpr RtcStatsSink kStatsSink = {RTC_STATS_SINK_LIST(RTC_STATS_SINK_ENTRY)};
#undef RTC_STATS_SINK_ENTRY

// The statistics entries of the room session's neighbours table: the
// statistics function of each name.
#define RTC_STATS_ROOM_NEIGHBOUR(ret, name, params) t.name = &name;
constexpr RtcRoomNeighbours StatsNeighbours()
{
    RtcRoomNeighbours t{};
    RTC_ROOM_NEIGHBOURS_STATS(RTC_STATS_ROOM_NEIGHBOUR)
    return t;
}
#undef RTC_STATS_ROOM_NEIGHBOUR
constexpr RtcRoomNeighbours kRoomNeighbours = StatsNeighbours();

// Installed when the library is loaded, before any thread can report (the
// sink's table may be replaced only while no call runs through it); this
// file is in every program that starts statistics. The room session's
// statistics entries are given at the same time.
__attribute__((constructor)) void FillTheStatisticsSink()
{
    RtcStatsSinkInstall(&kStatsSink);
    RtcRoomProvideNeighbours(&kRoomNeighbours);
}

}  // namespace

extern "C" {

uint32_t rtcStatsInit(void)
{
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    uint32_t ret = RtcStatsMsgStrInit();
    if (ret != 0) {
        RTC_LOG_ERR("RtcStatsMsgStrInit fail, ret:%u", ret);
        return ret;
    }
    ret = rtcStatsMsgInit();
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsMsgInit fail, ret:%u", ret);
        return ret;
    }
    ret = rtcStatsParamInit();
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsParamInit fail, ret:%u", ret);
        return ret;
    }
    ret = rtcStatsTrackListInit();
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsTrackListInit fail, ret:%u", ret);
        return ret;
    }
    ret = rtcStatsUploadTimerInit();
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsUploadTimerInit failed!");
        return ret;
    }
    // The domain query stores the url on its own thread.
    char analyticsUrl[RTC_CFG_ANALYTICS_URL_LEN] = {0};
    RtcConfigReadText(cfg != nullptr ? cfg->analyticsUrl : nullptr, analyticsUrl, sizeof(analyticsUrl));
    (void)RtcKsInit(RTC_STATS_KS_REPORT_THRESHOLD, analyticsUrl);
    RTC_LOG_INF("rtcStatsInit success!");
    return 0;
}

uint32_t rtcStatsUninit(void)
{
    if (rtcStatsIsMsgThreadRunning() != 0) {
        (void)rtcStatsUploadTimerUninit();
    }
    const uint32_t ret = rtcStatsSrvUninit();
    if (ret != 0) {
        return ret;
    }
    RtcStatsMsgStrUninit();
    rtcStatsCloseDatFile();
    (void)rtcStatsUploadMemUninit();
    RtcKsUnInit();
    RtcStatsClearUserRtts();
    RTC_LOG_INF("rtcStatsUninit ok!");
    return 0;
}

void RtcServiceStatsResetGlobals(void)
{
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    (void)memset_s(globals, sizeof(*globals), 0, sizeof(*globals));
    globals->cameraIndex = -1;
}

void RtcServiceStatsClearDnsQueryTime(void)
{
    RtcServiceSetDnsQueryTime(0, 0);
}

}  // extern "C"
