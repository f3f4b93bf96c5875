// The light parsers behind IVL264D_DecodeSpsPps and IVL264D_DecodeSliceHeader.
// Each takes the NAL unit behind its start code (a copy the parser may
// rewrite); 0 or 0xF020400B (0xF020400E for a unit that is not a slice).
#ifndef DODADA_H264_DECODER_DEC_STREAM_INFO_H
#define DODADA_H264_DECODER_DEC_STREAM_INFO_H

#include <cstdint>

#include "dodada/vl264_decoder.h"
#include "h264/decoder/dec_bitstream.h"

namespace dodada::h264dec {

uint32_t VL264D_DecodeSPSNal(uint8_t *nal, int32_t length, DecBitstream *bs, IVL264D_STREAM_INFO *info,
                             IVL264D_LogFxn log);
uint32_t VL264D_DecodePPSNal(uint8_t *nal, int32_t length, DecBitstream *bs, IVL264D_STREAM_INFO *info,
                             IVL264D_LogFxn log);
uint32_t VL264D_DecodeSliceNal(uint8_t *nal, int32_t length, int32_t log2MaxFrameNumMinus4,
                               IVL264D_SLICE_INFO *info, IVL264D_LogFxn log);

}  // namespace dodada::h264dec

#endif
