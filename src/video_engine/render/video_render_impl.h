// The render module of one window: a table of incoming streams by stream
// id and the window's platform renderer, which makes the channel each new
// stream draws into. Per-stream requests go to the stream, window requests
// to the platform renderer, each under the module lock.
#ifndef DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_IMPL_H
#define DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_IMPL_H

#include <stdint.h>

#include <map>
#include <vector>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/render/incoming_video_stream.h"
#include "video_engine/render/video_render.h"
#include "video_engine/render/video_render_ios_impl.h"

namespace vme_engine {

class ModuleVideoRenderImpl : public VideoRender {
public:
    ModuleVideoRenderImpl(int32_t id, void *window, uint32_t renderType);
    ~ModuleVideoRenderImpl() override;
    ModuleVideoRenderImpl(const ModuleVideoRenderImpl &) = delete;
    ModuleVideoRenderImpl &operator=(const ModuleVideoRenderImpl &) = delete;

    int32_t TimeUntilNextProcess() { return 50; }
    int32_t Process() { return 0; }
    int32_t Id();
    int32_t Init();
    void *GetWindow() { return window_; }
    // Makes a new platform renderer for the window; the old one stays with
    // the streams it serves until they are deleted. Its answer (-1).
    int32_t ChangeWindow(void *window);
    int32_t AddExternalRenderCallback(uint32_t streamId, VideoRenderCallback *callback);
    uint32_t IncomingFrameRate(uint32_t streamId);
    uint32_t IncomingRenderTime(uint32_t streamId);
    int32_t HasIncomingRenderStream(uint32_t streamId);
    int32_t ReservedOperation() { return -1; }
    int32_t ResetRender();
    uint32_t RenderFrameRate(uint32_t streamId);
    int32_t GetAndroidRenderObjectByIndex();
    int32_t DeleteAndroidRenderObjectIndex();
    void GetRenderChrStatics(uint32_t streamId, VideoRenderChrStatics *statistics);
    // The platform renderer and a stream (tests and tools).
    VideoRenderIPhoneImpl *PlatformRenderer();
    IncomingVideoStream *Stream(uint32_t streamId);

    // VideoRender.
    void *Window() override { return window_; }
    VideoRenderCallback *AddIncomingRenderStream(uint32_t streamId, uint32_t zOrder, float left, float top,
                                                 float right, float bottom) override;
    int32_t DeleteIncomingRenderStream(uint32_t streamId) override;
    // The first stream's figures (a window shows one stream).
    int32_t GetIncomingFrameRate(uint32_t *frameRate) override;
    int32_t GetIncomingRenderTime(uint64_t *renderTimeMs) override;
    uint32_t GetNumIncomingRenderStreams() const override;
    int32_t GetLastRenderedFrame(uint32_t streamId, VideoFrame &frame) override;
    int32_t StartRender(uint32_t streamId) override;
    int32_t SetRenderMode(int32_t mode) override;
    int32_t SetRenderSurface(void *surface, int32_t value) override;
    int32_t StopRender(uint32_t streamId) override;
    int32_t SetStartImage(uint32_t streamId, const VideoFrame &image) override;
    int32_t DisplayImage(uint32_t streamId, const uint8_t *argb, uint32_t width, uint32_t height) override;
    int32_t DisplayYuvImage(uint32_t streamId, const uint8_t *i420, uint32_t width, uint32_t height) override;
    int32_t SetTimeoutImage(uint32_t streamId, const VideoFrame &image, uint32_t timeoutMs) override;
    int32_t MirrorRenderStream(int32_t streamId, bool enable, bool xAxis, bool yAxis) override;
    int32_t GetRenderData(uint32_t streamId, uint32_t *width, uint32_t *height, uint32_t *frameRate,
                          uint32_t *delayMs, uint32_t *renderedFrames, uint32_t *droppedFrames) override;
    int32_t SetRotation(uint32_t streamId, int32_t rotation) override;
    int32_t RegisterRenderLost(RenderLost *callback) override;
    int32_t DeregisterRenderLost() override;
    void SetRenderer(ViEFrameCallback *renderer) override;
    ViEFrameCallback *Renderer() override;
    int32_t RegisterRenderHook(DataHook *hook, int32_t value) override;
    int32_t DeregisterRenderHook(DataHook *hook) override;
    int32_t SetRenderOutPreRecord(DataHook *recorder) override;
    int32_t GetCurFrameTS(uint32_t streamId, uint32_t *timeStamp) override;
    // (stream id, mode)
    int32_t SetDisplayMode(int32_t streamId, int32_t mode) override;
    // (stream id, flag): the platform renderer's
    int32_t SetNeedRemainFrame(int32_t streamId, int32_t flag) override;
    // (stream id, orientation)
    int32_t SetDevOrientation(int32_t streamId, int32_t orientation) override;
    int32_t SetRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    int32_t GetRegion(int32_t *first, int32_t *second, int32_t *third) override;
    int32_t SetRenderScaleRate(int32_t value, float first, float second, float third) override;
    int32_t SetLayer(int32_t layer) override;
    int32_t RegisterRenderRdrCB(uint32_t streamId, RenderRdrCallback *callback) override;
    int32_t DeRegisterRenderRdrCB(uint32_t streamId, RenderRdrCallback *callback) override;
    void GetRenderChrStatics(uint32_t streamId, RenderChrStatistics *statistics) override;

private:
    struct Entry {
        IncomingVideoStream *stream;
        VideoRenderIPhoneImpl *renderer;  // the one that made its channel
    };
    // The stream of an id, or null with the trace given.
    IncomingVideoStream *Find(uint32_t streamId, const char *missingTrace);
    // Deletes retired platform renderers that serve no stream.
    void ReleaseRetired();

    ViEFrameCallback *engineRenderer_ = nullptr;
    const int32_t id_;
    CriticalSectionWrapper *lock_;
    void *window_;
    const uint32_t renderType_;
    VideoRenderIPhoneImpl *renderer_;
    std::vector<VideoRenderIPhoneImpl *> retired_;
    std::map<uint32_t, Entry> streams_;
    const int32_t streamOption_ = 0;
};

// The module of the platform: what CreateVideoRender makes when no other
// factory is set. Null when its Init fails.
VideoRender *CreatePlatformVideoRender(int32_t id, void *window, int32_t renderType);
// Nothing to release on this platform. 0.
int32_t ReleaseRenderObjects();

}  // namespace vme_engine

#endif
