// What the software codec wrappers share: the decoders' allocation
// function, the decoded-picture buffer rule and the copy of
// a decoded picture's planes into packed I420.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_CODEC_WRAPPER_SUPPORT_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_CODEC_WRAPPER_SUPPORT_H

#include <stdint.h>

#include "video_engine/common/video_images.h"

namespace vme_engine {

// Allocation through the video module's allocator (null for size 0) for
// the decoder libraries, whose callbacks take an unsigned size (the engine
// set of codec_callbacks.h takes a signed one).
void *DecoderCodecMalloc(void *instance, uint32_t size);

// Result of copying a picture into a decoder's output buffer.
enum PictureCopyResult {
    kPictureCopied = 0,
    kPictureNoMemory = 1,  // the buffer could not be made large enough
    kPictureBadPlanes = 2, // a plane is missing or a row would not fit
};

// The source planes of a decoded picture.
struct DecodedPlanes {
    const uint8_t *plane[3];
    uint32_t strideY;
    uint32_t strideC;
    // Rows of the source planes; 0: not bounded.
    uint32_t rowsY;
    uint32_t rowsC;
};

// Makes image's buffer hold at least w x h x 3/2 bytes (replacing a smaller
// one by one of exactly that size) and copies the planes into it packed.
PictureCopyResult CopyDecodedPicture(RawImage &image, const DecodedPlanes &planes, uint32_t width, uint32_t height);

// 1 when a rotation in degrees exchanges width and height (90, 270).
inline bool RotationSwapsSize(uint32_t rotation)
{
    return rotation / 90 - 2 * (rotation / 180) == 1;
}

}  // namespace vme_engine

#endif
