// Test helpers of the render path: I420 frames from a seeded pattern, a
// render channel that records what reaches it, and libyuv's mirrors and
// rotations as the oracle of the stream's CPU passes.
#ifndef DODADA_TESTS_VIDEO_ENGINE_RENDER_TEST_UTIL_H
#define DODADA_TESTS_VIDEO_ENGINE_RENDER_TEST_UTIL_H

#include <stdint.h>

#include <mutex>
#include <vector>

#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

#include "pixel_pattern.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/render/video_render_channel.h"

namespace vme_test {

// Supplies both ends of a render test: frames to hand in, and pictures or records to hold the
// outcome against. Pictures are packed I420, luma first and then the two chroma planes, and the
// CPU oracle returns the layout it was given, so results compare byte for byte. The recording
// channel takes its lock in every callback, so frames may arrive on a thread other than the
// test's.
inline void FillFrame(vme_engine::VideoFrame &frame, const std::vector<uint8_t> &bytes, uint32_t w, uint32_t h)
{
    // The byte count is not checked against w and h, so a test can build a frame too short for its
    // stated size.
    frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    frame.SetWidth(w);
    frame.SetHeight(h);
}

inline void MakeFrame(vme_engine::VideoFrame &frame, uint32_t w, uint32_t h, uint32_t seed, uint16_t rotation = 0)
{
    FillFrame(frame, Pattern(I420Size(w, h), seed), w, h);
    frame.orientation = rotation;
}

// libyuv: mirror (up-down, then left-right) and rotate (clockwise degrees)
// an I420 picture; the size after rotation comes back in w and h.
inline std::vector<uint8_t> YuvOracle(const std::vector<uint8_t> &source, uint32_t &w, uint32_t &h, bool upDown,
                                      bool leftRight, int degrees)
{
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    // Rounded up so that an odd width keeps chroma for its last column: 5 luma columns give 3.
    const int cw = (width + 1) / 2;
    // Points into one packed buffer without copying: for 64x36, u starts at 2304 and v at 2304 +
    // 32 * 18 = 2880. Each step below swaps its result in and drops the old buffer, so the next
    // one must fetch the pointers again.
    auto planes = [&](std::vector<uint8_t> &b, int pw, int ph, uint8_t *&y, uint8_t *&u, uint8_t *&v) {
        const int pcw = (pw + 1) / 2;
        const int pch = (ph + 1) / 2;
        y = b.data();
        u = y + static_cast<size_t>(pw) * ph;
        v = u + static_cast<size_t>(pcw) * pch;
    };
    std::vector<uint8_t> current = source;
    uint8_t *sy, *su, *sv, *dy, *du, *dv;
    if (upDown) {
        std::vector<uint8_t> out(current.size());
        planes(current, width, height, sy, su, sv);
        planes(out, width, height, dy, du, dv);
        // The negative height makes libyuv take the source from its bottom row, which flips the
        // picture up-down.
        libyuv::I420Copy(sy, width, su, cw, sv, cw, dy, width, du, cw, dv, cw, width, -height);
        current.swap(out);
    }
    if (leftRight) {
        std::vector<uint8_t> out(current.size());
        planes(current, width, height, sy, su, sv);
        planes(out, width, height, dy, du, dv);
        libyuv::I420Mirror(sy, width, su, cw, sv, cw, dy, width, du, cw, dv, cw, width, height);
        current.swap(out);
    }
    if (degrees != 0) {
        const bool turned = degrees == 90 || degrees == 270;
        const int ow = turned ? height : width;
        const int oh = turned ? width : height;
        // A quarter turn swaps the sides of each plane but keeps the byte total, so the same size
        // fits.
        std::vector<uint8_t> out(current.size());
        planes(current, width, height, sy, su, sv);
        planes(out, ow, oh, dy, du, dv);
        const int ocw = (ow + 1) / 2;
        // Width and height are the source's; only the destination strides follow the turned size.
        // The cast relies on libyuv's RotationMode values being the degrees themselves, so just 0,
        // 90, 180 and 270 are valid.
        libyuv::I420Rotate(sy, width, su, cw, sv, cw, dy, ow, du, ocw, dv, ocw, width, height,
                           static_cast<libyuv::RotationMode>(degrees));
        current.swap(out);
        w = static_cast<uint32_t>(ow);
        h = static_cast<uint32_t>(oh);
    }
    return current;
}

// A channel that keeps what it is told.
class RecordingChannel : public vme_engine::VideoRenderChannel {
public:
    struct Frame {
        uint32_t width;
        uint32_t height;
        uint16_t orientation;
        uint8_t mirror;
        std::vector<uint8_t> bytes;
    };
    int32_t RenderFrame(uint32_t, vme_engine::VideoFrame &frame) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The bytes are copied, so the record outlives the caller's frame.
        frames.push_back({frame.Width(), frame.Height(), frame.orientation, frame.sideValue2,
                          std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
        return 0;
    }
    int32_t RenderPixelBufferFrame(uint32_t, vme_engine::ViEPixelBufferFrame *) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++pixelBufferFrames;
        return 0;
    }
    int32_t RenderTextureFrame(uint32_t, vme_engine::ViETextureFrame *frame) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        textures.push_back(*frame);
        return 0;
    }
    int32_t SetDisplayMode(int32_t mode) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        modes.push_back(mode);
        return 0;
    }
    int32_t SetStartImage(vme_engine::VideoFrame *image) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        startImages.push_back(image->Length());
        return 0;
    }
    void SetMirror(bool x, bool y) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        mirrors.emplace_back(x, y);
    }
    void SetRotation(int32_t degrees) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        rotations.push_back(degrees);
    }

    // Guards all the records below. A test that reads them while callbacks can still come has to
    // hold it too.
    std::mutex mutex;
    std::vector<Frame> frames;
    int pixelBufferFrames = 0;
    std::vector<vme_engine::ViETextureFrame> textures;
    std::vector<int32_t> modes;
    std::vector<uint32_t> startImages;
    std::vector<std::pair<bool, bool>> mirrors;
    std::vector<int32_t> rotations;
};

}  // namespace vme_test

#endif
