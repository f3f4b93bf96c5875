// Texture upload, recycling and read-back over OpenGL ES 3.
#include "video_engine/common/gpu_texture.h"

#include <GLES3/gl3.h>

#include "video_engine/common/metal_device.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Callers pass the format through ValidFormat first, because any unknown value would fall through
// to R8 here.
GLenum InternalFormat(uint32_t format)
{
    return format == kGpuTextureRG8 ? GL_RG8 : (format == kGpuTextureRGBA8 ? GL_RGBA8 : GL_R8);
}

// Has to stay paired with InternalFormat: OpenGL ES 3 rejects an upload whose texel layout does
// not suit the sized internal format.
GLenum TexelFormat(uint32_t format)
{
    return format == kGpuTextureRG8 ? GL_RG : (format == kGpuTextureRGBA8 ? GL_RGBA : GL_RED);
}

// The format value is also used as the bytes per texel, so passing this check also rules out a
// division by zero in the stride arithmetic.
bool ValidFormat(uint32_t format)
{
    return format == kGpuTextureR8 || format == kGpuTextureRG8 || format == kGpuTextureRGBA8;
}

// Whether the plane holds width x height texels of the format in whole
// texels per row.
bool PlaneHolds(const CpuPixelBuffer &buffer, uint32_t plane, uint32_t format, uint32_t width, uint32_t height)
{
    // The order matters: the plane index is bounded before it indexes the arrays, and the format
    // is known to be non-zero before the modulo below.
    if (plane >= buffer.planeCount || plane >= 3 || buffer.planes[plane] == nullptr || !ValidFormat(format) ||
        width == 0 || height == 0) {
        return false;
    }
    // Widened to 64 bits so that a huge width times 4 cannot wrap and pass as a short row.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * format;
    // GL takes the row length in texels, so a stride must divide evenly: 1922 bytes are 961 RG8
    // texels, but are refused for RGBA8 because 2 bytes remain.
    return buffer.strides[plane] % format == 0 && rowBytes <= buffer.strides[plane] &&
           height <= buffer.planeHeights[plane];
}

// Loads the texture's texels from its plane; the texture is bound.
bool Upload(const GpuTexture &texture, bool allocate)
{
    const CpuPixelBuffer &buffer = *texture.source;
    // With GL's default alignment of 4, an R8 plane of stride 641 would be read as if its rows
    // were 644 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Lets GL skip the padding at the row ends: a 2048-byte RG8 stride gives 1024 texels, of which
    // a 960-wide texture takes the first 960.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(buffer.strides[texture.plane] / texture.format));
    const GLsizei w = static_cast<GLsizei>(texture.width);
    const GLsizei h = static_cast<GLsizei>(texture.height);
    // Allocation defines the storage; the other path overwrites storage that must already have
    // this size and format.
    if (allocate) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(InternalFormat(texture.format)), w, h, 0,
                     TexelFormat(texture.format), GL_UNSIGNED_BYTE, buffer.planes[texture.plane]);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, TexelFormat(texture.format), GL_UNSIGNED_BYTE,
                        buffer.planes[texture.plane]);
    }
    // Unpack state belongs to the context, so a leftover row length would skew later uploads that
    // expect tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR;
}

// A new GL texture with nearest sampling and clamped edges; 0 on failure.
GLuint NewTexture()
{
    // On success the new texture stays bound, which Upload and glTexStorage2D rely on; the caller
    // unbinds it.
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minification filter expects mipmaps, and a texture given only level 0 by
    // glTexImage2D would be incomplete with it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

}  // namespace

GpuTextureCache *GpuTextureCache::Create()
{
    GpuScope scope;
    return scope.Ok() ? new GpuTextureCache : nullptr;
}

// Textures still handed out are deleted too, and their GpuTexture objects go with the slots, so no
// pointer from this cache may be used afterwards.
GpuTextureCache::~GpuTextureCache()
{
    GpuScope scope;
    if (scope.Ok()) {
        for (const Slot &slot : slots_) {
            glDeleteTextures(1, &slot.texture->name);
        }
    }
}

int32_t GpuTextureCache::CreateTextureFromImage(const CpuPixelBuffer &buffer, uint32_t plane, uint32_t format,
                                                uint32_t width, uint32_t height, GpuTexture **out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    if (!PlaneHolds(buffer, plane, format, width, height)) {
        return -1;
    }
    GpuScope scope;
    if (!scope.Ok()) {
        return -1;
    }
    for (Slot &slot : slots_) {
        GpuTexture &texture = *slot.texture;
        if (!slot.inUse && texture.format == format && texture.width == width && texture.height == height) {
            // Only the buffer's address is kept, and Refresh reads through it, so the buffer has
            // to outlive the texture's use until ReleaseTexture.
            texture.source = &buffer;
            texture.plane = plane;
            glBindTexture(GL_TEXTURE_2D, texture.name);
            const bool loaded = Upload(texture, false);
            glBindTexture(GL_TEXTURE_2D, 0);
            if (!loaded) {
                return -2;
            }
            // Marked only after the upload succeeded, so a failed one leaves the slot free for
            // another attempt.
            slot.inUse = true;
            *out = &texture;
            return 0;
        }
    }
    const GLuint name = NewTexture();
    if (name == 0) {
        return -2;
    }
    // Held by pointer so that the address handed out stays valid when slots_ grows or Flush erases
    // other slots.
    std::unique_ptr<GpuTexture> texture(new GpuTexture);
    texture->name = name;
    texture->format = format;
    texture->width = width;
    texture->height = height;
    texture->source = &buffer;
    texture->plane = plane;
    const bool loaded = Upload(*texture, true);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!loaded) {
        glDeleteTextures(1, &name);
        return -2;
    }
    *out = texture.get();
    slots_.push_back({std::move(texture), true});
    return 0;
}

