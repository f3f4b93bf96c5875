// An encoded picture owned by the coding module: the EncodedImage record with
// a buffer of its own, plus what the decoder needs to pick and drive it.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_ENCODED_FRAME_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_ENCODED_FRAME_H

#include <stdint.h>

#include "video_engine/common/video_images.h"

namespace vme_engine {

// The image fields stay reachable by their record names; _payloadType of the
// frame (the decoder choice) hides the image's field of the same name.
class VCMEncodedFrame : public EncodedImage {
public:
    VCMEncodedFrame();
    // Copies every field of the image; a source with a buffer gives a buffer
    // of the source's _length with its bytes, but _length stays 0 (the
    // creator sets it).
    explicit VCMEncodedFrame(const EncodedImage &image);
    // Copies fields and members; a buffer of the source's _size holding the
    // source's _length bytes; no codec-specific information.
    VCMEncodedFrame(const VCMEncodedFrame &other);
    VCMEncodedFrame &operator=(const VCMEncodedFrame &) = delete;
    virtual ~VCMEncodedFrame();

    // Makes _size at least minimumSize: a larger request takes a buffer of
    // minimumSize + 4 bytes that keeps the old content. VCM_OK, or
    // VCM_MEMORY with the frame unchanged when no memory is left.
    int32_t VerifyAndAllocate(uint32_t minimumSize);
    // Back to the defaults; the buffer is freed.
    void Reset();

    int64_t _renderTimeMs = -1;  // -1: not set
    uint8_t _payloadType = 0;    // RTP payload type that selects the decoder
    uint32_t _missingFrame = 0;  // a frame before this one is missing
    const void *_codecSpecificInfo = nullptr;
    uint32_t _codec = kVideoCodecUnknown;

private:
    void FreeBuffer();
};

}  // namespace vme_engine

#endif
