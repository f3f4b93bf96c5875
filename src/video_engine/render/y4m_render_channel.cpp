// A render channel that writes the frames it is given into Y4M files, one file
// per stream and picture size.
#include "video_engine/render/y4m_render_channel.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include <libyuv/convert.h>
#include <libyuv/rotate.h>

#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_times.h"

namespace vme_engine {

// Turns pictures handed over for display into I420 and appends them to Y4M files. Each entry point
// checks its input, converts it where it is not I420 yet and ends in WriteLocked, which opens the
// files and writes. One mutex guards the started flag, the open file, its size and the counters,
// while conversions run outside it on local buffers. Pictures are refused until start is called;
// stop only clears the flag, so a later start goes on in the same file if the size is unchanged.
bool Y4mRenderSelected()
{
    const char *choice = getenv("DODADA_VIDEO_RENDER");
    return choice != nullptr && strcmp(choice, "y4m") == 0;
}

Y4mRenderChannel::Y4mRenderChannel(uint32_t streamId) : streamId_(streamId) {}

Y4mRenderChannel::~Y4mRenderChannel()
{
    // No lock is taken here, so no other call on the channel may still be running.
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
    // WriteLocked reassigns the path, so it is copied under the lock.
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

namespace {

uint64_t I420Bytes(uint32_t w, uint32_t h)
{
    // An odd side rounds its chroma half up: 5x3 gives 15 luma bytes and two planes of 3x2, 27 in
    // all. The cast makes the luma product 64-bit, so large sides do not wrap.
    return static_cast<uint64_t>(w) * h + 2ULL * ((w + 1) / 2) * ((h + 1) / 2);
}

}  // namespace

int32_t Y4mRenderChannel::RenderFrame(uint32_t /*streamId*/, VideoFrame &frame)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
        return -1;
    }
    const uint32_t w = frame.Width();
    const uint32_t h = frame.Height();
    const uint64_t picture = I420Bytes(w, h);
    if (w == 0 || h == 0 || frame.Buffer() == nullptr || picture > frame.Length()) {
        return -1;
    }
    return WriteLocked(frame.Buffer(), w, h, picture);
}

int32_t Y4mRenderChannel::RenderPixelBufferFrame(uint32_t /*streamId*/, ViEPixelBufferFrame *frame)
{
    // libyuv takes sizes and strides as int.
    constexpr uint32_t kMaxSide = 16384;
    if (frame == nullptr || frame->frame == nullptr || frame->frame->pixelBuffer == nullptr) {
        return -1;
    }
    PixelBufferFrame &picture = *frame->frame;
    const CpuPixelBuffer &buffer = *picture.pixelBuffer;
    const bool known = buffer.format == kPixelFormatNV12Full || buffer.format == kPixelFormatNV12Video ||
                       buffer.format == kPixelFormatI420 || buffer.format == kPixelFormatBGRA;
    const uint32_t w = buffer.width;
    const uint32_t h = buffer.height;
    if (!known || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
        return -1;
    }
    {
        // This early look spares a stopped channel the conversion. The lock is dropped again so
        // that converting does not hold up start, stop or other pictures, which is why the flag is
        // checked once more before writing.
        std::lock_guard<std::mutex> guard(lock_);
        if (!started_) {
            return -1;
        }
    }
    const uint64_t bytes = I420Bytes(w, h);
    std::vector<uint8_t> i420(bytes);
    if (picture.convertPixelBufferRefToRawTypeBuffer(i420.data(), i420.size(), 0) != 0) {
        return -1;
    }
    uint32_t outW = w;
    uint32_t outH = h;
    // An angle other than 90, 180 or 270 counts as upright.
    const libyuv::RotationMode mode = picture.rotation == 90    ? libyuv::kRotate90
                                      : picture.rotation == 180 ? libyuv::kRotate180
                                      : picture.rotation == 270 ? libyuv::kRotate270
                                                                : libyuv::kRotate0;
    if (mode != libyuv::kRotate0) {
        // The converter refuses odd sides, so both chroma planes are exactly
        // half size either way round.
        const bool turned = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
        // A quarter turn swaps the sides: 640x480 becomes 480x640, still 460800 bytes, so one byte
        // count serves both buffers.
        outW = turned ? h : w;
        outH = turned ? w : h;
        std::vector<uint8_t> turnedPicture(bytes);
        const int iw = static_cast<int>(w);
        const int ih = static_cast<int>(h);
        const int ow = static_cast<int>(outW);
        const uint8_t *y = i420.data();
        // The planes lie back to back: for 640x480, U starts at 307200 and V at 384000.
        const uint8_t *u = y + static_cast<size_t>(w) * h;
        const uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
        uint8_t *ty = turnedPicture.data();
        uint8_t *tu = ty + static_cast<size_t>(w) * h;
        uint8_t *tv = tu + static_cast<size_t>(w / 2) * (h / 2);
        if (libyuv::I420Rotate(y, iw, u, iw / 2, v, iw / 2, ty, ow, tu, ow / 2, tv, ow / 2, iw, ih, mode) != 0) {
            return -1;
        }
        i420.swap(turnedPicture);
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
        return -1;
    }
    return WriteLocked(i420.data(), outW, outH, bytes);
}

