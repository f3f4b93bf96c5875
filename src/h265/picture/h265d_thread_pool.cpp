#include "h265/picture/h265d_thread_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace dodada::h265dec {

namespace {

// Checks ready() for up to limit, yielding the processor between checks.
// The next picture's jobs come right after the caller has read its first
// slice segment header; waking a sleeping thread instead costs up to a few
// hundred microseconds on a busy or virtual machine, as much as decoding a
// CTB row.
template <typename Ready>
void PollFor(Ready ready, std::chrono::microseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    while (!ready()) {
        if (std::chrono::steady_clock::now() - start > limit) {
            return;
        }
        std::this_thread::yield();
    }
}

constexpr std::chrono::microseconds kPollList{300};

struct H265D_JOB {
    H265D_JOB_FXN fxn = nullptr;
    void *arg = nullptr;
    int32_t result = 0;
};

// A bounded list of job records with blocking take and put. Its count is
// mirrored in an atomic (written under the mutex) so that a pool thread can
// poll for the next job for a while before it sleeps.
class SynchList {
public:
    bool SynchListInit(int32_t capacity)
    {
        items_ = new (std::nothrow) H265D_JOB *[static_cast<size_t>(capacity) + 1]();
        capacity_ = capacity;
        return items_ != nullptr;
    }

    ~SynchList()
    {
        if (items_ != nullptr) {
            for (int32_t i = 0; i < count_; ++i) {
                delete items_[i];
            }
            delete[] items_;
        }
    }

    // Waits while the list is full, then adds the record on top. A waiter
    // of TakeMatching is woken only by the record it waits for.
    void PushSyncFrameList(H265D_JOB *job)
    {
        bool wake = true;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            notFull_.wait(lock, [this] { return count_ < capacity_; });
            items_[count_] = job;
            SetCount(count_ + 1);
            wake = awaited_ == nullptr || awaited_ == job->arg;
        }
        if (wake) {
            notEmpty_.notify_all();
        }
    }

    // Waits while the list is empty, then takes the newest record.
    H265D_JOB *PopSyncFrameList()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [this] { return count_ > 0; });
        H265D_JOB *job = items_[count_ - 1];
        Remove(count_ - 1);
        lock.unlock();
        notFull_.notify_all();
        return job;
    }

    // Waits while the list is empty and it is open, then takes the oldest
    // record; null once the list is closed.
    H265D_JOB *PopOldest()
    {
        PollFor([this] { return shownCount_.load(std::memory_order_acquire) > 0; }, kPollList);
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [this] { return count_ > 0 || closed_; });
        if (closed_) {
            return nullptr;
        }
        H265D_JOB *job = items_[0];
        Remove(0);
        lock.unlock();
        notFull_.notify_all();
        return job;
    }

    // Waits until the record of the job with this argument is in the list
    // and takes it. While every pool thread is busy the waiter sleeps
    // (polling would take a processor from them) until that record comes
    // (the ends of other jobs do not wake it); when idle() tells that one
    // is idle, it polls for a while before it sleeps.
    template <typename Idle>
    H265D_JOB *TakeMatching(const void *arg, Idle idle)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        int32_t at = -1;
        while ((at = Find(arg)) < 0) {
            if (idle()) {
                const int32_t seen = count_;
                lock.unlock();
                PollFor([this, seen] { return shownCount_.load(std::memory_order_acquire) != seen; }, kPollList);
                lock.lock();
                if ((at = Find(arg)) >= 0) {
                    break;
                }
            }
            awaited_ = arg;
            notEmpty_.wait(lock);
            awaited_ = nullptr;
        }
        H265D_JOB *job = items_[at];
        Remove(at);
        lock.unlock();
        notFull_.notify_all();
        return job;
    }

    // Wakes every waiter of PopOldest for good.
    void Close()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        notEmpty_.notify_all();
    }

