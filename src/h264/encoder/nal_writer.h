// NAL units of the encoder: the raw payload buffer the syntax writers fill,
// and its framing into an Annex B unit (start code, header byte, emulation
// prevention) in the output buffer. A unit whose payload lost bits at the
// buffer end, or whose framed form would not fit, is withheld: it is never
// handed to the host, and the call reports the memory code.
#ifndef DODADA_H264_ENCODER_NAL_WRITER_H
#define DODADA_H264_ENCODER_NAL_WRITER_H

#include <cstddef>
#include <cstdint>

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Bytes of each NAL buffer for a maximum picture (sizes rounded as at
// creation): 131072 when 3 x W x H is below 262144, else 3 x W x H / 2.
uint32_t VL264E_NalBufferSize(int32_t maxWidthAligned, int32_t maxHeightAligned);

// Allocates the raw and output buffers through the context's manager.
void VL264E_InitNal(EncoderContext *ctx);
void VL264E_StartNal(EncoderContext *ctx, int32_t nalType, int32_t nalRefIdc);
// Frames the payload; with one slice context hands the unit to StreamFxn
// (index 0) at once. *bits: the unit's size in bits, start code included
// (0 for a withheld unit). 0 or 0xF0102000.
uint32_t VL264E_EndNal(EncoderContext *ctx, int32_t sliceFlag, int64_t *bits);
// Hands the units held while the context's slices were coded to StreamFxn
// with the given index, in order, and empties the list.
void VL264E_DeliverHeldUnits(EncoderContext *ctx, int32_t index);
// Frames the payload with a four-byte start code into *record (data, size,
// type, nal_ref_idc only) and calls nothing. 0 or 0xF0102000.
uint32_t VL264E_EndSpsPpsNal(EncoderContext *ctx, IVL264E_NAL *record);

// Start code, header byte and the payload with emulation prevention (an 03
// byte before a byte 0..3 that follows two zero bytes). Returns the bytes
// written, or 0 when they do not fit in capacity.
size_t VL264E_FrameNal(uint8_t *out, size_t capacity, int32_t startCodeBytes, int32_t nalType, int32_t nalRefIdc,
                       const uint8_t *payload, size_t payloadBytes);

}  // namespace dodada::h264

#endif
