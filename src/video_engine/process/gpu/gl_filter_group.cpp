// The pre-processing filter chain of one frame size.
#include "video_engine/process/gpu/gl_filter_group.h"

#include <GLES2/gl2.h>

#include <new>

#include "video_engine/process/gpu/ellipse_map_table.h"
#include "video_engine/process/gpu/gl_filter.h"
#include "video_engine/process/gpu/gl_framebuffer.h"
#include "video_engine/process/gpu/gl_trace.h"

namespace vme_engine {

// Carries a frame through texture upload, a run of filter draws and an end callback. process
// checks the size, fills the input textures its mode asks for and passes their names to
// processTextures, where each filter's output list becomes the next one's input. Texture names
// start as kNoTexture, so the first frame allocates storage and later frames overwrite it in
// place. release ends the group's working life: it empties the chain and deletes the cache, and
// processTextures then returns at once.
uint32_t uploadTexture(const uint8_t *bytes, int width, int height, uint32_t format, uint32_t texture)
{
    // Rows are tightly packed whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture == kNoTexture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, bytes);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // GL's default minifying filter expects mipmaps; with only level 0 uploaded, the texture
        // would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        texture = name;
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        // This writes into the existing storage, so size and format must be those the texture was
        // created with.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, bytes);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

GLFilterGroup::GLFilterGroup(int mode, int width, int height) : mode_(mode), width_(width), height_(height)
{
    // A failed allocation leaves a null cache, which processTextures and release both test for.
    cache_ = new (std::nothrow) GLFrameBufferCache();
    if (cache_ == nullptr) {
        GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterGroup new GLFrameBufferCache failed");
    }
}

GLFilterGroup::~GLFilterGroup()
{
    if (!released_) {
        release();
    }
    delete cache_;
    cache_ = nullptr;
    // The skin map bytes outlive release and are freed only here.
    delete[] ellipseBuff_;
    ellipseBuff_ = nullptr;
}

void GLFilterGroup::addFilter(GLFilter *filter)
{
    if (filter == nullptr) {
        return;
    }
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterGroup::addFilter. width:%d. height:%d. name:%s", width_, height_,
                     filter->filterName());
    // The size is set before the first draw. Only the pointer is kept, so the filter must stay
    // alive until release has run, at the latest in the destructor.
    filter->initWithSize(width_, height_);
    filters_.push_back(filter);
}

// The callback is called only when user is not null as well.
void GLFilterGroup::setProcessEndCallback(void *user, GLProcessEndCallback callback)
{
    user_ = user;
    callback_ = callback;
    GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]setProcessEndCallback:ptrSelf:%p callback:%p", user,
                     reinterpret_cast<void *>(callback));
}

void GLFilterGroup::process(const uint8_t *bytes, int width, int height)
{
    std::vector<uint32_t> inputs;
    if (bytes == nullptr) {
        return;
    }
    // The textures were made for the group's size: a frame of another size
    // would be read or written past its bytes.
    if (width != width_ || height != height_) {
        GL_PROCESS_TRACE(kTraceError, "[GLProcess]GLFilterGroup process size %dx%d differs from %dx%d", width,
                         height, width_, height_);
        return;
    }
    if (mode_ == kModeRGBA) {
        inputTextures_[0] = uploadTexture(bytes, width, height, GL_RGBA, inputTextures_[0]);
        inputs.push_back(inputTextures_[0]);
    } else if (mode_ == kModeNV12) {
        inputTextures_[0] = uploadTexture(bytes, width, height, GL_LUMINANCE, inputTextures_[0]);
        // The chroma plane starts right after the luma bytes. For 640 x 480 that is offset 307200,
        // followed by 320 x 240 texels of two bytes each. The luminance-alpha format puts the
        // first byte in r and the second in a, which is what the smoothing shader reads.
        inputTextures_[1] = uploadTexture(bytes + static_cast<size_t>(width) * static_cast<size_t>(height), width / 2,
                                          height / 2, GL_LUMINANCE_ALPHA, inputTextures_[1]);
        // The map is filled once and kept. If the allocation fails this frame is dropped, and the
        // next one tries again.
        if (ellipseBuff_ == nullptr) {
            ellipseBuff_ = new (std::nothrow) uint8_t[kSkinMapBytes];
            if (ellipseBuff_ == nullptr) {
                GL_PROCESS_TRACE(kTraceInfo, "[GLProcess]GLFilterGroup process::new ellipseBuff failed");
                return;
            }
            FillSkinMap(ellipseBuff_);
        }
        // As a signed number kNoTexture is -1, so the map is uploaded with the first frame and
        // reused afterwards.
        if (static_cast<int32_t>(inputTextures_[2]) <= 0) {
            inputTextures_[2] = uploadTexture(ellipseBuff_, 256, 256, GL_LUMINANCE, inputTextures_[2]);
        }
        inputs.push_back(inputTextures_[0]);
        inputs.push_back(inputTextures_[1]);
        inputs.push_back(inputTextures_[2]);
    } else {
        return;
    }
    processTextures(inputs);
}

void GLFilterGroup::processTextures(const std::vector<uint32_t> &inputs)
{
    // Without a cache there is nothing to draw into.
    if (cache_ == nullptr || filters_.empty()) {
        return;
    }
    std::vector<uint32_t> current = inputs;
    GLFramebuffer *previous = nullptr;
    for (GLFilter *filter : filters_) {
        // The target is fetched while the previous one is still held, so a filter cannot be given
        // the texture it is sampling as its target. Two framebuffers are enough for a chain of any
        // length: with three filters, the third draws into the one the first has given back.
        GLFramebuffer *framebuffer = cache_->fetchFramebuffer(width_, height_);
        current = filter->render(current, *framebuffer);
        if (previous != nullptr) {
            cache_->returnFramebuffer(previous);
        }
        previous = framebuffer;
    }
    // The chain is not empty here, so previous is set. The callback has to finish with the
    // framebuffer before it returns, because the next line frees it for reuse.
    if (callback_ != nullptr && user_ != nullptr && previous->framebuffer() != 0) {
        callback_(user_, previous->framebuffer(), width_, height_);
    }
    cache_->returnFramebuffer(previous);
}

void GLFilterGroup::deleteInputTextures()
{
    for (uint32_t &texture : inputTextures_) {
        if (texture != kNoTexture && texture != 0) {
            GLuint name = texture;
            glDeleteTextures(1, &name);
        }
        // Resetting the name makes a repeated call do nothing.
        texture = kNoTexture;
    }
}

void GLFilterGroup::release()
{
    for (GLFilter *filter : filters_) {
        filter->release();
    }
    // The filters belong to the caller, so the list is emptied without deleting them.
    filters_.clear();
    callback_ = nullptr;
    if (cache_ != nullptr) {
        cache_->deleteAll();
    }
    // The input textures and the skin map texture are deleted here too, so
    // that a stopped chain leaves no GL object behind.
    deleteInputTextures();
    delete cache_;
    cache_ = nullptr;
    owner_ = nullptr;
    // The destructor tests this flag and does not release a second time.
    released_ = true;
}

}  // namespace vme_engine
