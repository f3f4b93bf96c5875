// The GPU face-beauty pass of camera pixel buffers. No GPU pre-processing
// exists on this platform yet: Create gives no instance, so the processing
// module reports that face beauty is unavailable.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_FACE_BEAUTY_WRAPPER_H
#define DODADA_VIDEO_ENGINE_PROCESS_FACE_BEAUTY_WRAPPER_H

#include <stdint.h>

#include "video_engine/common/pixel_buffer_frame.h"

namespace vme_engine {

class MetalFaceBeautyWrapper {
public:
    static MetalFaceBeautyWrapper *Create()
    {
        return nullptr;
    }
    virtual ~MetalFaceBeautyWrapper() = default;
    virtual int32_t InitFaceBeauty() = 0;
    virtual void Process(PixelBufferFrame &frame) = 0;
};

}  // namespace vme_engine

#endif
