// The periodic upload timer: it only posts an upload request to the
// statistics thread. An upload attempt stops it for its own length and
// starts it again afterwards, so the next timer upload comes a full period
// after an attempt ends.
#include <mutex>

#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_upload.h"
#include "support/kavo_timer.h"
#include "support/rtc_log.h"

namespace {

void *KavoCreate(void (*callback)(uint64_t))
{
    return KAVO_CREATE_REL_TIMER(callback, KAVO_TIMER_PERIODIC);
}

int32_t KavoStart(void *timer, uint32_t periodMs)
{
    return KAVO_StartRelTimer(static_cast<KAVO_RelTimer>(timer), periodMs, 0);
}

int32_t KavoStop(void *timer)
{
    return KAVO_StopRelTimer(static_cast<KAVO_RelTimer>(timer), nullptr, nullptr);
}

int32_t KavoRelease(void *timer)
{
    return KAVO_FreeRelTimer(static_cast<KAVO_RelTimer>(timer));
}

const RtcStatsTimerOps kKavoOps = {&KavoCreate, &KavoStart, &KavoStop, &KavoRelease};

std::mutex g_timerLock;
RtcStatsTimerOps g_ops = kKavoOps;
void *g_rtcStatsUploadTimer = nullptr;

}  // namespace

extern "C" {

void RtcStatsSetUploadTimerOps(const RtcStatsTimerOps *ops)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    g_ops = ops != nullptr ? *ops : kKavoOps;
}

uint32_t rtcStatsCreateUploadTimer(void)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    if (g_rtcStatsUploadTimer != nullptr) {
        RTC_LOG_ERR("g_rtcStatsUploadTimer has been created already!");
        return 1;
    }
    g_rtcStatsUploadTimer = g_ops.create(&rtcStatsUploadUserTrackTimerFunc);
    if (g_rtcStatsUploadTimer == nullptr) {
        RTC_LOG_ERR("g_rtcStatsUploadTimer KAVO_CreateRelTimer failed!");
        return 1;
    }
    return 0;
}

uint32_t rtcStatsStartUploadTimer(void)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    if (g_rtcStatsUploadTimer == nullptr) {
        RTC_LOG_ERR("g_rtcStatsUploadTimer has no inited already!");
        return 1;
    }
    if (g_ops.start(g_rtcStatsUploadTimer, RTC_STATS_UPLOAD_PERIOD_MS) != 0) {
        RTC_LOG_ERR("KAVO_StartRelTimer failed!");
        return 1;
    }
    return 0;
}

uint32_t rtcStatsStopUploadTimer(void)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    if (g_rtcStatsUploadTimer == nullptr) {
        RTC_LOG_ERR("g_rtcStatsUploadTimer has been uninited!");
        return 1;
    }
    if (g_ops.stop(g_rtcStatsUploadTimer) != 0) {
        RTC_LOG_ERR("KAVO_StopRelTimer failed!");
        return 1;
    }
    return 0;
}

uint32_t rtcStatsUploadTimerExists(void)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    return g_rtcStatsUploadTimer != nullptr ? 1 : 0;
}

uint32_t rtcStatsUploadTimerInit(void)
{
    const uint32_t ret = rtcStatsCreateUploadTimer();
    return ret != 0 ? ret : rtcStatsStartUploadTimer();
}

uint32_t rtcStatsUploadTimerUninit(void)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    if (g_rtcStatsUploadTimer == nullptr) {
        RTC_LOG_ERR("g_rtcStatsUploadTimer has been uninited already!");
        return 1;
    }
    const int32_t stopped = g_ops.stop(g_rtcStatsUploadTimer);
    const int32_t freed = g_ops.release(g_rtcStatsUploadTimer);
    g_rtcStatsUploadTimer = nullptr;
    if (stopped != 0 || freed != 0) {
        RTC_LOG_ERR("timer stop failed iRet:%d", static_cast<int>(stopped != 0 ? stopped : freed));
        return 1;
    }
    RTC_LOG_INF("upload timer uninited success!");
    return 0;
}

void rtcStatsUploadUserTrackTimerFunc(uint64_t)
{
    RTC_LOG_INF("rtcStatsUploadUserTrackTimerFunc called");
    (void)RtcStatsMsgAsynSend(RTC_STATS_MSG_UPLOAD_TRACK, 0, 0, 0, nullptr, 0);
}

}  // extern "C"
