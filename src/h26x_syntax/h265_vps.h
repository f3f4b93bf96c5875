// video_parameter_set_rbsp() of H.265 after vps_video_parameter_set_id and
// the two base-layer flags, one reading over any reader (h265_ps_reader.h)
// into the shared record, with profile_tier_level() and the HRD through
// their shared readings. The H.265 decoder and the RTP stack's reference
// parser both read their VPS here; each picks its slot, clears it or not,
// and sets valid itself. A form says what differs, and hooks the user
// supplies take its profile warnings, its refusal line for
// vps_max_dec_pic_buffering and its pass over the extension data.
//
// The hooks are any type with
//   void Ptl(H265Ptl &ptl, int32_t maxNumSubLayersMinus1)   profile_tier_level(1, ...) with its warnings
//   void RefuseDecPicBuffering(int32_t i, uint32_t minus1)  the refusal line (minus1 as read)
//   void SkipExtension()                                    past vps_extension_flag's data
#ifndef DODADA_H26X_SYNTAX_H265_VPS_H
#define DODADA_H26X_SYNTAX_H265_VPS_H

#include <cstdint>

#include "h26x_syntax/h265_hrd.h"
#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"

namespace dodada::h26x {

struct H265VpsForm {
    // Store each value once its checks pass (vps_max_sub_layers_minus1 after
    // the temporal id check, each ordering value before the next is read);
    // otherwise vps_max_sub_layers_minus1 is stored as read and a
    // sub-layer's three ordering values together after the last check.
    bool storeWhenChecked;
    // Without sub-layer ordering information, give the lower sub-layers the
    // highest one's values.
    bool fillOrdering;
    // Pass over the layer_id_included_flag bits in one skip (else one read
    // each).
    bool layerFlagsInOneSkip;
    // Start the HRD at lengths 23, no sub-picture parameters, and each
    // sub-layer's rate flags and counts cleared.
    bool hrdDefaults;
    // Read cprms_present_flag for the first HRD too (warning when it is not
    // 1); otherwise it is 1 without a read.
    bool readFirstCprms;
    H265HrdForm hrd;
};

// false after a logged refusal. temporalId is the NAL unit's.
template <class Reader, class Hooks>
bool H265_ReadVps(Reader &reader, Hooks &hooks, H265Vps &vps, int32_t temporalId, H265VpsForm form)
{
    vps.vps_max_layers_minus1 = static_cast<int32_t>(reader.U(6));
    const auto maxSub = static_cast<int32_t>(reader.U(3));
    if (!form.storeWhenChecked) {
        vps.vps_max_sub_layers_minus1 = maxSub;
    }
    if (maxSub == 7) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of vps_max_sub_layers_minus1 is %d, which should be in the range of "
                   "0~6!\n",
                   maxSub);
        return false;
    }
    if (temporalId > maxSub) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of iNalTemporalID is %d, which should not be bigger than "
                   "vps_max_sub_layers_minus1\n",
                   temporalId);
        return false;
    }
    vps.vps_max_sub_layers_minus1 = maxSub;
    vps.vps_temporal_id_nesting_flag = static_cast<int32_t>(reader.U(1));
    if (maxSub == 0 && vps.vps_temporal_id_nesting_flag != 1) {
        reader.Log(H265LogLevel::kWarning,
                   "IVL265D_Decode : when vps_max_sub_layers_minus1 is equal to 0,The value of "
                   "vps_temporal_id_nesting_flag should be equal to 1, but now it is %d!\n",
                   vps.vps_temporal_id_nesting_flag);
        return false;
    }
    reader.Skip(16);  // vps_reserved_0xffff_16bits
    hooks.Ptl(vps.ptl, maxSub);
    vps.vps_sub_layer_ordering_info_present_flag = static_cast<int32_t>(reader.U(1));
    for (int32_t i = vps.vps_sub_layer_ordering_info_present_flag != 0 ? 0 : maxSub; i <= maxSub; ++i) {
        const uint32_t buffering = reader.Ue();
        if (buffering >= 18) {
            hooks.RefuseDecPicBuffering(i, buffering);
            return false;
        }
        if (form.storeWhenChecked) {
            vps.vps_max_dec_pic_buffering[i] = buffering + 1;
        }
        const uint32_t reorder = reader.Ue();
        if (reorder > buffering) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of vps_num_reorder_pics[%d] is bigger than  "
                       "vps_max_dec_pic_buffering[%d]-1!\n",
                       i, i);
            return false;
        }
        if (form.storeWhenChecked) {
            vps.vps_max_num_reorder_pics[i] = reorder;
        }
        const uint32_t latency = reader.Ue();
        if (latency == kH265UeUnreadable) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of vps_max_latency_increase_plus1[%d] is out of the range of "
                       "0~2^32-1!\n",
                       i);
            return false;
        }
        vps.vps_max_dec_pic_buffering[i] = buffering + 1;
        vps.vps_max_num_reorder_pics[i] = reorder;
        vps.vps_max_latency_increase_plus1[i] = latency;
    }
    if (form.fillOrdering && vps.vps_sub_layer_ordering_info_present_flag == 0) {
        for (int32_t i = 0; i < maxSub; ++i) {
            vps.vps_max_dec_pic_buffering[i] = vps.vps_max_dec_pic_buffering[maxSub];
            vps.vps_max_num_reorder_pics[i] = vps.vps_max_num_reorder_pics[maxSub];
            vps.vps_max_latency_increase_plus1[i] = vps.vps_max_latency_increase_plus1[maxSub];
        }
    }
    vps.vps_max_layer_id = static_cast<int32_t>(reader.U(6));
    const uint32_t layerSets = reader.Ue();
    if (layerSets >= 1024) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : The value of vps_num_layer_sets_minus1 is %d,  it should be in the range of "
                   "0~1023!\n",
                   static_cast<int32_t>(layerSets));
        return false;
    }
    vps.vps_num_layer_sets_minus1 = layerSets;
    // layer_id_included_flag of layer sets 1..vps_num_layer_sets_minus1.
    if (form.layerFlagsInOneSkip) {
        reader.Skip(static_cast<int32_t>(layerSets * static_cast<uint32_t>(vps.vps_max_layer_id + 1)));
    } else {
        for (uint32_t i = 1; i <= layerSets; ++i) {
            for (int32_t j = 0; j <= vps.vps_max_layer_id; ++j) {
                (void)reader.U(1);
            }
        }
    }
    if (form.hrdDefaults) {
        H265Hrd &hrd = vps.hrd;
        hrd.initial_cpb_removal_delay_length_minus1 = 23;
        hrd.au_cpb_removal_delay_length_minus1 = 23;
        hrd.dpb_output_delay_length_minus1 = 23;
        hrd.sub_pic_hrd_params_present_flag = 0;
        hrd.sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
        for (int i = 0; i < kH265MaxSubLayers; ++i) {
            hrd.fixed_pic_rate_general_flag[i] = 0;
            hrd.low_delay_hrd_flag[i] = 0;
            hrd.cpb_cnt_minus1[i] = 0;
        }
    }
    vps.vps_num_units_in_tick = 1001;
    vps.vps_time_scale = 60000;
    vps.vps_timing_info_present_flag = static_cast<int32_t>(reader.U(1));
    if (vps.vps_timing_info_present_flag != 0) {
        vps.vps_num_units_in_tick = reader.U(32);
        if (vps.vps_num_units_in_tick == 0) {
            reader.Log(H265LogLevel::kWarning,
                       "IVL265D_Decode : The value of vps_num_units_in_tick is %d, should be bigger than 0!\n", 0);
        }
        vps.vps_time_scale = reader.U(32);
        if (vps.vps_time_scale == 0) {
            reader.Log(H265LogLevel::kWarning,
                       "IVL265D_Decode : The value of vps_time_scale is %d, should be bigger than 0!\n", 0);
        }
        vps.vps_poc_proportional_to_timing_flag = static_cast<int32_t>(reader.U(1));
        if (vps.vps_poc_proportional_to_timing_flag != 0) {
            vps.vps_num_ticks_poc_diff_one_minus1 = reader.Ue();
            if (vps.vps_num_ticks_poc_diff_one_minus1 == kH265UeUnreadable) {
                reader.Log(H265LogLevel::kError,
                           "IVL265D_Decode : The value of vps_num_ticks_poc_diff_one_minus1 is out of the range of "
                           "0~2^32-1!\n");
                return false;
            }
        }
        const uint32_t hrdCount = reader.Ue();
        if (hrdCount > 1024) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : The value of vps_num_hrd_parameters is %d, it should be in the range of "
                       "0~1024!\n",
                       static_cast<int32_t>(hrdCount));
            return false;
        }
        vps.vps_num_hrd_parameters = hrdCount;
        if (hrdCount > 1) {
            reader.Log(H265LogLevel::kWarning,
                       "IVL265D_Decode : The value of vps_num_hrd_parameters is %d, it should not be bigger than 1!\n",
                       static_cast<int32_t>(hrdCount));
        }
        for (uint32_t i = 0; i < hrdCount; ++i) {
            const uint32_t setIdx = reader.Ue();
            if (setIdx >= 1024) {
                reader.Log(H265LogLevel::kError,
                           "IVL265D_Decode : The value of hrd_layer_set_idx is %d, it should be in the range of "
                           "0~1023!\n",
                           static_cast<int32_t>(setIdx));
                return false;
            }
            vps.hrd_layer_set_idx = setIdx;
            if (setIdx != 0) {
                reader.Log(H265LogLevel::kWarning,
                           "IVL265D_Decode : The value of hrd_layer_set_idx is %d, it should be equal to 0!\n",
                           static_cast<int32_t>(setIdx));
            }
            if (form.readFirstCprms) {
                vps.cprms_present_flag = static_cast<int32_t>(reader.U(1));
                if (i == 0 && vps.cprms_present_flag != 1) {
                    reader.Log(H265LogLevel::kWarning,
                               "IVL265D_Decode : The value of cprms_present_flag[0] is %d, should be equal to 1!\n",
                               vps.cprms_present_flag);
                }
            } else {
                vps.cprms_present_flag = i > 0 ? static_cast<int32_t>(reader.U(1)) : 1;
            }
            if (!H265_ReadHrd(reader, vps.hrd, vps.cprms_present_flag != 0, maxSub, form.hrd)) {
                return false;
            }
        }
    }
    vps.vps_extension_flag = static_cast<int32_t>(reader.U(1));
    if (vps.vps_extension_flag != 0) {
        hooks.SkipExtension();
    }
    return true;
}

}  // namespace dodada::h26x

#endif