int32_t GpuTextureCache::Refresh(GpuTexture &texture)
{
    // A released texture or a render target has no source and gets -1. The plane is checked again
    // because the buffer may have changed since the last upload.
    if (texture.source == nullptr ||
        !PlaneHolds(*texture.source, texture.plane, texture.format, texture.width, texture.height)) {
        return -1;
    }
    GpuScope scope;
    if (!scope.Ok()) {
        return -1;
    }
    glBindTexture(GL_TEXTURE_2D, texture.name);
    const bool loaded = Upload(texture, false);
    glBindTexture(GL_TEXTURE_2D, 0);
    return loaded ? 0 : -2;
}

// Makes no GL call and so needs no GpuScope; the texels' storage stays allocated for reuse until
// Flush. A pointer that matches no slot, null included, changes nothing.
void GpuTextureCache::ReleaseTexture(GpuTexture *texture)
{
    for (Slot &slot : slots_) {
        if (slot.texture.get() == texture) {
            slot.inUse = false;
            texture->source = nullptr;
            return;
        }
    }
}

void GpuTextureCache::Flush()
{
    GpuScope scope;
    if (!scope.Ok()) {
        return;
    }
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (!it->inUse) {
            glDeleteTextures(1, &it->texture->name);
            // Erasing frees the GpuTexture that holds the name, hence the GL deletion first.
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

GpuRenderTarget::~GpuRenderTarget()
{
    Destroy();
}

void GpuRenderTarget::Destroy()
{
    if (framebuffer_ == 0 && texture_.name == 0) {
        return;
    }
    GpuScope scope;
    if (scope.Ok()) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_.name);
    }
    framebuffer_ = 0;
    texture_ = GpuTexture();
}

int32_t GpuRenderTarget::Create(uint32_t width, uint32_t height, uint32_t format)
{
    // The previous target is gone even when the new arguments are then refused.
    Destroy();
    if (width == 0 || height == 0 || !ValidFormat(format)) {
        return -1;
    }
    GpuScope scope;
    if (!scope.Ok()) {
        return -1;
    }
    texture_.name = NewTexture();
    texture_.format = format;
    texture_.width = width;
    texture_.height = height;
    glTexStorage2D(GL_TEXTURE_2D, 1, InternalFormat(format), static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_.name, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // On failure the names stay in the members, and the next Destroy deletes them.
    if (!complete || glGetError() != GL_NO_ERROR) {
        VME_TRACE(kTraceModule, kTraceError, -1, "render target %ux%u incomplete", width, height);
        return -2;
    }
    return 0;
}

int32_t GpuReadTexture(const GpuTexture &texture, uint8_t *destination, size_t rowBytes, size_t capacity)
{
    if (destination == nullptr || texture.name == 0 || !ValidFormat(texture.format) || texture.width == 0 ||
        texture.height == 0) {
        return -1;
    }
    const size_t texelRow = static_cast<size_t>(texture.width) * texture.format;
    // The last row needs no padding: 100 x 10 R8 texels with rowBytes 128 need 9 * 128 + 100 =
    // 1252 bytes.
    if (rowBytes < texelRow || (texture.height - 1) * rowBytes + texelRow > capacity) {
        return -1;
    }
    GpuScope scope;
    if (!scope.Ok()) {
        return -1;
    }
    // Every colour-renderable format can be read as RGBA bytes.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name, 0);
    std::vector<uint8_t> rgba(static_cast<size_t>(texture.width) * texture.height * 4);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // RGBA rows are multiples of 4 bytes, so this alignment adds no padding and the vector's
        // size fits exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, static_cast<GLsizei>(texture.width), static_cast<GLsizei>(texture.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    if (!complete || glGetError() != GL_NO_ERROR) {
        return -2;
    }
    // Keeps the first format channels of each RGBA texel: for R8, (10, 0, 0, 255) and (20, 0, 0,
    // 255) become 10, 20. Bytes between texelRow and rowBytes are left untouched.
    for (uint32_t y = 0; y < texture.height; ++y) {
        const uint8_t *from = rgba.data() + static_cast<size_t>(y) * texture.width * 4;
        uint8_t *to = destination + y * rowBytes;
        for (uint32_t x = 0; x < texture.width; ++x) {
            for (uint32_t c = 0; c < texture.format; ++c) {
                to[x * texture.format + c] = from[x * 4 + c];
            }
        }
    }
    return 0;
}

}  // namespace vme_engine
