// A render channel that writes the frames it is given into Y4M files, one
// file per stream and picture size: "<dir>/render_<stream id>_<n>.y4m",
// where n counts the size changes of the stream from 0. A picture pushed
// for display (I420, or ARGB turned into I420) is written as the next frame,
// and so is a camera's pixel buffer (NV12, I420 or BGRA, turned into I420
// and by the picture's own rotation; the stream's configured rotation and
// mirror are what the GPU channels apply to such frames). Chosen for the
// whole process by DODADA_VIDEO_RENDER=y4m (the default is "gles", the GPU
// channels); the directory is DODADA_VIDEO_RENDER_DIR (default: the current
// directory). Each picture written is noted in the video times file
// (common/video_times.h) as "render N", N counting the channel's pictures
// over all its files.
#ifndef DODADA_VIDEO_ENGINE_RENDER_Y4M_RENDER_CHANNEL_H
#define DODADA_VIDEO_ENGINE_RENDER_Y4M_RENDER_CHANNEL_H

#include <stdint.h>
#include <stdio.h>

#include <mutex>
#include <string>

#include "video_engine/render/video_render_channel.h"

namespace vme_engine {

// Whether the environment selects the Y4M file sink.
bool Y4mRenderSelected();

class Y4mRenderChannel : public VideoRenderChannel {
public:
    explicit Y4mRenderChannel(uint32_t streamId);
    ~Y4mRenderChannel() override;

    // Appends an I420 frame to the stream's file while started. 0; -1 when
    // not started, for a frame shorter than its picture or when the file
    // cannot be written.
    int32_t RenderFrame(uint32_t streamId, VideoFrame &frame) override;
    // The same for a caller's picture of width x height (ARGB: 4 bytes a
    // pixel, B G R A in memory); -1 also for a null picture or a zero size.
    int32_t DisplayImage(int32_t reserved, const uint8_t *argb, uint32_t width, uint32_t height) override;
    int32_t DisplayYuvImage(int32_t reserved, const uint8_t *i420, uint32_t width, uint32_t height) override;
    // A pixel-buffer frame (the camera's memory-less flow) as the next
    // frame. 0; -1 when not started, for a missing or odd-sized buffer, a
    // format it cannot convert or a failed write.
    int32_t RenderPixelBufferFrame(uint32_t streamId, ViEPixelBufferFrame *frame) override;
    int32_t start() override;
    int32_t stop() override;

    // The file written last (empty before the first frame).
    std::string CurrentPath();

private:
    // Appends one I420 picture of picture bytes; called under lock_ while
    // started.
    int32_t WriteLocked(const uint8_t *i420, uint32_t width, uint32_t height, uint64_t picture);

    const uint32_t streamId_;
    std::mutex lock_;
    bool started_ = false;
    FILE *file_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t fileIndex_ = 0;
    uint64_t written_ = 0;  // pictures written over all files
    std::string path_;
};

}  // namespace vme_engine

#endif
