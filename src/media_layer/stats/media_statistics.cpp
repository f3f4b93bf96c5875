// The statistics timer base (see media_statistics.h).
#include "media_layer/stats/media_statistics.h"

#include "media_layer/common/media_log.h"

// The callback is chosen once here and kept for the object's life; an object built with the data
// flag set never uses timerFunc.
CRTCStatistcs::CRTCStatistcs(void *owner, uint32_t isData, KAVO_TimerCallback timerFunc,
                             KAVO_TimerCallback dataTimerFunc)
    : m_pOwner(owner), m_pfnTimerFunc(isData != 0 ? dataTimerFunc : timerFunc)
{
}

// The timer is Stop's to end; a derived object stops it before it goes.
CRTCStatistcs::~CRTCStatistcs() = default;

void CRTCStatistcs::Start()
{
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "statistics start entered!");
    if (m_hInspectTimer.load() != nullptr) {
        return;
    }
    const KAVO_RelTimer timer = KAVO_CreateRelTimer(m_pfnTimerFunc, KAVO_TIMER_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "KAVO_CreateRelTimer failed!");
        return;
    }
    // The handle is stored before the timer starts, so TimerRunning is already true when the first
    // tick arrives.
    m_hInspectTimer.store(timer);
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "create inspect timer successfully! timer:%p", static_cast<void *>(timer));
    // The parameter is this as a CRTCStatistcs pointer, so a timer function must cast it back to
    // that type before going to a derived one.
    if (KAVO_StartRelTimer(timer, STATISTICS_TICK_MS, reinterpret_cast<uint64_t>(this)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "KAVO_StartRelTimer failed!");
    }
}

void CRTCStatistcs::Stop()
{
    const KAVO_RelTimer timer = m_hInspectTimer.load();
    if (timer == nullptr) {
        return;
    }
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "shutting down inspect timer!");
    // Stopping comes before freeing. While either fails the handle stays set, which also keeps
    // Start from creating a second timer.
    int32_t ret = KAVO_StopRelTimer(timer, nullptr, nullptr);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "timer stop failed ret:%d", ret);
        return;
    }
    ret = KAVO_FreeRelTimer(timer);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "timer stop failed iRet:%d", ret);
        return;
    }
    // Only from here on can Start create a new timer.
    m_hInspectTimer.store(nullptr);
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "inspect timer has been shut down successfully!");
}
