// A frame held in a pixel buffer (and the GPU textures made from it) rather
// than in a VideoFrame, as capture, processing, render and the encoders hand
// it along, with its conversions to and from I420 memory.
#ifndef DODADA_VIDEO_ENGINE_COMMON_PIXEL_BUFFER_FRAME_H
#define DODADA_VIDEO_ENGINE_COMMON_PIXEL_BUFFER_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/platform_object_array.h"

namespace vme_engine {

// Image types of a pixel-buffer frame.
constexpr int32_t kPixelBufferI420 = 0;
constexpr int32_t kPixelBufferBGRA = 5;
constexpr int32_t kPixelBufferNV12 = 11;  // bi-planar, full range

class PixelBufferFrame {
public:
    PixelBufferFrame() = default;
    // Copies the picture's description and refers to the same pixel buffer;
    // the copy has no textures and owns nothing.
    PixelBufferFrame(const PixelBufferFrame &other);
    PixelBufferFrame &operator=(const PixelBufferFrame &) = delete;
    // Releases the pixel buffer when owned, what the frame made and its
    // textures.
    ~PixelBufferFrame();

    // Converts the pixel buffer (BGRA, planar I420 or NV12) into I420 of
    // the buffer's size (U after Y, V after U, chroma rows width / 2). With
    // a non-zero flag, or another pixel format, converts nothing and gives
    // 0. -1 for a null or short destination, an odd size, a missing buffer
    // or a failed lock.
    int32_t convertPixelBufferRefToRawTypeBuffer(uint8_t *destination, size_t capacity, int32_t flag);
    // Reads an NV12 texture frame's two textures back and converts them into
    // I420 turned by the frame's rotation: the I420 byte count; 0 for image
    // types other than NV12 or a non-zero flag; -1 for a null or short
    // destination, BGRA with flag 0, missing textures or a failed read.
    int32_t ConvertToRawBuffer(uint8_t *destination, size_t capacity, int32_t flag);
    // Fills the frame from I420 memory (size bytes) into a pixel buffer of
    // the destination type (I420 or NV12) it creates, or reuses while size
    // and type stay, and makes the plane textures when a GPU device exists.
    // 0, or -1.
    int32_t ConvertNormalBuffer2PixelBufferFrame(const uint8_t *data, size_t size, int32_t sourceType, int32_t width,
                                                 int32_t height, int32_t destinationType);

    CpuPixelBuffer *pixelBuffer = nullptr;
    int32_t imageType = kPixelBufferNV12;
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t captureTime = 0;  // ms
    int32_t encodeRotation = 0;
    int32_t rotation = 0;  // 0, 90, 180 or 270
    uint8_t ownsPixelBuffer = 0;
    PlatformObjectArray *textures = nullptr;  // not owned
    void *extra = nullptr;

    // What ConvertNormalBuffer2PixelBufferFrame made.
    const CpuPixelBuffer *CreatedPixelBuffer() const { return createdPixelBuffer_; }
    const GpuTextureCache *TextureCache() const { return textureCache_; }

private:
    int32_t FillI420(const uint8_t *data);
    int32_t FillNV12(const uint8_t *data);
    void SetUpTextures();
    void ReleaseTextures();

    CpuPixelBuffer *createdPixelBuffer_ = nullptr;
    PlatformObjectArray *ownTextures_ = nullptr;
    GpuTexture *lumaTexture_ = nullptr;
    GpuTexture *chromaTexture_ = nullptr;
    GpuTexture *yTexture_ = nullptr;
    GpuTexture *uTexture_ = nullptr;
    GpuTexture *vTexture_ = nullptr;
    GpuTextureCache *textureCache_ = nullptr;
};

}  // namespace vme_engine

#endif