private:
    int32_t Find(const void *arg) const
    {
        for (int32_t i = 0; i < count_; ++i) {
            if (items_[i]->arg == arg) {
                return i;
            }
        }
        return -1;
    }

    // Under the mutex: the entries above `at` move down one place.
    void Remove(int32_t at)
    {
        for (int32_t i = at; i + 1 < count_; ++i) {
            items_[i] = items_[i + 1];
        }
        items_[count_ - 1] = nullptr;
        SetCount(count_ - 1);
    }

    void SetCount(int32_t count)
    {
        count_ = count;
        shownCount_.store(count, std::memory_order_release);
    }

    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    H265D_JOB **items_ = nullptr;  // capacity + 1 entries, the last always null
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    bool closed_ = false;
    const void *awaited_ = nullptr;  // the argument a TakeMatching waiter sleeps for
    std::atomic<int32_t> shownCount_{0};
};

}  // namespace

struct H265D_THREAD_POOL {
    SynchList freeJobs;
    SynchList pending;
    SynchList done;
    std::thread *threads = nullptr;
    int32_t threadCount = 0;  // threads started
    std::atomic<int32_t> running{0};  // jobs taken by a thread and not yet done
    H265D_THREAD_START_FXN start = nullptr;
    void *startArg = nullptr;

    void ThreadPoolWorkerMain()
    {
        if (start != nullptr) {
            start(startArg);
        }
        for (;;) {
            H265D_JOB *job = pending.PopOldest();
            if (job == nullptr) {
                return;
            }
            running.fetch_add(1, std::memory_order_relaxed);
            job->result = job->fxn(job->arg);
            running.fetch_sub(1, std::memory_order_relaxed);
            done.PushSyncFrameList(job);
        }
    }
};

H265D_THREAD_POOL *ThreadPoolInit(int32_t threads, int32_t jobs, H265D_THREAD_START_FXN start, void *startArg)
{
    if (threads <= 0) {
        return nullptr;
    }
    jobs = jobs < threads ? threads : jobs;
    auto *pool = new (std::nothrow) H265D_THREAD_POOL;
    if (pool == nullptr) {
        return nullptr;
    }
    pool->start = start;
    pool->startArg = startArg;
    pool->threads = new (std::nothrow) std::thread[static_cast<size_t>(threads)];
    bool ok = pool->threads != nullptr && pool->freeJobs.SynchListInit(jobs) && pool->pending.SynchListInit(jobs) &&
              pool->done.SynchListInit(jobs);
    for (int32_t i = 0; ok && i < jobs; ++i) {
        auto *job = new (std::nothrow) H265D_JOB;
        ok = job != nullptr;
        if (ok) {
            pool->freeJobs.PushSyncFrameList(job);
        }
    }
    for (int32_t i = 0; ok && i < threads; ++i) {
        try {
            pool->threads[i] = std::thread([pool] { pool->ThreadPoolWorkerMain(); });
            ++pool->threadCount;
        } catch (const std::system_error &) {
            ok = false;
        }
    }
    if (!ok) {
        ThreadPoolDelete(pool);
        return nullptr;
    }
    return pool;
}

void ThreadPoolRun(H265D_THREAD_POOL *pool, H265D_JOB_FXN job, void *arg)
{
    H265D_JOB *record = pool->freeJobs.PopSyncFrameList();
    record->fxn = job;
    record->arg = arg;
    record->result = 0;
    pool->pending.PushSyncFrameList(record);
}

int32_t ThreadPoolWait(H265D_THREAD_POOL *pool, const void *arg)
{
    H265D_JOB *record = pool->done.TakeMatching(
        arg, [pool] { return pool->running.load(std::memory_order_relaxed) < pool->threadCount; });
    const int32_t result = record->result;
    record->fxn = nullptr;
    record->arg = nullptr;
    pool->freeJobs.PushSyncFrameList(record);
    return result;
}

void ThreadPoolDelete(H265D_THREAD_POOL *pool)
{
    if (pool == nullptr) {
        return;
    }
    pool->pending.Close();
    for (int32_t i = 0; i < pool->threadCount; ++i) {
        pool->threads[i].join();
    }
    delete[] pool->threads;
    delete pool;  // the lists free the records they hold
}

}  // namespace dodada::h265dec
