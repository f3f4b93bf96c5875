// scaling_list_data() (for the PPS; the SPS reads its lists in the shared
// SPS body) and st_ref_pic_set() (for the slice headers), in the decoder's
// forms of the shared readings (h26x_syntax).
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_ps_reader.h"
#include "h26x_syntax/h265_scaling_list.h"
#include "h26x_syntax/h265_st_rps.h"

namespace dodada::h265dec {

// The lists are kept, predicted ones resolved and every value checked.
int32_t DecodeScalingListData(H265D_BIT_STREAM *bs, H265D_SCALING_LIST *list, void *pUserData, IVL265D_LogFxn logFxn)
{
    H265dPsReader reader{bs, pUserData, logFxn};
    return h26x::H265_ReadScalingListData(reader, list, h26x::H265ScalingListForm{true}) ? 0 : -1;
}

int32_t DecodeShortTermRPS(const H265D_SPS *sps, H265D_BIT_STREAM *bs, int32_t stRpsIdx,
                           int32_t num_short_term_ref_pic_sets, H265D_ST_RPS *rps, void *pUserData,
                           IVL265D_LogFxn logFxn)
{
    H265dPsReader reader{bs, pUserData, logFxn};
    const uint32_t maxBuffering = sps->sps_max_dec_pic_buffering[sps->sps_max_sub_layers_minus1];
    return h26x::H265_ReadStRps(reader, rps, stRpsIdx, num_short_term_ref_pic_sets, maxBuffering,
                                kDecoderStRpsForm)
               ? 0
               : -1;
}

}  // namespace dodada::h265dec
