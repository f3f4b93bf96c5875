// Conversion of raw frames into I420 and of I420 into the other raw types,
// the direct I420 converters and the I420 mirrors. Destinations are the
// caller's, sized with CalcBufferSize of the destination type; nothing here
// allocates.
#ifndef DODADA_VIDEO_ENGINE_COMMON_COLOUR_CONVERT_H
#define DODADA_VIDEO_ENGINE_COMMON_COLOUR_CONVERT_H

#include <stdint.h>

#include "video_engine/common/video_types.h"

namespace vme_engine {

// Converts (and for the planar and semi-planar types rotates: 0, 90, 180 or
// -90 degrees, 90 clockwise) one frame into I420. The I420 byte count on
// success; 0 or -1 when nothing usable was produced. sourceSize is unused.
int32_t ConvertToI420(VideoType type, const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination,
                      int deinterlace, int rotation, uint32_t sourceSize);

// Whether ConvertToI420 with these arguments writes every byte of the I420
// frame whose size it returns (I420 through libyuv at an even size and a
// rotation it takes): a caller that wants the destination cleared need
// then clear only what lies behind that frame.
bool ConvertToI420WritesWholeFrame(VideoType type, uint32_t width, uint32_t height, int rotation);

// Converts one I420 frame into type. The bytes written; 0 for a type it does
// not produce (nothing written); -1 on failure.
int32_t ConvertFromI420(VideoType type, const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination,
                        int unused1, int unused2);

// Bytes R, G, B, bottom-up. width x height x 3, or -1 for a zero size.
int32_t ConvertI420ToRGB24(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height);
// Y0 U Y1 V per pixel pair, top-down, stride in pixels (0: the width).
// height x stride x 2, or -1 for a zero size.
int32_t ConvertI420ToYUY2(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height,
                          uint32_t strideOut);

// Both work in place (source == destination) or into a second buffer. 0; -1
// for a zero size or a null buffer.
int32_t MirrorI420LeftRight(const uint8_t *source, uint8_t *destination, int width, int height);
int32_t MirrorI420UpDown(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height);

}  // namespace vme_engine

#endif
