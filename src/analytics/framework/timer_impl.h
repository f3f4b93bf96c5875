// A timer of an engine and the process-wide table of timer callbacks.
#ifndef DODADA_ANALYTICS_FRAMEWORK_TIMER_IMPL_H
#define DODADA_ANALYTICS_FRAMEWORK_TIMER_IMPL_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "analytics/framework/timer.h"

namespace framework {

// Runs on the engine threads: calls the callback of a timer id if the timer
// still exists. The table has its own lock, never held while a callback
// runs.
class TimeOutInner {
public:
    static TimeOutInner &GetInstance();

    void OnTimeOut(int32_t timerId);
    void Set(int32_t timerId, std::function<void()> callback);
    void Remove(int32_t timerId);

private:
    std::mutex lock_;
    std::map<int32_t, std::function<void()>> callbacks_;
};

class TimerImpl : public ITimer {
public:
    TimerImpl(const std::string &engineName, std::function<void()> callback, bool isRepeat, int timeElapse);
    ~TimerImpl() override;
    TimerImpl(const TimerImpl &) = delete;
    TimerImpl &operator=(const TimerImpl &) = delete;

    void StartTimer() override;
    void StopTimer() override;
    int32_t GetTimerId() const { return m_timerId; }

private:
    int32_t m_timerId = -1;
};

}  // namespace framework

#endif
