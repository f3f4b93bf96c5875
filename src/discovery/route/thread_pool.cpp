#include "discovery/route/thread_pool.h"

#include <exception>

namespace netcradle {

Worker::Worker(const std::string &name, const std::weak_ptr<ThreadPool> &pool) : name_(name), pool_(pool) {}

Worker::~Worker()
{
    StopAndJoin();
}

void Worker::Start()
{
    if (thread_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    std::shared_ptr<Worker> self = shared_from_this();
    try {
        thread_ = std::make_shared<std::thread>([self] { self->Run(); });
    } catch (...) {
        running_ = false;
        throw;
    }
}

void Worker::Run()
{
    std::shared_ptr<ThreadPool> pool = pool_.lock();
    if (pool) {
        pool->AttachWorker();
        while (running_) {
            pool->RunTask(*this);
        }
    }
    pool_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!joining_ && thread_) {
            thread_->detach();
            thread_.reset();
        }
    }
    if (pool) {
        pool->RemoveWorker(*this);
    }
    // Releasing the pool here may destroy it on this thread (its last
    // holder); the thread's own reference to this worker goes on return.
}

void Worker::StopAndJoin()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    std::shared_ptr<std::thread> thread;
    std::unique_lock<std::mutex> lock(mutex_);
    thread.swap(thread_);
    if (thread && thread->joinable()) {
        if (thread->get_id() == std::this_thread::get_id()) {
            thread->detach();
            return;
        }
        joining_ = true;
        lock.unlock();
        thread->join();
        lock.lock();
        joining_ = false;
    }
}

ThreadPool::ThreadPool(const std::string &name, uint64_t workerLimit, uint64_t queueCapacity, int idleTimeoutMs)
    : name_(name),
      workerLimit_(workerLimit),
      idleTimeoutMs_(idleTimeoutMs > 0 ? idleTimeoutMs : kIdleTimeoutMs),
      queue_(std::make_shared<BlockingQueue<Task>>(queueCapacity))
{
}

ThreadPool::~ThreadPool()
{
    Stop();
}

uint64_t ThreadPool::WorkerCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return workerCount_;
}

bool ThreadPool::AddTask(const Task &task)
{
    {
        // The limit test and the start of the worker are one step.
        std::lock_guard<std::mutex> lock(mutex_);
        if (workerCount_ < workerLimit_) {
            AddWorkerLocked();
        }
    }
    if (!queue_->Push(task, 0)) {
        return false;
    }
    // Every worker may have given up between the test above and the Push; a
    // worker leaves only with the queue empty, so a count of 0 seen now
    // means the task would wait for the next AddTask: start one for it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (workerCount_ == 0) {
        try {
            AddWorkerLocked();
        } catch (const std::exception &error) {
            NETCRADLE_LOG(LOG_LEVEL_ERROR, "add worker failed: %s", error.what());
        }
    }
    return true;
}

void ThreadPool::AddWorkerLocked()
{
    std::shared_ptr<ThreadPool> self = shared_from_this();
    auto worker = std::make_shared<Worker>(name_, std::weak_ptr<ThreadPool>(self));
    worker->Start();
    workers_.push_back(worker);
    ++workerCount_;
}

void ThreadPool::RunOne(Task &task)
{
    try {
        task();
    } catch (const std::exception &error) {
        NETCRADLE_LOG(LOG_LEVEL_FATAL, "task exception: %s", error.what());
    } catch (...) {
        NETCRADLE_LOG(LOG_LEVEL_FATAL, "task exception: %s", "unknown exception");
    }
}

void ThreadPool::RunTask(Worker &worker)
{
    Task task;
    if (queue_->Pop(task, idleTimeoutMs_)) {
        RunOne(task);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_->HasWaiting()) {
        return;  // a task came just as the wait ended: take it
    }
    --workerCount_;
    std::lock_guard<std::mutex> workerLock(worker.mutex_);
    worker.running_ = false;
}

void ThreadPool::AttachWorker()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++attachedWorkers_;
}

void ThreadPool::RemoveWorker(const Worker &worker)
{
    std::lock_guard<std::mutex> lock(mutex_);
    --attachedWorkers_;
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        if (it->get() == &worker) {
            workers_.erase(it);
            break;
        }
    }
    workersLeft_.notify_all();
}

void ThreadPool::Stop()
{
    queue_->Shutdown();
    // Workers whose thread never took hold of the pool (it was already
    // going) stay listed; they touch nothing of it, so they are not waited
    // for.
    std::unique_lock<std::mutex> lock(mutex_);
    workersLeft_.wait(lock, [this] { return attachedWorkers_ == 0; });
}

}  // namespace netcradle
