// Copies a CPU pixel buffer (NV12 or BGRA) into a packed I420 picture.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_PIXEL_BUFFER_I420_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_PIXEL_BUFFER_I420_H

#include <stdint.h>

#include "video_engine/common/pixel_buffer_frame.h"

namespace vme_engine {

// 0, or non-zero when the buffer is missing, of another type, smaller than
// the frame's size or the destination is too small.
int32_t ConvertPixelBufferToI420(const PixelBufferFrame &frame, uint8_t *destination, uint32_t size);

}  // namespace vme_engine

#endif
