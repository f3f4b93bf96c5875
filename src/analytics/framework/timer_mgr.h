// The timer manager: every framework timer of the process, checked by one
// thread every 10 ms. A due timer's callback is handed to the engine
// manager, which runs it on the timer's engine; none runs on the timer
// thread. Time is the monotonic uptime clock of the support runtime (the
// test clock hook applies).
#ifndef DODADA_ANALYTICS_FRAMEWORK_TIMER_MGR_H
#define DODADA_ANALYTICS_FRAMEWORK_TIMER_MGR_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace framework {

class IThreadSwitch;

struct TimerInfo {
    bool isRepeat = false;
    std::function<void(int32_t)> callback;  // the manager callback, given the id
    std::string engineName;
    int32_t timeElapse = 0;
    bool started = false;
    bool deleted = false;
    int32_t id = -1;
    uint32_t startMs = 0;  // uptime milliseconds when the current period began
};

class TimerMgr {
public:
    explicit TimerMgr(IThreadSwitch *owner);
    ~TimerMgr();
    TimerMgr(const TimerMgr &) = delete;
    TimerMgr &operator=(const TimerMgr &) = delete;

    // A new timer, stopped; ids from 1000 on, process-wide.
    int32_t AddTimer(const std::string &engineName, int32_t timeElapse, bool isRepeat,
                     std::function<void(int32_t)> callback);
    void StartTimer(int32_t id);
    void StopTimer(int32_t id);
    void DeleteTimer(int32_t id);

    // For checks: whether the timer is held and running, and the number of
    // passes of the timer thread so far.
    bool HasTimer(int32_t id);
    bool IsRunning(int32_t id);
    uint64_t PassCount() const { return passes_.load(); }

private:
    void TimerThreadFunc();
    void ExecTimeOutCb(TimerInfo &info);

    std::map<int32_t, std::shared_ptr<TimerInfo>> timers_;
    std::recursive_mutex lock_;
    std::atomic<bool> stop_{false};
    std::shared_ptr<std::thread> thread_;
    IThreadSwitch *owner_;
    std::atomic<uint64_t> passes_{0};
};

}  // namespace framework

#endif
