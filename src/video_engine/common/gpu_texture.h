// GL textures made from pixel-buffer planes, the cache that makes and
// recycles them, render targets and the read-back of a texture's texels.
// Every call here takes the device's queue itself (GpuScope).
#ifndef DODADA_VIDEO_ENGINE_COMMON_GPU_TEXTURE_H
#define DODADA_VIDEO_ENGINE_COMMON_GPU_TEXTURE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/common/cpu_pixel_buffer.h"

namespace vme_engine {

// Texel formats; the value is the bytes per texel.
enum GpuTextureFormat : uint32_t {
    kGpuTextureR8 = 1,
    kGpuTextureRG8 = 2,
    kGpuTextureRGBA8 = 4,
};

struct GpuTexture {
    uint32_t name = 0;  // the GL texture
    uint32_t format = kGpuTextureR8;
    uint32_t width = 0;
    uint32_t height = 0;
    // The plane the texels were taken from (null for a render target).
    const CpuPixelBuffer *source = nullptr;
    uint32_t plane = 0;
    const char *label = nullptr;  // what the texture is for, when named
};

// Makes textures holding a pixel buffer's plane. A released texture goes
// back to the cache and is handed out again for the next plane of its
// format and size, so a stream of frames of one size makes its GL textures
// once.
class GpuTextureCache {
public:
    // Null when the device has no context.
    static GpuTextureCache *Create();
    ~GpuTextureCache();
    GpuTextureCache(const GpuTextureCache &) = delete;
    GpuTextureCache &operator=(const GpuTextureCache &) = delete;

    // A texture of width x height texels of the format filled from the
    // plane. 0; -1 for a plane the buffer lacks or that is smaller than the
    // texture; -2 when GL failed.
    int32_t CreateTextureFromImage(const CpuPixelBuffer &buffer, uint32_t plane, uint32_t format, uint32_t width,
                                   uint32_t height, GpuTexture **out);
    // Loads the texture again from its plane (after the plane changed).
    int32_t Refresh(GpuTexture &texture);
    // Gives a texture of this cache back; null is ignored.
    void ReleaseTexture(GpuTexture *texture);
    // Deletes the released textures.
    void Flush();
    // GL textures the cache holds, handed out and released.
    size_t TextureCount() const { return slots_.size(); }

private:
    GpuTextureCache() = default;
    struct Slot {
        std::unique_ptr<GpuTexture> texture;
        bool inUse;
    };
    std::vector<Slot> slots_;
};

// A texture (RGBA8 unless asked otherwise) with a framebuffer to draw into;
// its storage is immutable, so compute passes can write it as an image.
class GpuRenderTarget {
public:
    GpuRenderTarget() = default;
    ~GpuRenderTarget();
    GpuRenderTarget(const GpuRenderTarget &) = delete;
    GpuRenderTarget &operator=(const GpuRenderTarget &) = delete;

    // 0; -1 for a zero size, an unknown format or without a device; -2
    // when GL failed.
    int32_t Create(uint32_t width, uint32_t height, uint32_t format = kGpuTextureRGBA8);
    // Deletes the texture and the framebuffer (Create makes them again).
    void Release() { Destroy(); }
    uint32_t Framebuffer() const { return framebuffer_; }
    const GpuTexture &Texture() const { return texture_; }
    GpuTexture &Texture() { return texture_; }

private:
    void Destroy();
    uint32_t framebuffer_ = 0;
    GpuTexture texture_;
};

// Reads a texture's texels, format bytes each, rows of rowBytes into the
// destination. 0; -1 for a short destination or without a device; -2 when
// GL failed.
int32_t GpuReadTexture(const GpuTexture &texture, uint8_t *destination, size_t rowBytes, size_t capacity);

}  // namespace vme_engine

#endif
