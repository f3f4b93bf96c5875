// The GL thread: its context, its message loop and the frame slots.
#include "video_engine/process/gpu/gl_thread.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <new>
#include <system_error>

#include "video_engine/common/metal_device.h"
#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {
namespace {

// Runs a message loop on a thread with its own GL context, so that GL work posted from other
// threads is done in one place and in order. runOnGL queues a message or drops it; run() makes the
// context, handles the front message, then pops and frees it, which gives a frame slot back.
// queueLock_ guards the queue, pendingLock_ the frame count and the slots. A stop message releases
// the context and ends the loop, and the object cannot be started again after that.
std::atomic<GLThread *> g_currentThread{nullptr};
std::atomic<bool> g_forceOpenGLES2{false};

// A context of the version on the device's display, sharing the device's
// objects; the surface is a 1x1 pbuffer when the display cannot make a
// context current without one.
bool CreateContext(int version, void **display, std::atomic<void *> *context, void **surface)
{
    GpuDevice *device = MetalDevice::Instance().GetDevice();
    if (device == nullptr || device->display == nullptr) {
        return false;
    }
    EGLDisplay eglDisplay = device->display;
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        return false;
    }
    const bool needsSurface = device->surface != nullptr;
    const EGLint renderable = version == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    // A surface mask of 0 accepts any config; leaving the attribute out would apply EGL's default
    // and demand window support.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE,
                                       needsSurface ? EGL_PBUFFER_BIT : 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(eglDisplay, configAttributes, &config, 1, &count) != EGL_TRUE || count == 0) {
        return false;
    }
    const EGLint es3Attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    const EGLint es2Attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLint *attributes = version == 3 ? es3Attributes : es2Attributes;
    EGLContext eglContext = eglCreateContext(eglDisplay, config, device->context, attributes);
    if (eglContext == EGL_NO_CONTEXT) {
        // Sharing refused: a context of its own still serves the chain.
        eglContext = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, attributes);
    }
    if (eglContext == EGL_NO_CONTEXT) {
        return false;
    }
    EGLSurface eglSurface = EGL_NO_SURFACE;
    if (needsSurface) {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        eglSurface = eglCreatePbufferSurface(eglDisplay, config, surfaceAttributes);
        if (eglSurface == EGL_NO_SURFACE) {
            eglDestroyContext(eglDisplay, eglContext);
            return false;
        }
    }
    *display = eglDisplay;
    // The outputs are written only after every step has worked, so a failed ES 3 attempt leaves
    // the fields untouched for the ES 2 one.
    context->store(eglContext);
    *surface = eglSurface;
    return true;
}

}  // namespace

GLThread::GLThread()
{
    g_currentThread.store(this);
}

GLThread::~GLThread()
{
    if (thread_ != nullptr) {
        // Deleting a std::thread that is still joinable ends the process; after finish() only the
        // delete remains. A subclass has to have joined before this point, since its own part of
        // the object is already destroyed and its onFrame and onTextures can no longer be reached.
        if (thread_->joinable()) {
            thread_->join();
        }
        delete thread_;
        thread_ = nullptr;
    }
    std::deque<GLCameraMessage *> left;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        left.swap(queue_);
    }
    for (GLCameraMessage *message : left) {
        freeMessage(message);
    }
    for (int i = 0; i < kFrameSlots; ++i) {
        delete[] frameSlots_[i];
        frameSlots_[i] = nullptr;
    }
    // Cleared only if it still names this object: after A and then B are constructed, destroying A
    // leaves B registered. The local copy is needed because a failed exchange writes the current
    // value into it.
    GLThread *self = this;
    (void)g_currentThread.compare_exchange_strong(self, nullptr);
}

int GLThread::startThread()
{
    // thread_ stays set after the loop ends and even after finish(), so an object gets one
    // successful start.
    if (thread_ != nullptr) {
        return -1;
    }
    try {
        thread_ = new std::thread([this] { run(); });
    } catch (const std::system_error &) {
        thread_ = nullptr;
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]GLThread start failed!");
        return -1;
    } catch (const std::bad_alloc &) {
        thread_ = nullptr;
        return -1;
    }
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLThread start!");
    return 0;
}

