// The skin-smoothing pass: samples the camera frame's Y plane, its
// interleaved chroma plane and the chroma skin map, smooths luma where the
// chroma is skin-coloured and writes (Y', Cb, Cr, 1) into an RGBA target.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_FACE_BEAUTY_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_FACE_BEAUTY_H

#include "video_engine/process/gpu/gl_filter.h"

namespace vme_engine {

class GLFilterFaceBeauty : public GLFilter {
public:
    static const char kFragmentShader[];

    GLFilterFaceBeauty();
    ~GLFilterFaceBeauty() override = default;

    // params = (1 - 0.6 a, 1 - 0.3 a, 0.1 + 0.3 b, 0.1 + 0.3 b).
    void setParams(float a, float b);
    void setSmoothLevel(float level);
    // brightness = (level - 0.5) x 0.6.
    void setBrightness(float level);
    // The blur step: two texels, (2 / w, 2 / h).
    void setTexelSize(float w, float h);

    const char *filterName() const override { return "FaceBeauty"; }
    int paramsLocation() const { return paramsLocation_; }
    int brightnessLocation() const { return brightnessLocation_; }
    int singleStepOffsetLocation() const { return singleStepOffsetLocation_; }

protected:
    void onInitialized() override;
    void init_task() override;

private:
    float softLightLevel_ = -0.47F;
    float smoothLevel_ = 0.0F;
    float brightnessLevel_ = 0.5F;
    int paramsLocation_ = -1;
    int brightnessLocation_ = -1;
    int singleStepOffsetLocation_ = -1;
};

}  // namespace vme_engine

#endif
