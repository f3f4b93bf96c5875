// What the hardware coder tests share: a synthetic moving picture, an
// encode-complete callback that keeps copies of the access units, and
// libavcodec's decoders as the independent reader of a stream.
#ifndef DODADA_TESTS_VIDEO_ENGINE_HW_CODEC_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_HW_CODEC_FIXTURE_H

#include <math.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/rtc_av_library.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {
namespace hwtest {

// An I420 picture: a diagonal gradient sliding by frame, a moving block and
// smooth chroma; easy to code, so a sound encoder reaches a high PSNR.
inline std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t frame)
{
    // The planes lie packed, Y then U then V, with no row padding. Width and height should be
    // even, so that a quarter of the luma size is exactly one chroma plane and V starts right
    // where U ends.
    std::vector<uint8_t> data(static_cast<size_t>(width) * height * 3 / 2);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Gradient luma stays within 16 to 215, so the block at 235 stands out everywhere.
            // Each frame shifts the pattern by 4 samples.
            uint32_t value = (x + y + frame * 4) % 200 + 16;
            // The 64x64 block moves 8 columns per frame and is cut off at the right edge instead
            // of wrapping: at width 176, frame 21 shows only columns 168 to 175, and frame 22
            // starts again at column 0. Pictures of 40 rows or fewer have no block.
            if (x >= frame * 8 % width && x < frame * 8 % width + 64 && y >= 40 && y < 104) {
                value = 235;
            }
            data[y * width + x] = static_cast<uint8_t>(value);
        }
    }
    uint8_t *u = data.data() + width * height;
    uint8_t *v = u + width * height / 4;
    for (uint32_t y = 0; y < height / 2; ++y) {
        for (uint32_t x = 0; x < width / 2; ++x) {
            u[y * (width / 2) + x] = static_cast<uint8_t>(64 + (x * 128) / (width / 2));
            // The remainder applies before 64 is added, so V stays within 64 to 191. With height
            // 144, row 71 of frame 1 gives 72 * 128 / 72 = 128, which wraps to 0 and stores 64.
            v[y * (width / 2) + x] = static_cast<uint8_t>(64 + ((y + frame) * 128) / (height / 2) % 128);
        }
    }
    return data;
}

