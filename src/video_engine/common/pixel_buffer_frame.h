// A frame held in a pixel buffer rather than in a VideoFrame. On this
// platform the pixel buffer is CPU memory: one or two planes with strides
// (NV12: luma and interleaved chroma; BGRA: one plane).
#ifndef DODADA_VIDEO_ENGINE_COMMON_PIXEL_BUFFER_FRAME_H
#define DODADA_VIDEO_ENGINE_COMMON_PIXEL_BUFFER_FRAME_H

#include <stdint.h>

namespace vme_engine {

// Pixel-buffer video types.
constexpr int32_t kPixelBufferNV12 = 11;
constexpr int32_t kPixelBufferBGRA = 5;

struct CpuPixelBuffer {
    uint8_t *planes[2] = {nullptr, nullptr};
    uint32_t strides[2] = {0, 0};
    uint32_t width = 0;
    uint32_t height = 0;
};

class PixelBufferFrame {
public:
    PixelBufferFrame() = default;
    // Releases the pixel buffer only when the frame owns it.
    ~PixelBufferFrame()
    {
        if (ownsPixelBuffer != 0) {
            delete pixelBuffer;
        }
    }
    PixelBufferFrame(const PixelBufferFrame &) = delete;
    PixelBufferFrame &operator=(const PixelBufferFrame &) = delete;

    CpuPixelBuffer *pixelBuffer = nullptr;
    int32_t videoType = kPixelBufferNV12;
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t timeStamp = 0;  // ms
    int32_t rotation = 0;   // 0, 90, 180 or 270
    int32_t ownsPixelBuffer = 0;
};

}  // namespace vme_engine

#endif
