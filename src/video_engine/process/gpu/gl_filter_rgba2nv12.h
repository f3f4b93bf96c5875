// The NV12 packing pass: turns a full-size (Y, Cb, Cr) RGBA texture into NV12
// bytes inside an RGBA target of the same size; the first 3/8 of its rows,
// read back from row 0, are the Y plane followed by the CbCr plane.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_RGBA2NV12_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_FILTER_RGBA2NV12_H

#include "video_engine/process/gpu/gl_filter.h"

namespace vme_engine {

class GLFilterRGBA2NV12 : public GLFilter {
public:
    static const char kVertexShader[];
    static const char kFragmentShader[];

    GLFilterRGBA2NV12();
    ~GLFilterRGBA2NV12() override = default;

    const char *filterName() const override { return "RGBA2NV12"; }
    int widthLocation() const { return widthLocation_; }
    int heightLocation() const { return heightLocation_; }

protected:
    void onInitialized() override;
    void init_task() override;

private:
    int widthLocation_ = -1;
    int heightLocation_ = -1;
};

}  // namespace vme_engine

#endif
