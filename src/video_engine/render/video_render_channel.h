// The base of a window's render channel: a frame sink (VideoRenderCallback)
// bound to a view, started and stopped, told the stream's region and display
// mode and whether the last picture stays when it goes.
#ifndef DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_CHANNEL_H
#define DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_CHANNEL_H

#include <stdint.h>

#include "video_engine/render/video_render.h"

namespace vme_engine {

class VideoRenderChannel : public VideoRenderCallback {
public:
    ~VideoRenderChannel() override = default;

    int32_t RenderPixelBufferFrame(uint32_t /*streamId*/, ViEPixelBufferFrame * /*frame*/) override { return 0; }
    int32_t RenderTextureFrame(uint32_t /*streamId*/, ViETextureFrame * /*frame*/) override { return 0; }
    bool FrameToRenderBusy() override { return false; }
    void SetRemoving(int32_t /*removing*/) override {}

    virtual int32_t InitWithView(void * /*view*/) { return 0; }
    virtual int32_t start() { return 0; }
    virtual int32_t stop() { return 0; }
    virtual int32_t set_image(uint32_t /*streamId*/, int32_t /*mode*/, float /*left*/, float /*top*/,
                              float /*right*/, float /*bottom*/)
    {
        return 0;
    }
    virtual int32_t SetNeedRemainFrame(int32_t /*flag*/) { return 0; }
};

}  // namespace vme_engine

#endif
