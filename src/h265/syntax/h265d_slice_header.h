// The slice segment header of the H.265 decoder: the instance's one header
// record (the one the RTP stack's reference parser reads into as well), its
// reader with every limit check and the activation of the parameter sets it
// names, the prediction weight table, and the start of a
// new picture (order count, reference sets, lists and buffer entry through
// the picture buffer) on a picture's first slice segment.
#ifndef DODADA_H265_SYNTAX_H265D_SLICE_HEADER_H
#define DODADA_H265_SYNTAX_H265D_SLICE_HEADER_H

#include <cstdint>

#include "dodada/vl265_decoder.h"
#include "h265/syntax/h265d_records.h"
#include "h26x_syntax/h265_slice_header.h"

namespace dodada::h265dec {

struct H265D_DECODER;

constexpr int kMaxLongTerm = h26x::kH265MaxLongTerm;
constexpr int kMaxRefIdx = h26x::kH265MaxRefIdx;

enum H265D_SLICE_TYPE { SLICE_B = 0, SLICE_P = 1, SLICE_I = 2 };

using H265D_WEIGHTS = h26x::H265Weights;
using H265D_SLICE_HEADER = h26x::H265SliceHeader;

// The long-term pictures of a slice header: full POCs (MSB present) or POC
// LSBs, with their flags.
struct H265D_LT_RPS {
    int32_t num_long_term_sps;
    int32_t num_long_term_pics;
    int32_t aiPoc[kMaxLongTerm];
    int32_t abMsbPresent[kMaxLongTerm];
    int32_t abUsedByCurr[kMaxLongTerm];
};

// Reads one slice segment header into sh. restoreNalHeader: take the header
// saved for the current VCL unit first. Returns 0, kH265BadSliceHeader,
// kH265BadWidth/Height or kH265BadRefNum.
uint32_t DecodeMultSliceHeader(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh,
                               int32_t restoreNalHeader);
// The peek of the threaded decoders: reads up to slice_segment_address
// (from the copy of the reader the caller passes) with the same checks and
// side effects; 1 for a dependent slice segment, 0 for an independent one,
// kH265BadSliceHeader on an error.
uint32_t CheckDependentSlice(H265D_DECODER *dec, H265D_BIT_STREAM *bs, H265D_SLICE_HEADER *sh);
// 0 or -1 (the header then fails).
int32_t pred_weight_table(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn);

}  // namespace dodada::h265dec

#endif
