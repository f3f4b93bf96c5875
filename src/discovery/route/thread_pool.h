// The network-common worker pool: workers are started on demand, up to a
// limit, take tasks from one queue and leave after an idle time-out (1000 ms)
// without work, so an idle pool holds no thread. Every running worker holds
// the pool, so the pool goes when its owners and its workers have let go: at
// once when no worker runs, otherwise with its last worker. A task queued
// just as the last worker gives up still runs: a worker leaves only when the
// queue is empty, and that test and its leaving are one step under the pool
// mutex, which AddTask takes after queuing.
#ifndef DODADA_DISCOVERY_ROUTE_THREAD_POOL_H
#define DODADA_DISCOVERY_ROUTE_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "discovery/route/blocking_queue.h"
#include "discovery/route/log.h"

namespace netcradle {

using Task = std::function<void()>;

class ThreadPool;

class Worker : public std::enable_shared_from_this<Worker> {
public:
    Worker(const std::string &name, const std::weak_ptr<ThreadPool> &pool);
    virtual ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Creates the thread once; the platform's refusal leaves as a
    // std::system_error.
    void Start();

private:
    friend class ThreadPool;

    void Run();
    void StopAndJoin();

    std::string name_;
    std::shared_ptr<std::thread> thread_;
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> joining_{false};
    std::weak_ptr<ThreadPool> pool_;
};

class ThreadPool : public std::enable_shared_from_this<ThreadPool> {
public:
    static constexpr int kIdleTimeoutMs = 1000;

    // Always owned through a shared pointer. Starts no worker. idleTimeoutMs
    // is the idle time after which a worker leaves (tests shorten it).
    ThreadPool(const std::string &name, uint64_t workerLimit, uint64_t queueCapacity,
               int idleTimeoutMs = kIdleTimeoutMs);
    virtual ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    // Queues the task (waiting for room without limit) and starts a worker
    // while fewer than the limit run; true once queued. A pool not held by a
    // shared pointer throws std::bad_weak_ptr, a refused thread
    // std::system_error (then nothing was queued).
    bool AddTask(const Task &task);

    // Runs f(args...) on a worker; the future carries its result or its
    // exception.
    template <typename F, typename... Args>
    auto Submit(F &&function, Args &&...args) -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>>
    {
        using Result = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(
            [function = std::forward<F>(function), ... args = std::forward<Args>(args)]() mutable {
                return std::invoke(function, args...);
            });
        std::future<Result> future = packaged->get_future();
        if (!AddTask([packaged] { (*packaged)(); })) {
            NETCRADLE_LOG(LOG_LEVEL_ERROR, "add task failed");
        }
        return future;
    }

    // Workers started and not yet gone.
    uint64_t WorkerCount() const;
    const std::string &Name() const { return name_; }

private:
    friend class Worker;

    // Starts one more worker; the pool mutex is held.
    void AddWorkerLocked();
    // One step of a worker: runs one task, or, after the idle time-out with
    // the queue empty, makes the worker leave.
    void RunTask(Worker &worker);
    void RunOne(Task &task);
    // The worker's thread has taken hold of the pool.
    void AttachWorker();
    // The worker's thread lets go of the pool and leaves the list.
    void RemoveWorker(const Worker &worker);
    // Stops the queue and waits until no worker's thread holds the pool.
    void Stop();

    const std::string name_;
    const uint64_t workerLimit_;
    const int idleTimeoutMs_;
    uint64_t workerCount_ = 0;
    uint64_t attachedWorkers_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable workersLeft_;
    std::shared_ptr<BlockingQueue<Task>> queue_;
    std::list<std::shared_ptr<Worker>> workers_;
};

}  // namespace netcradle

#endif
