// Framebuffers of the pre-processing chain and their cache.
#include "video_engine/process/gpu/gl_framebuffer.h"

#include <GLES2/gl2.h>

namespace vme_engine {

// Pairs a framebuffer object with an RGBA texture and recycles such pairs by size. A fetched
// framebuffer leaves its free list and rejoins it at the back when returned, so deleteAll reaches
// only those not held at that moment. The C++ destructor of a framebuffer leaves its GL objects
// alone, which is why DeleteFramebuffer has to come before delete.
GLFramebuffer::GLFramebuffer(int width, int height, bool withoutGL) : width_(width), height_(height)
{
    if (!withoutGL) {
        create();
    }
}

void GLFramebuffer::create()
{
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer allocates storage without filling it, so the pixels are undefined until
    // something is drawn or uploaded.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Names are set back to 0 once deleted, so a second call, or a call on a description without GL
// objects, does nothing.
void GLFramebuffer::DeleteFramebuffer()
{
    if (framebuffer_ > 0) {
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    // The colour texture goes with it: nothing else refers to it.
    if (texture_ > 0) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
}

// Reads width x height x 4 bytes, for example 3686400 for 1280 x 720.
void GLFramebuffer::uploadPixels(const uint8_t *rgba)
{
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLFrameBufferCache::~GLFrameBufferCache()
{
    deleteAll();
}

GLFramebuffer *GLFrameBufferCache::fetchFramebuffer(int width, int height)
{
    // Indexing creates an empty list for a new size, and returnFramebuffer later relies on finding
    // that list.
    std::deque<GLFramebuffer *> &list = lists_[GLFramebufferSize{width, height}];
    if (list.empty()) {
        list.push_back(new GLFramebuffer(width, height));
        ++created_;
    }
    GLFramebuffer *framebuffer = list.front();
    list.pop_front();
    return framebuffer;
}

void GLFrameBufferCache::returnFramebuffer(GLFramebuffer *framebuffer)
{
    if (framebuffer == nullptr) {
        return;
    }
    const auto found = lists_.find(GLFramebufferSize{framebuffer->width(), framebuffer->height()});
    if (found == lists_.end()) {
        return;
    }
    found->second.push_back(framebuffer);
}

void GLFrameBufferCache::deleteAll()
{
    for (auto &entry : lists_) {
        for (GLFramebuffer *framebuffer : entry.second) {
            framebuffer->DeleteFramebuffer();
            delete framebuffer;
        }
    }
    // The count of framebuffers made is not reset with the lists.
    lists_.clear();
}

size_t GLFrameBufferCache::freeCount(int width, int height) const
{
    // A lookup with find adds no list, so asking about an unknown size does not make it known to
    // returnFramebuffer.
    const auto found = lists_.find(GLFramebufferSize{width, height});
    return found == lists_.end() ? 0 : found->second.size();
}

}  // namespace vme_engine
