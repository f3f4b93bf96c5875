// The raw and encoded picture records that the coding layer, the codecs and
// the image code hand each other. Plain records, copied by value; a record
// does not own its buffer.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIDEO_IMAGES_H
#define DODADA_VIDEO_ENGINE_COMMON_VIDEO_IMAGES_H

#include <stdint.h>

#include "video_engine/common/video_codec.h"

namespace vme_engine {

// Type of one encoded picture as a codec reports it.
enum VideoFrameType : uint32_t {
    kKeyFrame = 0,
    kDeltaFrame = 1,
    kGoldenFrame = 2,
    kAltRefFrame = 3,  // a delta frame that later frames predict from
    kSkipFrame = 4,
    kLowRateFrame = 5,
};

// One raw I420 picture: encoder input, decoder output.
struct RawImage {
    uint32_t _width = 0;
    uint32_t _height = 0;
    uint32_t _timeStamp = 0;  // 90 kHz
    uint8_t *_buffer = nullptr;
    uint32_t _length = 0;  // bytes used
    uint32_t _size = 0;    // bytes allocated
    uint32_t _damageState = 0;
    uint16_t _rotation = 0;
    uint8_t _extFlag1 = 0;
    uint8_t _extFlag2 = 0;
    uint32_t _extValue = 0;
    uint32_t _encodeWidth = 0;
    uint32_t _encodeHeight = 0;
    int64_t _encodeTimeMs = 0;
    int64_t _captureTimeMs = 0;
};

// One encoded picture.
struct EncodedImage {
    uint32_t _encodedWidth = 0;
    uint32_t _encodedHeight = 0;
    uint32_t _timeStamp = 0;  // 90 kHz
    uint32_t _frameType = kDeltaFrame;
    uint8_t *_buffer = nullptr;
    uint32_t _length = 0;  // bytes used
    uint32_t _size = 0;    // bytes allocated
    uint32_t _completeFrame = 0;
    uint32_t _encoderFlag = 0;
    uint16_t _rotation = 0;  // 0xFFFF: none signalled
    uint8_t _extFlag1 = 0;
    uint32_t _extValue = 0;
    uint8_t _sendFlag = 0;
    uint8_t _payloadType = 0;
    uint32_t _isMarkLtr = 0;
    uint32_t _useLtrf = 0;
    uint32_t _codecType = kVideoCodecUnknown;
    uint32_t _markerFlag = 0;
    int64_t _reservedValue = 0;
};

}  // namespace vme_engine

#endif
