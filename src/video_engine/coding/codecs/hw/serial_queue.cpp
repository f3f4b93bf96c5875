// A serial work queue on a thread of its own: tasks run one at a time in the
// order they were posted.
#include "video_engine/coding/codecs/hw/serial_queue.h"

namespace vme_engine {

// Runs posted tasks one after another on a single worker thread, which Async feeds under the mutex
// and the destructor stops and joins. thread_ is declared last in the class, so the queue, mutex
// and condition exist before Run starts using them.
SerialQueue::SerialQueue(const char *name) : name_(name), thread_([this] { Run(); }) {}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::Async(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void SerialQueue::Sync(const std::function<void()> &task)
{
    // Waiting on the queue's own thread would block the very thread that has to run the task.
    if (OnQueue()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    Async([&] {
        task();
        // Notifying under the lock keeps the waiter from returning and destroying doneWake during
        // the call.
        std::lock_guard<std::mutex> hold(doneMutex);
        done = true;
        doneWake.notify_all();
    });
    std::unique_lock<std::mutex> wait(doneMutex);
    doneWake.wait(wait, [&] { return done; });
}

void SerialQueue::Run()
{
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            return;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked, so that the task itself can post to this queue.
        hold.unlock();
        task();
        hold.lock();
    }
}

}  // namespace vme_engine
