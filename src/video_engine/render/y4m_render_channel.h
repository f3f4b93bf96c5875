// A render channel that writes the frames it is given into Y4M files, one
// file per stream and picture size: "<dir>/render_<stream id>_<n>.y4m",
// where n counts the size changes of the stream from 0. Chosen for the
// whole process by DODADA_VIDEO_RENDER=y4m (the default is "gles", the GPU
// channels); the directory is DODADA_VIDEO_RENDER_DIR (default: the current
// directory).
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
    int32_t start() override;
    int32_t stop() override;

    // The file written last (empty before the first frame).
    std::string CurrentPath();

private:
    const uint32_t streamId_;
    std::mutex lock_;
    bool started_ = false;
    FILE *file_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t fileIndex_ = 0;
    std::string path_;
};

}  // namespace vme_engine

#endif
