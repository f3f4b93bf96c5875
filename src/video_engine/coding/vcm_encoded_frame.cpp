// An encoded picture owned by the coding module: the EncodedImage record with a
// buffer of its own, plus what the decoder needs to pick and drive it.
#include "video_engine/coding/vcm_encoded_frame.h"

#include <new>

#include "support/securec.h"
#include "video_engine/coding/frame_types.h"

namespace vme_engine {

VCMEncodedFrame::VCMEncodedFrame() = default;

VCMEncodedFrame::VCMEncodedFrame(const EncodedImage &image) : EncodedImage(image)
{
    _buffer = nullptr;
    _length = 0;
    _size = 0;
    if (image._buffer != nullptr && VerifyAndAllocate(image._length) == VCM_OK && image._length > 0) {
        (void)memcpy_s(_buffer, _size, image._buffer, image._length);
    }
}

VCMEncodedFrame::VCMEncodedFrame(const VCMEncodedFrame &other)
    : EncodedImage(other),
      _renderTimeMs(other._renderTimeMs),
      _payloadType(other._payloadType),
      _missingFrame(other._missingFrame),
      _codecSpecificInfo(nullptr),
      _codec(other._codec)
{
    _buffer = nullptr;
    _size = 0;
    _length = 0;
    if (other._buffer != nullptr && VerifyAndAllocate(other._size) == VCM_OK) {
        if (other._length > 0) {
            (void)memcpy_s(_buffer, _size, other._buffer, other._length);
        }
        _length = other._length;
    }
}

VCMEncodedFrame::~VCMEncodedFrame()
{
    FreeBuffer();
}

int32_t VCMEncodedFrame::VerifyAndAllocate(uint32_t minimumSize)
{
    if (_size >= minimumSize) {
        return VCM_OK;
    }
    // 4 spare bytes behind the asked size for readers that look past the end.
    uint8_t *buffer = new (std::nothrow) uint8_t[static_cast<size_t>(minimumSize) + 4]();
    if (buffer == nullptr) {
        return VCM_MEMORY;
    }
    if (_buffer != nullptr && _size > 0) {
        (void)memcpy_s(buffer, static_cast<size_t>(minimumSize) + 4, _buffer, _size);
    }
    delete[] _buffer;
    _buffer = buffer;
    _size = minimumSize;
    return VCM_OK;
}

void VCMEncodedFrame::Reset()
{
    _renderTimeMs = -1;
    _payloadType = 0;
    _timeStamp = 0;
    _frameType = kDeltaFrame;
    _encodedWidth = 0;
    _encodedHeight = 0;
    _completeFrame = 0;
    _missingFrame = 0;
    _codec = kVideoCodecUnknown;
    FreeBuffer();
}

void VCMEncodedFrame::FreeBuffer()
{
    delete[] _buffer;
    _buffer = nullptr;
    _length = 0;
    _size = 0;
}

}  // namespace vme_engine
