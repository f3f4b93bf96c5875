// Sequence and picture parameter sets and SEI units of a decoder instance:
// parsing, the subset the decoder accepts, and the parameter-set table.
#ifndef DODADA_H264_DECODER_DEC_PARAM_SETS_H
#define DODADA_H264_DECODER_DEC_PARAM_SETS_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

uint32_t decode_sps(DecObj *dec, DecBitstream *bs, int32_t *spsId);
uint32_t vui_parameters(DecObj *dec, DecBitstream *bs, SeqParamSet *sps);
uint32_t hrd_parameters(DecObj *dec, DecBitstream *bs, HrdParams *hrd);
uint32_t decode_pps(DecObj *dec, DecCommon *common, DecBitstream *bs, int32_t *ppsId);
uint32_t decode_SEI(DecObj *dec, DecBitstream *bs, uint32_t *value);

// The output record's view of a set (stride = 16 x width in macroblocks + 64).
SeqOutputFields SeqOutputFieldsOf(const SeqParamSet *sps);

// Annex A level_idc values (9 stands for level 1b).
bool IsAnnexALevel(uint32_t level);

}  // namespace dodada::h264dec

#endif
