#include "h265/picture/h265d_recon_worker.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>


namespace dodada::h265dec {

struct H265D_RECON_WORKER {
    H265D_DECODER *dec = nullptr;
    std::mutex mutex;
    std::condition_variable changed;  // any of the fields below
    WorkerJobFxn job = nullptr;
    void *jobArg = nullptr;
    bool jobDone = false;
    bool stop = false;
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || job != nullptr; });
            if (job != nullptr) {
                const WorkerJobFxn run = job;
                void *arg = jobArg;
                lock.unlock();
                run(arg, 1);
                lock.lock();
                job = nullptr;
                jobDone = true;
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
    }
    worker->changed.notify_all();
    job(arg, 0);
    std::unique_lock<std::mutex> lock(worker->mutex);
    worker->changed.wait(lock, [worker] { return worker->jobDone; });
}

}  // namespace dodada::h265dec
