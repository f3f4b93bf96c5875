// The "session queue": one serial executor for all camera-session work of
// the process. Tasks run one after another on its own thread, in the order
// they were posted.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_SESSION_QUEUE_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_SESSION_QUEUE_H

#include <functional>

namespace vme_engine {

class CameraSessionQueue {
public:
    // The process's queue, started on first use and kept to the end.
    static CameraSessionQueue &Shared();

    void Post(std::function<void()> task);
    // Waits until every task posted before the call has run; false when that
    // took longer than timeoutMs. Not to be called from a task.
    bool WaitIdle(int timeoutMs);
    // Whether the calling thread is the queue's.
    bool OnQueue() const;

private:
    CameraSessionQueue();
    struct State;
    State *state_;
};

}  // namespace vme_engine

#endif
