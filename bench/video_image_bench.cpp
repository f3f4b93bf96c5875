// The video image code against libyuv on the same frames: conversions that
// go through libyuv, the own packed and planar row loops, the table-driven
// RGB converters, the fixed-ratio scalers and the resize library.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ratio_report.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/i420_scalers.h"
#include "video_engine/common/resize_library.h"
#include "video_engine/common/video_frame.h"

namespace {

using namespace vme_engine;

using dodada_bench::Pair;

// Aligned buffers that live as long as the process.
uint8_t *Buffer(size_t size, uint8_t seed)
{
    // The 64 bytes past size are allocated and filled like the rest, so a row loop that runs
    // slightly over the end still touches initialised memory of this buffer.
    auto *p = static_cast<uint8_t *>(AlignedMalloc(size + 64));
    for (size_t i = 0; i < size + 64; ++i) {
        // The sum wraps modulo 256. The i / 997 term keeps the pattern from repeating every 256
        // bytes: with seed 1, byte 997 is 189 instead of 188.
        p[i] = static_cast<uint8_t>(i * 31 + seed + i / 997);
    }
    return p;
}

// The callables capture pointers and sizes by value, so they stay valid after this function
// returns. w and h must be even, since chroma planes are taken as w / 2 by h / 2. Only time is
// measured: nothing compares out with ref.
void RegisterSize(int w, int h)
{
    char tagText[32];
    snprintf(tagText, sizeof(tagText), "_%dx%d", w, h);
    const std::string tag = tagText;
    const uint32_t uw = static_cast<uint32_t>(w);
    const uint32_t uh = static_cast<uint32_t>(h);
    const int hw = w / 2;
    const int hh = h / 2;
    uint8_t *i420 = Buffer(static_cast<size_t>(w) * h * 3 / 2, 1);
    // Four bytes a pixel is the widest layout used, so this one buffer can stand in for NV12,
    // YUY2, UYVY, RGB24 and RGBA input.
    uint8_t *packed = Buffer(static_cast<size_t>(w) * h * 4, 2);
    uint8_t *out = Buffer(static_cast<size_t>(w) * h * 4, 3);
    uint8_t *ref = Buffer(static_cast<size_t>(w) * h * 4, 4);
    const size_t lumaSize = static_cast<size_t>(w) * h;
    // U follows the luma directly and V comes a quarter of the luma size later: offsets 307200 and
    // 384000 at 640x480.
    auto u = [=](uint8_t *p) { return p + lumaSize; };
    auto v = [=](uint8_t *p) { return p + lumaSize + lumaSize / 4; };

    // Conversions through libyuv.
    Pair(
        "nv12_to_i420" + tag, [=] { ConvertToI420(kNV12, packed, uw, uh, out, 0, 0, 0); },
        [=] { libyuv::NV12ToI420(packed, w, packed + lumaSize, w, ref, w, u(ref), hw, v(ref), hw, w, h); });
    // libyuv names formats by the little-endian word, so its ARGB lies in memory as B, G, R, A; in
    // the same way its ABGR below is R, G, B, A.
    Pair(
        "i420_to_bgra" + tag, [=] { ConvertFromI420(kBGRA, i420, uw, uh, out, 0, 0); },
        [=] { libyuv::I420ToARGB(i420, w, u(i420), hw, v(i420), hw, ref, w * 4, w, h); });
    Pair(
        "rgba_to_i420" + tag, [=] { ConvertToI420(kRGBA, packed, uw, uh, out, 0, 0, 0); },
        [=] { libyuv::ABGRToI420(packed, w * 4, ref, w, u(ref), hw, v(ref), hw, w, h); });
    // The own packed and planar loops.
    Pair(
        "yuy2_to_i420" + tag, [=] { ConvertToI420(kYUY2, packed, uw, uh, out, 0, 0, 0); },
        [=] { libyuv::YUY2ToI420(packed, w * 2, ref, w, u(ref), hw, v(ref), hw, w, h); });
    Pair(
        "uyvy_to_i420" + tag, [=] { ConvertToI420(kUYVY, packed, uw, uh, out, 0, 0, 0); },
        [=] { libyuv::UYVYToI420(packed, w * 2, ref, w, u(ref), hw, v(ref), hw, w, h); });
    // YV12 stores V before U, so the reference swaps the two chroma sources and is otherwise a
    // plain copy of three planes.
    Pair(
        "yv12_to_i420" + tag, [=] { ConvertToI420(kYV12, i420, uw, uh, out, 0, 0, 0); },
        [=] { libyuv::I420Copy(i420, w, v(i420), hw, u(i420), hw, ref, w, u(ref), hw, v(ref), hw, w, h); });
    Pair(
        "nv12_semiplanar_to_i420" + tag, [=] { ConvertToI420(kNV12SemiPlanar, packed, uw, uh, out, 0, 0, 0); },
        [=] { libyuv::NV12ToI420(packed, w, packed + lumaSize, w, ref, w, u(ref), hw, v(ref), hw, w, h); });
    Pair(
        "mirror_left_right" + tag, [=] { MirrorI420LeftRight(i420, out, w, h); },
        [=] { libyuv::I420Mirror(i420, w, u(i420), hw, v(i420), hw, ref, w, u(ref), hw, v(ref), hw, w, h); });
    // The table converters.
    Pair(
        "i420_to_rgb24" + tag, [=] { ConvertI420ToRGB24(i420, out, uw, uh); },
        [=] { libyuv::I420ToRGB24(i420, w, u(i420), hw, v(i420), hw, ref, w * 3, w, h); });
    // The reference is the same call as in i420_to_bgra, so the two own converters can be read
    // against one yardstick.
    Pair(
        "i420_to_argb" + tag, [=] { ConvertFromI420(kARGB, i420, uw, uh, out, 0, 0); },
        [=] { libyuv::I420ToARGB(i420, w, u(i420), hw, v(i420), hw, ref, w * 4, w, h); });
    Pair(
        "rgb24_to_i420" + tag, [=] { ConvertToI420(kRGB24, packed, uw, uh, out, 0, 0, 0); },
        [=] { libyuv::RGB24ToI420(packed, w * 3, ref, w, u(ref), hw, v(ref), hw, w, h); });
    // Fixed-ratio scalers (in place; the content does not change the work).
    Pair(
        "halve" + tag,
        [=] {
            // The halving overwrites out, so the frame is restored on every iteration. The
            // reference makes the same copy, which adds equal time to both sides and draws the
            // ratio towards 1.
            libyuv::I420Copy(i420, w, u(i420), hw, v(i420), hw, out, w, u(out), hw, v(out), hw, w, h);
            HalveI420Frame(uw, uh, out);
        },
        [=] {
            libyuv::I420Copy(i420, w, u(i420), hw, v(i420), hw, out, w, u(out), hw, v(out), hw, w, h);
            // The half-size luma takes lumaSize / 4 bytes and each chroma plane lumaSize / 16: at
            // 640x480, U starts at 76800 and V at 96000.
            libyuv::I420Scale(out, w, u(out), hw, v(out), hw, w, h, ref, hw, ref + lumaSize / 4, hw / 2,
                              ref + lumaSize / 4 + lumaSize / 16, hw / 2, hw, hh, libyuv::kFilterBox);
        });
    // Doubling both sides needs 4 * lumaSize of luma and lumaSize for each chroma plane, six in
    // all. That is more than out and ref hold, hence the separate buffers. The 1920x1080 run skips
    // this case.
    if (w <= 640) {
        auto frame = std::make_shared<VideoFrame>();
        frame->VerifyAndAllocate(static_cast<uint32_t>(lumaSize * 6));
        uint8_t *big = Buffer(lumaSize * 6, 5);
        Pair(
            "double" + tag,
            [=] {
                libyuv::I420Copy(i420, w, u(i420), hw, v(i420), hw, frame->Buffer(), w, frame->Buffer() + lumaSize, hw,
                                 frame->Buffer() + lumaSize + lumaSize / 4, hw, w, h);
                uint32_t nw = 0;
                uint32_t nh = 0;
                ScaleI420Double(uw, uh, *frame, frame->Size(), nw, nh);
            },
            [=] {
                libyuv::I420Copy(i420, w, u(i420), hw, v(i420), hw, out, w, u(out), hw, v(out), hw, w, h);
                libyuv::I420Scale(out, w, u(out), hw, v(out), hw, w, h, big, 2 * w, big + 4 * lumaSize, w,
                                  big + 5 * lumaSize, w, 2 * w, 2 * h, libyuv::kFilterBilinear);
            });
    }
    // The resize library against libyuv's box filter, 2/3 of the size.
    const int dw = w * 2 / 3 / 16 * 16;
    // Integer division rounds the width down to a multiple of 16 and the height to an even number:
    // 640x480 becomes 416x320 (from 426x320), and 1920x1080 becomes 1280x720.
    const int dh = h * 2 / 3 / 2 * 2;
    uint32_t memorySize = 0;
    RESIZE_QuerryMem(2, uw, uh, uw, static_cast<uint32_t>(dw), static_cast<uint32_t>(dh), static_cast<uint32_t>(dw),
                     &memorySize, 0);
    auto *memory = Buffer(memorySize, 0);
    RESIZE_Handle handle = nullptr;
    // The geometry must match the query above, which sized the memory. The handle is made once,
    // outside the callables, so only RESIZE_Zoom is timed; its memory has to outlive every run.
    RESIZE_Create(&handle, nullptr, 2, uw, uh, uw, static_cast<uint32_t>(dw), static_cast<uint32_t>(dh),
                  static_cast<uint32_t>(dw), memory, memorySize, nullptr, 0);
    const size_t dLuma = static_cast<size_t>(dw) * dh;
    Pair(
        "resize_zoom" + tag,
        [=] { RESIZE_Zoom(handle, i420, u(i420), v(i420), out, out + dLuma, out + dLuma + dLuma / 4, 0); },
        [=] {
            libyuv::I420Scale(i420, w, u(i420), hw, v(i420), hw, w, h, ref, dw, ref + dLuma, dw / 2,
                              ref + dLuma + dLuma / 4, dw / 2, dw, dh, libyuv::kFilterBox);
        });
}

}  // namespace

int main(int argc, char **argv)
{
    RegisterSize(640, 480);
    RegisterSize(1920, 1080);
    return dodada_bench::RunWithRatios(argc, argv);
}