void GLThread::runOnGL(GLCameraMessage *message)
{
    if (message == nullptr) {
        return;
    }
    GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]runOnGL msg lck before");
    std::unique_lock<std::mutex> queueGuard(queueLock_);
    GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]runOnGL msg lck after");
    if (message->type == CAMERA_PROCESS_DATA_TYPE) {
        // This is the only place that holds both locks, queue lock first; code that needs both
        // must keep this order.
        std::unique_lock<std::mutex> pendingGuard(pendingLock_);
        // Counts 0, 1 and 2 let the frame in and raise the count to at most 3; at 3 the new frame
        // is dropped. Other message types skip the limit, so a stop is never dropped here.
        if (pending_ > 2) {
            GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]Drop beauty frame!");
            // Both locks are let go first because freeMessage may take pendingLock_ to hand the
            // slot back, and one thread must not lock a std::mutex twice.
            pendingGuard.unlock();
            queueGuard.unlock();
            freeMessage(message);
            return;
        }
        ++pending_;
    }
    if (message->type == CAMERA_PROCESS_STOP_TYPE) {
        GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]send CAMERA_PROCESS_STOP_TYPE msg!");
    }
    queue_.push_back(message);
    queueSignal_.notify_all();
    GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]runOnGL msg lck release");
}

// The stop joins the back of the queue: messages ahead of it are served first, and later ones stay
// queued until the destructor frees them.
void GLThread::stopThread()
{
    if (running_.load()) {
        runOnGL(new GLCameraMessage{CAMERA_PROCESS_STOP_TYPE, nullptr});
    }
}

bool GLThread::hasPendingMessages()
{
    GLThread *current = g_currentThread.load();
    if (current == nullptr) {
        return false;
    }
    return current->queuedMessages() != 0;
}

void GLThread::clearRunning()
{
    running_.store(false);
    // Wake a loop that waits for a message so that it sees the flag.
    std::lock_guard<std::mutex> guard(queueLock_);
    queueSignal_.notify_all();
}

// Does not ask the loop to stop, so it blocks until something else ends it. It must not be called
// on the GL thread, which would be joining itself.
void GLThread::finish()
{
    if (thread_ != nullptr && thread_->joinable()) {
        thread_->join();
    }
}

int GLThread::pending() const
{
    std::lock_guard<std::mutex> guard(pendingLock_);
    return pending_;
}

size_t GLThread::queuedMessages() const
{
    std::lock_guard<std::mutex> guard(queueLock_);
    return queue_.size();
}

void GLThread::SetForceOpenGLES2(bool force)
{
    g_forceOpenGLES2.store(force);
}

void GLThread::freeMessage(GLCameraMessage *message)
{
    if (message == nullptr) {
        return;
    }
    if (message->type == CAMERA_PROCESS_DATA_TYPE) {
        auto *data = static_cast<GLCameraFrameData *>(message->payload);
        if (data != nullptr) {
            // Slot bytes belong to frameSlots_ and are reused, so only the reservation ends here.
            if (data->slot >= 0) {
                releaseFrameSlot(data->slot);
            } else {
                delete[] data->bytes;
            }
            delete data;
        }
    } else if (message->type == CAMERA_PROCESS_TEXID_TYPE) {
        delete static_cast<GLCameraTextureList *>(message->payload);
    }
    // A stop message's payload is its owner's object, not the message's.
    delete message;
}

int GLThread::reserveFrameSlot(size_t size, uint8_t **bytes)
{
    std::lock_guard<std::mutex> guard(pendingLock_);
    for (int i = 0; i < kFrameSlots; ++i) {
        if (frameSlotInUse_[i]) {
            continue;
        }
        if (frameSlots_[i] == nullptr) {
            frameSlots_[i] = new (std::nothrow) uint8_t[size];
            if (frameSlots_[i] == nullptr) {
                return -1;
            }
            frameSlotSizes_[i] = size;
        }
        // A slot keeps the size of its first frame. If slot 0 is free but was made for 640x480
        // NV12 (460800 bytes), a 1280x720 frame (1382400 bytes) gets -1 even while slots 1 and 2
        // are free; a smaller frame reuses the slot.
        if (frameSlotSizes_[i] < size) {
            return -1;
        }
        frameSlotInUse_[i] = true;
        *bytes = frameSlots_[i];
        return i;
    }
    return -1;
}

void GLThread::releaseFrameSlot(int slot)
{
    if (slot < 0 || slot >= kFrameSlots) {
        return;
    }
    std::lock_guard<std::mutex> guard(pendingLock_);
    frameSlotInUse_[slot] = false;
}

// The default ignores the frame. An override must copy what it wants to keep, as the bytes are
// reused or freed once the message is done.
void GLThread::onFrame(const uint8_t *bytes, int width, int height)
{
    (void)bytes;
    (void)width;
    (void)height;
}

void GLThread::onTextures(const uint32_t *names, int count)
{
    (void)names;
    (void)count;
}

