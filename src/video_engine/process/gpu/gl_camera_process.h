// The GPU beauty path's entry point: a GL thread holding the capture
// driver's filter group. The driver hands it each NV12 camera frame; the GL
// thread runs the frame through the group, whose end callback (on the GL
// thread) lets the driver read the packed NV12 result back.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_CAMERA_PROCESS_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_CAMERA_PROCESS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "video_engine/process/gpu/gl_filter_group.h"
#include "video_engine/process/gpu/gl_thread.h"

namespace vme_engine {

class GLCameraProcess : public GLThread {
public:
    GLCameraProcess();
    // Frees the frame slots and joins the thread (stop the loop first).
    ~GLCameraProcess() override;

    // A null group is ignored; otherwise the group (not owned) gets this
    // object as owner and its end callback.
    void setFilterGroup(GLFilterGroup *group);
    // Null for both switches the callback off.
    void setProcessEndCallback(void *user, GLProcessEndCallback callback);
    // Copies size bytes of the frame into a frame slot of its own and posts
    // it; ignored without a group, when all three slots are in flight (the
    // frame is dropped) or when the frame is larger than the slot made for
    // the run's first frame.
    void processFrame(const uint8_t *bytes, int width, int height, int size);
    // Posts the names (valid until the message has run); ignored without a
    // group.
    void processTextures(const std::vector<uint32_t> &names);
    // Releases the group and forgets it and the callback.
    void finish() override;

    GLFilterGroup *filterGroup() const { return group_; }

    // Lets a process go at a new start: posts a stop message without
    // payload and keeps the object until its loop has ended, when a later
    // call (or deleteRetired) destroys it.
    static void letGo(GLCameraProcess *process);
    // Destroys the let-go processes whose loops have ended; the number left.
    static size_t deleteRetired();

protected:
    void onFrame(const uint8_t *bytes, int width, int height) override;
    void onTextures(const uint32_t *names, int count) override;

private:
    void *user_ = nullptr;
    GLProcessEndCallback callback_ = nullptr;
    GLFilterGroup *group_ = nullptr;
};

}  // namespace vme_engine

#endif
