// The moving-bars picture source.
#include <string.h>

#include "video_engine/capture/camera_frame_source.h"
#include "video_engine/common/frame_number_code.h"

namespace vme_engine {

namespace {

// Draws eight vertical colour bars that scroll sideways and stamps each picture with its frame
// number. The frame counter drives both the shift and the number, so the picture depends only on
// the count and the size. NextFrame keeps one NV12 buffer and makes a new one only when the size
// changes. The source goes on owning that buffer, and the next call draws over it, so a caller
// must be done with one picture before asking for another.
struct BarColour {
    uint8_t y;
    uint8_t u;
    uint8_t v;
};

// White, yellow, cyan, green, magenta, red, blue and black (video range).
constexpr BarColour kBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
constexpr uint32_t kStepPixels = 4;

class PatternFrameSource : public CameraFrameSource {
public:
    ~PatternFrameSource() override { CpuPixelBufferRelease(buffer_); }

    CpuPixelBuffer *NextFrame(uint32_t width, uint32_t height) override
    {
        if (buffer_ == nullptr || buffer_->width != width || buffer_->height != height) {
            CpuPixelBufferRelease(buffer_);
            buffer_ = nullptr;
            if (CpuPixelBufferCreate(width, height, kPixelFormatNV12Full, &buffer_) != 0) {
                return nullptr;
            }
        }
        // Wraps at the width: 640 pixels wide, frame 159 is shifted by 636 and frame 160 by 0.
        const uint32_t shift = static_cast<uint32_t>((frame_ * kStepPixels) % width);
        // Below 8 pixels the division gives 0, which the loops would then divide by.
        const uint32_t barWidth = width / 8 != 0 ? width / 8 : 1;
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t *row = buffer_->planes[0] + static_cast<size_t>(y) * buffer_->strides[0];
            for (uint32_t x = 0; x < width; ++x) {
                // The last % 8 catches the remainder of widths that 8 does not divide: at 1004 a
                // bar is 125 wide, and position 1003 gives 8, so white again.
                row[x] = kBars[(((x + shift) % width) / barWidth) % 8].y;
            }
        }
        const uint32_t chromaWidth = buffer_->planeWidths[1];
        for (uint32_t y = 0; y < buffer_->planeHeights[1]; ++y) {
            uint8_t *row = buffer_->planes[1] + static_cast<size_t>(y) * buffer_->strides[1];
            for (uint32_t x = 0; x < chromaWidth; ++x) {
                // One chroma sample spans two luma columns, so column 2 * x keeps the colour under
                // its bar.
                const BarColour &bar = kBars[((((2 * x) + shift) % width) / barWidth) % 8];
                row[2 * x] = bar.u;
                row[2 * x + 1] = bar.v;
            }
        }
        (void)DrawFrameNumber(buffer_->planes[0], buffer_->strides[0], width, height,
                              static_cast<uint32_t>(frame_ % kFrameNumberModulo));
        ++frame_;
        return buffer_;
    }

private:
    CpuPixelBuffer *buffer_ = nullptr;
    uint64_t frame_ = 0;
};

}  // namespace

std::unique_ptr<CameraFrameSource> CreatePatternFrameSource()
{
    return std::make_unique<PatternFrameSource>();
}

}  // namespace vme_engine
