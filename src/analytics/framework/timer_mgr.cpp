// The timer thread: sweep deleted timers, fire due ones, sleep 10 ms.
#include "analytics/framework/timer_mgr.h"

#include <pthread.h>

#include <chrono>

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/fw_logger.h"
#include "support/kavo_time.h"

namespace framework {
namespace {

// Timers live in a map by id, and one polling thread acts on them. Callers from other threads just
// change a record's flags under lock_; the thread sees the change on its next pass. A due timer's
// callback is copied into a task and handed to owner_ by engine name, and the result of that
// hand-over decides whether the timer runs on or stops. The usual order is AddTimer, StartTimer,
// StopTimer, DeleteTimer.
int32_t g_nextTimerId = 1000;  // under the manager's lock

}  // namespace

TimerMgr::TimerMgr(IThreadSwitch *owner) : owner_(owner) {}

TimerMgr::~TimerMgr()
{
    stop_.store(true);
    // The join comes before lock_ is taken: the thread locks it on each pass, so joining while
    // holding it would deadlock.
    if (thread_ && thread_->joinable()) {
        thread_->join();
    }
    thread_.reset();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    timers_.clear();
}

int32_t TimerMgr::AddTimer(const std::string &engineName, int32_t timeElapse, bool isRepeat,
                           std::function<void(int32_t)> callback)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto info = std::make_shared<TimerInfo>();
    info->isRepeat = isRepeat;
    info->callback = std::move(callback);
    info->engineName = engineName;
    info->timeElapse = timeElapse;
    info->id = g_nextTimerId++;
    info->startMs = KAVO_GetUpTimeMs();
    timers_[info->id] = info;
    // The thread starts with the first timer; the lock held here keeps two callers from starting
    // two.
    if (!thread_) {
        thread_ = std::make_shared<std::thread>(&TimerMgr::TimerThreadFunc, this);
    }
    return info->id;
}

void TimerMgr::StartTimer(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second->started = true;
        // Starting a timer that already runs begins its period again.
        it->second->startMs = KAVO_GetUpTimeMs();
    }
}

void TimerMgr::StopTimer(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second->started = false;
    }
}

void TimerMgr::DeleteTimer(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = timers_.find(id);
    if (it != timers_.end()) {
        // Marks the record for the sweep, which erases it once it is also stopped, so a running
        // repeating timer needs StopTimer as well.
        it->second->deleted = true;
    }
}

bool TimerMgr::HasTimer(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return timers_.count(id) > 0;
}

bool TimerMgr::IsRunning(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = timers_.find(id);
    return it != timers_.end() && it->second->started;
}

void TimerMgr::ExecTimeOutCb(TimerInfo &info)
{
    const int32_t elapsed = static_cast<int32_t>(KAVO_GetUpTimeMs() - info.startMs);
    // The period must be exceeded, not just reached: with timeElapse 100, 100 ms returns here and
    // 101 ms fires.
    if (elapsed <= info.timeElapse) {
        return;
    }
    // The task holds copies because the record may be erased before the engine runs it.
    const std::function<void(int32_t)> callback = info.callback;
    const int32_t id = info.id;
    const bool handed = owner_->OnThreadSwitch(info.engineName, [callback, id] {
        if (callback) {
            callback(id);
        }
    });
    if (!handed) {
        FW_LOG(LOG_ERR) << "engine is nullptr:" << info.engineName << " id:" << info.id;
        info.started = false;
    } else if (info.isRepeat) {
        // The next period counts from the hand-over: a 100 ms timer fired at 107 is next due after
        // 207.
        info.startMs = KAVO_GetUpTimeMs();
    } else {
        FW_LOG(LOG_DBG) << "single timer is done id:" << info.id;
        info.started = false;
    }
}

void TimerMgr::TimerThreadFunc()
{
    (void)pthread_setname_np(pthread_self(), "FW-Timer");
    FW_LOG(LOG_INF) << "thread enter";
    while (!stop_.load()) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (!it->second->started && it->second->deleted) {
                    it = timers_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            for (auto &entry : timers_) {
                if (entry.second->started) {
                    ExecTimeOutCb(*entry.second);
                }
            }
        }
        passes_.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FW_LOG(LOG_INF) << "thread leave";
}

}  // namespace framework
