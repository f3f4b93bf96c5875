// The OpenGL ES render channel: raw I420 frames handed over on the
// delivering thread are drawn by blocks on the main queue with the channel's
// own OpenGL ES context (sharing textures with the GPU device's context):
// the three planes go into luminance textures, a fragment shader converts
// them to RGB, and vertex matrices turn and mirror the picture by the
// frame's own rotation and mirror flag. Fit, crop or stretch by the display
// mode. Where only an OpenGL ES 1 context can be made, the channel draws
// the luma plane alone, as grey, with the fixed-function pipeline.
// A view that names an X11 window (dodada/rtc_x11_view.h) is drawn into
// that window instead: the same drawing into the framebuffer of an EGL
// window surface on the window's display, at the window's size of the
// moment, each picture presented; a window that goes away ends the drawing
// with the failed present's trace.
#ifndef DODADA_VIDEO_ENGINE_RENDER_OPENGLES_CHANNEL_H
#define DODADA_VIDEO_ENGINE_RENDER_OPENGLES_CHANNEL_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/render/video_render_channel.h"

namespace vme_engine {

class GlesChannelState;

// The channel's region record: internal display mode (0 fit, 1 crop, 2
// stretch), last frame size and the region's edges.
struct GlesRegion {
    int32_t mode = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
};

class render_channel : public VideoRenderChannel {
public:
    explicit render_channel(uint32_t streamId);
    ~render_channel() override;

    int32_t RenderFrame(uint32_t streamId, VideoFrame &frame) override;
    int32_t SetDisplayMode(int32_t mode) override;

    int32_t InitWithView(void *view) override;
    int32_t start() override;
    int32_t stop() override;
    int32_t set_image(uint32_t streamId, int32_t mode, float left, float top, float right, float bottom) override;
    int32_t SetNeedRemainFrame(int32_t flag) override;

    // The region record, and the viewport (x, y, width, height) and texture
    // coordinates of the last draw.
    GlesRegion Region();
    void LastViewport(int32_t viewport[4]);
    void LastTextureCoordinates(float coordinates[8]);
    // Whether the main queue's set-up made the context and program.
    bool ContextReady();
    // Pictures presented so far (into the window or the off-screen view).
    uint64_t PresentCount();
    // Whether the view named an X11 window.
    bool DrawsIntoWindow();

private:
    std::atomic<int32_t> started_{0};
    const uint32_t streamId_;
    std::shared_ptr<int> guard_;
    std::shared_ptr<GlesChannelState> state_;
};

// Test seam: 1 makes the channels' OpenGL ES 2 context unavailable, so that
// they take the ES 1 path; 0 restores the default. Process-wide.
void SetOpenGlesContextVersionForTest(int version);

// The internal display mode of a display mode: 1 gives 0 (fit), 2 gives 1
// (crop), any other 2 (stretch).
int32_t GlesInternalDisplayMode(int32_t mode);

}  // namespace vme_engine

#endif
