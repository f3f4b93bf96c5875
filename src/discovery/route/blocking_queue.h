// A bounded first-in first-out queue whose Push waits for room and whose Pop
// waits for an element, each with a time-out in milliseconds (0: no limit; a
// negative one does not wait).
// Shutdown stops it for good and discards what it holds unrun.
#ifndef DODADA_DISCOVERY_ROUTE_BLOCKING_QUEUE_H
#define DODADA_DISCOVERY_ROUTE_BLOCKING_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "discovery/route/log.h"

namespace netcradle {

template <typename T>
class BlockingQueue {
public:
    // The largest capacity (made from -1) never fills.
    explicit BlockingQueue(uint64_t capacity) : capacity_(capacity) {}
    virtual ~BlockingQueue() = default;
    BlockingQueue(const BlockingQueue &) = delete;
    BlockingQueue &operator=(const BlockingQueue &) = delete;

    // True when the element was queued. A stopped queue queues nothing; a
    // Push waiting without limit returns false when the queue stops.
    bool Push(const T &element, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!WaitFor(lock, notFull_, timeoutMs, [this] { return !stopped_ && elements_.size() != capacity_; })) {
            NETCRADLE_LOG(LOG_LEVEL_WARN, "queue full or timeout");
            return false;
        }
        elements_.push_back(element);
        notEmpty_.notify_all();
        return true;
    }

    // True when an element was taken into out. A Pop waiting with a time-out
    // when the queue stops returns false when its time-out ends; one waiting
    // without limit returns false at once.
    bool Pop(T &out, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!WaitFor(lock, notEmpty_, timeoutMs, [this] { return !stopped_ && !elements_.empty(); })) {
            return false;
        }
        out = std::move(elements_.front());
        elements_.pop_front();
        notFull_.notify_all();
        return true;
    }

    void Shutdown()
    {
        std::deque<T> discarded;
        std::lock_guard<std::mutex> lock(mutex_);
        discarded.swap(elements_);
        stopped_ = true;
        notFull_.notify_all();
        notEmpty_.notify_all();
        // The discarded elements are destroyed after the lock is released
        // (declared before it), so their destructors may use the queue.
    }

    // True while elements wait and the queue is open.
    bool HasWaiting() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !stopped_ && !elements_.empty();
    }

    uint64_t Size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return elements_.size();
    }

private:
    template <typename Predicate>
    bool WaitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &condition, int timeoutMs,
                 Predicate ready)
    {
        if (timeoutMs == 0) {
            // Without limit, but never past the end of the queue: a stopped
            // queue can no longer make the predicate true.
            condition.wait(lock, [this, &ready] { return ready() || stopped_; });
            return ready();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        return condition.wait_until(lock, deadline, ready);
    }

    mutable std::mutex mutex_;
    const uint64_t capacity_;
    std::deque<T> elements_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    bool stopped_ = false;
};

}  // namespace netcradle

#endif
