// Pixel read-back over OpenGL ES 3.
#include "video_engine/process/gpu/gl_pixel_buffer.h"

#include <GLES3/gl3.h>
#include <stdlib.h>

#include "support/securec.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Copies framebuffer pixels to CPU memory by two routes that keep separate buffers. The direct
// route fills one client buffer and is done when the call returns. The delayed route swaps two GL
// pack buffers by the parity of a call counter: it starts a read into one, then maps the other and
// copies out what the call before put there. GL objects are created, used and deleted inside a
// GpuScope, and a scope that is not Ok ends a read with null.
constexpr size_t kRowAlignment = 128;

void Note(const char *function, const char *text)
{
    Trace::Add(__FILE__, __LINE__, function, kTraceRateControl, kTraceWarning, -1, "%s", text);
}

}  // namespace

GLPixelBuffer::GLPixelBuffer(int width, int height) : width_(width), height_(height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    // Adding 127 before the integer division rounds up: width 100 needs 400 bytes and gets 512,
    // while width 32 needs exactly 128 and keeps it.
    rowStride_ = (static_cast<size_t>(width) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    packBufferSize_ = rowStride_ * static_cast<size_t>(height);
    GpuScope scope;
    if (!scope.Ok()) {
        return;
    }
    buffers_ = new uint32_t[2]();
    glGenBuffers(bufferCount_, buffers_);
    for (int i = 0; i < bufferCount_; ++i) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[i]);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(packBufferSize_), nullptr, GL_DYNAMIC_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // readPixels and the destructor test only buffers_, so a failed set-up puts it back to null.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(bufferCount_, buffers_);
        delete[] buffers_;
        buffers_ = nullptr;
    }
}

GLPixelBuffer::~GLPixelBuffer()
{
    if (buffers_ != nullptr) {
        GpuScope scope;
        if (scope.Ok()) {
            glDeleteBuffers(bufferCount_, buffers_);
        }
        delete[] buffers_;
        buffers_ = nullptr;
    }
    free(directBuffer_);
    directBuffer_ = nullptr;
    free(readBuffer_);
    readBuffer_ = nullptr;
    bufferCount_ = 0;
    width_ = 0;
    height_ = 0;
}

uint8_t *GLPixelBuffer::readPixelsDirect(uint32_t framebuffer)
{
    Note(__FUNCTION__, "[GLProcess]readPixels enter");
    if (width_ <= 0 || height_ <= 0) {
        return nullptr;
    }
    GpuScope scope;
    if (!scope.Ok()) {
        return nullptr;
    }
    if (directBuffer_ == nullptr) {
        const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
        directBuffer_ = static_cast<uint8_t *>(malloc(bytes));
        if (directBuffer_ == nullptr) {
            return nullptr;
        }
        // A new buffer starts with its first 8 bytes clear (a 1x1 read has
        // only 4).
        const size_t head = bytes < 8 ? bytes : 8;
        (void)memset_s(directBuffer_, head, 0, head);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    Note(__FUNCTION__, "[GLProcess]glReadPixels before");
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // No pack buffer may be bound here, or GL would take the address as an offset into it;
    // readPixels unbinds its own before it returns. Alignment 4 adds no padding to rows of 4-byte
    // pixels, so width x height x 4 bytes are enough.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, directBuffer_);
    Note(__FUNCTION__, "[GLProcess]glReadPixels done");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Note(__FUNCTION__, "[GLProcess]readPixels leave");
    return directBuffer_;
}

uint8_t *GLPixelBuffer::readPixels(uint32_t framebuffer)
{
    Note(__FUNCTION__, "[GLProcess]readPixels enter");
    if (buffers_ == nullptr) {
        return nullptr;
    }
    GpuScope scope;
    if (!scope.Ok()) {
        return nullptr;
    }
    // The two indexes differ and swap on each call: with the counter at 0 the read goes into
    // buffer 0 and buffer 1 is mapped, at 1 the other way round. Wrapping to 0 keeps the parity
    // alternating.
    const uint32_t writeIndex = frameCounter_ % 2;
    ++frameCounter_;
    const uint32_t readIndex = frameCounter_ % 2;

    // The back buffer is the read buffer of the default framebuffer; an
    // application framebuffer reads its first colour attachment.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[writeIndex]);
    Note(__FUNCTION__, "[GLProcess]readPixels before");
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, null means offset 0 in it, so the call need not wait for the
    // pixels.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    Note(__FUNCTION__, "[GLProcess]readPixels done");
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // The first call leaves only after its own read is under way: the other buffer holds nothing
    // yet, or a frame from before a restart.
    if (firstFrame_) {
        firstFrame_ = false;
        return nullptr;
    }

    if (readBuffer_ == nullptr) {
        readBuffer_ = static_cast<uint8_t *>(malloc(packBufferSize_));
        if (readBuffer_ == nullptr) {
            return nullptr;
        }
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[readIndex]);
    const void *mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(packBufferSize_), GL_MAP_READ_BIT);
    uint8_t *result = nullptr;
    if (mapped != nullptr) {
        (void)memcpy_s(readBuffer_, packBufferSize_, mapped, packBufferSize_);
        // GL_FALSE means the buffer's contents were lost while it was mapped, so the copy is not
        // handed out.
        result = glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE ? readBuffer_ : nullptr;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    Note(__FUNCTION__, "[GLProcess]readPixels leave");
    return result;
}

void GLPixelBuffer::RestartReadPipeline(int flag)
{
    if (flag != 0) {
        firstFrame_ = true;
    }
}

uint32_t CreateGpuTexture2D()
{
    GpuScope scope;
    if (!scope.Ok()) {
        return 0;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter expects mipmaps, and a texture with a single level would be
    // incomplete under it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

}  // namespace vme_engine
