// The frame buffers of the encoder: the planes and macroblock arrays of
// every decoded-picture buffer and the input copies, all allocated once at
// creation for the maximum picture, and the frame geometry of the current
// control record.
#ifndef DODADA_H264_ENCODER_FRAME_BUFFERS_H
#define DODADA_H264_ENCODER_FRAME_BUFFERS_H

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

constexpr int32_t kLumaBorder = 32;
constexpr int32_t kChromaBorderRows = 16;

// Reconstructed-plane stride of a picture of the given working width.
int32_t VL264E_RefStride(int32_t width, int32_t alignment);

// Planes and arrays of every store buffer and the input copies (failures
// show in the memory manager's flag).
void VL264E_AllocFrameBuffers(EncoderContext *ctx);

// Geometry of the current control record (pad-copy flag, working sizes,
// strides).
void VL264E_SetFrameGeometry(EncoderContext *ctx);

// Row-by-row copy of one plane into a buffer of workWidth x workHeight:
// each row of width bytes read srcStride apart is followed by zero bytes up
// to workWidth, and the last row is repeated down to workHeight.
void PadCopyPlane(uint8_t *dst, int32_t workWidth, int32_t workHeight, const uint8_t *src, int32_t srcStride,
                  int32_t width, int32_t height);

// Luma and chroma sample addresses of picture position (0, 0).
inline uint8_t *VL264E_RecLuma(const EncoderContext *ctx, const FrameBuffer *fb)
{
    return fb->lumaPlanes[0] + kLumaBorder * ctx->geo.refStride + kLumaBorder;
}
inline uint8_t *VL264E_RecChroma(const EncoderContext *ctx, const FrameBuffer *fb)
{
    return fb->chromaPlane + kChromaBorderRows * ctx->geo.refStride + kLumaBorder;
}

}  // namespace dodada::h264

#endif
