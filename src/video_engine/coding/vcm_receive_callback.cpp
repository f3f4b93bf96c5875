// The defaults of the coding module's receive callback: texture and pixel
// buffer frames are refused, a decoded size change is ignored.
#include "video_engine/coding/vcm_callbacks.h"

namespace vme_engine {

int32_t VCMReceiveCallback::FrameToRender(const TextureFrame &)
{
    return VCM_ERROR;
}

void VCMReceiveCallback::DecodedFrameSizeChanged(uint32_t, uint32_t, uint32_t) {}

int32_t VCMReceiveCallback::PixelBufferFrameToRender(const PixelBufferFrame &)
{
    return VCM_ERROR;
}

}  // namespace vme_engine
