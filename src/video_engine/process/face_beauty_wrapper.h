// The processing module's handle on the GPU face-beauty filter of camera
// pixel-buffer frames: it owns one MetalFaceBeauty and forwards to it.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_FACE_BEAUTY_WRAPPER_H
#define DODADA_VIDEO_ENGINE_PROCESS_FACE_BEAUTY_WRAPPER_H

#include <stdint.h>

#include "video_engine/common/pixel_buffer_frame.h"

namespace vme_engine {

class MetalFaceBeauty;

class MetalFaceBeautyWrapper {
public:
    // A wrapper holding a new filter; null when either cannot be allocated.
    static MetalFaceBeautyWrapper *Create();
    virtual ~MetalFaceBeautyWrapper();
    MetalFaceBeautyWrapper(const MetalFaceBeautyWrapper &) = delete;
    MetalFaceBeautyWrapper &operator=(const MetalFaceBeautyWrapper &) = delete;

    // 0, or the filter's skin-map error.
    int32_t InitFaceBeauty();
    void Process(PixelBufferFrame &frame);
    void SetBeautyLevel1(float level);
    void SetBeautyLevel2(float level);
    void SetBeautyLevel3(float level);

    MetalFaceBeauty *Filter() const { return faceBeauty_; }

private:
    MetalFaceBeautyWrapper() = default;
    MetalFaceBeauty *faceBeauty_ = nullptr;
};

}  // namespace vme_engine

#endif
