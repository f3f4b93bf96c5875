// The main queue of the render path.
#include "video_engine/render/render_main_queue.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vme_engine {
namespace {

class SerialQueue : public RenderMainQueue {
public:
    ~SerialQueue() override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void Async(std::function<void()> block) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (ending_) {
            return;
        }
        blocks_.push_back(std::move(block));
        ++queued_;
        StartLocked();
        wake_.notify_all();
    }

    bool Stop() override
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!thread_.joinable()) {
                return true;  // none runs, or another Stop is joining it
            }
            if (IsMainThread()) {
                return false;
            }
            stopping_ = true;
            ending = std::move(thread_);
        }
        wake_.notify_all();
        ending.join();
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = false;
        threadId_ = std::thread::id();
        // A block queued after the thread's last look at the queue gets a
        // new thread.
        if (!blocks_.empty()) {
            StartLocked();
            return false;
        }
        return true;
    }

    bool Drain(uint32_t timeoutMs) override
    {
        if (IsMainThread()) {
            return true;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t target = queued_;
        return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished_ >= target; });
    }

    bool IsMainThread() const override
    {
        return std::this_thread::get_id() == threadId_;
    }

private:
    // Under mutex_: starts the thread unless one runs (a stopping thread
    // still runs every block queued before it ends, so none is started
    // then).
    void StartLocked()
    {
        if (!thread_.joinable() && !stopping_ && !ending_) {
            thread_ = std::thread([this] { Run(); });
        }
    }

    void Run()
    {
        (void)pthread_setname_np(pthread_self(), "render queue");
        threadId_ = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || stopping_ || !blocks_.empty(); });
            if (blocks_.empty()) {
                return;
            }
            std::function<void()> block = std::move(blocks_.front());
            blocks_.pop_front();
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
            ++finished_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> blocks_;
    uint64_t queued_ = 0;
    uint64_t finished_ = 0;
    bool ending_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
};

}  // namespace

RenderMainQueue &RenderMainQueue::Instance()
{
    // Ends with the process: the queue runs its remaining blocks, then its
    // thread is joined.
    static SerialQueue queue;
    return queue;
}

}  // namespace vme_engine
