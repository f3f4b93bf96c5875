// One render stream of a window: the stage between the engine's renderer and
// the window's render channel. A raw I420 frame is mirrored and rotated on
// the CPU as configured, its size reported to a render-information callback,
// the channel's display mode chosen when automatic, frame rate, render time
// and stall classes counted, and the frame delivered on the caller's thread
// to the external renderer or the channel. Pixel-buffer and texture frames
// pass through to the channel with the same bookkeeping.
#ifndef DODADA_VIDEO_ENGINE_RENDER_INCOMING_VIDEO_STREAM_H
#define DODADA_VIDEO_ENGINE_RENDER_INCOMING_VIDEO_STREAM_H

#include <stdint.h>

#include <atomic>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/render/video_render.h"
#include "video_engine/render/video_render_frames.h"

namespace vme_engine {

// A stream's render figures.
struct VideoRenderChrStatics {
    uint32_t width = 0;  // last reported to the render-information callback
    uint32_t height = 0;
    uint64_t frames = 0;  // handed on
    uint64_t count200To600 = 0;
    uint64_t count600To1000 = 0;
    uint64_t countAbove1000 = 0;
    uint64_t sum200To600Ms = 0;
    uint64_t sum600To1000Ms = 0;
    uint64_t sumAbove1000Ms = 0;
    uint32_t displayMode = 0;  // applied
};

class IncomingVideoStream : public VideoRenderCallback {
public:
    IncomingVideoStream(int32_t moduleId, uint32_t streamId, int32_t option);
    ~IncomingVideoStream() override;
    IncomingVideoStream(const IncomingVideoStream &) = delete;
    IncomingVideoStream &operator=(const IncomingVideoStream &) = delete;

    // VideoRenderCallback.
    int32_t RenderFrame(uint32_t streamId, VideoFrame &frame) override;
    int32_t RenderPixelBufferFrame(uint32_t streamId, ViEPixelBufferFrame *frame) override;
    int32_t RenderTextureFrame(uint32_t streamId, ViETextureFrame *frame) override;
    bool FrameToRenderBusy() override { return inDisplay_.load() != 0; }
    void SetRemoving(int32_t removing) override { SetStopDisplayFlag(removing); }
    int32_t GetFrame(uint32_t timeoutMs) override;
    int32_t IsDisplaying() override { return inDisplay_.load(); }
    void SetStopDisplayFlag(int32_t flag) override { stopDisplay_.store(flag); }

    // The render module's operations.
    int32_t Start();
    int32_t Stop();
    bool Running();
    int32_t SetRenderCallback(VideoRenderCallback *callback);
    VideoRenderCallback *RenderCallback();
    // Lets go of the channel for good (another stream of the window takes
    // its place); frames are dropped with a trace from then on.
    void DetachFromChannel();
    bool Detached();
    int32_t SetExternalCallback(VideoRenderCallback *callback);
    // The sink form (an image handed to a sink) answers 0 on a stream.
    using VideoRenderCallback::SetStartImage;
    int32_t SetStartImage(const VideoFrame &image);
    int32_t SetTimeoutImage(const VideoFrame &image, uint32_t timeoutMs);
    int32_t GetLastRenderedFrame(VideoFrame &frame);
    int32_t MirrorRenderStream(int32_t enable, bool xAxis, bool yAxis);
    // 0, 90 and 180 kept, 270 kept as -90, others leave the configured
    // rotation; the channel is told the degrees as given.
    void SetRotation(int32_t degrees) override;
    int32_t SetStreamDisplayMode(int32_t mode);
    int32_t SetDevOrientation(int32_t orientation);
    int32_t RegisterRenderRdrInfo(uint32_t streamId, RenderRdrCallback *callback);
    int32_t DeregisterRenderRdrInfo();
    int32_t StreamDisplayImage(const uint8_t *argb, uint32_t width, uint32_t height);
    int32_t StreamDisplayYuvImage(const uint8_t *i420, uint32_t width, uint32_t height);
    int32_t GetRenderData();
    int32_t ResetRender();
    int32_t GetCurFrameTS(uint32_t *timeStamp);

