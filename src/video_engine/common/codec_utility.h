// Helpers the codec wrappers share: Annex B start codes, the temporal-layer
// marking of hardware-encoded H.264 NAL units and the padding of an I420
// picture into a larger, 64-aligned one.
#ifndef DODADA_VIDEO_ENGINE_COMMON_CODEC_UTILITY_H
#define DODADA_VIDEO_ENGINE_COMMON_CODEC_UTILITY_H

#include <stdint.h>

namespace vme_engine {

// 4 for 00 00 00 01, 3 for 00 00 01, else -1.
int32_t GetStartCodeLength(const uint8_t *buffer, uint32_t length);

// Marks the H.264 NAL unit whose header byte is at position as temporal
// layer 2 (its reference indicator bits). 0 on bad input, 3 when left alone
// (IDR slice, sequence or picture parameter set), 2 when marked.
int32_t SetHardEncoderLayerIdTo2(uint8_t *buffer, uint32_t length, uint32_t position);

// Copies an I420 picture into planes of outputWidth x outputHeight,
// horizontally centred and top-aligned, the rest black (Y 0, chroma 128).
// 0; -1 when the output is smaller than the input; -2 when the output width
// is not a multiple of 64 or the output height is odd; -3 for a null plane.
int32_t AlignYuvI420Buffer(const uint8_t *source, uint32_t inputWidth, uint32_t inputHeight, uint8_t *y, uint8_t *u,
                           uint8_t *v, uint32_t outputWidth, uint32_t outputHeight);

}  // namespace vme_engine

#endif
