// The records a capturer fans out besides raw I420 frames: a texture frame
// (copied whole into the capturer's slot), a pixel-buffer frame (handed on
// on the producer's thread) and a coded frame (exchanged whole with the
// capture module's record).
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_CAPTURE_FRAMES_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_CAPTURE_FRAMES_H

#include <stdint.h>

#include "video_engine/common/video_capture_defines.h"
#include "video_engine/common/pixel_buffer_frame.h"

namespace vme_engine {

// values[0]: texture count; values[1]: 1 when the pushed raw type is 17;
// values[2], values[3]: width and height; values[4]: the pushed frame's
// extra parameter.
struct ViETextureFrame {
    VideoCaptureTextureRecord record;
};

struct ViEPixelBufferFrame {
    PixelBufferFrame *frame;
};

struct ViECodedFrame {
    VideoCaptureCodedFrame record;
};

}  // namespace vme_engine

#endif
