// The Metal-named renderers of a render channel, on the GPU device's OpenGL
// ES context: a base that prepares the view's layer (on the main queue),
// lays the picture out by display mode, rotation and mirror, and draws
// textures into the layer's drawable; an I420 renderer that uploads raw
// frames into three plane textures; an NV12 renderer that draws pixel
// buffers from their own luma and chroma textures.
#ifndef DODADA_VIDEO_ENGINE_RENDER_METAL_RENDER_H
#define DODADA_VIDEO_ENGINE_RENDER_METAL_RENDER_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "video_engine/common/metal_base.h"
#include "video_engine/render/render_surface.h"

namespace vme_engine {

class PixelBufferFrame;

class MetalRender : public MetalBase {
public:
    MetalRender(uint32_t streamId, int32_t rotation);
    ~MetalRender() override;

    // MetalBase: the pipeline, drawing a pixel-buffer frame (the NV12
    // renderer's), nothing to reset.
    int32_t Prepare() override;
    int32_t Process(PixelBufferFrame &frame, GpuRenderTarget &target) override;
    void Reset() override {}

    virtual int32_t RenderFrameData(const uint8_t * /*buffer*/, uint32_t /*length*/, uint32_t /*width*/,
                                    uint32_t /*height*/, int64_t /*renderTimeMs*/)
    {
        return 0;
    }
    virtual int32_t RenderPixelBuffer(PixelBufferFrame * /*frame*/, int64_t /*timeStampMs*/) { return 0; }

    // Binds the view and queues the layer's preparation. 0; -1 for a null
    // view.
    int32_t SetView(void *view);
    void SetNeedRemainFrame(uint8_t flag) { needRemainFrame_.store(flag); }
    uint8_t NeedRemainFrame() const { return needRemainFrame_.load(); }
    // Display mode and mirror under the render lock (the draw reads them).
    void SetDisplayModeLocked(int32_t mode);
    void SetFlipFlagLocked(uint32_t mirror);
    void SetRotationsLocked(int32_t rotation, int32_t sourceRotation);

    // The layout's results (for tests and tools).
    void GetViewport(double viewport[4]);
    void GetTextureCoordinates(float coordinates[8]);
    bool LayerReady();
    const char *Name() const { return name_.c_str(); }

protected:
    // Draws the textures (a missing one gives -1) into the layer's next
    // drawable: -1 when the layer is not ready, -2 without a drawable, -3
    // when drawing failed, else 0. Called with the render lock held.
    int32_t DrawTextures(const GpuTexture *const *textures, int32_t count);
    // Runs the layout now (the render lock held).
    void CalculateForCrop();
    // Uniforms a renderer sets on its pipeline before drawing.
    virtual void SetUniforms() {}

    std::mutex &RenderLock() { return *renderLock_; }
    bool LayerReadyLocked();

    double videoWidth_ = 0;
    double videoHeight_ = 0;
    bool exchangesTurnedSize_ = false;  // NV12: the crop ratio of a turned picture
    bool appliesMirror_ = false;        // NV12: mirrored by texture coordinates
    uint32_t streamId_;

private:
    void PrepareLayer();

    LayerSizeRecord layerSize_;
    std::atomic<uint8_t> needRemainFrame_{0};
    std::shared_ptr<RenderSurface> surface_;
    std::shared_ptr<int> guard_;
    std::shared_ptr<bool> destroyed_;
    std::shared_ptr<std::mutex> renderLock_;
};

class MetalI420Render : public MetalRender {
public:
    MetalI420Render(uint32_t streamId, int32_t rotation);
    ~MetalI420Render() override;

    // Draws one I420 picture (width x height, planes one after another).
    // 0; -1 for a picture longer than the buffer or when nothing was drawn.
    int32_t RenderFrameData(const uint8_t *buffer, uint32_t length, uint32_t width, uint32_t height,
                            int64_t renderTimeMs) override;

private:
    void ReleaseTextures();
    GpuTexture planes_[3];
};

class MetalNV12Render : public MetalRender {
public:
    MetalNV12Render(uint32_t streamId, int32_t rotation);

    // Draws a pixel buffer from its luma and chroma textures. 0; -1
    // without them or when nothing was drawn.
    int32_t RenderPixelBuffer(PixelBufferFrame *frame, int64_t timeStampMs) override;

private:
    void SetUniforms() override;
    float colourMatrix_[12];
};

}  // namespace vme_engine

#endif
