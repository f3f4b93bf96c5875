// The "session queue": one serial executor for all camera-session work of
// the process. Tasks run one after another on its own thread, in the order
// they were posted. The thread starts with the first task posted and ends
// with Stop (the engine's exit), after the tasks already posted have run; a
// later Post starts it again.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_SESSION_QUEUE_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_SESSION_QUEUE_H

#include <functional>

namespace vme_engine {

class CameraSessionQueue {
public:
    // The process's queue (the object lives to the end of the process).
    static CameraSessionQueue &Shared();

    void Post(std::function<void()> task);
    // Runs the tasks posted so far, then ends and joins the thread; true
    // when no thread is left. False (nothing done) when called from a task.
    bool Stop();
    // Waits until every task posted before the call has run; false when that
    // took longer than timeoutMs. Not to be called from a task.
    bool WaitIdle(int timeoutMs);
    // Whether the calling thread is the queue's.
    bool OnQueue() const;

    struct State;

private:
    CameraSessionQueue();
    State *state_;
};

}  // namespace vme_engine

#endif
