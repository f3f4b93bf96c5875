// Stopping a timer and waiting for the timer task's confirmation (see
// media_timer_stop_wait.h).
#include "media_layer/common/media_timer_stop_wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

// The completion owns one reference, so a wait that gave up (or a stop
// object that went first) leaves nothing dangling.
struct MediaTimerStop::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = false;
    bool unconfirmed = false;
    static void Done(void *arg)
    {
        auto *holder = static_cast<std::shared_ptr<State> *>(arg);
        {
            std::lock_guard<std::mutex> lock((*holder)->mutex);
            (*holder)->pending = false;
        }
        (*holder)->cv.notify_all();
        delete holder;
    }
};

MediaTimerStop::MediaTimerStop() : state_(std::make_shared<State>()) {}

int32_t MediaTimerStop::Ask(MediaTimerStopFn stop, void *timer)
{
    auto *holder = KAVO_OnTimerTask() != 0 ? nullptr : new (std::nothrow) std::shared_ptr<State>(state_);
    if (holder == nullptr) {
        // On the timer task the confirmation would run on this very thread
        // after this call, so waiting for it could only time out; without
        // memory there is no completion. Either way the stop is still asked.
        const int32_t ret = stop(timer, nullptr, nullptr);
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->unconfirmed = ret == 0;
        return ret;
    }
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pending = true;
    }
    const int32_t ret = stop(timer, &State::Done, holder);
    if (ret != 0) {
        // Refused: the timer task runs no more and will not call the
        // completion.
        delete holder;
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pending = false;
    }
    return ret;
}

bool MediaTimerStop::Wait(uint32_t waitMs)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    const bool done = state_->cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !state_->pending; });
    return done && !state_->unconfirmed;
}

int32_t MediaTimerStopAndWait(MediaTimerStopFn stop, void *timer, uint32_t waitMs, bool *confirmed)
{
    MediaTimerStop request;
    const int32_t ret = request.Ask(stop, timer);
    const bool done = request.Wait(waitMs);
    if (confirmed != nullptr) {
        *confirmed = ret == 0 && done;
    }
    return ret;
}
