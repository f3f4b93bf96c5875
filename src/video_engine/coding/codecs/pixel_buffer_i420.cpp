// Copies a CPU pixel buffer (NV12 or BGRA) into a packed I420 picture.
#include "video_engine/coding/codecs/pixel_buffer_i420.h"

#include <libyuv/convert.h>

namespace vme_engine {

// Checks the frame against its buffer and the destination, lays out three planes without row
// padding, and lets libyuv convert according to the image type. Refused input gives -1, otherwise
// libyuv's own result is returned.
int32_t ConvertPixelBufferToI420(const PixelBufferFrame &frame, uint8_t *destination, uint32_t size)
{
    const CpuPixelBuffer *buffer = frame.pixelBuffer;
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    // The limit of 16384 a side keeps the int casts and 4 * w below in range.
    if (buffer == nullptr || destination == nullptr || w == 0 || h == 0 || w > 16384 || h > 16384 ||
        buffer->width < w || buffer->height < h || buffer->planes[0] == nullptr ||
        static_cast<uint64_t>(w) * h * 3 / 2 > size) {
        return -1;
    }
    const uint32_t cw = (w + 1) / 2;
    // The planes follow each other directly: at 640x480, U starts at byte 307200 and V at 384000.
    uint8_t *y = destination;
    uint8_t *u = y + static_cast<size_t>(w) * h;
    uint8_t *v = u + static_cast<size_t>(cw) * ((h + 1) / 2);
    const int iw = static_cast<int>(w);
    const int ih = static_cast<int>(h);
    const int icw = static_cast<int>(cw);
    if (frame.imageType == kPixelBufferNV12) {
        if (buffer->planes[1] == nullptr || buffer->strides[0] < w || buffer->strides[1] < 2 * cw) {
            return -1;
        }
        return libyuv::NV12ToI420(buffer->planes[0], static_cast<int>(buffer->strides[0]), buffer->planes[1],
                                  static_cast<int>(buffer->strides[1]), y, iw, u, icw, v, icw, iw, ih);
    }
    // libyuv names ARGB after the little-endian word, which lies in memory as B, G, R, A.
    if (frame.imageType == kPixelBufferBGRA) {
        if (buffer->strides[0] < 4 * w) {
            return -1;
        }
        return libyuv::ARGBToI420(buffer->planes[0], static_cast<int>(buffer->strides[0]), y, iw, u, icw, v, icw, iw,
                                  ih);
    }
    return -1;
}

}  // namespace vme_engine
