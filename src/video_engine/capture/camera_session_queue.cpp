#include "video_engine/capture/camera_session_queue.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vme_engine {

struct CameraSessionQueue::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    uint64_t posted = 0;
    uint64_t done = 0;
    std::thread::id threadId;
};

CameraSessionQueue::CameraSessionQueue() : state_(new State)
{
    State *state = state_;
    std::thread worker([state] {
        (void)pthread_setname_np(pthread_self(), "session queue");
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [state] { return !state->tasks.empty(); });
            std::function<void()> task = std::move(state->tasks.front());
            state->tasks.pop_front();
            lock.unlock();
            task();
            task = nullptr;  // what the task held goes before it counts as done
            lock.lock();
            ++state->done;
            state->changed.notify_all();
        }
    });
    state_->threadId = worker.get_id();
    worker.detach();
}

CameraSessionQueue &CameraSessionQueue::Shared()
{
    // Never destroyed: its thread serves the process to the end.
    static CameraSessionQueue *queue = new CameraSessionQueue();
    return *queue;
}

void CameraSessionQueue::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->tasks.push_back(std::move(task));
    ++state_->posted;
    state_->changed.notify_all();
}

bool CameraSessionQueue::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    const uint64_t target = state_->posted;
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->done >= target; });
}

bool CameraSessionQueue::OnQueue() const
{
    return std::this_thread::get_id() == state_->threadId;
}

}  // namespace vme_engine
