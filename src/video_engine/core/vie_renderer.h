// The frame sink that shows one frame provider in one window: thins frames
// to a target rate, gives a private copy to up to three render-side hooks
// and hands it to the window's render stream.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_RENDERER_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_RENDERER_H

#include <stdint.h>

#include <map>
#include <mutex>

#include "video_engine/common/vie_frame_callback.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/process/video_decimator.h"
#include "video_engine/render/video_render.h"

namespace vme_engine {

class ViERenderManager;

class ViERenderer : public ViEFrameCallback {
public:
    ViERenderer(int32_t engineId, VideoRender &renderModule, ViERenderManager &manager);
    ~ViERenderer() override;
    ViERenderer(const ViERenderer &) = delete;
    ViERenderer &operator=(const ViERenderer &) = delete;

    // ViEFrameCallback
    void DeliverFrame(int id, VideoFrame &frame, VideoFrame &spareFrame, int numCSRCs, const uint32_t *csrcs,
                      int *motionLevel) override;
    void DeliverTextureFrame(int id, ViETextureFrame *frame, int numCSRCs, const uint32_t *csrcs,
                             int *motionLevel) override;
    void DeliverPixelBufferFrame(int id, ViEPixelBufferFrame *frame, int numCSRCs, const uint32_t *csrcs,
                                 int *motionLevel) override;
    void DeliverCodedFrame(int, ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &param) override
    {
        param = 0;
        return 0;
    }
    int GetPreferedFrameSettings(int &, int &, int &) override { return -1; }
    void OnProviderDeleted(int id) override;

    // The hook setters return once no frame is inside the hook they replace.
    int32_t RegisterRenderDataHook(DataHook *hook);
    // The application's frame callback as the data hook: it is handed every
    // frame the renderer shows (the private copy, I420), changes nothing.
    // Null takes it off.
    int32_t RegisterRenderDataHook(RenderCallback *callback);
    int32_t DeregisterRenderDataHook() { return RegisterRenderDataHook(static_cast<DataHook *>(nullptr)); }
    int32_t RegisterRenderInputDataHook(DataHook *hook);
    int32_t SetRenderInPreRecord(DataHook *recorder);
    int32_t GetCurFrameTS(uint32_t *timeStamp);
    // The render-information callback of renderId's stream in the module.
    // The renderer keeps what it registered per render id: the removal
    // (for the render id the renderer shows) hands the module the callback
    // registered for it.
    int32_t RegisterRenderRdrInfoCB(uint32_t renderId, RenderRdrCallback *callback);
    int32_t DeRegisterRenderRdrInfoCB();
    // A non-zero rate becomes the decimator's target.
    int32_t SetTargetFrameRate(uint32_t frameRate);

    void SetRenderId(uint32_t renderId) { _renderId = renderId; }
    uint32_t RenderId() const { return _renderId; }
    int32_t Init(uint32_t zOrder, float left, float top, float right, float bottom);
    // Takes the stream out of the module; the renderer stays.
    void RemoveRenderStream();
    VideoRenderCallback *RenderStream();
    int32_t StartRender();
    int32_t StopRender();
    int32_t SetTimeoutImage(const VideoFrame &image, uint32_t timeoutMs);
    int32_t SetRenderStartImage(const VideoFrame &image);
    // A caller's ARGB or I420 picture of width x height shown on the
    // stream at once (read during the call only).
    int32_t DisplayImage(const uint8_t *argb, uint32_t width, uint32_t height);
    int32_t DisplayYuvImage(const uint8_t *i420, uint32_t width, uint32_t height);
    int32_t EnableMirroring(int32_t renderId, bool enable, bool xAxis, bool yAxis);
    int32_t SetRotation(int32_t renderId, int32_t rotation);
    int32_t GetRenderData(int32_t renderId, uint32_t *width, uint32_t *height, uint32_t *frameRate, uint32_t *delayMs,
                          uint32_t *renderedFrames, uint32_t *droppedFrames);
    int32_t GetLastRenderedFrame(VideoFrame &frame);
    int32_t SetRenderMode(int32_t mode);
    int32_t SetRenderSurface(void *surface, int32_t value);

private:
    // Hands the data-hook record of each frame to a RenderCallback.
    class RenderCallbackHook : public DataHook {
    public:
        int32_t OutputHookData(DataHookFrame &frame) override;
        void SetHookValues(uint64_t, uint32_t) override {}
        RenderCallback *target = nullptr;
    };

    // Calls hook over the spare frame; takes length, width and height back
    // when takeBack is set and they fit the buffer.
    void CallHook(DataHook *hook, VideoFrame &spareFrame, bool takeBack);
    bool Decimate();

    std::mutex _streamLock;  // guards _ptrRenderCallback
    VideoRenderCallback *_ptrRenderCallback = nullptr;
    uint32_t _renderId = 0;
    const int32_t _engineId;
    VideoRender &_renderModule;
    ViERenderManager &_manager;
    std::mutex _hookLock;  // held while a hook runs and while one is replaced
    DataHook *_renderDataHook = nullptr;
    DataHook *_renderInputDataHook = nullptr;
    DataHook *_renderInPreRecord = nullptr;
    RenderCallbackHook _renderCallbackHook;  // _renderDataHook while a callback is set
    std::mutex _rdrLock;
    std::map<uint32_t, RenderRdrCallback *> _rdrCallbacks;
    std::mutex _decimatorLock;
    VPMVideoDecimator _decimator{0};
};

}  // namespace vme_engine

#endif