    uint32_t StreamId() const { return streamId_; }
    uint32_t IncomingRate();
    int64_t RenderTimeUs();
    void GetRenderChrStatics(VideoRenderChrStatics &statistics);
    // The configured rotation (0, 90, 180 or -90) and display modes.
    int32_t ConfiguredRotation();
    int32_t DisplayMode();
    int32_t AppliedDisplayMode();
    // The frames AddFrame-queued for the worker (none in this system).
    VideoRenderFrames &IncomingFrames() { return incomingFrames_; }

private:
    void StartRenderTimeWindow(int64_t nowUs);
    void ReportRenderInfo(uint32_t width, uint32_t height, int64_t nowMs);
    void ChooseDisplayMode(uint32_t width, uint32_t height);
    void CountFrameRate(uint32_t width, uint32_t height, int64_t nowMs);
    void CountStatus(uint32_t timeStamp, uint32_t width, uint32_t height);
    void CountRenderTimeAndStall(int64_t startUs, int64_t nowMs);
    int32_t MirrorFrame(VideoFrame &frame);
    int32_t RotateFrame(VideoFrame &frame, int32_t frameRotation);

    const int32_t moduleId_;
    const uint32_t streamId_;
    CriticalSectionWrapper *streamLock_;
    CriticalSectionWrapper *threadLock_;
    CriticalSectionWrapper *bufferLock_;
    ThreadWrapper *thread_ = nullptr;
    EventWrapper *deliverEvent_;
    int32_t running_ = 0;
    VideoRenderCallback *externalCallback_ = nullptr;
    VideoRenderCallback *renderCallback_ = nullptr;
    bool detached_ = false;
    VideoRenderFrames incomingFrames_;

    uint32_t frameRate_ = 0;
    int64_t rateWindowStartMs_;
    uint16_t rateCount_ = 0;
    int64_t meanRenderTimeUs_ = 0;
    int64_t renderTimeTotalUs_ = 0;
    int64_t renderWindowStartUs_ = 0;
    int64_t renderTimeCount_ = 0;
    [[maybe_unused]] int64_t statusTimeMs_;
    [[maybe_unused]] uint16_t statusCount_ = 0;
    [[maybe_unused]] uint32_t statusWidth_ = 0;
    [[maybe_unused]] uint32_t statusHeight_ = 0;

    VideoFrame lastRendered_;
    VideoFrame tempFrame_;
    VideoFrame startImage_;
    VideoFrame timeoutImage_;
    uint32_t timeoutMs_ = 0;
    int32_t mirrorEnable_ = 0;
    int32_t mirrorX_ = 0;
    int32_t mirrorY_ = 0;
    VideoFrame workFrame_;
    int32_t displayMode_ = 0;
    int32_t appliedDisplayMode_ = 4;
    int32_t devOrientation_ = 0;
    int32_t rotation_ = 0;
    int16_t frameRotation_ = 0;
    [[maybe_unused]] const int32_t option_;
    uint32_t currentTimeStamp_ = 0;

    VideoRenderFrames pullFrames_;
    EventWrapper *pullEvent_;
    CriticalSectionWrapper *pullLock_;
    std::atomic<uint8_t> pullState_{0};
    std::atomic<int32_t> inDisplay_{0};
    std::atomic<int32_t> stopDisplay_{0};
    [[maybe_unused]] int64_t lastActivityMs_;

    // Guarded by the stream lock on every path, the pixel-buffer and
    // texture paths and the registration included.
    RenderRdrCallback *rdrCallback_ = nullptr;
    uint32_t rdrStreamId_ = 0;
    uint32_t rdrWidth_ = 0;
    uint32_t rdrHeight_ = 0;
    int64_t rdrTimeMs_ = 0;

    uint64_t handedOn_ = 0;
    uint64_t stallCount_[3] = {0, 0, 0};
    uint64_t stallSumMs_[3] = {0, 0, 0};
    int64_t previousFrameMs_ = 0;
};

}  // namespace vme_engine

#endif
