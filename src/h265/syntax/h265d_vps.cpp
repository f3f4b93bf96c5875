// Video parameter sets, profile_tier_level() and hrd_parameters().
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_ps_reader.h"
#include "h26x_syntax/h265_hrd.h"
#include "h26x_syntax/h265_profile_tier_level.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kMaxDecPicBuffering = 18;

void ResetHrdDefaults(H265D_HRD *hrd)
{
    hrd->initial_cpb_removal_delay_length_minus1 = 23;
    hrd->au_cpb_removal_delay_length_minus1 = 23;
    hrd->dpb_output_delay_length_minus1 = 23;
    hrd->sub_pic_hrd_params_present_flag = 0;
    hrd->sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
    for (int i = 0; i < kMaxSubLayers; ++i) {
        hrd->fixed_pic_rate_general_flag[i] = 0;
        hrd->low_delay_hrd_flag[i] = 0;
        hrd->cpb_cnt_minus1[i] = 0;
    }
}

}  // namespace

void InitVPS(H265D_DECODER *dec)
{
    for (uint32_t i = 0; i < dec->iMaxVPSNum; ++i) {
        dec->apstVPS[i] = static_cast<H265D_VPS *>(VL265D_MmMalloc(&dec->stMm, sizeof(H265D_VPS), dec->uiAlign));
    }
    dec->pstCurVPS = nullptr;
}

int32_t DecodePTL(H265D_BIT_STREAM *bs, H265D_PTL *ptl, int32_t maxNumSubLayersMinus1, int32_t profilePresentFlag,
                  void *pUserData, IVL265D_LogFxn logFxn)
{
    H265dPsReader reader{bs, pUserData, logFxn};
    h26x::H265_ReadPtl(reader, *ptl, profilePresentFlag == 1, maxNumSubLayersMinus1, h26x::H265PtlForm{true});
    if (profilePresentFlag == 1 && ptl->general.profile_space != 0) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : The value of general_profile_space is %d, should be equal to 0!\n",
               ptl->general.profile_space);
    }
    if (ptl->general.level_idc > 186) {
        logFxn(pUserData, kLogWarning, "IVL265D_Decode : The value of general_level_idc is %d, should not be bigger "
               "than 186!\n", ptl->general.level_idc);
    }
    return 0;
}

int32_t DecodeHRD(H265D_HRD *hrd, H265D_BIT_STREAM *bs, int32_t commonInfPresentFlag, int32_t maxNumSubLayersMinus1,
                  void *pUserData, IVL265D_LogFxn logFxn)
{
    H265dPsReader reader{bs, pUserData, logFxn};
    return h26x::H265_ReadHrd(reader, *hrd, commonInfPresentFlag == 1, maxNumSubLayersMinus1,
                              kDecoderHrdForm)
               ? 0
               : -1;
}

