// Default hooks of the resampling pass base.
#include "video_engine/process/gpu/metal_resample.h"

namespace vme_engine {

// Supplies do-nothing hooks that a resampling pass can override, and starts with no output frame.
// Preparing, processing and resampling here report 0 without touching the frame or the target.
MetalResample::MetalResample(int32_t rotation, double width, double height) : MetalBase(rotation, width, height)
{
    outputFrame_ = nullptr;
}

MetalResample::~MetalResample() = default;

int32_t MetalResample::Prepare()
{
    return 0;
}

int32_t MetalResample::Process(PixelBufferFrame &frame, GpuRenderTarget &target)
{
    (void)frame;
    (void)target;
    return 0;
}

void MetalResample::Reset() {}

int32_t MetalResample::Resample(PixelBufferFrame &frame)
{
    (void)frame;
    return 0;
}

}  // namespace vme_engine
