// The render module interfaces: one VideoRender per window, with one
// incoming stream (VideoRenderCallback) per render id, and the render-lost
// notice a window's module gives when its surface goes away.
#ifndef DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_H
#define DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_H

#include <stdint.h>

#include "video_engine/common/video_frame.h"
#include "video_engine/common/vie_capture_frames.h"
#include "video_engine/common/vie_frame_callback.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/common/vie_records.h"

namespace vme_engine {

// An incoming render stream: it queues frames and draws them on its own
// render thread.
class VideoRenderCallback {
public:
    virtual int32_t RenderFrame(uint32_t streamId, VideoFrame &frame) = 0;
    virtual int32_t RenderPixelBufferFrame(uint32_t streamId, ViEPixelBufferFrame *frame) = 0;
    virtual int32_t RenderTextureFrame(uint32_t streamId, ViETextureFrame *frame) = 0;
    // True while the stream's render thread works on a frame.
    virtual bool FrameToRenderBusy() = 0;
    virtual void SetRemoving(int32_t removing) = 0;
    virtual ~VideoRenderCallback() = default;

    // What a sink may do besides taking frames; a sink that does not keep
    // images, a display mode, a pull queue or a mirror answers with these.
    // The display operations show a caller's picture at once: ARGB (4
    // bytes a pixel) or I420 of width x height, read during the call only.
    virtual int32_t DisplayImage(int32_t /*reserved*/, const uint8_t * /*argb*/, uint32_t /*width*/,
                                 uint32_t /*height*/)
    {
        return 0;
    }
    virtual int32_t DisplayYuvImage(int32_t /*reserved*/, const uint8_t * /*i420*/, uint32_t /*width*/,
                                    uint32_t /*height*/)
    {
        return 0;
    }
    virtual int32_t SetStartImage(VideoFrame * /*image*/)
    {
        return 0;
    }
    // 1 fit, 2 crop, 4 chosen per frame by the stream, others stretch.
    virtual int32_t SetDisplayMode(int32_t /*mode*/)
    {
        return 0;
    }
    virtual int32_t GetFrame(uint32_t /*timeoutMs*/)
    {
        return 0;
    }
    virtual int32_t IsDisplaying()
    {
        return 0;
    }
    virtual void SetStopDisplayFlag(int32_t /*flag*/) {}
    virtual void SetMirror(bool /*xAxis*/, bool /*yAxis*/) {}
    virtual void SetRotation(int32_t /*degrees*/) {}
};

class RenderLost {
public:
    virtual void NotifyRenderLost() = 0;
    virtual ~RenderLost() = default;
};

class VideoRender {
public:
    virtual ~VideoRender() = default;
    virtual void *Window() = 0;
    virtual VideoRenderCallback *AddIncomingRenderStream(uint32_t streamId, uint32_t zOrder, float left, float top,
                                                         float right, float bottom) = 0;
    virtual int32_t DeleteIncomingRenderStream(uint32_t streamId) = 0;
    virtual int32_t GetIncomingFrameRate(uint32_t *frameRate) = 0;
    virtual int32_t GetIncomingRenderTime(uint64_t *renderTimeMs) = 0;
    virtual uint32_t GetNumIncomingRenderStreams() const = 0;
    virtual int32_t GetLastRenderedFrame(uint32_t streamId, VideoFrame &frame) = 0;
    virtual int32_t StartRender(uint32_t streamId) = 0;
    virtual int32_t SetRenderMode(int32_t mode) = 0;
    virtual int32_t SetRenderSurface(void *surface, int32_t value) = 0;
    virtual int32_t StopRender(uint32_t streamId) = 0;
    virtual int32_t SetStartImage(uint32_t streamId, const VideoFrame &image) = 0;
    // Shows a caller's ARGB or I420 picture on the stream (see
    // VideoRenderCallback::DisplayImage).
    virtual int32_t DisplayImage(uint32_t streamId, const uint8_t *argb, uint32_t width, uint32_t height) = 0;
    virtual int32_t DisplayYuvImage(uint32_t streamId, const uint8_t *i420, uint32_t width, uint32_t height) = 0;
    virtual int32_t SetTimeoutImage(uint32_t streamId, const VideoFrame &image, uint32_t timeoutMs) = 0;
    virtual int32_t MirrorRenderStream(int32_t streamId, bool enable, bool xAxis, bool yAxis) = 0;
    virtual int32_t GetRenderData(uint32_t streamId, uint32_t *width, uint32_t *height, uint32_t *frameRate,
                                  uint32_t *delayMs, uint32_t *renderedFrames, uint32_t *droppedFrames) = 0;
    virtual int32_t SetRotation(uint32_t streamId, int32_t rotation) = 0;
    virtual int32_t RegisterRenderLost(RenderLost *callback) = 0;
    virtual int32_t DeregisterRenderLost() = 0;
    // The one renderer the module keeps for its window: the core's renderer,
    // kept as the frame sink it is, so that this folder needs nothing of the
    // core; the module deletes one still set when it goes.
    virtual void SetRenderer(ViEFrameCallback *renderer) = 0;
    virtual ViEFrameCallback *Renderer() = 0;
    virtual int32_t RegisterRenderHook(DataHook *hook, int32_t value) = 0;
    virtual int32_t DeregisterRenderHook(DataHook *hook) = 0;
    virtual int32_t SetRenderOutPreRecord(DataHook *recorder) = 0;
    virtual int32_t GetCurFrameTS(uint32_t streamId, uint32_t *timeStamp) = 0;
    virtual int32_t SetDisplayMode(int32_t mode, int32_t value) = 0;
    virtual int32_t SetNeedRemainFrame(int32_t flag, int32_t value) = 0;
    virtual int32_t SetDevOrientation(int32_t orientation, int32_t value) = 0;
    virtual int32_t SetRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual int32_t GetRegion(int32_t *first, int32_t *second, int32_t *third) = 0;
    virtual int32_t SetRenderScaleRate(int32_t value, float first, float second, float third) = 0;
    virtual int32_t SetLayer(int32_t layer) = 0;
    virtual int32_t RegisterRenderRdrCB(uint32_t streamId, RenderRdrCallback *callback) = 0;
    virtual int32_t DeRegisterRenderRdrCB(uint32_t streamId, RenderRdrCallback *callback) = 0;
    virtual void GetRenderChrStatics(uint32_t streamId, RenderChrStatistics *statistics) = 0;
};

// Makes the render module of a window. The engine's render manager uses
// the factory set here (a test double, say); with none set it makes the
// platform's module (ModuleVideoRenderImpl). Process-wide.
using VideoRenderCreate = VideoRender *(*)(int32_t id, void *window, int32_t flag);
void SetVideoRenderFactory(VideoRenderCreate create);
// Null when the module could not be made.
VideoRender *CreateVideoRender(int32_t id, void *window, int32_t flag);
// Deletes the module through its virtual destructor; null is allowed.
void DestroyVideoRender(VideoRender *module);

}  // namespace vme_engine

#endif
