// A queue of owned frames with a pool of empty ones for reuse: at most ten
// frames between the two. A full queue gives up its oldest frame for a new
// one.
#ifndef DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_FRAMES_H
#define DODADA_VIDEO_ENGINE_RENDER_VIDEO_RENDER_FRAMES_H

#include <stdint.h>

#include <list>

#include "video_engine/common/video_frame.h"

namespace vme_engine {

class VideoRenderFrames {
public:
    static constexpr uint32_t kMaxFrames = 10;
    static constexpr uint32_t kRenderDelayMs = 20;

    VideoRenderFrames() = default;
    ~VideoRenderFrames();
    VideoRenderFrames(const VideoRenderFrames &) = delete;
    VideoRenderFrames &operator=(const VideoRenderFrames &) = delete;

    // Takes the new frame's contents (the caller gets a reused frame's
    // buffer back) and queues them. The number of queued frames, or -1 for
    // an empty frame or one that cannot be held.
    int32_t AddFrame(VideoFrame *newFrame);
    // The newest queued frame due by now + the render delay (older due
    // frames go back to the pool), or null. The caller hands it back with
    // ReturnFrame.
    VideoFrame *FrameToRender();
    // The oldest queued frame, due or not, or null.
    VideoFrame *PopFrame();
    // Clears the frame's size, render time and length and pools it. 0.
    int32_t ReturnFrame(VideoFrame *frame);
    // Deletes every frame. 0.
    int32_t ReleaseAllFrames();

    uint32_t IncomingCount() const { return static_cast<uint32_t>(incoming_.size()); }
    uint32_t EmptyCount() const { return static_cast<uint32_t>(empty_.size()); }

private:
    std::list<VideoFrame *> incoming_;
    std::list<VideoFrame *> empty_;
};

}  // namespace vme_engine

#endif
