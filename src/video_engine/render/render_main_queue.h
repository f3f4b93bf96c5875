// The main queue of the render path: one serial executor on its own thread
// that runs the blocks the render channels queue (layer set-up, the OpenGL
// ES channel's drawing and tear-down) in the order they were queued. Drain
// waits until every block queued before the call has run. The thread
// ("render queue") starts with the first block and ends with Stop (the
// engine's exit), after the blocks queued before it; the next block starts
// it again.
#ifndef DODADA_VIDEO_ENGINE_RENDER_RENDER_MAIN_QUEUE_H
#define DODADA_VIDEO_ENGINE_RENDER_RENDER_MAIN_QUEUE_H

#include <stdint.h>

#include <functional>

namespace vme_engine {

class RenderMainQueue {
public:
    // The process-wide queue; its thread starts with the first block.
    static RenderMainQueue &Instance();

    virtual ~RenderMainQueue() = default;
    virtual void Async(std::function<void()> block) = 0;
    // Waits (up to timeoutMs) until the blocks queued so far have run; true
    // when they have. Called on the queue's own thread it returns at once.
    virtual bool Drain(uint32_t timeoutMs = 30000) = 0;
    // True on the queue's thread.
    virtual bool IsMainThread() const = 0;
    // Runs the blocks queued so far and ends the thread (joined); true when
    // no thread is left. false on the queue's own thread (a block cannot
    // wait for its thread) and when a block queued meanwhile started a new
    // one.
    virtual bool Stop() = 0;
};

}  // namespace vme_engine

#endif
