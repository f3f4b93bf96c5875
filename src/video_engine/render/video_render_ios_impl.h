// The platform renderer of one window: it makes the render channel that
// draws into the window's view, a Metal-named channel when the render type
// allows it and the GPU device exists, else an OpenGL ES channel, passes it
// the stream's region and display mode, and starts and stops it. One
// channel at a time.
#ifndef DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_IOS_IMPL_H
#define DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_IOS_IMPL_H

#include <stdint.h>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/render/video_render_channel.h"

namespace vme_engine {

constexpr uint32_t kRenderTypeMetal = 40;
constexpr uint32_t kRenderTypeOpenGles = 41;

class VideoRenderIPhoneImpl {
public:
    VideoRenderIPhoneImpl(int32_t id, uint32_t renderType, void *window, int32_t fullScreen);
    virtual ~VideoRenderIPhoneImpl();
    VideoRenderIPhoneImpl(const VideoRenderIPhoneImpl &) = delete;
    VideoRenderIPhoneImpl &operator=(const VideoRenderIPhoneImpl &) = delete;

    int32_t Init();
    int32_t ChangeWindow(void *window);
    // Replaces the channel with a new one for the stream; null when none
    // could be bound to the view.
    VideoRenderChannel *AddIncomingRenderStream(uint32_t streamId, uint32_t zOrder, float left, float top,
                                                float right, float bottom);
    int32_t DeleteIncomingRenderStream(uint32_t streamId);
    int32_t StartRender();
    int32_t StopRender();
    int32_t SetRenderMode(int32_t mode);
    int32_t SetRenderSurface(void *surface, int32_t value);
    uint32_t GetRenderType() const { return renderType_; }
    uint32_t RenderFrameRate(uint32_t streamId);
    int32_t RegisterRenderLost();
    int32_t DeregisterRenderLost();
    int32_t RegisterRenderHook();
    int32_t DeregisterRenderHook();
    int32_t SetRenderOutPreRecord();
    int32_t SetDisplayMode(int32_t mode);
    int32_t SetNeedRemainFrame(int32_t flag);
    int32_t SetRegion();
    int32_t GetRegion();
    int32_t SetLayer();
    int32_t PerferedVideoType();
    int32_t FullScreen();

    // The current channel (null before the first stream or after delete).
    VideoRenderChannel *Channel();
    void *Window();

private:
    VideoRenderChannel *SetupRenderChannel(uint32_t streamId);

    VideoRenderChannel *channel_ = nullptr;
    const int32_t id_;
    CriticalSectionWrapper *lock_;
    [[maybe_unused]] int32_t fullScreen_;
    void *window_;
    const uint32_t renderType_;
    int32_t displayMode_ = 2;
};

// Test seam: what the platform renderer asks to decide on the Metal-named
// channel, whether the GPU device exists (null: MetalDevice has its GL
// device). The system release is PlatformMajorVersion().
void SetRenderDeviceProbeForTest(bool (*hasDevice)());

}  // namespace vme_engine

#endif
