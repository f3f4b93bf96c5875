// The base of the GPU resampling passes: a MetalBase whose processing hooks
// do nothing and answer 0, and the frame a resampling pass puts its output
// into (none until a pass makes one).
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_METAL_RESAMPLE_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_METAL_RESAMPLE_H

#include <stdint.h>

#include "video_engine/common/metal_base.h"

namespace vme_engine {

class PixelBufferFrame;

class MetalResample : public MetalBase {
public:
    MetalResample(int32_t rotation, double width, double height);
    ~MetalResample() override;

    int32_t Prepare() override;
    int32_t Process(PixelBufferFrame &frame, GpuRenderTarget &target) override;
    void Reset() override;
    // Resamples the frame into the output frame; the default makes none.
    virtual int32_t Resample(PixelBufferFrame &frame);

    PixelBufferFrame *OutputFrame() const { return outputFrame_; }

protected:
    PixelBufferFrame *outputFrame_ = nullptr;  // not owned
};

}  // namespace vme_engine

#endif
