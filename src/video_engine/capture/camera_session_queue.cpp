// The "session queue": one serial executor for all camera-session work of the
// process.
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
    // A thread runs (running) from its start until Stop joined it; while
    // stopping it still runs every task posted before it ends, so a Post
    // then starts no second thread.
    bool running = false;
    bool stopping = false;
    std::thread worker;
    std::thread::id threadId;
};

namespace {

void Serve(CameraSessionQueue::State *state)
{
    (void)pthread_setname_np(pthread_self(), "session queue");
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [state] { return !state->tasks.empty() || state->stopping; });
        if (state->tasks.empty()) {
            return;  // stopping, and every posted task has run
        }
        std::function<void()> task = std::move(state->tasks.front());
        state->tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // what the task held goes before it counts as done
        lock.lock();
        ++state->done;
        state->changed.notify_all();
    }
}

// Under the state's mutex: starts the thread when none runs.
void StartLocked(CameraSessionQueue::State *state)
{
    if (!state->running) {
        state->running = true;
        state->stopping = false;
        state->worker = std::thread(&Serve, state);
        state->threadId = state->worker.get_id();
    }
}

}  // namespace

CameraSessionQueue::CameraSessionQueue() : state_(new State) {}

CameraSessionQueue &CameraSessionQueue::Shared()
{
    // Never destroyed, so that a late Post finds it; its thread runs only
    // between the first Post and Stop.
    static CameraSessionQueue *queue = new CameraSessionQueue();
    return *queue;
}

void CameraSessionQueue::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    StartLocked(state_);
    state_->tasks.push_back(std::move(task));
    ++state_->posted;
    state_->changed.notify_all();
}

bool CameraSessionQueue::Stop()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        if (!state_->running || !state_->worker.joinable()) {
            return true;  // none runs, or another Stop is joining it
        }
        if (std::this_thread::get_id() == state_->threadId) {
            return false;  // a task cannot wait for its own thread
        }
        state_->stopping = true;
        state_->changed.notify_all();
        worker = std::move(state_->worker);
    }
    worker.join();
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->running = false;
    state_->stopping = false;
    state_->threadId = std::thread::id();
    // A task posted after the thread's last look at the queue gets a new one.
    if (!state_->tasks.empty()) {
        StartLocked(state_);
        return false;
    }
    return true;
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
    std::lock_guard<std::mutex> guard(state_->mutex);
    return std::this_thread::get_id() == state_->threadId;
}

}  // namespace vme_engine
