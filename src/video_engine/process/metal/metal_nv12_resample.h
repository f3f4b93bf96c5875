// Resamples an NV12 camera pixel-buffer frame (its luma and chroma plane
// textures) into a BGRA pixel buffer of the encoder's size on the GPU
// device: full-range YUV to RGB, turned by the frame's rotation, the centre
// cropped to the output's aspect ratio, optionally mirrored. Portrait and
// landscape targets both exist, so a change of rotation allocates nothing.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_METAL_METAL_NV12_RESAMPLE_H
#define DODADA_VIDEO_ENGINE_PROCESS_METAL_METAL_NV12_RESAMPLE_H

#include <stdint.h>

#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/process/gpu/metal_resample.h"

namespace vme_engine {

class PlatformObjectArray;

class MetalNV12Resample : public MetalResample {
public:
    // Full-range BT.601 YUV to RGB, three columns.
    static const float kColorMatrix[9];

    MetalNV12Resample(int32_t rotation, double width, double height);
    ~MetalNV12Resample() override;

    // Draws in into the output target of the current rotation and makes out
    // a BGRA (type 5) frame of the output size on the resampler's own pixel
    // buffer (valid until the next call). 0; -1 when nothing could be drawn.
    int32_t Resample(PixelBufferFrame &in, PixelBufferFrame &out);
    int32_t Resample(PixelBufferFrame &frame) override;
    int32_t DrawTextures(const PlatformObjectArray *textures, int64_t timeStamp);

    double VideoWidth() const { return videoWidth_; }
    double VideoHeight() const { return videoHeight_; }
    const CpuPixelBuffer *PortraitBuffer() const { return portraitBuffer_; }
    const CpuPixelBuffer *LandscapeBuffer() const { return landscapeBuffer_; }

private:
    void Layout();

    CpuPixelBuffer *portraitBuffer_ = nullptr;
    GpuRenderTarget portraitTarget_;
    CpuPixelBuffer *landscapeBuffer_ = nullptr;
    GpuRenderTarget landscapeTarget_;
    double videoWidth_ = 0;
    double videoHeight_ = 0;
    uint8_t *readBack_ = nullptr;
    size_t readBackBytes_ = 0;
};

}  // namespace vme_engine

#endif
