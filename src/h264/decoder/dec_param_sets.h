// Sequence and picture parameter sets and SEI units of a decoder instance:
// the shared parse (h26x_syntax/h264_param_sets.h) over the decoder's reader,
// the decoder's error codes and own checks, and the parameter-set table.
#ifndef DODADA_H264_DECODER_DEC_PARAM_SETS_H
#define DODADA_H264_DECODER_DEC_PARAM_SETS_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

// The decoder's reader as the shared parameter-set parse reads it: reads
// past the end give zero bits, ue(v) gives over-long codes as they come.
struct DecSyntaxReader {
    DecBitstream *bs;
    uint32_t U(uint32_t n) { return bs_u(bs, static_cast<int>(n)); }
    uint32_t Ue() { return ue_v(bs); }
    int32_t Se() { return se_v(bs); }
    bool Se32(int32_t &value) { return se_v32bit(bs, &value) == 0; }
    bool MoreRbspData() { return more_rbsp_data(bs); }
};

uint32_t decode_sps(dec_obj *dec, DecBitstream *bs, int32_t *spsId);
uint32_t decode_pps(dec_obj *dec, DecCommon *common, DecBitstream *bs, int32_t *ppsId);
uint32_t decode_SEI(dec_obj *dec, DecBitstream *bs, uint32_t *value);

// The output record's view of a set (stride = 16 x width in macroblocks + 64).
SeqOutputFields SeqOutputFieldsOf(const SeqParamSet *sps);

}  // namespace dodada::h264dec

#endif