uint32_t DecodeVPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    const int32_t id = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 4));
    if (id > static_cast<int32_t>(dec->iMaxVPSNum) - 1) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : The value of vps_video_parameter_set_id is %d, which is more than the value of "
               "iMaxVPSNumMinus1,Please enlarge the parameter of iMaxVPSNum !\n", id);
        return kH265BadVps;
    }
    H265D_VPS *vps = dec->apstVPS[id];
    vps->valid = 0;
    vps->vps_video_parameter_set_id = id;
    bs_skip_n_bits(bs, 2);
    vps->vps_max_layers_minus1 = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 6));
    const int32_t maxSub = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 3));
    if (maxSub == 7) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : The value of vps_max_sub_layers_minus1 is %d, which should be in the range of 0~6!\n",
               maxSub);
        return kH265BadVps;
    }
    if (maxSub < dec->stNalHeader.TemporalId) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : The value of iNalTemporalID is %d, which should not be bigger than "
               "vps_max_sub_layers_minus1\n", dec->stNalHeader.TemporalId);
        return kH265BadVps;
    }
    vps->vps_max_sub_layers_minus1 = maxSub;
    vps->vps_temporal_id_nesting_flag = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
    if (maxSub == 0 && vps->vps_temporal_id_nesting_flag != 1) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : when vps_max_sub_layers_minus1 is equal to 0,The value of "
               "vps_temporal_id_nesting_flag should be equal to 1, but now it is %d!\n",
               vps->vps_temporal_id_nesting_flag);
        return kH265BadVps;
    }
    bs_skip_n_bits(bs, 16);
    (void)DecodePTL(bs, &vps->ptl, maxSub, 1, pUserData, logFxn);
    vps->vps_sub_layer_ordering_info_present_flag = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
    for (int32_t i = vps->vps_sub_layer_ordering_info_present_flag != 0 ? 0 : maxSub; i <= maxSub; ++i) {
        const uint32_t buffering = H265Dec_ue_v(bs);
        if (buffering >= kMaxDecPicBuffering) {
            logFxn(pUserData, kLogError,
                   "IVL265D_Decode : The value of vps_max_dec_pic_buffering[%d] is %u, should be less than %d!\n", i,
                   buffering == kUeFail ? buffering : buffering + 1, kMaxDecPicBuffering + 1);
            return kH265BadVps;
        }
        vps->vps_max_dec_pic_buffering[i] = buffering + 1;
        const uint32_t reorder = H265Dec_ue_v(bs);
        if (reorder > buffering) {
            logFxn(pUserData, kLogError,
                   "IVL265D_Decode : The value of vps_num_reorder_pics[%d] is bigger than  "
                   "vps_max_dec_pic_buffering[%d]-1!\n", i, i);
            return kH265BadVps;
        }
        vps->vps_max_num_reorder_pics[i] = reorder;
        const uint32_t latency = H265Dec_ue_v(bs);
        if (latency == kUeFail) {
            logFxn(pUserData, kLogError,
                   "IVL265D_Decode : The value of vps_max_latency_increase_plus1[%d] is out of the range of "
                   "0~2^32-1!\n", i);
            return kH265BadVps;
        }
        vps->vps_max_latency_increase_plus1[i] = latency;
    }
    if (vps->vps_sub_layer_ordering_info_present_flag == 0) {
        for (int32_t i = 0; i < maxSub; ++i) {
            vps->vps_max_dec_pic_buffering[i] = vps->vps_max_dec_pic_buffering[maxSub];
            vps->vps_max_num_reorder_pics[i] = vps->vps_max_num_reorder_pics[maxSub];
            vps->vps_max_latency_increase_plus1[i] = vps->vps_max_latency_increase_plus1[maxSub];
        }
    }
    vps->vps_max_layer_id = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 6));
    const uint32_t layerSets = H265Dec_ue_v(bs);
    if (layerSets >= 1024) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : The value of vps_num_layer_sets_minus1 is %d,  it should be in the range of "
               "0~1023!\n", static_cast<int32_t>(layerSets));
        return kH265BadVps;
    }
    vps->vps_num_layer_sets_minus1 = layerSets;
    for (uint32_t i = 1; i <= layerSets; ++i) {
        for (int32_t j = 0; j <= vps->vps_max_layer_id; ++j) {
            (void)H265D_bs_read_1_bits(bs);
        }
    }
    ResetHrdDefaults(&vps->hrd);
    vps->vps_num_units_in_tick = 1001;
    vps->vps_time_scale = 60000;
    vps->vps_timing_info_present_flag = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
    if (vps->vps_timing_info_present_flag != 0) {
        vps->vps_num_units_in_tick = H265D_bs_read_n_bits(bs, 32);
        if (vps->vps_num_units_in_tick == 0) {
            logFxn(pUserData, kLogWarning,
                   "IVL265D_Decode : The value of vps_num_units_in_tick is %d, should be bigger than 0!\n", 0);
        }
        vps->vps_time_scale = H265D_bs_read_n_bits(bs, 32);
        if (vps->vps_time_scale == 0) {
            logFxn(pUserData, kLogWarning,
                   "IVL265D_Decode : The value of vps_time_scale is %d, should be bigger than 0!\n", 0);
        }
        vps->vps_poc_proportional_to_timing_flag = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
        if (vps->vps_poc_proportional_to_timing_flag != 0) {
            vps->vps_num_ticks_poc_diff_one_minus1 = H265Dec_ue_v(bs);
            if (vps->vps_num_ticks_poc_diff_one_minus1 == kUeFail) {
                logFxn(pUserData, kLogError,
                       "IVL265D_Decode : The value of vps_num_ticks_poc_diff_one_minus1 is out of the range of "
                       "0~2^32-1!\n");
                return kH265BadVps;
            }
        }
        const uint32_t hrdCount = H265Dec_ue_v(bs);
        if (hrdCount > 1024) {
            logFxn(pUserData, kLogError,
                   "IVL265D_Decode : The value of vps_num_hrd_parameters is %d, it should be in the range of "
                   "0~1024!\n", static_cast<int32_t>(hrdCount));
            return kH265BadVps;
        }
        if (hrdCount > 1) {
            logFxn(pUserData, kLogWarning,
                   "IVL265D_Decode : The value of vps_num_hrd_parameters is %d, it should not be bigger than 1!\n",
                   static_cast<int32_t>(hrdCount));
        }
        vps->vps_num_hrd_parameters = hrdCount;
        for (uint32_t i = 0; i < hrdCount; ++i) {
            const uint32_t layerSet = H265Dec_ue_v(bs);
            if (layerSet >= 1024) {
                logFxn(pUserData, kLogError,
                       "IVL265D_Decode : The value of hrd_layer_set_idx is %d, it should be in the range of "
                       "0~1023!\n", static_cast<int32_t>(layerSet));
                return kH265BadVps;
            }
            if (layerSet != 0) {
                logFxn(pUserData, kLogWarning,
                       "IVL265D_Decode : The value of hrd_layer_set_idx is %d, it should be equal to 0!\n",
                       static_cast<int32_t>(layerSet));
            }
            vps->hrd_layer_set_idx = layerSet;
            vps->cprms_present_flag = i > 0 ? static_cast<int32_t>(H265D_bs_read_1_bits(bs)) : 1;
            if (DecodeHRD(&vps->hrd, bs, vps->cprms_present_flag, maxSub, pUserData, logFxn) != 0) {
                return kH265BadVps;
            }
        }
    }
    vps->vps_extension_flag = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
    if (vps->vps_extension_flag != 0) {
        bs_search_next_byte(bs);
        while (more_rbsp_data_265(bs) == 1) {
            bs_skip_n_bits(bs, 1);
        }
    }
    vps->valid = 1;
    return kH265Ok;
}

}  // namespace dodada::h265dec
