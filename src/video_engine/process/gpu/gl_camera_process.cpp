// The GL camera process: frames in, the filter group on the GL thread.
#include "video_engine/process/gpu/gl_camera_process.h"

#include <mutex>
#include <new>

#include "support/securec.h"
#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {
namespace {

// Turns calls from the capture side into messages for the GL thread and, on that thread, hands
// their contents to the filter group. processFrame and processTextures pack their input and post
// it with runOnGL; onFrame and onTextures receive it and call the group, and finish drops the
// group so that later frames are ignored. Processes let go while they still have a thread are
// parked in a list shared under one lock until deleteRetired finds them stopped.
std::mutex g_retiredLock;
// Guarded by g_retiredLock; null while no process is parked.
std::vector<GLCameraProcess *> *g_retired = nullptr;

}  // namespace

GLCameraProcess::GLCameraProcess() = default;

GLCameraProcess::~GLCameraProcess() = default;

// Passes on the callback stored so far, while setProcessEndCallback passes on a later one, so the
// two setters may be called in either order.
void GLCameraProcess::setFilterGroup(GLFilterGroup *group)
{
    if (group == nullptr) {
        return;
    }
    group->setOwner(this);
    group->setProcessEndCallback(user_, callback_);
    group_ = group;
}

void GLCameraProcess::setProcessEndCallback(void *user, GLProcessEndCallback callback)
{
    user_ = user;
    callback_ = callback;
    if (group_ != nullptr) {
        group_->setProcessEndCallback(user, callback);
    }
}

void GLCameraProcess::processFrame(const uint8_t *bytes, int width, int height, int size)
{
    if (group_ == nullptr || bytes == nullptr || size <= 0) {
        return;
    }
    uint8_t *slot = nullptr;
    const int index = reserveFrameSlot(static_cast<size_t>(size), &slot);
    if (index < 0) {
        GL_PROCESS_TRACE(kTraceWarning, "[GLProcess]Drop beauty frame!");
        return;
    }
    auto *data = new (std::nothrow) GLCameraFrameData{slot, width, height, index};
    auto *message = data != nullptr ? new (std::nothrow) GLCameraMessage{CAMERA_PROCESS_DATA_TYPE, data} : nullptr;
    if (message == nullptr) {
        // Either allocation may have failed: data is null or has no message to carry it, and the
        // slot must go back or it would stay reserved.
        delete data;
        releaseFrameSlot(index);
        return;
    }
    if (memcpy_s(slot, static_cast<size_t>(size), bytes, static_cast<size_t>(size)) != 0) {
        freeMessage(message);
        return;
    }
    runOnGL(message);
}

void GLCameraProcess::processTextures(const std::vector<uint32_t> &names)
{
    if (group_ == nullptr) {
        return;
    }
    auto *list = new GLCameraTextureList;
    list->count = static_cast<int>(names.size());
    list->names = names.empty() ? nullptr : names.data();
    runOnGL(new GLCameraMessage{CAMERA_PROCESS_TEXID_TYPE, list});
}

void GLCameraProcess::finish()
{
    if (group_ != nullptr) {
        group_->release();
    }
    callback_ = nullptr;
    group_ = nullptr;
}

void GLCameraProcess::onFrame(const uint8_t *bytes, int width, int height)
{
    if (group_ != nullptr) {
        group_->process(bytes, width, height);
    }
}

void GLCameraProcess::onTextures(const uint32_t *names, int count)
{
    if (group_ != nullptr) {
        group_->processTextures(std::vector<uint32_t>(names, names + count));
    }
}

void GLCameraProcess::letGo(GLCameraProcess *process)
{
    if (process == nullptr) {
        return;
    }
    if (!process->hasThread()) {
        delete process;
        return;
    }
    // Posted whether or not the loop has started yet: a loop that starts
    // later still finds the stop message first in line after its frames.
    process->runOnGL(new GLCameraMessage{CAMERA_PROCESS_STOP_TYPE, nullptr});
    {
        // The guard's block has to end before deleteRetired runs, because that takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> guard(g_retiredLock);
        if (g_retired == nullptr) {
            g_retired = new std::vector<GLCameraProcess *>();
        }
        g_retired->push_back(process);
    }
    (void)deleteRetired();
}

size_t GLCameraProcess::deleteRetired()
{
    std::vector<GLCameraProcess *> stopped;
    size_t left = 0;
    {
        std::lock_guard<std::mutex> guard(g_retiredLock);
        if (g_retired == nullptr) {
            return 0;
        }
        // Sorts the parked processes by state: with three parked and one stopped, two go to keep
        // and the result is 2.
        std::vector<GLCameraProcess *> keep;
        for (GLCameraProcess *process : *g_retired) {
            (process->isStopped() ? stopped : keep).push_back(process);
        }
        g_retired->swap(keep);
        left = g_retired->size();
        if (left == 0) {
            delete g_retired;
            g_retired = nullptr;
        }
    }
    // Deleted after the lock is released, since the destructor joins a thread and other callers of
    // letGo should not wait for that.
    for (GLCameraProcess *process : stopped) {
        delete process;
    }
    return left;
}

}  // namespace vme_engine
