// The render stream's CPU passes against libyuv: one 1280x720 I420 frame
// mirrored left to right and turned by 90 degrees on its way through
// IncomingVideoStream::RenderFrame into a channel that draws nothing,
// against libyuv's I420Mirror followed by I420Rotate of the same frame.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ratio_report.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/render/incoming_video_stream.h"
#include "video_engine/render/video_render_channel.h"

namespace {

using namespace vme_engine;

class NullChannel : public VideoRenderChannel {
public:
    int32_t RenderFrame(uint32_t, VideoFrame &) override { return 0; }
};

void Register()
{
    constexpr int w = 1280;
    constexpr int h = 720;
    constexpr int hw = w / 2;
    constexpr size_t luma = static_cast<size_t>(w) * h;
    constexpr size_t bytes = luma * 3 / 2;
    auto source = std::make_shared<std::vector<uint8_t>>(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        (*source)[i] = static_cast<uint8_t>(i * 31 + i / 997);
    }
    auto channel = std::make_shared<NullChannel>();
    auto stream = std::make_shared<IncomingVideoStream>(1, 1, 0);
    stream->SetRenderCallback(channel.get());
    stream->Start();
    stream->MirrorRenderStream(1, false, true);
    stream->SetRotation(90);
    auto frame = std::make_shared<VideoFrame>();
    frame->CopyBuffer(source->data(), static_cast<uint32_t>(bytes));
    dodada_bench::Pair(
        "render_frame_rotate90_mirror_1280x720",
        [=] {
            // The frame comes back holding the previously rendered picture's
            // buffer (none the first time): from then on only its size
            // fields need resetting.
            if (frame->Size() < bytes) {
                frame->CopyBuffer(source->data(), static_cast<uint32_t>(bytes));
            }
            frame->SetWidth(w);
            frame->SetHeight(h);
            frame->orientation = 0;
            (void)frame->SetLength(static_cast<uint32_t>(bytes));
            if (stream->RenderFrame(1, *frame) != 0) {
                std::abort();
            }
        },
        [=, mirrored = std::make_shared<std::vector<uint8_t>>(bytes),
         turned = std::make_shared<std::vector<uint8_t>>(bytes)] {
            const uint8_t *s = source->data();
            uint8_t *m = mirrored->data();
            uint8_t *t = turned->data();
            libyuv::I420Mirror(s, w, s + luma, hw, s + luma + luma / 4, hw, m, w, m + luma, hw, m + luma + luma / 4,
                               hw, w, h);
            libyuv::I420Rotate(m, w, m + luma, hw, m + luma + luma / 4, hw, t, h, t + luma, h / 2,
                               t + luma + luma / 4, h / 2, w, h, libyuv::kRotate90);
        });
}

}  // namespace

int main(int argc, char **argv)
{
    Register();
    return dodada_bench::RunWithRatios(argc, argv);
}