void GLThread::initializeEAGL()
{
    // The GPU helpers used on this thread (read-back) work in this thread's
    // context, never in the device's; without one they do nothing.
    SetGpuThreadOwnsContext(true);
    bool made = false;
    if (!g_forceOpenGLES2.load() && CreateContext(3, &display_, &context_, &surface_)) {
        version_.store(3);
        made = true;
    }
    if (!made) {
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]create opengles 3.0 context failed !");
        if (!CreateContext(2, &display_, &context_, &surface_)) {
            GL_PROCESS_TRACE(kTraceError, "[GLProcess]create opengles 2.0 context failed !");
            // run() carries on without a context: messages are still served, with version_ at 0
            // and context_ null.
            return;
        }
        version_.store(2);
    }
    if (eglMakeCurrent(display_, surface_, surface_, context_.load()) != EGL_TRUE) {
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]setCurrentContext context failed !");
        return;
    }
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]eagl_init %s", "GLThread[iOS Beauty]");
}

// Runs twice when a stop message ends the loop, once in its case and once after the loop. Once the
// context is gone, the second pass only resets the thread flag and the version again.
void GLThread::releaseEAGL()
{
    // The context is given up unless another one is current on this thread
    // (one that was never made current is given up too).
    const EGLContext current = eglGetCurrentContext();
    EGLContext own = context_.load();
    if (own != nullptr && (current == own || current == EGL_NO_CONTEXT)) {
        (void)eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        (void)eglDestroyContext(display_, own);
        if (surface_ != nullptr) {
            (void)eglDestroySurface(display_, surface_);
            surface_ = nullptr;
        }
        context_.store(nullptr);
        (void)eglReleaseThread();
    }
    SetGpuThreadOwnsContext(false);
    version_.store(0);
}

void GLThread::run()
{
    initializeEAGL();
    // Set only after the context attempt, so a thread that sees isRunning() true can go on to read
    // hasContext() and glVersion().
    running_.store(true);
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLCameraProcess started pThis:%p", static_cast<void *>(this));
    while (running_.load()) {
        GLCameraMessage *message = nullptr;
        {
            std::unique_lock<std::mutex> guard(queueLock_);
            if (queue_.empty()) {
                GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]GLThread::run wait msg");
                queueSignal_.wait(guard);
                if (queue_.empty()) {
                    continue;
                }
            }
            // The message stays at the front while it runs.
            message = queue_.front();
        }
        // Messages run with queueLock_ free, so other threads can keep posting during a long
        // frame.
        switch (message->type) {
            case CAMERA_PROCESS_DATA_TYPE: {
                GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]porcess CAMERA_PROCESS_DATA_TYPE before");
                auto *data = static_cast<GLCameraFrameData *>(message->payload);
                if (data != nullptr) {
                    onFrame(data->bytes, data->width, data->height);
                }
                {
                    std::lock_guard<std::mutex> guard(pendingLock_);
                    // Lowered even for a null payload, because runOnGL counted the message by its
                    // type alone. The slot stays reserved until freeMessage, so for a moment a
                    // sender can be under the limit and still find no free slot.
                    --pending_;
                }
                GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]process CAMERA_PROCESS_DATA_TYPE done");
                break;
            }
            case CAMERA_PROCESS_TEXID_TYPE: {
                auto *list = static_cast<GLCameraTextureList *>(message->payload);
                if (list != nullptr && list->count >= 1 && list->names != nullptr) {
                    onTextures(list->names, list->count);
                    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLCameraProcess CAMERA_PROCESS_TEXID_TYPE done");
                }
                break;
            }
            case CAMERA_PROCESS_STOP_TYPE: {
                GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]step 1 CAMERA_PROCESS_STOP_TYPE");
                GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]step 2 CAMERA_PROCESS_STOP_TYPE");
                if (message->payload != nullptr) {
                    // The owner is called before releaseEAGL, so that it can still make GL calls
                    // in this context.
                    static_cast<GLPreProcessOwner *>(message->payload)->stop_pre_process_task();
                }
                GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]step 3 CAMERA_PROCESS_STOP_TYPE");
                releaseEAGL();
                GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]step 4 CAMERA_PROCESS_STOP_TYPE");
                running_.store(false);
                GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLCameraProcess CAMERA_PROCESS_STOP_TYPE done");
                break;
            }
            case CAMERA_PROCESS_NOP_TYPE:
                break;
            default:
                GL_PROCESS_TRACE(kTraceError, "[GLProcess]GLCameraProcess wrong msg_type");
                break;
        }
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            queue_.pop_front();
        }
        // Freed outside the queue lock: a data message hands its frame slot
        // back under the pending lock, which is never taken inside it here.
        freeMessage(message);
    }
    // A loop ended by clearRunning still gives its context up.
    releaseEAGL();
    // Set after releaseEAGL, so a thread that sees isStopped() true knows that the loop's context
    // work is over.
    stopped_.store(true);
    GLThread *self = this;
    (void)g_currentThread.compare_exchange_strong(self, nullptr);
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLCameraProcess stopped");
}

}  // namespace vme_engine
