#include "h265/picture/h265d_recon_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>


namespace dodada::h265dec {

namespace {

// Checks ready() for up to limit, yielding the processor between checks.
// A job comes again right after the decoding thread has read the next
// slice segment header, and a job's halves end close together; waking a
// sleeping thread instead costs up to a few hundred microseconds on a busy
// or virtual machine, as much as decoding a CTB row.
template <typename Ready>
bool PollFor(Ready ready, std::chrono::microseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    while (!ready()) {
        if (std::chrono::steady_clock::now() - start > limit) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

constexpr std::chrono::microseconds kPollNextJob{300};
constexpr std::chrono::microseconds kPollJobDone{300};

}  // namespace

struct H265D_RECON_WORKER {
    H265D_DECODER *dec = nullptr;
    std::mutex mutex;
    std::condition_variable changed;  // any of the fields below
    WorkerJobFxn job = nullptr;
    void *jobArg = nullptr;
    bool jobDone = false;
    bool stop = false;
    // Mirrors of "job != nullptr" and jobDone for the polls (written under
    // the mutex too).
    std::atomic<bool> jobPosted{false};
    std::atomic<bool> jobFinished{false};
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (job == nullptr && !stop) {
                lock.unlock();
                (void)PollFor([this] { return jobPosted.load(std::memory_order_acquire); }, kPollNextJob);
                lock.lock();
            }
            changed.wait(lock, [this] { return stop || job != nullptr; });
            if (job != nullptr) {
                const WorkerJobFxn run = job;
                void *arg = jobArg;
                lock.unlock();
                run(arg, 1);
                lock.lock();
                job = nullptr;
                jobPosted.store(false, std::memory_order_relaxed);
                jobDone = true;
                jobFinished.store(true, std::memory_order_release);
                changed.notify_all();
                continue;
            }
            if (stop) {
                return;
            }
        }
    }
};

H265D_RECON_WORKER *CreateReconWorker(H265D_DECODER *dec)
{
    auto *worker = new (std::nothrow) H265D_RECON_WORKER;
    if (worker == nullptr) {
        return nullptr;
    }
    worker->dec = dec;
    try {
        worker->thread = std::thread([worker] { worker->Run(); });
    } catch (const std::system_error &) {
        delete worker;
        return nullptr;
    }
    return worker;
}

void DeleteReconWorker(H265D_RECON_WORKER *worker)
{
    if (worker == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(worker->mutex);
        worker->stop = true;
    }
    worker->changed.notify_all();
    worker->thread.join();
    delete worker;
}

void RunOnBoth(H265D_RECON_WORKER *worker, WorkerJobFxn job, void *arg)
{
    {
        const std::lock_guard<std::mutex> lock(worker->mutex);
        worker->job = job;
        worker->jobArg = arg;
        worker->jobDone = false;
        worker->jobFinished.store(false, std::memory_order_relaxed);
        worker->jobPosted.store(true, std::memory_order_release);
    }
    worker->changed.notify_all();
    job(arg, 0);
    (void)PollFor([worker] { return worker->jobFinished.load(std::memory_order_acquire); }, kPollJobDone);
    std::unique_lock<std::mutex> lock(worker->mutex);
    worker->changed.wait(lock, [worker] { return worker->jobDone; });
}

}  // namespace dodada::h265dec
