// A serial work queue on a thread of its own: tasks run one at a time in the
// order they were posted. Async posts and returns; Sync posts and waits for
// the task (and every task before it) to finish. The hardware coders'
// output handlers and conversions run on such queues.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_SERIAL_QUEUE_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_SERIAL_QUEUE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vme_engine {

class SerialQueue {
public:
    explicit SerialQueue(const char *name);
    // Runs what is queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void Async(std::function<void()> task);
    // Runs task on the queue's thread after everything posted before it;
    // called on the queue's own thread it runs the task at once.
    void Sync(const std::function<void()> &task);
    const std::string &Name() const { return name_; }
    bool OnQueue() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vme_engine

#endif
