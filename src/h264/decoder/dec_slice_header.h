// Slice headers (active parameter sets, QPs, deblocking values, the
// reconfiguration rule), picture order count and the scalable-coding prefix
// NAL unit of the base layer.
#ifndef DODADA_H264_DECODER_DEC_SLICE_HEADER_H
#define DODADA_H264_DECODER_DEC_SLICE_HEADER_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

uint32_t decode_slice_header(dec_obj *dec);
uint32_t ref_pic_list_reordering(DecCommon *common, DecBitstream *bs, SliceHeader *sh, int32_t sliceType);
uint32_t dec_ref_pic_marking(DecCommon *common, DecBitstream *bs, SliceHeader *sh);
uint32_t decode_poc(dec_obj *dec, DecCommon *common);
// After a completed picture: the state the next picture's count starts from.
void CarryPocForward(dec_obj *dec, DecCommon *common);

// The whole prefix unit (header byte first); 0 or 0xF020400A.
uint32_t decode_svc_nal_headers(dec_obj *dec, uint8_t *nal, int32_t length);
uint32_t Decode_svc_prefix_header_extension(dec_obj *dec, DecCommon *common, const uint8_t *ext);
void Decode_svc_prefix_nalunit_rbsp(dec_obj *dec, DecCommon *common, DecBitstream *bs);
void Decode_rbsp_trailing_bits(DecBitstream *bs);

}  // namespace dodada::h264dec

#endif
