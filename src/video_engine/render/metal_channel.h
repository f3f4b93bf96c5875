// The render channel that draws one stream through the Metal-named
// renderers: it picks the I420 or NV12 renderer by the frame's format,
// keeps the display mode, mirror and rotation, and draws on the delivering
// thread while started and while the application is active.
#ifndef DODADA_VIDEO_ENGINE_RENDER_METAL_CHANNEL_H
#define DODADA_VIDEO_ENGINE_RENDER_METAL_CHANNEL_H

#include <stdint.h>

#include <memory>
#include <mutex>

#include "video_engine/common/sys_info.h"
#include "video_engine/render/metal_render.h"
#include "video_engine/render/render_surface.h"
#include "video_engine/render/video_render_channel.h"

namespace vme_engine {

class MetalRenderChannel : public VideoRenderChannel {
public:
    explicit MetalRenderChannel(uint32_t streamId);
    ~MetalRenderChannel() override;

    int32_t RenderFrame(uint32_t streamId, VideoFrame &frame) override;
    int32_t RenderPixelBufferFrame(uint32_t streamId, ViEPixelBufferFrame *frame) override;
    int32_t SetDisplayMode(int32_t mode) override;
    void SetMirror(bool xAxis, bool yAxis) override;
    void SetRotation(int32_t degrees) override;

    int32_t InitWithView(void *view) override;
    int32_t start() override;
    int32_t stop() override;
    int32_t set_image(uint32_t streamId, int32_t mode, float left, float top, float right, float bottom) override;
    int32_t SetNeedRemainFrame(int32_t flag) override;

    // The current renderer (null before the first frame) and format.
    MetalRender *Renderer();
    int32_t CurrentFormat();
    int32_t DisplayModeValue();

private:
    void CreateRenderer(int32_t videoType, int32_t rotation);
    bool DrawAvailable();
    int32_t StoreMode(int32_t mode, const char *trace);

    const uint32_t streamId_;
    void *view_ = nullptr;
    std::shared_ptr<RenderSurface> surface_;  // keeps the view's record
    int32_t displayMode_ = 2;
    uint8_t mirror_ = 0;
    int32_t appliedRotation_ = 0;
    int32_t sourceRotation_ = 0;
    int32_t configuredRotation_ = 0;
    uint8_t started_ = 0;
    SysInfoGetWrapper *sysInfo_;
    int32_t currentFormat_ = kVideoFrameTypeUnset;
    MetalRender *renderer_ = nullptr;
    std::recursive_mutex lock_;
};

}  // namespace vme_engine

#endif
