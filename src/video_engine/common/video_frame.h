// The raw frame record that the video modules hand each other: an owned,
// 16-byte aligned picture buffer with its capacity and length, the picture's
// size and its time stamps.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIDEO_FRAME_H
#define DODADA_VIDEO_ENGINE_COMMON_VIDEO_FRAME_H

#include <stdint.h>

namespace vme_engine {

// The video type field of a frame that nobody set.
constexpr int32_t kVideoFrameTypeUnset = 99;

class VideoFrame {
public:
    VideoFrame() = default;
    ~VideoFrame();
    VideoFrame(const VideoFrame &) = delete;
    VideoFrame &operator=(const VideoFrame &) = delete;

    // Makes room for size bytes: a larger request releases the old buffer and
    // takes a new one (the content is not kept). 0; -1 when the allocation
    // fails, which leaves no buffer and a capacity of 0.
    int32_t VerifyAndAllocate(uint32_t size);
    // Copies length bytes from source and sets the length; a null source
    // changes nothing, a failed allocation or copy leaves the length as it was.
    void CopyBuffer(const uint8_t *source, uint32_t length);

    // Copies another frame whole: its data (growing the buffer, the old
    // content kept, when the capacity is below the source length), its
    // length and every other field. 0; -1 when the source has no buffer or
    // the buffer cannot grow (the frame is then unchanged).
    int32_t CopyFrame(const VideoFrame &source);

    // Exchanges the buffer, length and capacity with the caller's: the caller
    // gets the frame's previous ones back.
    void Swap(uint8_t *&buffer, uint32_t &length, uint32_t &size);
    // Takes over another frame's buffer, sizes and fields, leaving it empty.
    void SwapFrame(VideoFrame &other);

    // -1 and no change when length exceeds the capacity, else 0.
    int32_t SetLength(uint32_t length);
    void SetWidth(uint32_t width) { width_ = width; }
    void SetHeight(uint32_t height) { height_ = height; }
    void SetTimeStamp(uint32_t timeStamp) { timeStamp_ = timeStamp; }
    void SetRenderTimeMs(int64_t renderTimeMs) { renderTimeMs_ = renderTimeMs; }
    // Only for code that manages the buffer itself (the in-place scalers grow
    // the buffer and set the capacity afterwards).
    void SetBuffer(uint8_t *buffer) { buffer_ = buffer; }
    void SetSize(uint32_t size) { size_ = size; }

    uint8_t *Buffer() const { return buffer_; }
    uint32_t Size() const { return size_; }
    uint32_t Length() const { return length_; }
    uint32_t TimeStamp() const { return timeStamp_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    int64_t RenderTimeMs() const { return renderTimeMs_; }

    // Fields the capture, coding and render modules read and write directly.
    uint16_t orientation = 0;
    uint8_t sideValue1 = 0;
    uint8_t sideValue2 = 0;
    int32_t rotationOrFlag = 0;
    int32_t videoType = kVideoFrameTypeUnset;
    uint32_t targetWidth = 0;   // 0: the frame's own size
    uint32_t targetHeight = 0;
    int64_t captureTimeMs = 0;  // 0: unknown

private:
    uint8_t *buffer_ = nullptr;
    uint32_t size_ = 0;
    uint32_t length_ = 0;
    uint32_t timeStamp_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int64_t renderTimeMs_ = 0;
};

}  // namespace vme_engine

#endif
