// Pixel-buffer frames against libyuv: an NV12 pixel buffer with padded rows
// converted into I420 memory (the frame locks, checks and converts) against
// libyuv's NV12ToI420 on the same planes; goal <= 1.2.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <libyuv/convert.h>

#include "ratio_report.h"
#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/pixel_buffer_frame.h"

using dodada_bench::Pair;
using namespace vme_engine;

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    CpuPixelBuffer *buffer = nullptr;
    PixelBufferFrame frame;
    std::vector<uint8_t> i420;
    std::vector<uint8_t> out;
    ~Picture() { CpuPixelBufferRelease(buffer); }
};

void RegisterSize(int width, int height)
{
    auto p = std::make_shared<Picture>();
    p->width = width;
    p->height = height;
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    p->i420.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        p->i420[i] = static_cast<uint8_t>((i * 7 + i / 640) & 0xFF);
    }
    p->out.resize(bytes);
    // 1000 pixels wide pads every luma row to 1024 bytes.
    (void)CpuPixelBufferCreate(static_cast<uint32_t>(width), static_cast<uint32_t>(height), kPixelFormatNV12Full,
                               &p->buffer);
    for (uint32_t plane = 0; plane < 2; ++plane) {
        memset(p->buffer->planes[plane], 100 + static_cast<int>(plane), CpuPixelBufferPlaneBytes(*p->buffer, plane));
    }
    p->frame.pixelBuffer = p->buffer;
    // Appended piece by piece: gcc 12 at -O3 reports a false overlap for a
    // short literal added in front of a temporary string.
    std::string tag(1, '/');
    tag += std::to_string(width);
    tag += 'x';
    tag += std::to_string(height);
    const int cw = width / 2;
    Pair(
        "nv12_buffer_to_i420" + tag,
        [p, bytes] { benchmark::DoNotOptimize(p->frame.convertPixelBufferRefToRawTypeBuffer(p->out.data(), bytes, 0)); },
        [p, cw] {
            const CpuPixelBuffer &b = *p->buffer;
            uint8_t *y = p->out.data();
            uint8_t *u = y + p->width * p->height;
            benchmark::DoNotOptimize(libyuv::NV12ToI420(b.planes[0], static_cast<int>(b.strides[0]), b.planes[1],
                                                        static_cast<int>(b.strides[1]), y, p->width, u, cw,
                                                        u + cw * (p->height / 2), cw, p->width, p->height));
        });
}

}  // namespace

int main(int argc, char **argv)
{
    RegisterSize(640, 480);
    RegisterSize(1000, 562);
    RegisterSize(1280, 720);
    return dodada_bench::RunWithRatios(argc, argv);
}
