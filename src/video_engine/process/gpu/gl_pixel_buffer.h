// Reads rendered RGBA pixels back from an OpenGL ES framebuffer into CPU
// memory: directly (glReadPixels into client memory, the caller waits), or
// through two pixel-pack buffers so that the read of one frame runs on the
// GPU while the previous frame is handed out, one call late.
//
// Every call takes the device's queue (GpuScope) and so runs with the
// device's context current and under its lock; nested inside a caller's own
// scope it keeps that scope's context.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_PIXEL_BUFFER_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_PIXEL_BUFFER_H

#include <stddef.h>
#include <stdint.h>

namespace vme_engine {

class GLPixelBuffer {
public:
    // Makes the two pack buffers of PackBufferSize() bytes each (none
    // without a device or for a size that is not positive).
    GLPixelBuffer(int width, int height);
    ~GLPixelBuffer();
    GLPixelBuffer(const GLPixelBuffer &) = delete;
    GLPixelBuffer &operator=(const GLPixelBuffer &) = delete;

    // This frame's width x height RGBA pixels (rows of width x 4 bytes, the
    // bottom row first) read from the framebuffer into a buffer made on the
    // first call and returned by every call; null when it cannot be made.
    uint8_t *readPixelsDirect(uint32_t framebuffer);
    // Starts the read of this frame into one pack buffer and returns the
    // pixels the previous call read into the other (rows of width x 4
    // bytes, the bottom row first); null on the first call after
    // construction or a restart, or when the pack buffers are missing or
    // could not be mapped. The pixels are copied out of the pack buffer,
    // which is unmapped at once: they stay readable until the next call and
    // no buffer stays mapped while the next frame is read.
    uint8_t *readPixels(uint32_t framebuffer);
    // A non-zero flag makes the next readPixels return null again.
    void RestartReadPipeline(int flag);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // width x 4 rounded up to a multiple of 128 bytes.
    size_t RowStride() const { return rowStride_; }
    size_t PackBufferSize() const { return packBufferSize_; }
    // The GL names of the two pack buffers (0 when not made).
    uint32_t PackBuffer(int index) const { return (buffers_ != nullptr && index >= 0 && index < 2) ? buffers_[index] : 0; }

private:
    int width_;
    int height_;
    int bufferCount_ = 2;
    uint32_t *buffers_ = nullptr;
    uint32_t frameCounter_ = 0;
    bool firstFrame_ = true;
    size_t rowStride_ = 0;
    size_t packBufferSize_ = 0;
    uint8_t *directBuffer_ = nullptr;
    uint8_t *readBuffer_ = nullptr;  // the copy handed out by readPixels
};

// A new 2D texture with clamp-to-edge wrapping and linear filters; 0
// without a device. The caller deletes it.
uint32_t CreateGpuTexture2D();

}  // namespace vme_engine

#endif
