// The framebuffers the pre-processing filters draw into (an RGBA colour
// texture each) and the size-keyed cache that recycles them, so that a
// stream of frames of one size creates its GL objects once. GL thread only.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FRAMEBUFFER_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FRAMEBUFFER_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>

namespace vme_engine {

class GLFramebuffer {
public:
    // With withoutGL set, both names stay 0 (a description only).
    GLFramebuffer(int width, int height, bool withoutGL = false);
    ~GLFramebuffer() = default;
    void create();
    // Deletes the framebuffer and its colour texture.
    void DeleteFramebuffer();
    // Replaces all width x height RGBA pixels of the colour texture.
    void uploadPixels(const uint8_t *rgba);

    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    uint32_t framebuffer_ = 0;
    uint32_t texture_ = 0;
    int width_;
    int height_;
};

struct GLFramebufferSize {
    int width;
    int height;
    bool operator<(const GLFramebufferSize &other) const
    {
        return width != other.width ? width < other.width : height < other.height;
    }
};

class GLFrameBufferCache {
public:
    GLFrameBufferCache() = default;
    // Deletes the GL objects and the framebuffers still held.
    ~GLFrameBufferCache();
    GLFrameBufferCache(const GLFrameBufferCache &) = delete;
    GLFrameBufferCache &operator=(const GLFrameBufferCache &) = delete;

    // The oldest free framebuffer of the size, made when there is none; the
    // caller holds it until it returns it.
    GLFramebuffer *fetchFramebuffer(int width, int height);
    // Appends it to the free list of its size; without such a list the
    // framebuffer is not the cache's and nothing happens.
    void returnFramebuffer(GLFramebuffer *framebuffer);
    // Deletes every free framebuffer (its GL objects too) and forgets the
    // lists.
    void deleteAll();

    // Free framebuffers of a size; all framebuffers made so far.
    size_t freeCount(int width, int height) const;
    size_t createdCount() const { return created_; }

private:
    std::map<GLFramebufferSize, std::deque<GLFramebuffer *>> lists_;
    size_t created_ = 0;
};

}  // namespace vme_engine

#endif
