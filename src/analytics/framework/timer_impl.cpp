// Timers and their callbacks.
#include "analytics/framework/timer_impl.h"

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/fw_logger.h"
#include "analytics/framework/timer_mgr.h"

namespace framework {

TimeOutInner &TimeOutInner::GetInstance()
{
    static TimeOutInner instance;
    return instance;
}

void TimeOutInner::OnTimeOut(int32_t timerId)
{
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = callbacks_.find(timerId);
        if (it == callbacks_.end()) {
            return;
        }
        callback = it->second;
    }
    if (callback) {
        callback();
    }
}

void TimeOutInner::Set(int32_t timerId, std::function<void()> callback)
{
    std::lock_guard<std::mutex> guard(lock_);
    callbacks_[timerId] = std::move(callback);
}

void TimeOutInner::Remove(int32_t timerId)
{
    std::lock_guard<std::mutex> guard(lock_);
    (void)callbacks_.erase(timerId);
}

TimerImpl::TimerImpl(const std::string &engineName, std::function<void()> callback, bool isRepeat, int timeElapse)
{
    m_timerId = EngineMgr::GetInstance().GetTimerMgr().AddTimer(
        engineName, timeElapse, isRepeat, [](int32_t id) { TimeOutInner::GetInstance().OnTimeOut(id); });
    TimeOutInner::GetInstance().Set(m_timerId, std::move(callback));
    FW_LOG(LOG_INF) << "m_timerId:" << m_timerId << " engineName:" << engineName
                    << " isRepeat:" << (isRepeat ? "true" : "false") << " timeElapse:" << timeElapse;
}

TimerImpl::~TimerImpl()
{
    TimerMgr &mgr = EngineMgr::GetInstance().GetTimerMgr();
    mgr.StopTimer(m_timerId);
    mgr.DeleteTimer(m_timerId);
    TimeOutInner::GetInstance().Remove(m_timerId);
}

void TimerImpl::StartTimer()
{
    FW_LOG(LOG_INF) << "m_timerId:" << m_timerId;
    EngineMgr::GetInstance().GetTimerMgr().StartTimer(m_timerId);
}

void TimerImpl::StopTimer()
{
    FW_LOG(LOG_INF) << "m_timerId:" << m_timerId;
    EngineMgr::GetInstance().GetTimerMgr().StopTimer(m_timerId);
}

}  // namespace framework