int32_t Y4mRenderChannel::DisplayYuvImage(int32_t /*reserved*/, const uint8_t *i420, uint32_t width, uint32_t height)
{
    // No length comes with the picture, so the caller's buffer must hold I420Bytes of its size.
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_ || i420 == nullptr || width == 0 || height == 0) {
        return -1;
    }
    return WriteLocked(i420, width, height, I420Bytes(width, height));
}

int32_t Y4mRenderChannel::DisplayImage(int32_t /*reserved*/, const uint8_t *argb, uint32_t width, uint32_t height)
{
    // libyuv takes sizes and strides as int.
    constexpr uint32_t kMaxSide = 16384;
    if (argb == nullptr || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return -1;
    }
    const uint64_t picture = I420Bytes(width, height);
    std::vector<uint8_t> i420(picture);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // Odd sides are allowed here, so the chroma width rounds up: 5 gives 3. It has to agree with
    // I420Bytes, which sized the buffer.
    const int cw = (w + 1) / 2;
    uint8_t *y = i420.data();
    uint8_t *u = y + static_cast<size_t>(width) * height;
    uint8_t *v = u + static_cast<size_t>(cw) * ((h + 1) / 2);
    if (libyuv::ARGBToI420(argb, w * 4, y, w, u, cw, v, cw, w, h) != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
        return -1;
    }
    return WriteLocked(i420.data(), width, height, picture);
}

int32_t Y4mRenderChannel::WriteLocked(const uint8_t *i420, uint32_t w, uint32_t h, uint64_t picture)
{
    // The header line states one size for the whole file, so a change of size needs a new file.
    // Sizes 640x480, 320x240, 640x480 give files 0, 1 and 2; the first is not reopened.
    if (file_ == nullptr || w != width_ || h != height_) {
        if (file_ != nullptr) {
            (void)fclose(file_);
            file_ = nullptr;
            // Counts only when an open file is closed, so after a failed open the next picture
            // tries the same name again.
            ++fileIndex_;
        }
        const char *dir = getenv("DODADA_VIDEO_RENDER_DIR");
        path_ = std::string(dir != nullptr && dir[0] != '\0' ? dir : ".") + "/render_" + std::to_string(streamId_) +
                "_" + std::to_string(fileIndex_) + ".y4m";
        // Mode wb empties a file of that name left by an earlier run. The directory must already
        // exist.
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
    // The flush hands each picture to the system at once, so pictures already written stay in the
    // file even if the process dies.
    if (fputs("FRAME\n", file_) < 0 || fwrite(i420, 1, picture, file_) != picture || fflush(file_) != 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "cannot write %s", path_.c_str());
        return -1;
    }
    // Keyed by the stream as the files are named: the pictures of several
    // streams rendered by one process are told apart.
    VideoTimesNote(("render_" + std::to_string(streamId_)).c_str(), written_++);
    return 0;
}

}  // namespace vme_engine
