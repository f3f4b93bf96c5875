#include "video_engine/render/y4m_render_channel.h"

#include <stdlib.h>
#include <string.h>

#include "video_engine/common/trace.h"

namespace vme_engine {

bool Y4mRenderSelected()
{
    const char *choice = getenv("DODADA_VIDEO_RENDER");
    return choice != nullptr && strcmp(choice, "y4m") == 0;
}

Y4mRenderChannel::Y4mRenderChannel(uint32_t streamId) : streamId_(streamId) {}

Y4mRenderChannel::~Y4mRenderChannel()
{
    if (file_ != nullptr) {
        (void)fclose(file_);
    }
}

int32_t Y4mRenderChannel::start()
{
    std::lock_guard<std::mutex> guard(lock_);
    started_ = true;
    return 0;
}

int32_t Y4mRenderChannel::stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    started_ = false;
    return 0;
}

std::string Y4mRenderChannel::CurrentPath()
{
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

int32_t Y4mRenderChannel::RenderFrame(uint32_t /*streamId*/, VideoFrame &frame)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
        return -1;
    }
    const uint32_t w = frame.Width();
    const uint32_t h = frame.Height();
    const uint64_t picture = static_cast<uint64_t>(w) * h + 2ULL * ((w + 1) / 2) * ((h + 1) / 2);
    if (w == 0 || h == 0 || frame.Buffer() == nullptr || picture > frame.Length()) {
        return -1;
    }
    if (file_ == nullptr || w != width_ || h != height_) {
        if (file_ != nullptr) {
            (void)fclose(file_);
            file_ = nullptr;
            ++fileIndex_;
        }
        const char *dir = getenv("DODADA_VIDEO_RENDER_DIR");
        path_ = std::string(dir != nullptr && dir[0] != '\0' ? dir : ".") + "/render_" + std::to_string(streamId_) +
                "_" + std::to_string(fileIndex_) + ".y4m";
        file_ = fopen(path_.c_str(), "wb");
        if (file_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "cannot open %s", path_.c_str());
            return -1;
        }
        width_ = w;
        height_ = h;
        if (fprintf(file_, "YUV4MPEG2 W%u H%u F30:1 Ip A1:1 C420jpeg\n", w, h) < 0) {
            return -1;
        }
    }
    if (fputs("FRAME\n", file_) < 0 || fwrite(frame.Buffer(), 1, picture, file_) != picture || fflush(file_) != 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "cannot write %s", path_.c_str());
        return -1;
    }
    return 0;
}

}  // namespace vme_engine
