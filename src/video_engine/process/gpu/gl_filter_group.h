// Runs one camera frame through a chain of filters: uploads it as textures
// (NV12: a Y texture, an interleaved chroma texture and the skin map; or one
// RGBA texture), lets each filter draw into a framebuffer of the group's
// cache and feed its output to the next, and hands the last framebuffer to
// an end callback. GL thread only, apart from construction, addFilter and
// setProcessEndCallback, which come before the thread starts.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_GROUP_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_GROUP_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vme_engine {

class GLFilter;
class GLFrameBufferCache;
class GLCameraProcess;

using GLProcessEndCallback = void (*)(void *user, uint32_t framebuffer, int width, int height);

constexpr uint32_t kNoTexture = 0xFFFFFFFFU;

// Creates (texture kNoTexture) or updates a texture with the bytes; the
// texture's name.
uint32_t uploadTexture(const uint8_t *bytes, int width, int height, uint32_t format, uint32_t texture);

class GLFilterGroup {
public:
    static constexpr int kModeNV12 = 0;
    static constexpr int kModeRGBA = 1;

    GLFilterGroup(int mode, int width, int height);
    // Releases what release has not (GL thread): the filters' programs, the
    // framebuffers, the input textures and the skin map.
    ~GLFilterGroup();
    GLFilterGroup(const GLFilterGroup &) = delete;
    GLFilterGroup &operator=(const GLFilterGroup &) = delete;

    // The filter (not null, not owned) gets the group's size and is drawn
    // after those added before.
    void addFilter(GLFilter *filter);
    void setProcessEndCallback(void *user, GLProcessEndCallback callback);
    void process(const uint8_t *bytes, int width, int height);
    void processTextures(const std::vector<uint32_t> &inputs);
    // Releases the filters and the GL objects of the group and the cache.
    void release();
    void setOwner(GLCameraProcess *owner) { owner_ = owner; }

    GLFrameBufferCache *cache() const { return cache_; }
    const uint8_t *ellipseBuff() const { return ellipseBuff_; }
    uint32_t inputTexture(int index) const { return inputTextures_[index]; }
    size_t filterCount() const { return filters_.size(); }
    int width() const { return width_; }
    int height() const { return height_; }
    GLCameraProcess *owner() const { return owner_; }

private:
    void deleteInputTextures();

    std::vector<GLFilter *> filters_;
    int mode_;
    uint32_t inputTextures_[3] = {kNoTexture, kNoTexture, kNoTexture};
    int width_;
    int height_;
    GLFrameBufferCache *cache_ = nullptr;
    GLCameraProcess *owner_ = nullptr;
    uint8_t *ellipseBuff_ = nullptr;
    GLProcessEndCallback callback_ = nullptr;
    void *user_ = nullptr;
    bool released_ = false;
};

}  // namespace vme_engine

#endif
