// Fixed-ratio I420 scalers that work inside the frame's own buffer (doubling,
// three-halves, halving, centre crop) and the centring of a picture into a
// frame of another size with black borders or cropping.
#ifndef DODADA_VIDEO_ENGINE_COMMON_I420_SCALERS_H
#define DODADA_VIDEO_ENGINE_COMMON_I420_SCALERS_H

#include <stdint.h>

#include "video_engine/common/video_frame.h"

namespace vme_engine {

// Grows the frame's buffer to neededSize keeping its first currentCapacity
// bytes. 0 when the buffer holds neededSize bytes, -1 when it cannot grow
// (the frame is then unchanged). The capacity field is left to the caller.
int32_t VerifyAndAllocate(VideoFrame &frame, uint32_t currentCapacity, uint32_t neededSize);

// Both report the new size and return the new I420 byte count, or -1 with
// the picture unchanged. Doubling needs even sizes of at least 2,
// three-halves sizes that are multiples of 4.
int32_t ScaleI420Double(uint32_t width, uint32_t height, VideoFrame &frame, uint32_t capacity, uint32_t &newWidth,
                        uint32_t &newHeight);
int32_t ScaleI420ThreeHalves(uint32_t width, uint32_t height, VideoFrame &frame, uint32_t capacity,
                             uint32_t &newWidth, uint32_t &newHeight);

// Halves the picture in place (2 x 2 averages). -1 for a size below 2, else
// the new I420 byte count; the caller sets width, height and length.
int32_t HalveI420Frame(uint32_t width, uint32_t height, uint8_t *buffer);

// Cuts the centre targetWidth x targetHeight out of the picture in place
// (offsets rounded up to even); the bytes behind the result become 0. The
// target I420 size, or -1.
int32_t CropI420Centre(uint8_t *buffer, uint32_t width, uint32_t height, uint32_t targetWidth,
                       uint32_t targetHeight);

// Centres the source in a destination of another size: black borders (Y 0,
// chroma 127) where it is larger, cropping where it is smaller. The
// destination I420 size, or -1.
int32_t FitI420Frame(const uint8_t *source, uint32_t sourceWidth, uint32_t sourceHeight, uint8_t *destination,
                     uint32_t destinationWidth, uint32_t destinationHeight);

}  // namespace vme_engine

#endif
