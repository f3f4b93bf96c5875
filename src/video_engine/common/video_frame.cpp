// The raw frame record that the video modules hand each other.
#include "video_engine/common/video_frame.h"

#include <utility>

#include "support/securec.h"
#include "video_engine/common/aligned_memory.h"

namespace vme_engine {

// Manages a frame's picture buffer: growing it, copying into it and exchanging it with another
// owner. The frame owns the buffer and releases it with AlignedFree here, so a buffer handed in
// must come from AlignedMalloc or be null. Capacity and used length are separate: the buffer grows
// when a request exceeds the capacity and is not shrunk for smaller ones.
VideoFrame::~VideoFrame()
{
    AlignedFree(buffer_);
}

int32_t VideoFrame::VerifyAndAllocate(uint32_t size)
{
    if (size <= size_) {
        return 0;
    }
    AlignedFree(buffer_);
    buffer_ = static_cast<uint8_t *>(AlignedMalloc(size));
    if (buffer_ == nullptr) {
        // A capacity of 0 makes the next non-empty request allocate again instead of passing
        // without a buffer.
        size_ = 0;
        return -1;
    }
    size_ = size;
    return 0;
}

void VideoFrame::CopyBuffer(const uint8_t *source, uint32_t length)
{
    if (source == nullptr) {
        return;
    }
    // A zero length on a frame without a buffer succeeds in VerifyAndAllocate yet leaves buffer_
    // null, hence the second test.
    if (VerifyAndAllocate(length) != 0 || buffer_ == nullptr) {
        return;
    }
    if (length == 0 || memcpy_s(buffer_, size_, source, length) == 0) {
        length_ = length;
    }
}

int32_t VideoFrame::CopyFrame(const VideoFrame &source)
{
    if (source.buffer_ == nullptr) {
        return -1;
    }
    if (size_ < source.length_) {
        // The new buffer is taken before the old one is released, so a failed allocation loses
        // nothing. Growth follows the source's length, not its capacity: 600 used bytes of 1000
        // give 600.
        auto *grown = static_cast<uint8_t *>(AlignedMalloc(source.length_));
        if (grown == nullptr) {
            return -1;
        }
        if (buffer_ != nullptr && size_ != 0) {
            (void)memcpy_s(grown, source.length_, buffer_, size_);
        }
        AlignedFree(buffer_);
        buffer_ = grown;
        size_ = source.length_;
    }
    if (source.length_ != 0 && memcpy_s(buffer_, size_, source.buffer_, source.length_) != 0) {
        return -1;
    }
    // The fields follow only after the data was copied, so they never describe a picture that did
    // not arrive.
    length_ = source.length_;
    timeStamp_ = source.timeStamp_;
    width_ = source.width_;
    height_ = source.height_;
    renderTimeMs_ = source.renderTimeMs_;
    orientation = source.orientation;
    sideValue1 = source.sideValue1;
    sideValue2 = source.sideValue2;
    rotationOrFlag = source.rotationOrFlag;
    videoType = source.videoType;
    targetWidth = source.targetWidth;
    targetHeight = source.targetHeight;
    captureTimeMs = source.captureTimeMs;
    return 0;
}

// Ownership changes hands both ways; picture size and time stamps stay with the frame.
void VideoFrame::Swap(uint8_t *&buffer, uint32_t &length, uint32_t &size)
{
    std::swap(buffer_, buffer);
    std::swap(length_, length);
    std::swap(size_, size);
}

// Exchanges pointers and fields without copying pixels, so it cannot fail. The other frame ends up
// with whatever this one held. A new field must be added here and in CopyFrame.
void VideoFrame::SwapFrame(VideoFrame &other)
{
    std::swap(buffer_, other.buffer_);
    std::swap(size_, other.size_);
    std::swap(length_, other.length_);
    std::swap(timeStamp_, other.timeStamp_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(renderTimeMs_, other.renderTimeMs_);
    std::swap(orientation, other.orientation);
    std::swap(sideValue1, other.sideValue1);
    std::swap(sideValue2, other.sideValue2);
    std::swap(rotationOrFlag, other.rotationOrFlag);
    std::swap(videoType, other.videoType);
    std::swap(targetWidth, other.targetWidth);
    std::swap(targetHeight, other.targetHeight);
    std::swap(captureTimeMs, other.captureTimeMs);
}

int32_t VideoFrame::SetLength(uint32_t length)
{
    // Does not allocate, so room must be made with VerifyAndAllocate first.
    if (length > size_) {
        return -1;
    }
    length_ = length;
    return 0;
}

}  // namespace vme_engine
