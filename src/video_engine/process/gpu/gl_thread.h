// The thread of the camera's GPU pre-processing: it owns an OpenGL ES
// context of its own (ES 3, else ES 2, on the GPU device's EGL display and
// sharing its objects) and serves a first-in first-out queue of messages
// that other threads post with runOnGL. Every GL call of the chain is made
// on this thread. At most three frames are in flight; more are dropped.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_THREAD_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_THREAD_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vme_engine {

enum GLCameraMessageType {
    CAMERA_PROCESS_DATA_TYPE = 0,
    CAMERA_PROCESS_TEXID_TYPE = 1,
    CAMERA_PROCESS_STOP_TYPE = 2,
    CAMERA_PROCESS_NOP_TYPE = 4,  // accepted, does nothing
};

// Payload of CAMERA_PROCESS_DATA_TYPE: an NV12 frame (Y plane, then the
// interleaved chroma plane). The bytes are the payload's own: a frame slot
// of the thread (slot 0..2, handed back when the message is freed) or, with
// slot -1, an array made with new[] and deleted with the payload.
struct GLCameraFrameData {
    uint8_t *bytes = nullptr;
    int width = 0;
    int height = 0;
    int slot = -1;
};

// Payload of CAMERA_PROCESS_TEXID_TYPE: count texture names, owned by the
// sender and valid until the message has run.
struct GLCameraTextureList {
    int count = 0;
    const uint32_t *names = nullptr;
};

// The object a stop message tells to drop its pre-processing state; called
// on the GL thread with the context current.
class GLPreProcessOwner {
public:
    virtual void stop_pre_process_task() = 0;

protected:
    ~GLPreProcessOwner() = default;
};

// One message; the payload is owned by the message (a stop message's owner
// is not).
struct GLCameraMessage {
    int type = CAMERA_PROCESS_NOP_TYPE;
    void *payload = nullptr;
};

class GLThread {
public:
    static constexpr int kFrameSlots = 3;

    GLThread();
    // Joins the thread (the owner stops the loop first), discards the
    // messages still queued and frees the frame slots.
    virtual ~GLThread();
    GLThread(const GLThread &) = delete;
    GLThread &operator=(const GLThread &) = delete;

    // 0 with a new thread serving this object; -1 when the object already
    // has one or no thread could be started.
    int startThread();
    // Takes the message (null is ignored); may drop a fourth data message.
    void runOnGL(GLCameraMessage *message);
    // Posts a stop message without payload while the loop runs.
    void stopThread();
    bool isStopped() const { return stopped_.load(); }
    bool isRunning() const { return running_.load(); }
    // Whether the thread holds its GL context (read once the loop has
    // started or ended).
    bool hasContext() const { return context_.load() != nullptr; }
    // Whether startThread has started a thread for this object.
    bool hasThread() const { return thread_ != nullptr; }
    // 3 or 2 while the loop has its context, else 0.
    int glVersion() const { return version_.load(); }
    // Whether a current GLThread exists and has messages queued.
    static bool hasPendingMessages();
    // Ends the loop at its next check of the running flag.
    void clearRunning();
    // Joins the thread when it is joinable.
    virtual void finish();

    // Data messages queued or running.
    int pending() const;
    size_t queuedMessages() const;
    // Frees a message and its payload (hands a frame slot back).
    void freeMessage(GLCameraMessage *message);

    // A test switch: new GL threads take the ES 2 path (version 2), as if
    // no ES 3 context could be made.
    static void SetForceOpenGLES2(bool force);

protected:
    // A data message's frame, on the GL thread.
    virtual void onFrame(const uint8_t *bytes, int width, int height);
    // A texture-list message's names, on the GL thread.
    virtual void onTextures(const uint32_t *names, int count);
    // A free frame slot of at least size bytes for the next frame, reserved
    // until the frame's message is freed; -1 when all three are taken, or
    // the slot made for an earlier, smaller frame cannot take it.
    int reserveFrameSlot(size_t size, uint8_t **bytes);
    void releaseFrameSlot(int slot);

private:
    void run();
    void initializeEAGL();
    void releaseEAGL();

    uint8_t *frameSlots_[kFrameSlots] = {nullptr, nullptr, nullptr};
    size_t frameSlotSizes_[kFrameSlots] = {0, 0, 0};
    bool frameSlotInUse_[kFrameSlots] = {false, false, false};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<void *> context_{nullptr};  // EGLContext
    void *surface_ = nullptr;  // EGLSurface (a 1x1 pbuffer without surfaceless contexts)
    void *display_ = nullptr;  // EGLDisplay
    std::thread *thread_ = nullptr;
    std::atomic<int> version_{0};
    mutable std::mutex queueLock_;
    std::condition_variable queueSignal_;
    std::deque<GLCameraMessage *> queue_;
    int pending_ = 0;
    mutable std::mutex pendingLock_;
};

}  // namespace vme_engine

#endif
