// Parts of seq_parameter_set_rbsp() of H.265 that the H.265 decoder and the
// RTP stack's reference parser read alike, over any reader
// (h265_ps_reader.h) into the shared record: the PCM parameters, and the
// short-term sets (through h265_st_rps.h) with the long-term pictures. The
// rest of each user's SPS reading (format, sub-layer ordering, block sizes,
// extensions) stays with the user: their checks differ field by field.
#ifndef DODADA_H26X_SYNTAX_H265_SPS_H
#define DODADA_H26X_SYNTAX_H265_SPS_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "h26x_syntax/h265_st_rps.h"

namespace dodada::h26x {

struct H265SpsPcmForm {
    // Refuse log2_diff_max_min_pcm_luma_coding_block_size above 3 or a
    // largest PCM block above min(CtbLog2SizeY, 5); otherwise the difference
    // itself is bounded by min(CtbLog2SizeY, 5).
    bool boundLargestBlock;
};

// The PCM parameters after pcm_enabled_flag (BitDepthY/C, MinCbLog2SizeY
// and CtbLog2SizeY already read); false after a logged refusal.
template <class Reader>
bool H265_ReadSpsPcm(Reader &reader, H265Sps &sps, H265SpsPcmForm form)
{
    sps.PcmBitDepthY = static_cast<int32_t>(reader.U(4)) + 1;
    if (sps.PcmBitDepthY > sps.BitDepthY) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of pcm_bit_depth_luma is error !\n");
        return false;
    }
    sps.PcmBitDepthC = static_cast<int32_t>(reader.U(4)) + 1;
    if (sps.PcmBitDepthC > sps.BitDepthC) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of pcm_sample_bit_depth_chroma is error !\n");
        return false;
    }
    const int32_t maxPcm = sps.CtbLog2SizeY < 5 ? sps.CtbLog2SizeY : 5;
    const uint32_t minMinus3 = reader.Ue();
    if (minMinus3 > 3 || static_cast<int32_t>(minMinus3) + 3 > maxPcm ||
        static_cast<int32_t>(minMinus3) + 3 < sps.MinCbLog2SizeY) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of log2_min_pcm_coding_block_size is error !\n");
        return false;
    }
    sps.Log2MinIpcmCbSizeY = static_cast<int32_t>(minMinus3) + 3;
    const uint32_t diff = reader.Ue();
    if (form.boundLargestBlock ? diff > 3 || sps.Log2MinIpcmCbSizeY + static_cast<int32_t>(diff) > maxPcm
                               : diff > static_cast<uint32_t>(maxPcm)) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of log2_diff_max_min_pcm_luma_coding_block_size is error !\n");
        return false;
    }
    sps.log2_diff_max_min_pcm_luma_coding_block_size = static_cast<int32_t>(diff);
    sps.pcm_loop_filter_disabled_flag = static_cast<int32_t>(reader.U(1));
    return true;
}

// num_short_term_ref_pic_sets, each set, and the long-term pictures of the
// SPS (log2_max_pic_order_cnt_lsb and the sub-layer ordering already read);
// false after a logged refusal.
template <class Reader>
bool H265_ReadSpsReferenceSets(Reader &reader, H265Sps &sps, H265StRpsForm form)
{
    const uint32_t numSets = reader.Ue();
    if (numSets > static_cast<uint32_t>(kH265MaxStRps)) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of num_short_term_ref_pic_sets is %d,it should be less than 65 !\n",
                   static_cast<int32_t>(numSets));
        return false;
    }
    sps.num_short_term_ref_pic_sets = static_cast<int32_t>(numSets);
    for (int32_t i = 0; i < sps.num_short_term_ref_pic_sets; ++i) {
        const uint32_t maxBuffering = sps.sps_max_dec_pic_buffering[sps.sps_max_sub_layers_minus1];
        if (!H265_ReadStRps(reader, sps.st_rps, i, sps.num_short_term_ref_pic_sets, maxBuffering, form)) {
            return false;
        }
    }
    sps.long_term_ref_pics_present_flag = static_cast<int32_t>(reader.U(1));
    if (sps.long_term_ref_pics_present_flag != 0) {
        const uint32_t numLt = reader.Ue();
        if (numLt > static_cast<uint32_t>(kH265MaxLtSps)) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of num_long_term_ref_pics_sps is %d,it should be in the range of "
                       "0~32 !\n",
                       static_cast<int32_t>(numLt));
            return false;
        }
        sps.num_long_term_ref_pics_sps = static_cast<int32_t>(numLt);
        for (uint32_t i = 0; i < numLt; ++i) {
            sps.lt_ref_pic_poc_lsb_sps[i] = static_cast<int32_t>(reader.U(sps.log2_max_pic_order_cnt_lsb));
            sps.used_by_curr_pic_lt_sps_flag[i] = static_cast<int32_t>(reader.U(1));
        }
    }
    return true;
}

}  // namespace dodada::h26x

#endif