inline double Psnr(const uint8_t *a, const uint8_t *b, size_t length)
{
    double sum = 0;
    for (size_t i = 0; i < length; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Identical inputs, and a length of 0, would divide by zero below; 99 dB stands for a perfect
    // match. For scale, a difference of 1 in every byte gives about 48.1 dB.
    if (sum == 0) {
        return 99.0;
    }
    return 10.0 * log10(255.0 * 255.0 * static_cast<double>(length) / sum);
}

struct AccessUnit {
    std::vector<uint8_t> bytes;
    uint32_t frameType;
    uint32_t timeStamp;
    uint32_t codecType;
    uint32_t width;
    uint32_t height;
};

class CollectingCallback : public EncodedImageCallback {
public:
    int32_t Encoded(EncodedImage &image, const void *, const void *) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The bytes are copied, so a collected unit stays valid whatever happens to the image's
        // buffer after this call returns.
        units_.push_back(AccessUnit{std::vector<uint8_t>(image._buffer, image._buffer + image._length),
                                    image._frameType, image._timeStamp, image._codecType, image._encodedWidth,
                                    image._encodedHeight});
        wake_.notify_all();
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    // Each RequestKeyFrame call is answered by one return of 1: after two requests the results are
    // 1, 1, then 0.
    int32_t EncodeFinishedNotify() override { return keyRequests_ > 0 ? (--keyRequests_, 1) : 0; }

    // Returns a copy made under the lock, so a test can walk it while Encoded appends more units.
    std::vector<AccessUnit> Units()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return units_;
    }
    void RequestKeyFrame() { ++keyRequests_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<AccessUnit> units_;
    int keyRequests_ = 0;
};

// libavcodec's decoder of one codec, fed whole access units.
class AvDecoder {
public:
    explicit AvDecoder(AVCodecID id)
    {
        av_ = RtcAvLibraryGet();
        if (av_ == nullptr) {
            return;
        }
        const AVCodec *codec = av_->avcodec_find_decoder(id);
        context_ = codec != nullptr ? av_->avcodec_alloc_context3(codec) : nullptr;
        if (context_ != nullptr) {
            // Frame threading would hold pictures back by a frame for each extra thread; with one
            // thread that delay is gone.
            context_->thread_count = 1;
            if (av_->avcodec_open2(context_, codec, nullptr) < 0) {
                // Freeing also sets context_ to null, which is how ok() reports a failed open.
                av_->avcodec_free_context(&context_);
            }
        }
        packet_ = av_->av_packet_alloc();
        frame_ = av_->av_frame_alloc();
    }
    ~AvDecoder()
    {
        if (av_ != nullptr) {
            av_->av_frame_free(&frame_);
            av_->av_packet_free(&packet_);
            av_->avcodec_free_context(&context_);
        }
    }
    bool ok() const { return context_ != nullptr; }

    // The packed I420 pictures the unit gave (none, or one).
    std::vector<std::vector<uint8_t>> Decode(const std::vector<uint8_t> &unit)
    {
        std::vector<std::vector<uint8_t>> pictures;
        // Requires ok(). The unit must not be empty: size 0 with null data is libavcodec's
        // end-of-stream signal, after which it refuses further packets.
        packet_->data = const_cast<uint8_t *>(unit.data());
        packet_->size = static_cast<int>(unit.size());
        if (av_->avcodec_send_packet(context_, packet_) < 0) {
            return pictures;
        }
        while (av_->avcodec_receive_frame(context_, frame_) == 0) {
            // The samples and the size are read before the unref, which resets the frame's fields.
            pictures.push_back(Packed());
            width_ = static_cast<uint32_t>(frame_->width);
            height_ = static_cast<uint32_t>(frame_->height);
            av_->av_frame_unref(frame_);
        }
        return pictures;
    }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    std::vector<uint8_t> Packed() const
    {
        const int width = frame_->width;
        const int height = frame_->height;
        std::vector<uint8_t> out;
        out.reserve(static_cast<size_t>(width) * height * 3 / 2);
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? width : width / 2;
            const int h = plane == 0 ? height : height / 2;
            for (int row = 0; row < h; ++row) {
                // linesize can exceed the visible width because of padding, so rows are stepped by
                // linesize but only w bytes are kept. This fits 8-bit planar 4:2:0 frames.
                const uint8_t *line = frame_->data[plane] + static_cast<ptrdiff_t>(row) * frame_->linesize[plane];
                out.insert(out.end(), line, line + w);
            }
        }
        return out;
    }

    const RtcAvLibrary *av_ = nullptr;
    AVCodecContext *context_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

// The NAL units of an Annex B unit: (start-code length, header offset).
struct NalPosition {
    uint32_t codeLength;
    uint32_t offset;
};

inline std::vector<NalPosition> NalUnits(const std::vector<uint8_t> &unit)
{
    std::vector<NalPosition> out;
    // Adding to i rather than subtracting from the size keeps units shorter than 4 bytes from
    // underflowing. A start code with no byte after it is not reported, so every offset points
    // inside the unit.
    for (size_t i = 0; i + 3 < unit.size();) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            out.push_back({3, static_cast<uint32_t>(i + 3)});
            // Either branch jumps past its start code, so the tail of a four-byte code is not
            // counted again as a three-byte one: 00 00 00 01 26 gives the single entry {4, 4}.
            i += 3;
        } else if (i + 4 < unit.size() && unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 0 && unit[i + 3] == 1) {
            out.push_back({4, static_cast<uint32_t>(i + 4)});
            i += 4;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace hwtest
}  // namespace vme_engine

#endif
