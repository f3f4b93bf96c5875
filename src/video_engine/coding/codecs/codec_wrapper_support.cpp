// What the software codec wrappers share.
#include "video_engine/coding/codecs/codec_wrapper_support.h"

#include "support/securec.h"
#include "video_engine/common/aligned_memory.h"

namespace vme_engine {

// Gives the decoder libraries an allocation callback and packs a decoded picture's strided planes
// into one buffer. CopyDecodedPicture sizes the buffer, then runs CopyPlane for luma and both
// chroma planes, which share one write offset so that each plane starts where the one before
// ended.
void *DecoderCodecMalloc(void *, uint32_t size)
{
    return VideoMalloc(size);
}

namespace {

bool CopyPlane(RawImage &image, uint32_t &written, const uint8_t *source, uint32_t stride, uint32_t rows,
               uint32_t sourceRows, uint32_t width)
{
    if (source == nullptr) {
        return false;
    }
    for (uint32_t row = 0; row < rows; ++row) {
        if (written + width > image._size) {
            return false;
        }
        // A sourceRows of 0 turns off the row bound and the stride test together.
        if (sourceRows != 0 && (row >= sourceRows || width > stride)) {
            return false;
        }
        if (memcpy_s(image._buffer + written, image._size - written, source + static_cast<size_t>(row) * stride,
                     width) != 0) {
            return false;
        }
        written += width;
    }
    return true;
}

}  // namespace

PictureCopyResult CopyDecodedPicture(RawImage &image, const DecodedPlanes &planes, uint32_t width, uint32_t height)
{
    // Widened before multiplying, since width times height may exceed 32 bits; 640x480 needs
    // 460800 bytes.
    const uint64_t needed = static_cast<uint64_t>(width) * height * 3 / 2;
    if (needed > 0x7FFFFFEF) {
        return kPictureNoMemory;
    }
    if (image._buffer == nullptr || image._size < needed) {
        AlignedFree(image._buffer);
        image._buffer = static_cast<uint8_t *>(AlignedMalloc(static_cast<size_t>(needed)));
        // A failed allocation records size 0 beside the null buffer, so the next picture tries to
        // allocate again.
        image._size = image._buffer == nullptr ? 0 : static_cast<uint32_t>(needed);
        if (image._buffer == nullptr) {
            return kPictureNoMemory;
        }
    }
    uint32_t written = 0;
    if (!CopyPlane(image, written, planes.plane[0], planes.strideY, height, planes.rowsY, width) ||
        !CopyPlane(image, written, planes.plane[1], planes.strideC, height / 2, planes.rowsC, width / 2) ||
        !CopyPlane(image, written, planes.plane[2], planes.strideC, height / 2, planes.rowsC, width / 2)) {
        return kPictureBadPlanes;
    }
    return kPictureCopied;
}

}  // namespace vme_engine
